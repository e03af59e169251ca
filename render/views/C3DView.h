#pragma once
// The base of every 3D view. It draws nothing itself: it routes the mouse
// and keys to the tool that is tracking, shows in the status line what lies
// under the mouse, keeps one highlighted (overlay) object that it observes,
// and keeps the view's cursor. Picking, projection and the tool factory come
// from the layers above (COpenGLView, the concrete view).
//
// The view is shown by a host window (ViewHost) that forwards the window's
// mouse, key, capture and activation events to the On... entries below.
// Embedded foreign documents cannot exist on this platform, so the item list
// the click routing consults is always empty and the commands that act on
// such items are never enabled.

#include <memory>
#include <string>
#include <unordered_map>

#include "core/Observable.h"
#include "core/Vector3.h"
#include "document/DocumentWindows.h"
#include "platform/CommandTarget.h"
#include "render/views/PickHit.h"
#include "render/views/ViewHost.h"
#include "render/views/ViewTool.h"

class TWorld;
class TWorldObject;

class C3DView : public ui::CommandTarget, public DocumentView {
public:
    C3DView();
    ~C3DView() override;
    C3DView(const C3DView&) = delete;
    C3DView& operator=(const C3DView&) = delete;

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    // The host must outlive the view or be detached (null) first.
    // The cursors loaded so far belong to the old host and are forgotten.
    void SetHost(ViewHost* host) {
        if (host != host_) cursorCache_.clear();
        host_ = host;
    }
    ViewHost* GetHost() const { return host_; }

    // --- DocumentView. The view joins its document through
    // C3DDoc::AddView; the window layer that makes the frame around it
    // tells the view its frame.
    DocumentFrame* GetParentFrame() const override { return parentFrame_; }
    void SetParentFrame(DocumentFrame* frame) { parentFrame_ = frame; }
    bool IsVisible() const override { return host_ && host_->IsShown(); }

    // --- Operations the layers above supply or extend.
    virtual void AttachWorld(TWorld* world);
    // Maps a world point to client pixels; true when it lies inside the
    // client area.
    virtual bool ProjectToWindow(const Vector3& world, ScreenPoint& client) = 0;
    // Picks in the 3 x 3 pixel square centred on the point.
    virtual void PickAtPoint(int x, int y, PickHitList& hits, int flags, int extra);
    // Picks in a client rectangle; objects of `restrict` hits are left out.
    virtual void PickObjects(int left, int top, int right, int bottom, PickHitList& hits, int flags, int extra,
                             const PickHitList* restrict) = 0;
    // The objects that lie wholly inside a rubber band: those also hit just
    // outside its border are dropped.
    virtual void PickInsideRect(int left, int top, int right, int bottom, PickHitList& hits);
    virtual void GetPixelSize(int x, int y, double& width, double& height) = 0;
    // The point camera navigation turns about; see COpenGLView.
    virtual double GetPivotAtPoint(int x, int y, Vector3& inPlane, Vector3& depth) = 0;
    // The tool whose hover feedback applies; none here.
    virtual ViewTool* GetTool();
    // The tool a button press starts (0 left, 1 right); none here.
    virtual std::unique_ptr<ViewTool> TakeTool(int button);
    virtual void BeginTracking(int x, int y, int clickKind, int button);
    virtual void TrackHover(int x, int y);
    virtual void DrawOverlay();
    virtual void EraseOverlay();
    // Activation of the view in its frame.
    virtual void OnActivateView(bool activate);

    // --- Host entries. button: 0 left, 1 right.
    void OnButtonDown(int button, int x, int y, bool doubleClick);
    void OnButtonUp(int button, int x, int y);
    void OnMouseMove(int x, int y);
    // The pointer left the view: what its hover showed goes.
    virtual void OnMouseLeave();
    // The capture went elsewhere (or was given up).
    virtual void OnCaptureChanged();
    // True when the tool used the key; otherwise the host handles it.
    bool OnKeyDown(int keyCode);
    // A tick of a tool's timer. Only the tool that is tracking gets it; what
    // it throws ends it as a failure in a mouse message does.
    void OnToolTimer(ViewTool& tool);
    // The mouse is over the view: the host shows the view's cursor.
    void OnSetCursor();

    // --- Other operations.
    // The attached world; the document's world when none was attached.
    TWorld* GetWorld() const;
    void PickInRect(int left, int top, int right, int bottom, PickHitList& hits, int flags, int extra);
    TWorldObject* GetOverlayObject() const { return overlayObject_; }
    void SetOverlayObject(TWorldObject* object);
    // The tool that is tracking the mouse, owned by the view until tracking
    // ends.
    ViewTool* GetTrackingTool() const { return tool_.get(); }
    void SetViewCursor(CursorHandle cursor, bool apply);
    CursorHandle GetViewCursor() const { return cursor_; }
    // Back to the arrow, shown at once.
    void ResetCursor();
    // The cursor with that resource id (the arrow when there is none),
    // loaded once per view from its host.
    void SetCursorResource(int id, bool apply);
    // The host's cursor of that kind (the arrow where it has none).
    void SetSystemCursor(SystemCursor kind, bool apply);

protected:
    // Releases the mouse capture when tracking is over or no tool is left;
    // `clicks` is the click kind of the message just handled.
    void FinishTrackingIfDone(int clicks);
    // The tool threw: it ends (cancelled), is destroyed, the capture goes,
    // the cursor becomes the arrow and the exception is reported.
    void AbortTool();

private:
    void OnUpdateEmbeddedItemCommand(ui::CmdUI& state);

    // Watches the overlay object so that its deletion clears the overlay.
    class OverlayWatcher : public Observable {
    public:
        explicit OverlayWatcher(C3DView& view) : view_(view) {}
        void OnObjectDeleted(Observable* object, bool flag) override;

    private:
        C3DView& view_;
    };

    OverlayWatcher overlayWatcher_;
    std::unique_ptr<ViewTool> tool_;
    int toolButton_ = 0;
    TWorld* world_ = nullptr;
    TWorldObject* overlayObject_ = nullptr;
    CursorHandle cursor_ = nullptr;
    // The host's cursors by resource id. Kept per view: a handle names a
    // cursor of the host that made it, and another view may have another.
    std::unordered_map<int, CursorHandle> cursorCache_;
    bool buttonDown_ = false;
    ViewHost* host_ = nullptr;
    DocumentFrame* parentFrame_ = nullptr;
};
