#pragma once
// A 3D window of a document, kept as a world object so the document reopens
// its windows where the user left them: the camera the window looks
// through, the window's placement, the split between its list pane and its
// 3D view, the list's column widths and sort column, and the view's
// background, shading and grid.
//
// Attached to its world (as a document is read), the item opens a frame
// through the document and gives it what it stored; when the document is
// written, it takes the current values back from the windows. The view
// destroys its item when the window closes, so only open windows are
// written. "FRen" is the older form of the same item.

#include <array>

#include "core/ColorRGB.h"
#include "core/TGroup.h"
#include "render/camera/ViewWindowFrame.h"

class C3DOpenGLView;
class DocumentFrame;
class SpaceManagerServices;
class TCameraBase;

class TViewWindowRecord : public TGroup {
public:
    static constexpr long kCameraRecord = 100002;
    static constexpr long kShadingRecord = 100005;
    static constexpr long kBackgroundRecord = 100013;
    static constexpr long kListWidthRecord = 100014;
    static constexpr long kPositionRecord = 100015;  // read only
    static constexpr long kColumnsRecord = 100016;
    static constexpr long kPaneHeightRecord = 100017;
    static constexpr long kShowGridRecord = 100018;
    static constexpr long kPlacementRecord = 100020;

    TViewWindowRecord();
    ~TViewWindowRecord() override;

    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    // Opens the window (see the file comment).
    void SetSubject(TWorldObject* world) override;
    // Takes a frame from the document and binds to it, when the item has
    // none yet; an item added while the document hands out no frames (the
    // program hidden for a script) gets its window once it does. True when
    // the item got a frame.
    bool BindFrame();

    void SetCamera(TCameraBase* camera);
    TCameraBase* GetCamera() const { return camera_; }
    void SetBackgroundColor(const ColorRGB& color);
    void SetShadingMode(int mode);
    // With a frame: the first splitter's column 0 and, when there is a
    // second splitter, its row 0; without one both wait for it.
    void SetSplitter(int width, int height);
    // With a frame and a stored position: the frame goes there, shown as
    // stored (-1 keeps its state).
    void RestorePlacement();
    // With a list pane: its sort column and the widths stored.
    void RestoreColumns();
    void SetSpaceManager(SpaceManagerServices* space);
    void UpdateClipPlanes();

    DocumentFrame* GetFrame() const { return frame_; }
    C3DOpenGLView* GetView() const { return view_; }
    // The view's window is going: the item stops using it.
    void ForgetView();

    bool ReadRecord(long kind, ObjectStreamReader* reader) override;
    bool WriteRecord(long kind, ObjectStreamWriter* writer) override;
    void WriteRecords(ObjectStreamWriter* writer) override;
    void ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) override;

    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void OnObjectDeleted(Observable* object, bool flag) override;

protected:
    // The camera reference resolved (the older form applies its pending
    // projection here).
    virtual void OnCameraResolved(TCameraBase* camera);

    // Stored values the older form reads into.
    void SetPosition(int x, int y, int width, int height);

private:
    ViewWindowFrame* FrameServices() const;
    static bool IsNoWindowMode();

    DocumentFrame* frame_ = nullptr;
    C3DOpenGLView* view_ = nullptr;
    ListViewColumns* listView_ = nullptr;
    SpaceManagerServices* space_ = nullptr;
    Observable* spaceObservable_ = nullptr;
    TCameraBase* camera_ = nullptr;
    ColorRGB background_{1.0, 1.0, 1.0};
    int shadingMode_ = 0;
    int listWidth_ = 180;
    int paneHeight_ = 280;
    int showGrid_ = -1;
    int sortColumn_ = -1;
    std::array<int, 3> columnWidths_{-1, -1, -1};
    int showCommand_ = 3;
    int x_ = -1;
    int y_ = -1;
    int width_ = -1;
    int height_ = -1;
};

// The older record form: its window bounds, background and projection
// records are read, then it behaves as (and is written as) "R_3D".
class TFrameWindowRecord : public TViewWindowRecord {
public:
    static constexpr long kPerspectiveRecord = 100001;
    static constexpr long kBoundsRecord = 100006;
    static constexpr long kOldBackgroundRecord = 100012;
    // The frames of older documents were this much narrower.
    static constexpr int kWidthAdded = 145;

    const ClassTagEntry& GetClassEntry() const override;
    bool ReadRecord(long kind, ObjectStreamReader* reader) override;

protected:
    void OnCameraResolved(TCameraBase* camera) override;

private:
    int pendingPerspective_ = -1;
};
