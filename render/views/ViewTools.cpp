/*
 * Turns a tool mode into a request for a tool class, hands that request to the maker registered
 * for the class, and supplies a navigation tool that works without any maker. The request leaves
 * here with no view or camera set, so the caller has to add them before a maker that uses them
 * runs. The navigation tool notes the camera, its frame and a pivot at the start of a drag, and
 * computes every later step from these. Before it touches the camera again it checks that the view
 * still shows the same one.
 */
#include "render/views/ViewTools.h"

#include <map>
#include <new>

#include "core/NumberFormat.h"
#include "render/camera/TCameraBase.h"
#include "render/views/C3DOpenGLView.h"
#include "resources/CommandIds.h"

namespace {

struct ToolRow {
    unsigned mode;
    ToolClass toolClass;
    bool takesCamera;
    std::vector<long> extra;
};

// Which class each tool mode builds, with its trailing arguments. cmd::kMoveOrZoom
// depends on the projection and is decided below.
const std::vector<ToolRow>& ToolTable() {
    static const std::vector<ToolRow> table = {
        {cmd::kDrawBox, ToolClass::TBoxTool, false, {}},
        {cmd::kDrawCylinder, ToolClass::TCylinderTool, false, {}},
        {cmd::kDrawSphere, ToolClass::TSphereTool, false, {}},
        {cmd::kDrawExtrudedPolygon, ToolClass::ExtrudedPolygonTool, false, {}},
        {cmd::kDrawCoord, ToolClass::TCoordTool, false, {}},
        {cmd::kDrawForce, ToolClass::TForceTool, false, {}},
        {cmd::kDrawTorque, ToolClass::TTorqueTool, false, {}},
        {cmd::kDragParallel, ToolClass::TDragToolBase, false, {0}},
        {cmd::kDragPerpendicular, ToolClass::TDragToolBase, false, {1}},
        {cmd::kRotateObjects, ToolClass::TRotateTool, false, {}},
        {cmd::kResizeObjects, ToolClass::ResizeTracker, false, {}},
        {cmd::kMoveConstrained, ToolClass::TDragTool, false, {}},
        {cmd::kSelect, ToolClass::TClickSelectTracker, false, {}},
        {tool_modes::kZoom, ToolClass::TZoomTool, true, {}},
        {cmd::kBoxZoom, ToolClass::TBoxZoomTool, true, {}},
        {cmd::kPan, ToolClass::TPanTool, true, {}},
        {cmd::kMoveInOut, ToolClass::TMoveInOutTool, true, {}},
        {cmd::kRotateAround, ToolClass::TRotateAroundTool, true, {}},
        {cmd::kWalk, ToolClass::TWalkTool, true, {}},
        {cmd::kPivot, ToolClass::TPivotTool, true, {}},
    };
    return table;
}

std::map<ToolClass, ToolMaker>& Makers() {
    // Built on first use, so makers can be registered even while other files' static objects are
    // being initialised.
    static std::map<ToolClass, ToolMaker> makers;
    return makers;
}

}  // namespace

ToolRequest DescribeToolForMode(unsigned toolMode, bool perspective) {
    // Rotating the view plane is the rotate-around tool's other gesture.
    if (toolMode == cmd::kRotateViewPlane) toolMode = cmd::kRotateAround;
    if (toolMode == cmd::kMoveOrZoom) toolMode = perspective ? cmd::kMoveInOut : tool_modes::kZoom;
    ToolRequest request;
    // This is the id after the substitutions above: kMoveOrZoom in perspective arrives at the
    // maker as kMoveInOut.
    request.commandId = toolMode;
    for (const ToolRow& row : ToolTable()) {
        if (row.mode != toolMode) continue;
        request.toolClass = row.toolClass;
        request.takesCamera = row.takesCamera;
        request.extra = row.extra;
        return request;
    }
    request.toolClass = ToolClass::TSelectionTool;
    request.extra = {0, 1};
    return request;
}

void SetToolMaker(ToolClass toolClass, ToolMaker maker) {
    // An empty maker is erased rather than stored, so the presence of an entry is enough for
    // HasToolMaker, and MakeRegisteredTool never calls an empty function.
    if (maker)
        Makers()[toolClass] = std::move(maker);
    else
        Makers().erase(toolClass);
}

bool HasToolMaker(ToolClass toolClass) { return Makers().count(toolClass) != 0; }

bool HasToolMakerForMode(unsigned toolMode, bool perspective) {
    return HasToolMaker(DescribeToolForMode(toolMode, perspective).toolClass);
}

void ClearToolMakers() { Makers().clear(); }

std::unique_ptr<ViewTool> MakeRegisteredTool(const ToolRequest& request) {
    auto found = Makers().find(request.toolClass);
    if (found == Makers().end()) return nullptr;
    try {
        // Running out of memory looks to the caller like a missing maker; other exceptions pass
        // through.
        return found->second(request);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// --- Stand-in navigation tool

TCameraBase* StandInNavigationTool::LiveCamera() const {
    // The view forgets a camera that goes away; one it no longer shows is
    // not this drag's.
    return camera_ && view_.GetCamera() == camera_ ? camera_ : nullptr;
}

void StandInNavigationTool::HandleMouse(int phase, ScreenPoint point, int buttonState) {
    if (phase == 0) {
        camera_ = view_.GetCamera();
        // With no camera at the start, camera_ stays null and LiveCamera turns each later step
        // into a no-op.
        if (!camera_) return;
        start_ = camera_->GetLocalFrame();
        down_ = point;
        Vector3 inPlane, depth;
        view_.GetPivotAtPoint(point.x, point.y, inPlane, depth);
        // The two parts add up to the pivot in the camera's coordinates, which is why Orbit can
        // use it with local translations.
        pivot_ = inPlane + depth;
        return;
    }
    // Only moves orbit: presses during the drag and the end phase leave the camera as the last
    // move set it.
    if (phase == 1 && buttonState == 0) Orbit(point);
}

void StandInNavigationTool::Orbit(ScreenPoint point) {
    TCameraBase* camera = LiveCamera();
    if (!camera) return;
    // Until the first real movement a zero offset leaves the camera untouched. Once moved_ is set,
    // returning to the starting point must still run, or the camera would keep the previous step's
    // turn.
    if (point.x == down_.x && point.y == down_.y && !moved_) return;
    moved_ = true;
    // The frame is rebuilt from the start frame each time, so the result
    // depends only on the total offset: the pivot stays where it is in the
    // world while the camera turns about it.
    CoordinateFrame frame = start_;
    const double toPivot[3] = {pivot_.x, pivot_.y, pivot_.z};
    // The frame goes to the pivot, turns there and steps back along its turned axes, which keeps
    // the pivot at the same camera coordinates.
    frame.TranslateLocal(toPivot);
    // A drag from (100, 100) to (110, 95) gives 5 degrees about x and -10 degrees about y.
    const double aboutX = -(point.y - down_.y) * RadiansPerDegree;
    const double aboutY = -(point.x - down_.x) * RadiansPerDegree;
    frame.PostRotate(Orientation(aboutX, aboutY, 0.0));
    const double back[3] = {-pivot_.x, -pivot_.y, -pivot_.z};
    frame.TranslateLocal(back);
    camera->SetLocalFrame(frame);
}

void StandInNavigationTool::EndTracking(bool cancelled, bool /*aborted*/) {
    if (!cancelled) return;
    // The start frame is restored only if this drag changed the camera and the view still shows
    // it.
    if (TCameraBase* camera = LiveCamera(); camera && moved_) camera->SetLocalFrame(start_);
    moved_ = false;
}

void StandInNavigationTool::Commit() {
    // The view has let the tool go: it ends here.
    std::unique_ptr<StandInNavigationTool> self(this);
    // The tool is deleted when this function returns, so it must have been created with new and
    // the caller may not use it afterwards.
    if (TCameraBase* camera = LiveCamera()) camera->UpdateView();
}
