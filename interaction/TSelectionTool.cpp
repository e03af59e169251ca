#include "interaction/TSelectionTool.h"

#include <exception>

#include "core/CVException.h"
#include "core/Tags.h"
#include "document/MainWindow.h"
#include "document/StatusPaneProvider.h"
#include "interaction/TSpaceMgr.h"
#include "model/TMassBody.h"
#include "model/TPlaneObject.h"
#include "model/TWorld.h"
#include "render/views/C3DOpenGLView.h"

namespace selection_tool_cpp {

// The far end of the depth range a pick reports.
constexpr uint32_t kFarthestDepth = 0xFFFFFFFFu;

// The middle of a hit's two points, in the camera's frame.
Vector3 HitMidpoint(const PickHit& hit) { return (hit.firstPoint + hit.secondPoint) * 0.5; }

C3DOpenGLView* RequireView(C3DOpenGLView* view) {
    ThrowIfNull(view);
    return view;
}

}  // namespace selection_tool_cpp

TSelectionTool::TSelectionTool(unsigned commandId, C3DOpenGLView* view, bool undoable, bool hideCursor)
    : TToolBase(commandId, view, selection_tool_cpp::RequireView(view)->GetWorld(), undoable),
      hideCursor_(hideCursor) {
    // A tool of its own sets what its gesture does to the document; this one
    // changes nothing, so committing it must neither mark the document nor
    // touch the undo history or the run.
    SetModifies(false, false);
    ThrowIfNull(GetSpaceManager());
    if (TPlaneObject* plane = GetPlaneObject()) planeStartFrame_ = plane->GetWorldFrame();
}

TSelectionTool::~TSelectionTool() = default;

TPlaneObject* TSelectionTool::GetPlaneObject() const { return GetView() ? GetView()->GetPlaneObject() : nullptr; }

TSpaceMgr* TSelectionTool::GetSpaceManager() const { return dynamic_cast<TSpaceMgr*>(FindSpaceManager(GetWorld())); }

MainWindow* TSelectionTool::GetStatusBar() const {
    return GetView() && GetView()->GetParentFrame() ? &GetMainWindow() : nullptr;
}

StatusPaneProvider* TSelectionTool::GetStatusProvider() {
    static BlankStatusPane blank;
    return &blank;
}

// --- Gesture

void TSelectionTool::BeginEdit() {
    if (hideCursor_ && !cursorHidden_ && GetView()) {
        cursorUnderneath_ = GetView()->GetViewCursor();
        GetView()->SetSystemCursor(SystemCursor::Blank, true);
        cursorHidden_ = true;
    }
    TToolBase::BeginEdit();
}

void TSelectionTool::DrawFeedback(ScreenPoint start, ScreenPoint point, bool show, bool moved) {
    TToolBase::DrawFeedback(start, point, show, moved);
    if (StatusPaneProvider* provider = GetStatusProvider())
        StatusPaneProvider::UpdatePane(GetStatusBar(), *provider);
}

void TSelectionTool::ShowCursorAgain() {
    if (!cursorHidden_) return;
    cursorHidden_ = false;
    if (GetView()) GetView()->SetViewCursor(cursorUnderneath_, true);
}

void TSelectionTool::EndTracking(bool abort, bool revert) {
    // The gesture is over whatever fails here: every step runs, and the
    // first failure is the one reported.
    std::exception_ptr failure;
    try {
        if (TPlaneObject* plane = GetPlaneObject()) plane->ResetToEditPlane();
    } catch (...) {
        failure = std::current_exception();
    }
    try {
        StatusPaneProvider::ClearPane(GetStatusBar());
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    ShowCursorAgain();
    try {
        TToolBase::EndTracking(abort, revert);
    } catch (...) {
        if (!failure) failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
}

// --- Picking

TMassBody* TSelectionTool::PickNearest(ScreenPoint point, CoordinateFrame& frame) {
    C3DOpenGLView* view = GetView();
    if (!view) return nullptr;
    // Faces are named only in a refined pick.
    PickHitList hits;
    view->PickAtPoint(point.x, point.y, hits, 1, 0);
    for (const PickHit& hit : hits) {
        if (!hit.object || !hit.object->IsKindOfTag(tags::kMass) || hit.secondName != 0) continue;
        auto* body = dynamic_cast<TMassBody*>(hit.object);
        if (!body) continue;
        const int part = hit.thirdName;
        if (hit.pointsValid) {
            const Vector3 world = view->CameraToWorld(selection_tool_cpp::HitMidpoint(hit));
            double local[3];
            body->GetInverseWorldFrame().TransformPoint(world).Get(local);
            body->GetSurfaceFrame(frame, part, local);
        } else {
            // Without the hit's own points the pointer's ray meets the face.
            double nearPoint[3], farPoint[3];
            view->CameraToWorld(view->UnProject(point.x, point.y, 0)).Get(nearPoint);
            view->CameraToWorld(view->UnProject(point.x, point.y, selection_tool_cpp::kFarthestDepth)).Get(farPoint);
            body->PickSurface(frame, part, nearPoint, farPoint);
        }
        return body;
    }
    return nullptr;
}

TWorldObject* TSelectionTool::PickPoint(ScreenPoint at, FourCC kind, Vector3& point) {
    C3DOpenGLView* view = GetView();
    if (!view) return nullptr;
    PickHitList hits;
    view->PickAtPoint(at.x, at.y, hits, 0, 0);
    for (const PickHit& hit : hits) {
        if (!hit.object || !hit.object->IsKindOfTag(kind)) continue;
        const Vector3 inCamera =
            hit.pointsValid ? selection_tool_cpp::HitMidpoint(hit) : view->GetHitPoint(hit, at.x, at.y);
        point = view->CameraToWorld(inCamera);
        return hit.object;
    }
    return nullptr;
}

bool TSelectionTool::SnapValue(double& value, bool onlyIfSnapOn) {
    return GetView() && GetView()->SnapValue(value, onlyIfSnapOn);
}
