#pragma once
// The base of the tools that work on objects in the scene, and the tool of
// every command without a tool of its own (which changes nothing: it is
// neither undoable nor modifying). It knows the view's drawing plane and
// where that was when the gesture began, the world's space manager, two
// picks that turn a client point into an object and a 3D point, the
// read-out of the coordinate pane while dragging, and can hide the cursor
// while dragging.

#include <memory>

#include "core/CoordinateFrame.h"
#include "core/FourCC.h"
#include "core/Vector3.h"
#include "interaction/TToolBase.h"

class MainWindow;
class StatusPaneProvider;
class TMassBody;
class TPlaneObject;
class TSpaceMgr;
class TWorldObject;

class TSelectionTool : public TToolBase {
public:
    // The world is the view's. Throws CVException when the view is null or
    // the world has no space manager ("SMgr").
    TSelectionTool(unsigned commandId, C3DOpenGLView* view, bool undoable, bool hideCursor);
    ~TSelectionTool() override;

    // Hides the cursor (when asked to at construction), then the base.
    void BeginEdit() override;
    // Puts the plane object back on the edit plane, clears the coordinate
    // pane and shows the cursor again, then the base. Each step runs even
    // when one before it fails; the first failure passes on.
    void EndTracking(bool abort, bool revert) override;
    using TToolBase::DrawFeedback;
    // The base, then the coordinate pane from GetStatusProvider.
    void DrawFeedback(ScreenPoint start, ScreenPoint point, bool show, bool moved) override;

    // The read-out of the coordinate pane: here one shared provider whose
    // text is empty.
    virtual StatusPaneProvider* GetStatusProvider();

    // The nearest body under the point whose hit is not flagged (resize
    // handles are), or null; `frame` receives the body's frame at the
    // picked surface point, in the body's coordinates.
    TMassBody* PickNearest(ScreenPoint point, CoordinateFrame& frame);
    // The first object under the point of that kind, or null; `point`
    // receives its hit point in world coordinates.
    TWorldObject* PickPoint(ScreenPoint at, FourCC kind, Vector3& point);
    // Snaps a length to the grid (only while snapping is on with
    // onlyIfSnapOn); false when nothing was snapped.
    bool SnapValue(double& value, bool onlyIfSnapOn);

    // The world frame of the view's plane object when the tool was made.
    const CoordinateFrame& GetPlaneStartFrame() const { return planeStartFrame_; }
    // The view's plane object, null when the view has none (any more).
    TPlaneObject* GetPlaneObject() const;
    // The world's space manager; null once the world is gone.
    TSpaceMgr* GetSpaceManager() const;
    // The main window whose coordinate pane shows the read-out, or null when
    // the view has no frame around it.
    MainWindow* GetStatusBar() const;
    bool HidesCursor() const { return hideCursor_; }
    bool IsCursorHidden() const { return cursorHidden_; }

private:
    void ShowCursorAgain();

    CoordinateFrame planeStartFrame_;
    bool hideCursor_;
    bool cursorHidden_ = false;
    // The view's cursor the hidden one stands in for.
    CursorHandle cursorUnderneath_ = nullptr;
};
