#include "render/views/C3DOpenGLView.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <utility>

#include "core/CVException.h"
#include "core/TBoundingBox.h"
#include "core/Tags.h"
#include "document/MainWindow.h"
#include "document/StatusPaneProvider.h"
#include "document/TEditAction.h"
#include "document/export/TVideoExporter.h"
#include "document/run/KHistory.h"
#include "document/run/RunThreadControl.h"
#include "model/InteractionServices.h"
#include "model/RunServices.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TEditPlaneMgr.h"
#include "model/TForce.h"
#include "model/TMassBody.h"
#include "model/TPlaneObject.h"
#include "model/TWorld.h"
#include "render/camera/TCameraBase.h"
#include "render/camera/TGrid.h"
#include "render/camera/TLens.h"
#include "render/camera/TViewWindowRecord.h"
#include "render/drawables/TGLDrawable.h"
#include "render/drawables/TGLMarkerDrawable.h"
#include "render/drawables/TGridDisplay.h"
#include "render/drawables/TPlaneAxesDrawable.h"
#include "render/drawables/TPlaneCrossDrawable.h"
#include "resources/CommandIds.h"

namespace {


std::vector<C3DOpenGLView*>& LiveViews() {
    static std::vector<C3DOpenGLView*> views;
    return views;
}

unsigned g_toolMode = cmd::kSelect;
bool g_sticky = true;
// The view whose paint is in progress; a paint of any view meanwhile is
// put off.
const C3DOpenGLView* g_painting = nullptr;
uint32_t g_selectBuffer[C3DOpenGLView::kSelectBufferSize];

bool IsRunInProgress() { return RunThreadControl::Global().GetRunningHistory() != nullptr; }

// When a tool command is offered.
enum class ToolEnable { kAlways, kCamera, kCameraPerspective, kNotPerspective, kNotKinematic };

struct ToolCommand {
    unsigned id;
    ToolEnable enable;
};

constexpr ToolCommand kToolCommands[] = {
    {cmd::kMoveInOut, ToolEnable::kCameraPerspective},
    {cmd::kPan, ToolEnable::kCamera},
    {cmd::kRotateAround, ToolEnable::kCamera},
    {cmd::kRotateViewPlane, ToolEnable::kCamera},
    {cmd::kWalk, ToolEnable::kCameraPerspective},
    {cmd::kPivot, ToolEnable::kCameraPerspective},
    {tool_modes::kZoom, ToolEnable::kNotPerspective},
    {cmd::kBoxZoom, ToolEnable::kAlways},
    {cmd::kMoveOrZoom, ToolEnable::kAlways},
    {cmd::kSelect, ToolEnable::kAlways},
    {cmd::kDragParallel, ToolEnable::kNotKinematic},
    {cmd::kDragPerpendicular, ToolEnable::kNotKinematic},
    {cmd::kRotateObjects, ToolEnable::kNotKinematic},
    {cmd::kResizeObjects, ToolEnable::kNotKinematic},
    {cmd::kMoveConstrained, ToolEnable::kNotKinematic},
    {cmd::kDrawBox, ToolEnable::kNotKinematic},
    {cmd::kDrawCylinder, ToolEnable::kNotKinematic},
    {cmd::kDrawSphere, ToolEnable::kNotKinematic},
    {cmd::kDrawExtrudedPolygon, ToolEnable::kNotKinematic},
    {cmd::kDrawTorque, ToolEnable::kNotKinematic},
    {cmd::kDrawForce, ToolEnable::kNotKinematic},
    {cmd::kDrawCoord, ToolEnable::kNotKinematic},
};

// The view commands that commit one of the camera's actions.
struct CameraCommand {
    unsigned command;
    unsigned action;
};

constexpr CameraCommand kCameraCommands[] = {
    {cmd::kGoHome, camera_commands::kGoHome},
    {cmd::kFrontView, camera_commands::kFrontView},
    {cmd::kTopView, camera_commands::kTopView},
    {cmd::kBackView, camera_commands::kBackView},
    {cmd::kBottomView, camera_commands::kBottomView},
    {cmd::kLeftView, camera_commands::kLeftView},
    {cmd::kRightView, camera_commands::kRightView},
    {cmd::kSetHome, camera_commands::kSetHome},
    {cmd::kViewAll, camera_commands::kViewAll},
};

// The grid commands: the grid's action, and the fixed plane mode that
// marks the command (-1: either automatic mode).
struct GridCommand {
    unsigned command;
    unsigned action;
    long planeMode;
};

constexpr GridCommand kGridCommands[] = {
    {cmd::kAutomaticGrid, grid_commands::kAutomatic, -1},
    {cmd::kXGrid, grid_commands::kXGrid, TGrid::kXPlane},
    {cmd::kYGrid, grid_commands::kYGrid, TGrid::kYPlane},
    {cmd::kZGrid, grid_commands::kZGrid, TGrid::kZPlane},
};

constexpr unsigned kEditToolModes[] = {
    cmd::kDrawBox,    cmd::kDrawExtrudedPolygon, cmd::kDrawSphere,        cmd::kDrawCylinder,
    cmd::kDrawCoord,  cmd::kDrawForce,           cmd::kDrawTorque,        cmd::kDragParallel,
    cmd::kDragPerpendicular, cmd::kRotateObjects, cmd::kResizeObjects,
};

// Hits of the wire frame sort by kind first: constraints (forces and
// torques among them), coords, bodies, everything else.
int KindRank(const PickHit& hit) {
    const TWorldObject* object = hit.object;
    if (!object) return 3;
    if (object->IsKindOfTag(tags::kCnst)) return 0;
    if (object->IsKindOfTag(tags::kCoord)) return 1;
    if (object->IsKindOfTag(tags::kMass)) return 2;
    return 3;
}

// Nearest first. Eye-space z grows towards the eye, so the greater z comes
// first; window depths grow away from it, so there the smaller comes first.
bool NearerFirst(const PickHit& a, const PickHit& b) {
    return a.pointsValid ? PickHitGreater(a, b) : PickHitLess(a, b);
}

// A body's selection handles are the faces of its shape: a face's handle
// point is the centre of the face's corners, in body coordinates. A body
// without such a face (a sphere) has its origin.
Vector3 BodyHandlePoint(TMassBody& body, int handle) {
    if (handle < 1 || handle > body.GetFaceCount()) return Vector3();
    const int corners = body.GetFaceVertexCount(handle);
    if (corners < 1) return Vector3();
    Vector3 sum;
    for (int corner = 1; corner <= corners; ++corner) {
        double p[3];
        body.GetFaceVertex(p, handle, corner);
        sum += Vector3(p[0], p[1], p[2]);
    }
    return sum * (1.0 / corners);
}

// Adds a new object to the world, destroying it when the world refuses it.
template <class T>
T* AddToWorld(TWorld& world, T* object) {
    try {
        world.AddChild(object);
    } catch (...) {
        object->Destroy();
        throw;
    }
    return object;
}

}  // namespace

const ColorRGB C3DOpenGLView::kPlaneColor(0.0, 0.75, 1.0);

const ui::CommandTable& C3DOpenGLView::ClassCommandTable() {
    static const ui::CommandTable table = [] {
        using V = C3DOpenGLView;
        std::vector<ui::CommandEntry> entries = {
            ui::Command(cmd::kShaded, &V::OnShaded),
            ui::Update(cmd::kShaded, &V::OnUpdateShaded),
            ui::Update(cmd::kHiddenLine, &V::OnUpdateHiddenLine),
            ui::Command(cmd::kWireFrame, &V::OnWireFrame),
            ui::Update(cmd::kWireFrame, &V::OnUpdateWireFrame),
            ui::Command(cmd::kKinematic, &V::OnKinematic),
            ui::Update(cmd::kKinematic, &V::OnUpdateKinematic),
            ui::Command(cmd::kToggleShaded, &V::OnToggleShaded),
            ui::Update(cmd::kToggleShaded, &V::OnUpdateToggleShaded),
            ui::Command(cmd::kToggleFlatShaded, &V::OnToggleFlatShaded),
            ui::Update(cmd::kToggleFlatShaded, &V::OnUpdateToggleFlatShaded),
            ui::Command(cmd::kPerspective, &V::OnPerspective),
            ui::Update(cmd::kPerspective, &V::OnUpdatePerspective),
            ui::Command(cmd::kIsometric, &V::OnIsometric),
            ui::Update(cmd::kIsometric, &V::OnUpdateIsometric),
            ui::Command(cmd::kTogglePerspective, &V::OnToggleProjection),
            ui::Update(cmd::kTogglePerspective, &V::OnUpdateToggleProjection),
            ui::Command(cmd::kToggleIsometric, &V::OnToggleProjection),
            ui::Update(cmd::kToggleIsometric, &V::OnUpdateToggleIsometric),
            ui::Command(cmd::kNextView, &V::OnNextView),
            ui::Update(cmd::kNextView, &V::OnUpdateNextView),
            ui::Command(cmd::kPreviousView, &V::OnPreviousView),
            ui::Update(cmd::kPreviousView, &V::OnUpdatePreviousView),
            ui::Command(cmd::kLookAtSelection, &V::OnLookAtSelection),
            ui::Update(cmd::kLookAtSelection, &V::OnUpdateAlwaysEnabled),
            ui::Command(cmd::kShowGrid, &V::OnShowGrid),
            ui::Update(cmd::kShowGrid, &V::OnUpdateShowGrid),
            ui::Command(cmd::kAttachToSelection, &V::OnAttachToSelection),
            ui::Command(cmd::kEraseTrack, &V::OnEraseTrack),
            ui::Update(cmd::kEraseTrack, &V::OnUpdateAlwaysEnabled),
            ui::Command(cmd::kExportVideo, &V::OnExportVideo),
            ui::Update(cmd::kExportVideo, &V::OnUpdateExportVideo),
            ui::Command(cmd::kFilePrint, &V::OnFilePrint),
            ui::Update(cmd::kFilePrint, &V::OnUpdateAlwaysEnabled),
            ui::Command(cmd::kFilePrintDirect, &V::OnFilePrintDirect),
            ui::Update(cmd::kFilePrintDirect, &V::OnUpdateAlwaysEnabled),
            ui::Command(cmd::kFilePrintPreview, &V::OnFilePrintPreview),
            ui::Update(cmd::kFilePrintPreview, &V::OnUpdateAlwaysEnabled),
        };
        for (const CameraCommand& c : kCameraCommands) {
            entries.push_back(ui::CommandRange(c.command, c.command, &V::OnCameraCommand));
            entries.push_back(ui::Update(c.command, &V::OnUpdateCameraCommand));
        }
        for (const GridCommand& c : kGridCommands) {
            entries.push_back(ui::CommandRange(c.command, c.command, &V::OnGridCommand));
            entries.push_back(ui::Update(c.command, &V::OnUpdateGridCommand));
        }
        for (const ToolCommand& c : kToolCommands) {
            entries.push_back(ui::CommandRange(c.id, c.id, &V::OnToolCommand));
            entries.push_back(ui::Update(c.id, &V::OnUpdateToolCommand));
        }
        return ui::CommandTable(&COpenGLView::ClassCommandTable(), std::move(entries));
    }();
    return table;
}

C3DOpenGLView::C3DOpenGLView() { LiveViews().push_back(this); }

C3DOpenGLView::~C3DOpenGLView() {
    heldTool_.reset();
    // The window closes: the document no longer records it.
    if (TViewWindowRecord* item = std::exchange(windowItem_, nullptr)) {
        item->ForgetView();
        item->Destroy();
    }
    auto& views = LiveViews();
    views.erase(std::remove(views.begin(), views.end(), this), views.end());
    if (g_painting == this) g_painting = nullptr;
    // Whatever watches the view (the tracks it erases) lets go of it.
    NotifyObjectDeleted();
    Unwatch(history_);
    Unwatch(dynamic_cast<Observable*>(space_));
    Unwatch(watchedWorld_);
    history_ = nullptr;
    space_ = nullptr;
    watchedWorld_ = nullptr;
    // The grid and plane object exist for this view alone; the plane hangs
    // on the grid, so it goes first.
    if (TPlaneObject* plane = std::exchange(plane_, nullptr)) {
        Unwatch(plane);
        plane->Destroy();
    }
    if (TGrid* grid = std::exchange(grid_, nullptr)) {
        Unwatch(grid);
        grid->Destroy();
    }
}

// --- Views and the tool mode

const std::vector<C3DOpenGLView*>& C3DOpenGLView::GetViews() { return LiveViews(); }

unsigned C3DOpenGLView::GetToolMode() { return g_toolMode; }

bool C3DOpenGLView::IsToolModeSticky() { return g_sticky; }

void C3DOpenGLView::ResetSharedState() {
    g_toolMode = cmd::kSelect;
    TGLMarkerDrawable::SetResizeToolActive(false);
    g_sticky = true;
    g_painting = nullptr;
}

bool C3DOpenGLView::IsEditToolMode(unsigned mode) {
    return std::find(std::begin(kEditToolModes), std::end(kEditToolModes), mode) != std::end(kEditToolModes);
}

void C3DOpenGLView::SetToolMode(unsigned mode, bool sticky) {
    g_sticky = mode == cmd::kSelect || sticky || mode == g_toolMode;
    if (mode == g_toolMode) return;
    // A copy: nothing below may change the list, but a tool's destructor
    // is foreign code.
    const std::vector<C3DOpenGLView*> views = LiveViews();
    for (C3DOpenGLView* view : views) {
        view->heldTool_.reset();
        view->ResetCursor();
    }
    g_toolMode = mode;
    TGLMarkerDrawable::SetResizeToolActive(mode == cmd::kResizeObjects);
    const bool editing = IsEditToolMode(mode);
    for (C3DOpenGLView* view : views) view->SetEditToolActive(editing);
    // Selection marks and resize handles follow these two modes.
    if (mode == cmd::kResizeObjects || mode == cmd::kSelect)
        for (C3DOpenGLView* view : views)
            if (ViewHost* host = view->GetHost()) host->Invalidate(true);
}

// --- Binding

TWorld* C3DOpenGLView::AuxiliaryWorld() const { return GetWorld(); }

void C3DOpenGLView::AttachWorld(TWorld* world) {
    COpenGLView::AttachWorld(world);
    // The axes belong to the world they show the edit plane of.
    if (TPlaneAxesDrawable* axes = std::exchange(planeAxes_, nullptr)) axes->Destroy();
    if (world) {
        auto* axes = new TPlaneAxesDrawable(this, world);
        planeAxes_ = axes;
        AddDrawable(axes);
    }
    Unwatch(history_);
    Unwatch(dynamic_cast<Observable*>(space_));
    Unwatch(watchedWorld_);
    history_ = nullptr;
    space_ = nullptr;
    watchedWorld_ = world;
    if (!world) return;
    Watch(watchedWorld_);
    // Without the interaction library there is no space manager: the view
    // then neither snaps nor knows the grid's size.
    space_ = ::GetSpaceManager(world);
    Watch(dynamic_cast<Observable*>(space_));
    history_ = dynamic_cast<KHistory*>(world->GetObjectByTag(RunHistoryServices::kHistoryTag));
    Watch(history_);
}

void C3DOpenGLView::AttachCamera(TWorldObject* object) {
    if (TLens* lens = std::exchange(lens_, nullptr)) lens->Destroy();
    camera_ = nullptr;
    auto* camera = dynamic_cast<TCameraBase*>(object);
    if (!camera) return;
    camera_ = camera;
    SetPerspective(camera->IsPerspective());
    SetIsoZoom(camera->GetIsoZoom());
    SetDepthAngle(camera->GetDepthAngle());
    if (!grid_)
        if (TWorld* world = AuxiliaryWorld()) CreateGridAndPlane(world);
    if (grid_) grid_->SetCamera(camera);
    auto* lens = new TLens(this, camera);
    lens_ = lens;
    AddDrawable(lens);
}

void C3DOpenGLView::CreateGridAndPlane(TWorld* world) {
    auto* grid = new TGrid();
    grid->SetId(world->NewObjectId());
    grid_ = AddToWorld(*world, grid);
    Watch(grid_);
    AddDrawable(new TGridDisplay(this, grid_));
    ApplyGridVisibility();

    auto* plane = new TPlaneObject(grid_);
    plane->SetId(world->NewObjectId());
    plane->SetColor(kPlaneColor);
    plane_ = AddToWorld(*world, plane);
    Watch(plane_);
    AddDrawable(new TPlaneCrossDrawable(this, plane_));
}

void C3DOpenGLView::RemoveDrawable(TGLDrawable* drawable) {
    COpenGLView::RemoveDrawable(drawable);
    if (drawable && drawable == lens_) {
        lens_ = nullptr;
        camera_ = nullptr;
    }
    if (drawable && drawable == planeAxes_) planeAxes_ = nullptr;
}

void C3DOpenGLView::Watch(Observable* object) {
    if (object) object->AddObserver(this, false);
}

void C3DOpenGLView::Unwatch(Observable* object) {
    if (object) object->RemoveObserver(this, false);
}

void C3DOpenGLView::OnObjectDeleted(Observable* object, bool /*flag*/) {
    // The view belongs to its window: it never goes with what it watches.
    if (grid_ && object == static_cast<Observable*>(grid_)) grid_ = nullptr;
    if (plane_ && object == static_cast<Observable*>(plane_)) plane_ = nullptr;
    if (history_ && object == static_cast<Observable*>(history_)) history_ = nullptr;
    if (space_ && object == dynamic_cast<Observable*>(space_)) space_ = nullptr;
    if (watchedWorld_ && object == static_cast<Observable*>(watchedWorld_)) {
        watchedWorld_ = nullptr;
        C3DView::AttachWorld(nullptr);
    }
}

// --- Grid visibility

void C3DOpenGLView::ApplyGridVisibility() {
    if (grid_) grid_->SetShown(showGrid_ || editToolActive_);
}

void C3DOpenGLView::SetShowGrid(bool show) {
    showGrid_ = show;
    ApplyGridVisibility();
}

void C3DOpenGLView::SetEditToolActive(bool active) {
    editToolActive_ = active;
    ApplyGridVisibility();
}

// --- Painting

void C3DOpenGLView::OnDraw() {
    if (g_painting) {
        // Painting now would nest one GL frame in another. The view is
        // painted again once the current paint is over, or it would go on
        // showing what it showed before (a frame restored meanwhile).
        if (g_painting != this) paintSkipped_ = true;
        return;
    }
    struct PaintScope {
        explicit PaintScope(const C3DOpenGLView* view) { g_painting = view; }
        ~PaintScope() {
            g_painting = nullptr;
            for (C3DOpenGLView* view : LiveViews()) {
                if (!view->paintSkipped_) continue;
                view->paintSkipped_ = false;
                if (ViewHost* host = view->GetHost()) host->Invalidate(false);
            }
        }
    };
    {
        PaintScope scope(this);
        paintError_ = nullptr;
        // The overlay is not kept up while frames change under it.
        if (GetOverlayObject() && IsRunInProgress()) SetOverlayObject(nullptr);
        COpenGLView::OnDraw();
    }
    if (paintError_) std::rethrow_exception(std::exchange(paintError_, nullptr));
}

void C3DOpenGLView::DrawScene() {
    if (framePaint_ && history_) {
        framePainted_ = true;
        try {
            history_->RunTo(history_->GetCurrentFrame() + 1, true);
        } catch (...) {
            // Reported once the paint is over; the frame is drawn as it is.
            paintError_ = std::current_exception();
        }
    }
    COpenGLView::DrawScene();
}

void C3DOpenGLView::DrawToolFeedback() {
    if (ViewTool* tracking = GetTrackingTool())
        tracking->DrawFeedback();
    else if (heldTool_)
        heldTool_->DrawFeedback();
}

bool C3DOpenGLView::RepaintFrameNow() {
    ViewHost* host = GetHost();
    if (!host || !HasGLContext() || !host->IsShown()) return false;
    framePainted_ = false;
    framePaint_ = true;
    try {
        host->Invalidate(false);
        host->RepaintNow();
    } catch (...) {
        framePaint_ = false;
        throw;
    }
    framePaint_ = false;
    return framePainted_;
}

// --- Mouse and tools

void C3DOpenGLView::TrackHover(int x, int y) {
    if (IsRunInProgress()) {
        ResetCursor();
        return;
    }
    C3DView::TrackHover(x, y);
    ShowPointerPosition(x, y);
}

void C3DOpenGLView::ShowPointerPosition(int x, int y) {
    // Only a document window's view speaks to the main window.
    if (!GetParentFrame() || !plane_) return;
    MainWindow& window = GetMainWindow();
    double at[2] = {0.0, 0.0};
    bool inside = false;
    if (!PickPointOnPlane(ScreenPoint{x, y}, 0.0, false, at, inside)) {
        // Along the plane the pointer meets it nowhere near.
        StatusPaneProvider::ClearPane(&window);
        return;
    }
    PointerStatusPane pane;
    pane.SetObject(plane_);
    pane.SetPoint(plane_->GetWorldFrame().TransformPoint(Vector3(at[0], at[1], 0.0)));
    StatusPaneProvider::UpdatePane(&window, pane);
}

void C3DOpenGLView::OnMouseLeave() {
    const bool tracking = GetTrackingTool() != nullptr;
    C3DView::OnMouseLeave();
    if (!tracking && GetParentFrame()) StatusPaneProvider::ClearPane(&GetMainWindow());
}

ViewTool* C3DOpenGLView::GetTool() {
    if (!heldTool_) {
        try {
            heldTool_ = TakeTool(0);
        } catch (...) {
            // Hovering goes on without the tool; a press makes it again and
            // reports why it cannot be made.
            return nullptr;
        }
    }
    return heldTool_.get();
}

std::unique_ptr<ViewTool> C3DOpenGLView::TakeTool(int button) {
    if (button == 1) {
        ToolRequest request;
        request.toolClass = ToolClass::TContextMenuTracker;
        request.commandId = cmd::kSelect;
        request.view = this;
        return MakeRegisteredTool(request);
    }
    if (heldTool_) return std::move(heldTool_);
    ToolRequest request = DescribeToolForMode(g_toolMode, IsPerspective());
    request.view = this;
    if (request.takesCamera) request.camera = camera_;
    if (HasToolMaker(request.toolClass)) return MakeRegisteredTool(request);
    if (!request.takesCamera && HasToolMaker(ToolClass::TSelectionTool)) {
        // A tool not built yet: the mode's gesture selects nothing and
        // changes nothing, rather than turning the camera.
        request.toolClass = ToolClass::TSelectionTool;
        request.extra = {0, 1};
        return MakeRegisteredTool(request);
    }
    try {
        return std::make_unique<StandInNavigationTool>(*this);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void C3DOpenGLView::OnCaptureChanged() {
    C3DView::OnCaptureChanged();
    // The capture never passes from one of our views to itself: whatever
    // gained it, a one-shot mode is over.
    if (!g_sticky) SetToolMode(cmd::kSelect, false);
}

// --- Conversions

Vector3 C3DOpenGLView::CameraToWorld(const Vector3& point) {
    return camera_ ? camera_->GetWorldFrame().TransformPoint(point) : point;
}

Vector3 C3DOpenGLView::WorldToCamera(const Vector3& point) const {
    return camera_ ? camera_->GetInverseWorldFrame().TransformPoint(point) : point;
}

int C3DOpenGLView::ClientHeight() const {
    int width = GetWidth(), height = GetHeight();
    if (GetHost()) GetHost()->GetClientSize(width, height);
    return height;
}

// --- Picking

void C3DOpenGLView::PickObjects(int left, int top, int right, int bottom, PickHitList& hits, int flags, int extra,
                                const PickHitList* restrict) {
    const int count =
        Pick(left, top, right, bottom, g_selectBuffer, kSelectBufferSize, flags != 0 || extra != 0, restrict);
    if (count < 0) return;
    hits.Resize(count);
    const int cx = (left + right) / 2;
    const int cy = (top + bottom) / 2;
    const bool workaround = GetWorkaroundFlags() != 0;
    long filled = 0;
    long word = 0;
    for (int i = 0; i < count; ++i) {
        if (word + 3 > kSelectBufferSize) break;
        const uint32_t names = g_selectBuffer[word];
        if (names > static_cast<uint32_t>(kSelectBufferSize - word - 3)) break;
        const uint32_t* record = g_selectBuffer + word;
        PickHit& hit = hits[i];
        hit = PickHit{};
        hit.drawable = names > 0 ? FindDrawableByName(record[3]) : nullptr;
        hit.object = hit.drawable ? hit.drawable->GetObject() : nullptr;
        hit.nearestDepth = record[1];
        hit.farthestDepth = record[2];
        hit.secondName = names > 1 ? static_cast<int32_t>(record[4]) : -1;
        hit.thirdName = names > 2 ? static_cast<int32_t>(record[5]) : -1;
        hit.filled = true;
        if (extra != 0) {
            hit.firstPoint = hit.secondPoint = GetHitPoint(hit, cx, cy);
            hit.pointsValid = true;
        } else if (!workaround) {
            hit.firstPoint = UnProject(cx, cy, hit.nearestDepth);
            hit.secondPoint = UnProject(cx, cy, hit.farthestDepth);
            hit.pointsValid = true;
        }
        word += 3 + static_cast<long>(names);
        ++filled;
    }
    if (filled < count) hits.Resize(filled);
    // Stable: hits that compare equal keep the order GL reported them in.
    if (GetShadingMode() == 0) {
        std::stable_sort(hits.begin(), hits.end(), [](const PickHit& a, const PickHit& b) {
            const int ra = KindRank(a), rb = KindRank(b);
            return ra != rb ? ra < rb : NearerFirst(a, b);
        });
    } else {
        std::stable_sort(hits.begin(), hits.end(), NearerFirst);
    }
}

Vector3 C3DOpenGLView::GetHitPoint(const PickHit& hit, int /*x*/, int /*y*/) {
    TWorldObject* object = hit.object;
    if (!object) return Vector3();
    if (object->IsKindOfTag(tags::kCoord)) {
        if (auto* coord = dynamic_cast<T3DObject*>(object)) return WorldToCamera(coord->GetWorldFrame().GetOrigin());
    } else if (object->IsKindOfTag(tags::kCnst)) {
        auto* constraint = dynamic_cast<TConstraint*>(object);
        if (TCoord* first = constraint ? constraint->GetAttachment(1) : nullptr)
            return WorldToCamera(first->GetWorldFrame().GetOrigin());
    } else if (object->IsKindOfTag(tags::kMass)) {
        if (auto* body = dynamic_cast<TMassBody*>(object)) {
            Vector3 local;
            if (hit.secondName == 0) {
                local = BodyHandlePoint(*body, hit.thirdName);
            } else if (hit.secondName == 1) {
                // A resize handle: on the box face, one symbol size out.
                CoordinateFrame face;
                body->GetBoxFaceFrame(hit.thirdName, face, false);
                const double out[3] = {0.0, 0.0, -(space_ ? space_->GetSymbolSize() : kDefaultSymbolSize)};
                face.TranslateLocal(out);
                local = face.GetOrigin();
            }
            return WorldToCamera(body->GetWorldFrame().TransformPoint(local));
        }
    }
    return Vector3();
}

void C3DOpenGLView::GetPickRay(ScreenPoint point, const Vector3& offset, Vector3& origin, Vector3& direction) {
    CoordinateFrame frame = plane_ ? plane_->GetWorldFrame() : CoordinateFrame();
    const double shift[3] = {offset.x, offset.y, offset.z};
    frame.TranslateLocal(shift);
    const CoordinateFrame toPlane = frame.Inverse();
    const Vector3 nearPoint = toPlane.TransformPoint(CameraToWorld(UnProject(point.x, point.y, 0)));
    if (IsPerspective()) {
        origin = toPlane.TransformPoint(CameraToWorld(Vector3()));
        direction = nearPoint - origin;
        const double length = direction.Length();
        if (length > 0.0) direction *= 1.0 / length;
    } else {
        origin = nearPoint;
        direction = CameraToWorld(Vector3(0.0, 0.0, 1.0)) - CameraToWorld(Vector3());
        toPlane.GetOrientation().RotateVector(direction);
    }
}

bool C3DOpenGLView::PickPointOnPlane(ScreenPoint point, double height, bool snap, double out[2], bool& inside) {
    Vector3 o, d;
    GetPickRay(point, Vector3(0.0, 0.0, height), o, d);
    const double adz = std::fabs(d.z);
    if (d.z == 0.0 || adz < 0.1 * std::fabs(d.x) || adz < 0.1 * std::fabs(d.y)) return false;
    const double t = -o.z / d.z;
    // From the eye the ray runs one way only: a plane behind it is nowhere
    // the user pointed (pointing at the sky above a floor seen from below
    // would otherwise give a point behind the camera).
    if (IsPerspective() && t < 0.0) return false;
    double p[3] = {o.x + t * d.x, o.y + t * d.y, o.z + t * d.z};
    if (snap) SnapPoint(p);
    out[0] = p[0];
    out[1] = p[1];
    // The grid display picks beyond the lines it draws (0 to W): the grid
    // area reaches from -W to 2W.
    inside = false;
    if (space_) {
        const double w = space_->GetWorldSize();
        inside = p[0] >= -w && p[0] <= 2.0 * w && p[1] >= -w && p[1] <= 2.0 * w;
    }
    return true;
}

bool C3DOpenGLView::PickPointOnGivenPlane(ScreenPoint point, const double planePoint[2], bool snap,
                                          double& height) {
    Vector3 o, d;
    GetPickRay(point, Vector3(planePoint[0], planePoint[1], 0.0), o, d);
    const double across = d.x * d.x + d.y * d.y;
    // Nearly along the normal only when both sideways parts are small: a
    // ray in the x-z or y-z plane is far from the normal.
    const double adz = std::fabs(d.z);
    if (across == 0.0 || (50.0 * std::fabs(d.x) < adz && 50.0 * std::fabs(d.y) < adz)) return false;
    height = o.z - ((d.y * o.y + d.x * o.x) / across) * d.z;
    if (snap) SnapValue(height, true);
    return true;
}

bool C3DOpenGLView::SnapValue(double& value, bool onlyIfSnapOn) {
    return space_ ? space_->SnapValue(&value, onlyIfSnapOn) : false;
}

void C3DOpenGLView::SnapPoint(double point[3]) {
    if (space_) space_->SnapPoint(point, true);
}

void C3DOpenGLView::GetPixelSize(int x, int y, double& width, double& height) {
    width = height = 0.0;
    const int pixels = ClientHeight();
    if (pixels < 1) return;
    double size = 0.0;
    if (IsPerspective()) {
        Vector3 inPlane, depth;
        const double distance = GetPivotAtPoint(x, y, inPlane, depth);
        // The view spans 2 d tan(a/2) at distance d.
        size = 2.0 * distance * std::tan(0.5 * GetDepthAngle()) / pixels;
    } else {
        size = GetIsoZoom() / pixels;
    }
    width = height = size;
}

// --- Commands: shading

void C3DOpenGLView::SetShading(int mode) { SetShadingMode(mode); }

void C3DOpenGLView::OnToggleShaded() { SetShadingMode(GetShadingMode() == 1 ? 0 : 1); }

void C3DOpenGLView::OnToggleFlatShaded() { SetShadingMode(GetShadingMode() == 0 ? 1 : GetShadingMode() == 1 ? 0 : 1); }

void C3DOpenGLView::OnUpdateShaded(ui::CmdUI& state) {
    state.Enable(true);
    state.SetRadio(GetShadingMode() == 1);
}

void C3DOpenGLView::OnUpdateHiddenLine(ui::CmdUI& state) {
    state.Enable(false);
    state.SetRadio(false);
}

void C3DOpenGLView::OnUpdateWireFrame(ui::CmdUI& state) {
    state.Enable(true);
    state.SetRadio(GetShadingMode() == 0);
}

void C3DOpenGLView::OnUpdateKinematic(ui::CmdUI& state) {
    state.Enable(true);
    state.SetRadio(GetShadingMode() == 2);
}

void C3DOpenGLView::OnUpdateToggleShaded(ui::CmdUI& state) {
    state.Enable(true);
    state.SetCheck(GetShadingMode() == 1 ? 1 : 0);
}

// The wire-frame button shows pressed while the view draws wire frames.
void C3DOpenGLView::OnUpdateToggleFlatShaded(ui::CmdUI& state) {
    state.Enable(true);
    state.SetCheck(GetShadingMode() == 0 ? 1 : 0);
}

void C3DOpenGLView::OnUpdateAlwaysEnabled(ui::CmdUI& state) { state.Enable(true); }

// --- Commands: projection

void C3DOpenGLView::OnPerspective() {
    if (!camera_) return;
    // Zooming means nothing in perspective: the zoom tool becomes moving in.
    if (g_toolMode == tool_modes::kZoom) SetToolMode(cmd::kMoveInOut, g_sticky);
    TellCameraPictureAspect();
    camera_->SetPerspective(true, true);
}

void C3DOpenGLView::OnIsometric() {
    if (!camera_) return;
    if (g_toolMode == cmd::kMoveInOut) SetToolMode(tool_modes::kZoom, g_sticky);
    TellCameraPictureAspect();
    camera_->SetPerspective(false, true);
}

void C3DOpenGLView::OnToggleProjection() {
    if (IsPerspective())
        OnIsometric();
    else
        OnPerspective();
}

void C3DOpenGLView::OnUpdatePerspective(ui::CmdUI& state) {
    state.Enable(camera_ != nullptr);
    state.SetRadio(IsPerspective());
}

void C3DOpenGLView::OnUpdateIsometric(ui::CmdUI& state) {
    state.Enable(camera_ != nullptr);
    state.SetRadio(!IsPerspective());
}

void C3DOpenGLView::OnUpdateToggleProjection(ui::CmdUI& state) {
    state.Enable(camera_ != nullptr);
    state.SetCheck(IsPerspective() ? 1 : 0);
}

// Both toggles switch the projection; each shows pressed while the
// projection it names is in force.
void C3DOpenGLView::OnUpdateToggleIsometric(ui::CmdUI& state) {
    state.Enable(camera_ != nullptr);
    state.SetCheck(IsPerspective() ? 0 : 1);
}

// --- Commands: camera

void C3DOpenGLView::TellCameraPictureAspect() {
    if (camera_ && GetAspect() > 0.0) camera_->SetPictureAspect(GetAspect());
}

void C3DOpenGLView::CommitCameraAction(unsigned action) {
    if (!camera_) return;
    TellCameraPictureAspect();
    if (std::unique_ptr<TEditAction> edit = camera_->CreateViewAction(action)) edit.release()->Commit();
}

void C3DOpenGLView::OnCameraCommand(uint32_t id) {
    for (const CameraCommand& c : kCameraCommands)
        if (c.command == id) CommitCameraAction(c.action);
}

void C3DOpenGLView::OnUpdateCameraCommand(ui::CmdUI& state) { state.Enable(camera_ != nullptr); }

void C3DOpenGLView::OnNextView() { CommitCameraAction(camera_commands::kNextView); }

void C3DOpenGLView::OnPreviousView() { CommitCameraAction(camera_commands::kPreviousView); }

void C3DOpenGLView::OnUpdateNextView(ui::CmdUI& state) { state.Enable(camera_ && camera_->CanGoForward()); }

void C3DOpenGLView::OnUpdatePreviousView(ui::CmdUI& state) { state.Enable(camera_ && camera_->CanGoBack()); }

void C3DOpenGLView::OnLookAtSelection() { CommitCameraAction(cmd::kLookAtSelection); }

// --- Commands: grid

void C3DOpenGLView::CommitGridAction(unsigned action) {
    if (!grid_) return;
    if (std::unique_ptr<TEditAction> edit = grid_->GetActionFor(action)) edit.release()->Commit();
}

void C3DOpenGLView::OnGridCommand(uint32_t id) {
    for (const GridCommand& c : kGridCommands)
        if (c.command == id) CommitGridAction(c.action);
}

void C3DOpenGLView::OnUpdateGridCommand(ui::CmdUI& state) {
    state.Enable(grid_ != nullptr);
    for (const GridCommand& c : kGridCommands) {
        if (c.command != state.id) continue;
        const bool marked =
            grid_ && (c.planeMode < 0 ? !grid_->IsFixedPlane() : grid_->GetPlaneMode() == c.planeMode);
        state.SetRadio(marked);
    }
}

void C3DOpenGLView::OnShowGrid() { SetShowGrid(!showGrid_); }

void C3DOpenGLView::OnUpdateShowGrid(ui::CmdUI& state) {
    state.Enable(true);
    state.SetCheck(showGrid_ ? 1 : 0);
}

void C3DOpenGLView::OnAttachToSelection() {
    TWorld* world = GetWorld();
    // The plane faces the camera on the face of the selected body that
    // looks towards it.
    if (auto* planes = world ? dynamic_cast<TEditPlaneMgr*>(world->FindObjectByTag(TEditPlaneMgr::kEditPlaneTag)) : nullptr)
        planes->AttachTo(camera_);
}

// --- Commands: tracks and video

// "TrkX" asks the tracks to drop their points.
void C3DOpenGLView::OnEraseTrack() { NotifyChange(tags::kEraseTrack); }

// Video export is wired in by the export layer; until then the command
// stays off.
namespace {

TVideoExporter* FindVideoExporter(TWorld* world) {
    return world ? dynamic_cast<TVideoExporter*>(world->FindObjectByTag(TVideoExporter::kVideoExporterTag)) : nullptr;
}

}  // namespace

void C3DOpenGLView::OnExportVideo() {
    if (TVideoExporter* exporter = FindVideoExporter(GetWorld()))
        exporter->AttachView(static_cast<VideoCaptureView*>(this));
}

void C3DOpenGLView::OnUpdateExportVideo(ui::CmdUI& state) {
    TVideoExporter* exporter = FindVideoExporter(GetWorld());
    state.Enable(exporter && exporter->CanExport());
}

// --- Commands: tools

void C3DOpenGLView::OnToolCommand(uint32_t id) {
    SetToolMode(id, id == cmd::kSelect || id == cmd::kResizeObjects);
}

void C3DOpenGLView::OnUpdateToolCommand(ui::CmdUI& state) {
    for (const ToolCommand& c : kToolCommands) {
        if (c.id != state.id) continue;
        bool enabled = true;
        switch (c.enable) {
            case ToolEnable::kAlways:
                break;
            case ToolEnable::kCamera:
                enabled = camera_ != nullptr;
                break;
            case ToolEnable::kCameraPerspective:
                enabled = camera_ != nullptr && IsPerspective();
                break;
            case ToolEnable::kNotPerspective:
                enabled = !IsPerspective();
                break;
            case ToolEnable::kNotKinematic:
                enabled = GetShadingMode() != 2;
                break;
        }
        // A tool that does not exist yet is not offered: its button would
        // look ready and make nothing.
        enabled = enabled && HasToolMaker(DescribeToolForMode(state.id, IsPerspective()).toolClass);
        state.Enable(enabled);
        state.SetCheck(g_toolMode == state.id ? 1 : 0);
    }
}

// --- Overlay

const int C3DOpenGLView::kBoxEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {0, 2}, {2, 6},
                                             {4, 6}, {0, 4}, {1, 3}, {3, 7}, {5, 7}, {1, 5}};

void C3DOpenGLView::DrawOverlay() {
    TWorldObject* object = GetOverlayObject();
    if (!object || IsOverlayDrawn()) return;
    AddOutline(object);
    SetOverlayDrawn(true);
    // Outside a paint the window shows the change with its next frame.
    if (!IsRendering() && GetHost()) GetHost()->Invalidate(false);
}

void C3DOpenGLView::EraseOverlay() {
    if (!IsOverlayDrawn()) return;
    SetOverlayDrawn(false);
    // The same lines again take the outline away.
    DrawOverlay();
    SetOverlayDrawn(false);
}

void C3DOpenGLView::AddLineOutline(const Vector3& from, const Vector3& to) {
    ScreenPoint a;
    ScreenPoint b;
    ProjectToWindow(from, a);
    ProjectToWindow(to, b);
    Overlay().AddLine(CanvasPoint{a.x, a.y}, CanvasPoint{b.x, b.y});
}

void C3DOpenGLView::AddBoxOutline(const CoordinateFrame& frame, Vector3 min, Vector3 max) {
    // 2.5% larger on every side, so the outline clears the object's edges.
    const Vector3 margin = (max - min) * 0.025;
    min = min - margin;
    max = max + margin;
    CanvasPoint corners[8];
    for (int c = 0; c < 8; ++c) {
        const Vector3 local((c & 4) ? max.x : min.x, (c & 2) ? max.y : min.y, (c & 1) ? max.z : min.z);
        ScreenPoint p;
        ProjectToWindow(frame.TransformPoint(local), p);
        corners[c] = CanvasPoint{p.x, p.y};
    }
    for (int e = 0; e < 12; ++e) {
        const OverlayLine line{corners[kBoxEdges[e][0]], corners[kBoxEdges[e][1]]};
        // Edges that fall on the same pixels as an earlier one are drawn
        // once: a second pass would erase the first.
        bool seen = false;
        for (int earlier = 0; earlier < e && !seen; ++earlier)
            seen = line.SameLine(OverlayLine{corners[kBoxEdges[earlier][0]], corners[kBoxEdges[earlier][1]]});
        if (!seen) Overlay().AddLine(line.from, line.to);
    }
}

void C3DOpenGLView::AddOutline(TWorldObject* object) {
    if (object->IsKindOfTag(tags::kMass)) {
        auto* body = dynamic_cast<T3DObject*>(object);
        if (!body) return;
        TBoundingBox box;
        body->GetBoundingBox(box);
        if (box.IsEmpty()) return;
        const double* lo = box.Min();
        const double* hi = box.Max();
        AddBoxOutline(body->GetWorldFrame(), Vector3(lo[0], lo[1], lo[2]), Vector3(hi[0], hi[1], hi[2]));
        return;
    }
    if (object->IsKindOfTag(tags::kCoord)) {
        auto* coord = dynamic_cast<T3DObject*>(object);
        if (!coord) return;
        const double s = GetWorldSymbolSize(object);
        const double e = 0.025 * 0.5 * s;
        const double h = 0.5 * s + e;
        AddBoxOutline(coord->GetWorldFrame(), Vector3(-h, -h, -e), Vector3(h, h, e));
        return;
    }
    const bool force = object->IsKindOfTag(tags::kforc);
    const bool torque = object->IsKindOfTag(tags::ktorq);
    if (force || torque) {
        auto* load = dynamic_cast<TLoadConstraint*>(object);
        if (!load || load->GetAttachmentCount() < 1) return;
        CoordinateFrame frame;
        load->GetDirectionFrame(frame);
        const double size = load->GetSymbolSize();
        const double k = size / 3.0;
        if (load->GetMagnitude() <= 0.0)
            AddBoxOutline(frame, Vector3(-k, -k, -k), Vector3(k, k, k));
        else if (force)
            AddBoxOutline(frame, Vector3(-k, -k, -2.0 * (4.0 / 7.0) * size), Vector3(k, k, 0.0));
        else
            AddBoxOutline(frame, Vector3(-k, -k, -2.5 * k), Vector3(k, k, 0.0));
        return;
    }
    if (object->IsKindOfTag(tags::kCnst)) {
        auto* constraint = dynamic_cast<TConstraint*>(object);
        if (!constraint || constraint->GetAttachmentCount() < 2) return;
        TCoord* first = constraint->GetAttachment(1);
        TCoord* second = constraint->GetAttachment(2);
        if (!first || !second) return;
        if (constraint->IsPointToPoint()) {
            AddLineOutline(first->GetWorldFrame().GetOrigin(), second->GetWorldFrame().GetOrigin());
            return;
        }
        const double half = 0.5 * GetWorldSymbolSize(object);
        // A constraint a condition switches draws its symbol at the first
        // coord; the others between the coords, at the second.
        Vector3 centre;
        if (!(constraint->SupportsActivation() && !constraint->IsAlwaysActive()))
            centre = first->GetWorldFrame().Inverse().TransformPoint(second->GetWorldFrame().GetOrigin());
        const Vector3 extent(half, half, half);
        AddBoxOutline(first->GetWorldFrame(), centre - extent, centre + extent);
    }
}
