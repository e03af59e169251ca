#pragma once
// The 3D view of a document window. It looks through one camera (bound by
// AttachCamera, which builds the view's lens and, the first time, its edit
// grid and the plane object that carries the grid onto the document's edit
// plane), keeps the view's current mouse tool, answers picks and the pick-ray
// queries of the tools, follows the frame history while a run goes on, and
// carries the view commands of the 3D window.
//
// All views share one tool mode: the command id of the mouse tool chosen
// last. A mode that is not sticky lasts for one gesture: when the view gives
// up the mouse capture the mode goes back to "Select objects".
//
// The view is observable: "TrkX" asks the tracks shown in it to drop their
// points.

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "core/Observable.h"
#include "document/export/VideoCaptureView.h"
#include "render/views/COpenGLView.h"
#include "render/views/ViewTools.h"

class Canvas;
class Dib24;
struct CanvasRect;
class KHistory;
class SpaceManagerServices;
class TCameraBase;
class TGrid;
class TLens;
class TPlaneAxesDrawable;
class TPlaneObject;
class TViewWindowRecord;

// The page a view prints on: the printable area in device pixels.
struct PrintInfo {
    int horizontalResolution = 0;
    int verticalResolution = 0;
};

// Tool modes: the commands that choose a mouse tool are the table's
// (cmd::kSelect, cmd::kDrawBox, ...); this one has no command of its own.
namespace tool_modes {
inline constexpr unsigned kZoom = 2005;
}  // namespace tool_modes

class C3DOpenGLView : public COpenGLView, public VideoCaptureView, public virtual Observable {
public:
    // Words of the selection buffer all views share.
    static constexpr int kSelectBufferSize = 20000;
    // The colour of the view's plane object.
    static const ColorRGB kPlaneColor;

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    // Joins the list of live views.
    C3DOpenGLView();
    // Destroys the held tool, leaves the list of views, tells its observers
    // and destroys the grid and plane object it made.
    ~C3DOpenGLView() override;

    // --- Views and the shared tool mode
    static const std::vector<C3DOpenGLView*>& GetViews();
    // Chooses the tool mode of every view. The mode becomes sticky when it is
    // "Select objects", when `sticky` is set or when it is chosen again;
    // choosing the current mode changes nothing else. A new mode destroys the
    // tool every view holds, sets every view's edit-tool flag and, for the
    // select and resize modes, repaints every view.
    static void SetToolMode(unsigned mode, bool sticky);
    static unsigned GetToolMode();
    static bool IsToolModeSticky();
    // "Select objects", sticky, no paint in progress (tests).
    static void ResetSharedState();
    // Whether the mode is one of the editing tools (the grid shows for them).
    static bool IsEditToolMode(unsigned mode);

    // --- Binding
    void AttachWorld(TWorld* world) override;
    // Binds the view to a camera (a TCameraBase; anything else, or null,
    // only drops the current one).
    void AttachCamera(TWorldObject* camera) override;
    TCameraBase* GetCamera() const { return camera_; }
    TLens* GetLens() const { return lens_; }
    // The axes of the edit plane, made for each world the view shows.
    TPlaneAxesDrawable* GetPlaneAxes() const { return planeAxes_; }
    TGrid* GetGrid() const { return grid_; }
    TPlaneObject* GetPlaneObject() const { return plane_; }
    SpaceManagerServices* GetSpaceManager() const { return space_; }
    KHistory* GetHistory() const { return history_; }

    // --- Grid visibility: the grid shows while either flag is set.
    void SetShowGrid(bool show);
    bool GetShowGrid() const { return showGrid_; }
    void SetEditToolActive(bool active);
    bool IsEditToolActive() const { return editToolActive_; }

    // --- Painting
    // A paint while another view paints is skipped and done again once that
    // paint is over. During a run the overlay object is dropped first.
    void OnDraw() override;
    // With the frame-paint flag set the history first goes on to its next
    // frame.
    void DrawScene() override;
    void DrawToolFeedback() override;
    void SetFramePaint(bool framePaint) { framePaint_ = framePaint; }
    bool GetFramePaint() const { return framePaint_; }
    // Paints the next frame of the history at once; false when the view
    // could not paint it (no window, no context, not shown).
    bool RepaintFrameNow() override;

    // --- The document's record of this window; the view destroys it when
    // it goes, so only open windows are saved.
    void SetWindowItem(TViewWindowRecord* item) { windowItem_ = item; }
    TViewWindowRecord* GetWindowItem() const { return windowItem_; }

    // --- Capture (printing, video frames)
    // The view's picture at the client size in an image of width x height
    // pixels: the client area's pixels from its bottom-left corner, the rest
    // in the background colour. A request smaller than the client area in
    // either direction gets the client size written back and no image (ask
    // again with it). Null also without a GL context or when the image
    // cannot be made. `total` receives the image's block size.
    std::unique_ptr<Dib24> RenderToDib(int& width, int& height, int64_t* total = nullptr);
    // The picture drawn afresh at exactly width x height pixels (the view's
    // camera, a viewport and aspect of that size) in an off-screen
    // framebuffer, whatever size the window has meanwhile; null when the
    // host offers no such framebuffer or there is no context.
    std::unique_ptr<Dib24> RenderToDibAtSize(int width, int height);

    // --- Printing: the picture at the client size, scaled alike in both
    // directions onto the printable area from its top-left corner.
    // With `info` (printing) the canvas maps the client area onto the
    // printable area, keeping the aspect.
    void OnPrepareDC(Canvas& canvas, const PrintInfo* info);
    // Renders the picture at the client size and paints it at (0, 0) in
    // client units of the canvas prepared by OnPrepareDC.
    void OnPrint(Canvas& canvas, const PrintInfo& info);
    // Stretches the source rectangle of the image onto the destination; when
    // that fails the user is told under the title "Printing". Returns whether
    // it was drawn.
    static bool PaintDib(Canvas& canvas, const CanvasRect& destination, const Dib24& image, const CanvasRect& source);

    // --- Video export: the client size, then every frame drawn off screen
    // at that size.
    CanvasSize GetCaptureSize() override;
    TWorld* GetCaptureWorld() override { return GetWorld(); }
    std::unique_ptr<Dib24> CaptureFrame(int width, int height) override;
    ColorRef GetCaptureBackground() override { return GetBackgroundColor().ToCOLORREF(); }

    // --- Overlay: a dotted outline of the overlay object over the picture
    // (a wire box, or one line for a two-point constraint).
    // Adds the outline to the overlay once; a second call before the next
    // frame or EraseOverlay adds nothing.
    void DrawOverlay() override;
    // Takes the outline away again.
    void EraseOverlay() override;
    // The corner pairs of a box's twelve edges; corner c has x from bit 2, y
    // from bit 1 and z from bit 0 (0 the minimum, 1 the maximum).
    static const int kBoxEdges[12][2];

    // --- Mouse and tools
    // During a run only the arrow shows. Otherwise, in a document window,
    // the coordinate pane shows where the pointer meets the edit plane (in
    // world coordinates), empty where it meets it nowhere near.
    void TrackHover(int x, int y) override;
    // The coordinate pane empties when the pointer leaves.
    void OnMouseLeave() override;
    // The held tool, made from the tool mode when none is held; none when
    // it cannot be made.
    ViewTool* GetTool() override;
    // The right button makes the context menu tracker (when the interaction
    // layer offers one) and leaves the held tool alone; the left hands over
    // the held tool or makes one from the tool mode.
    std::unique_ptr<ViewTool> TakeTool(int button) override;
    ViewTool* GetHeldTool() const { return heldTool_.get(); }
    // After the base: a mode that is not sticky ends with the gesture.
    void OnCaptureChanged() override;

    // --- Conversions
    // A point of the camera's frame in world coordinates; unchanged without
    // a camera.
    Vector3 CameraToWorld(const Vector3& point) override;
    // A world point in the camera's frame; unchanged without a camera.
    Vector3 WorldToCamera(const Vector3& point) const;

    // --- Picking (client pixels; 3D results in the camera's frame)
    // The hits in the rectangle, ordered: nearest first (by eye depth when
    // their points are known, else by window depth); in wire frame
    // constraints come first, then coords, then bodies, then the rest. A
    // failed pick leaves `hits` as it was.
    void PickObjects(int left, int top, int right, int bottom, PickHitList& hits, int flags, int extra,
                     const PickHitList* restrict) override;
    // The point of the hit's object that a tool should use.
    Vector3 GetHitPoint(const PickHit& hit, int x, int y);
    // The ray a client point casts, in the frame of the view's plane object
    // moved to `offset` (of that frame). In perspective it starts at the eye
    // and has unit length; orthographic rays start on the near plane and run
    // along the camera's z axis.
    void GetPickRay(ScreenPoint point, const Vector3& offset, Vector3& origin, Vector3& direction);
    // Where the ray meets the plane at `height` above the edit plane, as x
    // and y of that plane; false when the ray runs nearly parallel to it.
    // `inside` tells whether the point lies on the grid area.
    bool PickPointOnPlane(ScreenPoint point, double height, bool snap, double out[2], bool& inside);
    // The height, along the edit plane's normal through the plane point
    // (x, y), where the ray passes closest to that line; false when the ray
    // runs nearly along it.
    bool PickPointOnGivenPlane(ScreenPoint point, const double planePoint[2], bool snap, double& height);
    // Grid snapping through the world's space manager; false (and nothing
    // changed) without one.
    bool SnapValue(double& value, bool onlyIfSnapOn);
    void SnapPoint(double point[3]);
    // The size of one pixel at the point, in world units.
    void GetPixelSize(int x, int y, double& width, double& height) override;

    // --- Observable: the grid, plane object, history and space manager are
    // forgotten when they go.
    void OnObjectDeleted(Observable* object, bool flag) override;

    // Removing the lens leaves the view without a camera; the plane axes are
    // forgotten when removed.
    void RemoveDrawable(TGLDrawable* drawable) override;

private:
    // The outline of the object in client pixels, as added to the overlay.
    void AddOutline(TWorldObject* object);
    void AddBoxOutline(const CoordinateFrame& frame, Vector3 min, Vector3 max);
    void AddLineOutline(const Vector3& from, const Vector3& to);
    void ShowPointerPosition(int x, int y);
    // The world the grid and plane object go into.
    TWorld* AuxiliaryWorld() const;
    void CreateGridAndPlane(TWorld* world);
    void ApplyGridVisibility();
    void Watch(Observable* object);
    void Unwatch(Observable* object);
    int ClientHeight() const;
    // View All fits the world into this view's picture.
    void TellCameraPictureAspect();
    void CommitCameraAction(unsigned action);
    void CommitGridAction(unsigned action);

    // Commands
    void SetShading(int mode);
    void OnShaded() { SetShading(1); }
    void OnWireFrame() { SetShading(0); }
    void OnKinematic() { SetShading(2); }
    void OnToggleShaded();
    void OnToggleFlatShaded();
    void OnUpdateShaded(ui::CmdUI& state);
    void OnUpdateHiddenLine(ui::CmdUI& state);
    void OnUpdateWireFrame(ui::CmdUI& state);
    void OnUpdateKinematic(ui::CmdUI& state);
    void OnUpdateToggleShaded(ui::CmdUI& state);
    void OnUpdateToggleFlatShaded(ui::CmdUI& state);
    void OnUpdateAlwaysEnabled(ui::CmdUI& state);
    void OnPerspective();
    void OnIsometric();
    void OnToggleProjection();
    void OnUpdatePerspective(ui::CmdUI& state);
    void OnUpdateIsometric(ui::CmdUI& state);
    void OnUpdateToggleProjection(ui::CmdUI& state);
    void OnUpdateToggleIsometric(ui::CmdUI& state);
    void OnCameraCommand(uint32_t id);
    void OnUpdateCameraCommand(ui::CmdUI& state);
    void OnNextView();
    void OnPreviousView();
    void OnUpdateNextView(ui::CmdUI& state);
    void OnUpdatePreviousView(ui::CmdUI& state);
    void OnLookAtSelection();
    void OnGridCommand(uint32_t id);
    void OnUpdateGridCommand(ui::CmdUI& state);
    void OnShowGrid();
    void OnUpdateShowGrid(ui::CmdUI& state);
    void OnAttachToSelection();
    void OnEraseTrack();
    void OnExportVideo();
    void OnFilePrint();
    void OnFilePrintDirect();
    void OnFilePrintPreview();
    void Print(PrintJob job);
    void OnUpdateExportVideo(ui::CmdUI& state);
    void OnToolCommand(uint32_t id);
    void OnUpdateToolCommand(ui::CmdUI& state);

    TCameraBase* camera_ = nullptr;
    TLens* lens_ = nullptr;
    TPlaneAxesDrawable* planeAxes_ = nullptr;
    TGrid* grid_ = nullptr;
    TPlaneObject* plane_ = nullptr;
    SpaceManagerServices* space_ = nullptr;
    KHistory* history_ = nullptr;
    // The attached world, watched so that the view lets go of it when it goes.
    TWorld* watchedWorld_ = nullptr;
    TViewWindowRecord* windowItem_ = nullptr;
    std::unique_ptr<ViewTool> heldTool_;
    bool showGrid_ = false;
    bool editToolActive_ = false;
    bool framePaint_ = false;
    // Set when a frame-paint's paint took the history to its next frame.
    bool framePainted_ = false;
    // A paint of this view was skipped while another one went on.
    bool paintSkipped_ = false;
    // What went wrong while the history moved on inside a paint, reported
    // once the paint is over.
    std::exception_ptr paintError_;
};
