/*
 * Moves the drag target with the pointer, in one of two ways. A coord slides over body surfaces,
 * or within the start plane when it has no body; other targets move with the collected objects by
 * one displacement measured from the press. GetDragTarget makes the choice by setting
 * draggedCoord_, which the later steps test, so it has to run before PlaceDragPlane and
 * CollectDragObjects.
 */
#include "interaction/TDragToolBase.h"

#include "core/Tags.h"
#include "model/TCoord.h"
#include "model/TMassBody.h"
#include "model/TPlaneObject.h"
#include "render/views/C3DOpenGLView.h"

namespace drag_tool_base_cpp {

constexpr double kHalfTurn = 3.14159265358979323846;

// The frame's z axis in the coordinates the frame is given in.
Vector3 ThirdAxis(const CoordinateFrame& frame) {
    Vector3 axis(0.0, 0.0, 1.0);
    frame.GetOrientation().RotateVector(axis);
    return axis;
}

}  // namespace drag_tool_base_cpp

TDragToolBase::TDragToolBase(C3DOpenGLView* view, bool perpendicular)
    : TDragToolBase(perpendicular ? kPerpendicularCommand : kParallelCommand, view, perpendicular) {}

TDragToolBase::TDragToolBase(unsigned commandId, C3DOpenGLView* view, bool perpendicular)
    : TDragCommand(commandId, view), perpendicular_(perpendicular) {
    pane_.SetPlane(GetPlaneObject());
}

void TDragToolBase::OnObjectDeleted(Observable* object, bool flag) {
    if (draggedCoord_ && object == static_cast<Observable*>(draggedCoord_)) draggedCoord_ = nullptr;
    if (pane_.GetObject() && object == static_cast<Observable*>(pane_.GetObject())) pane_.SetObject(nullptr);
    TDragCommand::OnObjectDeleted(object, flag);
}

TWorldObject* TDragToolBase::GetDragTarget(TWorldObject* object, ScreenPoint point, const Vector3& /*pickPoint*/) {
    // A null target ends the press handling in the base, so no drag starts from such an object.
    if (!object || !object->IsKindOfTag(tags::k3Obj)) return nullptr;
    draggedCoord_ = dynamic_cast<TCoord*>(object);
    flip_ = false;
    if (draggedCoord_ && draggedCoord_->GetBody()) {
        // Which way the coord faces against the surface under the pointer.
        CoordinateFrame surface;
        // The facing can be compared only while the surface hit belongs to the coord's own body.
        // With axes (0,0,-1) and (0,0,1) the dot product is -1, so flip_ is set.
        if (PickNearest(point, surface) == draggedCoord_->GetBody()) {
            const Vector3 own = drag_tool_base_cpp::ThirdAxis(draggedCoord_->GetFrameRelativeTo(draggedCoord_->GetBody()));
            flip_ = own.Dot(drag_tool_base_cpp::ThirdAxis(surface)) < 0.0;
        }
    }
    pane_.SetPlane(GetPlaneObject());
    pane_.SetObject(object);
    return object;
}

void TDragToolBase::PlaceDragPlane() {
    TPlaneObject* plane = GetPlaneObject();
    if (!plane) return;
    if (draggedCoord_) {
        plane->Detach();
        return;
    }
    plane->ApplyFrame(GetTargetPickPoint(), true);
    // The perpendicular case writes just the third value, so the first two must be zero here.
    // BeginEdit gets here again after the rewind, and the press is then measured anew on the moved
    // plane.
    for (double& v : pressOnPlane_) v = 0.0;
    PointerOnPlane(GetStartPoint(), pressOnPlane_);
}

bool TDragToolBase::PointerOnPlane(ScreenPoint point, double out[3]) {
    C3DOpenGLView* view = GetView();
    if (!view) return false;
    if (perpendicular_) {
        const double through[2] = {0.0, 0.0};
        return view->PickPointOnGivenPlane(point, through, false, out[2]);
    }
    bool inside = false;
    return view->PickPointOnPlane(point, 0.0, false, out, inside);
}

void TDragToolBase::CollectDragObjects() {
    if (!draggedCoord_) {
        TDragCommand::CollectDragObjects();
        return;
    }
    // The coord gets no drag record; its users are listed so that they are refreshed after each
    // step.
    const ObservableList& users = draggedCoord_->GetUsers();
    for (long i = 1; i <= users.GetCount(); ++i) AddToRefreshList(users[i]);
}

void TDragToolBase::MoveTo(ScreenPoint /*start*/, ScreenPoint /*previous*/, ScreenPoint point) {
    if (draggedCoord_) {
        MoveCoordTo(point);
        return;
    }
    double by[3] = {0.0, 0.0, 0.0};
    if (!PointerOnPlane(point, by)) return;
    // Offsets count from the press, not from the previous step, so snapping errors don't add up:
    // pressed at 1.0 and now at 3.5 gives 2.5 before snapping.
    for (int i = 0; i < 3; ++i) {
        by[i] -= pressOnPlane_[i];
        SnapValue(by[i], true);
    }
    if (by[0] == 0.0 && by[1] == 0.0 && by[2] == 0.0) {
        ApplyDisplacement(CoordinateFrame());
        return;
    }
    CoordinateFrame moved = GetStartPlaneFrame();
    moved.TranslateLocal(by);
    // Start plane * shift * inverse start plane turns a shift along the plane's axes into a world
    // displacement.
    ApplyDisplacement(moved * GetInverseStartPlaneFrame());
}

void TDragToolBase::MoveCoordTo(ScreenPoint point) {
    C3DOpenGLView* view = GetView();
    if (!view) return;
    if (draggedCoord_->GetBody()) {
        CoordinateFrame surface;
        TMassBody* body = PickNearest(point, surface);
        if (!body) return;
        if (flip_) surface.PostRotate(Orientation(drag_tool_base_cpp::kHalfTurn, 0.0, 0.0));
        // The coord changes body first, because the surface frame set next is relative to the new
        // body.
        if (draggedCoord_->GetBody() != body) draggedCoord_->SetBody(body, false);
        draggedCoord_->SetFrameRelativeTo(body, surface);
        return;
    }
    // On the ground: where the coord is, in the plane's coordinates, with
    // the pointer's place in the plane (or its height) taken over.
    CoordinateFrame inPlane = GetInverseStartPlaneFrame() * draggedCoord_->GetWorldFrame();
    // A reference into inPlane: writing it moves the coord and keeps its orientation.
    Vector3& origin = inPlane.GetOrigin();
    if (perpendicular_) {
        const double through[2] = {origin.x, origin.y};
        if (!view->PickPointOnGivenPlane(point, through, true, origin.z)) return;
    } else {
        double xy[2] = {0.0, 0.0};
        bool inside = false;
        if (!view->PickPointOnPlane(point, origin.z, true, xy, inside)) return;
        origin.x = xy[0];
        origin.y = xy[1];
    }
    draggedCoord_->SetWorldFrame(GetStartPlaneFrame() * inPlane);
}

void TDragToolBase::Do() {
    TDragCommand::Do();
    if (!IsUndoable() || !draggedCoord_) return;
    // The base records changes from the drag records, which lack this coord. Its body is recorded
    // too, since a drag can move it to another one.
    AddChange(draggedCoord_, T3DObject::kPlacementRecord);
    AddChange(draggedCoord_, TCoord::kBodyRecord);
}

void TDragToolBase::EndTracking(bool abort, bool revert) {
    draggedCoord_ = nullptr;
    TDragCommand::EndTracking(abort, revert);
}
