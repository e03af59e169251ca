#include "interaction/ResizeTracker.h"

#include "core/StringTable.h"
#include "core/TBoundingBox.h"
#include "core/Tags.h"
#include "model/TMassBody.h"
#include "model/TPlaneObject.h"
#include "render/views/C3DOpenGLView.h"

namespace resize_tracker_cpp {

// Calls fn on each coord hanging on the body.
template <class Fn>
void ForEachCoordOf(const TMassBody& body, Fn fn) {
    const ObservableList& children = body.GetChildren();
    for (long i = 1; i <= children.GetCount(); ++i) {
        auto* coord = dynamic_cast<T3DObject*>(children[i]);
        if (coord && coord->IsKindOfTag(tags::kCoord)) fn(*coord);
    }
}

}  // namespace resize_tracker_cpp

ResizeTracker::ResizeTracker(C3DOpenGLView* view) : TTrackingAction(kCommandId, view, true) {
    // Made undoable so that the edit keeps its change sets, then only a
    // handle's drag makes it an undo step (BeginEdit).
    SetUndoable(false);
    SetModifies(false, false);
}

void ResizeTracker::OnObjectDeleted(Observable* object, bool flag) {
    if (handleObject_ && object == static_cast<Observable*>(handleObject_)) {
        handleObject_ = nullptr;
        resizing_ = false;
    }
    TTrackingAction::OnObjectDeleted(object, flag);
}

TWorldObject* ResizeTracker::PickObject(const PickHitList& hits) {
    handleObject_ = nullptr;
    handlePart_ = -1;
    for (long i = 0; i < hits.GetCount(); ++i) {
        const PickHit& hit = hits[i];
        if (hit.secondName != kHandleName || hit.thirdName < 0 || hit.thirdName > 5) continue;
        auto* body = dynamic_cast<TMassBody*>(hit.object);
        if (!body) continue;
        handleObject_ = body;
        handlePart_ = hit.thirdName;
        SetPickedHit(i);
        return body;
    }
    return TTrackingAction::PickObject(hits);
}

void ResizeTracker::OnHover(int /*x*/, int /*y*/, const PickHitList& hits, std::string& statusText) {
    PickObject(hits);
    C3DOpenGLView* view = GetView();
    if (handleObject_) {
        if (view) view->SetSystemCursor(SystemCursor::SizeAll, true);
        statusText = FormatStringResource(kResizeHoverText, {handleObject_->GetName()});
    } else if (view) {
        view->ResetCursor();
    }
}

void ResizeTracker::ReadStart() {
    handleObject_->GetBoundingBoxExtents(startSize_);
    startFrame_ = handleObject_->GetLocalFrame();
    TBoundingBox box;
    handleObject_->GetBoundingBox(box);
    for (int i = 0; i < 3; ++i) {
        startMin_[i] = box.Min()[i];
        startMax_[i] = box.Max()[i];
    }
}

void ResizeTracker::OnButtonDown(ScreenPoint start, int clicks) {
    TTrackingAction::OnButtonDown(start, clicks);
    // A Shift-click that took the body out of the selection, or a double
    // click, does not resize.
    resizing_ = handleObject_ && GetPickedObject() == handleObject_ && !IsRubberBanding() && !IsFinished();
    if (!resizing_) return;
    ReadStart();
    // The drawing plane goes onto the handle's face, through the point
    // picked: the pointer's height above it is the face's travel.
    CoordinateFrame face;
    face.SetStandardOrientation(handlePart_);
    workFrame_ = handleObject_->GetWorldFrame() * face;
    workFrame_.SetOrigin(GetPickPoint());
    if (TPlaneObject* plane = GetPlaneObject()) plane->SetFrameRelativeTo(workFrame_, nullptr, true);
}

void ResizeTracker::BeginEdit() {
    const bool resizes = resizing_ && !IsRubberBanding();
    if (resizes) {
        SetUndoable(true);
        SetModifies(true, true);
    }
    TTrackingAction::BeginEdit();
    if (!resizes) return;
    // The edit has sent the run back to frame 0: the body's size and place
    // are those of frame 0 now, and the plane may have gone back with the
    // frame shown. The pointer's travel is still measured from the handle
    // where it was grabbed.
    ReadStart();
    if (TPlaneObject* plane = GetPlaneObject()) plane->SetFrameRelativeTo(workFrame_, nullptr, true);
}

void ResizeTracker::OnMouseMove(ScreenPoint start, ScreenPoint previous, ScreenPoint point, bool moved, int clicks) {
    TTrackingAction::OnMouseMove(start, previous, point, moved, clicks);
    C3DOpenGLView* view = GetView();
    if (!resizing_ || !moved || IsRubberBanding() || !view) return;
    const double onPlane[2] = {0.0, 0.0};
    double travel = 0.0;
    if (!view->PickPointOnGivenPlane(point, onPlane, true, travel)) return;

    const int axis = AxisOfDirection(handlePart_);
    double size[3] = {startSize_[0], startSize_[1], startSize_[2]};
    size[axis] = startSize_[axis] + travel;
    SnapValue(size[axis], true);
    bool anchored = true;
    handleObject_->ConstrainResize(size, &anchored, handlePart_);
    // A body that is not anchored grows by as much again on the far side.
    if (!anchored)
        for (int i = 0; i < 3; ++i) size[i] = 2.0 * size[i] - startSize_[i];
    if (!(size[0] > 0.0 && size[1] > 0.0 && size[2] > 0.0)) return;

    handleObject_->SetSize(size);
    CoordinateFrame frame = startFrame_;
    if (anchored) {
        // Back along the axis by as much as the opposite face moved, so
        // that it stays where it was.
        TBoundingBox box;
        handleObject_->GetBoundingBox(box);
        double outward[3] = {0.0, 0.0, 0.0};
        DirectionVector(handlePart_, outward);
        const bool towardMax = outward[axis] > 0.0;
        const double before = towardMax ? startMin_[axis] : startMax_[axis];
        const double after = towardMax ? box.Min()[axis] : box.Max()[axis];
        double shift[3] = {0.0, 0.0, 0.0};
        shift[axis] = before - after;
        frame.TranslateLocal(shift);
    }
    handleObject_->SetLocalFrame(frame);
    RefreshConstraints();
}

void ResizeTracker::RefreshConstraints() {
    resize_tracker_cpp::ForEachCoordOf(*handleObject_, [](T3DObject& coord) { coord.UpdateUsers(); });
}

void ResizeTracker::Do() {
    TTrackingAction::Do();
    if (!IsUndoable() || !resizing_ || !handleObject_) return;
    AddChange(handleObject_, handleObject_->GetShapeRecordKind());
    AddChange(handleObject_, T3DObject::kPlacementRecord);
    // The mass and inertia follow the size; undone, they are as they were
    // rather than waiting to be worked out again.
    AddChange(handleObject_, TMassBody::kMassPropertiesRecord);
    resize_tracker_cpp::ForEachCoordOf(*handleObject_, [this](T3DObject& coord) {
        const ObservableList& users = coord.GetUsers();
        for (long u = 1; u <= users.GetCount(); ++u)
            if (users[u]) AddChange(users[u], T3DObject::kUserChangeRecord);
    });
}
