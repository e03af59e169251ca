#pragma once
// What the mouse-tool tests share: a document with the managers of every
// document (the real space manager among them), a concrete 3D view whose
// picks come from a script of screen rectangles, shown by a recording host
// inside a frame, a recording main window and message sink, a manual clock
// that drives a headless message loop, gestures sent through the view's own
// entries, camera presets, and the bytes the world writes.
//
// A test derives its fixture from ToolFixture, registers the maker of the
// tool it tries (SetToolMaker) or chooses a mode the interaction library
// already makes, scripts what lies under the pointer, and gestures:
//
//     UseTopOrthographic();
//     TBoxBody* box = AddBox(0, 0, 0, 1);
//     view->hits.push_back(HitAt(box, Vector3(0, 0, 0.5), 0, 3));
//     Press(200, 150);
//     Tick(200);  // past the drag delay
//     Move(230, 150);
//     Release(230, 150);

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/UserMessages.h"
#include "core/Vector3.h"
#include "document/C3DDoc.h"
#include "document/DocumentWindows.h"
#include "document/MainWindow.h"
#include "platform/Clock.h"
#include "platform/HeadlessLoop.h"
#include "render/views/C3DOpenGLView.h"
#include "support/scripted_view.h"

class TActionMgr;
class TBoxBody;
class TCameraBase;
class TCoord;
class TWorld;
class TWorldObject;

namespace tool_test {

// One object under a screen rectangle (right and bottom exclusive), with
// its second and third pick names and the hit's near and far points in the
// camera's frame.
struct ScriptedHit {
    TWorldObject* object = nullptr;
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int32_t secondName = -1;
    int32_t thirdName = -1;
    Vector3 nearPoint;
    Vector3 farPoint;

    // Both points at `inCamera`.
    static ScriptedHit At(TWorldObject* object, int left, int top, int right, int bottom, const Vector3& inCamera,
                          int32_t secondName = -1, int32_t thirdName = -1);
};

// The concrete view with picks from the script: every scripted hit whose
// rectangle meets the pick rectangle, in script order (nearest first),
// leaving out the objects of `restrict`. As in the view's own picks, a hit
// has its points unless the "OpenGL Workaround" is on, and takes the
// object's own point (GetHitPoint) when `extra` is set.
class ScriptedToolView : public C3DOpenGLView {
public:
    void PickObjects(int left, int top, int right, int bottom, PickHitList& hits, int flags, int extra,
                     const PickHitList* restrict) override;

    std::vector<ScriptedHit> hits;
    // The flags argument of every pick, in order.
    std::vector<int> pickFlags;
};

// The main window as the document layer sees it, recording its status bar.
class RecordingMainWindow : public MainWindow {
public:
    void SetPaneText(int paneId, const std::string& text) override { paneTexts.emplace_back(paneId, text); }
    void SetMessageText(const std::string& text) override { messageTexts.push_back(text); }
    // The texts written to one pane, in order.
    std::vector<std::string> TextsOf(int paneId) const;

    std::vector<std::pair<int, std::string>> paneTexts;
    std::vector<std::string> messageTexts;
};

// A frame around the view; it does nothing.
class StubFrame : public DocumentFrame {
public:
    void InitialUpdateFrame(C3DDoc*, bool) override {}
    void DestroyFrame() override {}
};

using Bytes = std::vector<unsigned char>;
// Each persistent object's block of the world, by identifier.
using Blocks = std::map<int32_t, Bytes>;

// The same blocks, or which objects (identifier and class) differ.
::testing::AssertionResult SameBlocks(const Blocks& actual, const Blocks& expected, TWorld& world);

class ToolFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 400;
    static constexpr int kHeight = 300;

    // Registers the interaction library (its tool makers too), makes the
    // document, a camera at (0, 0, 5) looking down -z in perspective, and
    // the view in its frame on the host, bound to both. The tool mode is
    // "Select objects"; the document is not modified.
    ToolFixture();
    ~ToolFixture() override;

    TWorld& World() { return document->GetWorld(); }
    // The world's undo manager; null before the first commit made one.
    TActionMgr* Actions();

    // --- Gestures, through the view's entries. Left button unless named.
    void Press(int x, int y);
    // The second press of a double click.
    void DoubleClick(int x, int y);
    void Move(int x, int y);
    void Release(int x, int y);
    // Press and release at one point.
    void Click(int x, int y);
    // Press, time past the drag delay, a move, release there.
    void Drag(int fromX, int fromY, int toX, int toY);
    // Press and release of the right button.
    void RightClick(int x, int y);
    // True when the tool used the key.
    bool Key(int keyCode);
    // Moves the clock on and delivers what became due (the tools' timers).
    void Tick(uint32_t ms);
    // The capture goes to another window.
    void LoseCapture();

    // --- Camera presets: the camera looks at the origin from 5 units.
    // From +z, orthographic, 4 units from the top of the view to its
    // bottom: a world point (x, y, 0) shows at client pixel
    // (200 + 75 x, 150 - 75 y).
    void UseTopOrthographic();
    // From +z, in perspective.
    void UsePerspective();
    // In perspective from above and in front: turned 30 degrees about x.
    void UseTilted();

    // A hit of the object over a world point: a square of 2 x halfSize
    // pixels around where the view shows the point, both points at it (in
    // the camera's frame). Script it after choosing the camera.
    ScriptedHit HitAt(TWorldObject* object, const Vector3& world, int32_t secondName = -1, int32_t thirdName = -1,
                      int halfSize = 3);

    // --- World
    // What the world writes to a document (without the header).
    Bytes WorldBytes();
    // The same, object by object; with SameWorld a failure names the
    // objects that changed.
    Blocks WorldBlocks();
    ::testing::AssertionResult SameWorld(const Blocks& before) { return SameBlocks(WorldBlocks(), before, World()); }
    // A box of the given side centred at (x, y, z), added to the world and
    // written once (see the body's mass properties).
    TBoxBody* AddBox(double x, double y, double z, double side);
    // A coord on the ground at (x, y, z).
    TCoord* AddCoord(double x, double y, double z);
    // The texts of the messages shown so far.
    std::vector<std::string> MessageTexts() const;

    ui::ManualClock clock;
    ui::ScopedClock clockInUse{clock};
    ui::HeadlessLoop loop;
    RecordingMessageSink messages;
    ScopedUserMessageSink messagesInUse{messages};
    RecordingMainWindow mainWindow;
    ScopedMainWindow mainWindowInUse{mainWindow};
    std::unique_ptr<C3DDoc> document;
    TCameraBase* camera = nullptr;
    RecordingViewHost host;
    StubFrame frame;
    std::unique_ptr<ScriptedToolView> view;
};

}  // namespace tool_test
