#include "interaction/TDragCommand.h"

#include <limits>

#include "core/Tags.h"
#include "model/DocumentServices.h"
#include "model/ObjectSet.h"
#include "model/T3DObject.h"
#include "model/TBodyBase.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TObjectLists.h"
#include "model/TPlaneObject.h"
#include "render/views/C3DOpenGLView.h"

// Grows the moved bodies along the joined constraints: a constraint that
// holds a moved body brings in the other bodies it holds, and hands its
// coords to the recording step (the ground coords of a joint on a moved body
// move with it; coords on moved bodies are skipped there).
class TDragCommand::CollectingSet : public ObjectSet {
public:
    CollectingSet(TIndexedArray<TWorldObject*>* constraints, TDragCommand& command)
        : ObjectSet(constraints), command_(command) {}

    void ProcessElement(TWorldObject* object) override {
        auto* constraint = dynamic_cast<TConstraint*>(object);
        if (!constraint) return;
        const ObservableList& attachments = constraint->GetAttachments();
        for (long i = 1; i <= attachments.GetCount(); ++i)
            if (auto* coord = dynamic_cast<T3DObject*>(attachments[i])) command_.RecordObject(coord);
        command_.AddToRefreshList(constraint);
    }
    bool ContainsBody(TBodyBase* body) override { return command_.IsRecorded(body); }
    void AddBody(TBodyBase* body) override {
        if (command_.RecordObject(body)) bodyAdded_ = true;
    }

    bool AddedBody() const { return bodyAdded_; }

private:
    TDragCommand& command_;
    bool bodyAdded_ = false;
};

TDragCommand::TDragCommand(unsigned commandId, C3DOpenGLView* view) : TTrackingAction(commandId, view, true) {
    SetUndoable(false);
    SetModifies(false, false);
    const double infinity = std::numeric_limits<double>::infinity();
    targetPickPoint_ = Vector3(infinity, infinity, infinity);
}

TDragCommand::~TDragCommand() { ReleaseAll(); }

void TDragCommand::ReleaseAll() {
    for (const DragRecord& record : records_) record.object->RemoveObserver(this, false);
    records_.clear();
    recordIndex_.clear();
    refreshList_.RemoveAll();
    if (target_) {
        target_->RemoveObserver(this, false);
        target_ = nullptr;
    }
}

void TDragCommand::OnObjectDeleted(Observable* object, bool flag) {
    if (target_ && object == static_cast<Observable*>(target_)) target_ = nullptr;
    if (auto* gone = dynamic_cast<T3DObject*>(object)) {
        auto found = recordIndex_.find(gone);
        if (found != recordIndex_.end()) ForgetRecord(found->second);
    }
    TTrackingAction::OnObjectDeleted(object, flag);
}

// --- Slots

TWorldObject* TDragCommand::GetDragTarget(TWorldObject* object, ScreenPoint /*point*/, const Vector3& /*pickPoint*/) {
    return object;
}

void TDragCommand::CollectDragObjects() {
    SelectionManagerServices* selection = FindSelectionManager(GetWorld());
    if (!selection) return;
    // A copy: recording may not change the selection, but a notice might.
    std::vector<TWorldObject*> selected;
    const ObservableList& list = selection->GetSelection();
    selected.reserve(static_cast<std::size_t>(list.GetCount()));
    for (long i = 1; i <= list.GetCount(); ++i)
        if (list[i]) selected.push_back(list[i]);

    bool bodyRecorded = false;
    for (TWorldObject* object : selected)
        if (auto* body = dynamic_cast<TBodyBase*>(object)) bodyRecorded |= RecordObject(body);

    if (objectLists_ && bodyRecorded) {
        CollectingSet set(const_cast<TObjectLists::List*>(&objectLists_->GetConstraints()), *this);
        set.ProcessAll();
        bodyRecorded |= set.AddedBody();
    }

    // A coord on a body moves with its body; alone it is dragged on its own.
    for (TWorldObject* object : selected) {
        auto* coord = dynamic_cast<TCoord*>(object);
        if (coord && (!coord->GetBody() || !bodyRecorded)) RecordObject(coord);
    }
}

// --- Recording

bool TDragCommand::IsRecorded(const T3DObject* object) const {
    for (const T3DObject* o = object; o; o = o->GetParent())
        if (recordIndex_.count(o)) return true;
    return false;
}

bool TDragCommand::RecordObject(T3DObject* object) {
    if (!object || IsRecorded(object)) return false;
    // What hangs below the object moves with it: its own records go. The
    // subtree is walked only when something recorded could lie in it.
    if (!records_.empty()) {
        std::vector<const T3DObject*> pending{object};
        while (!pending.empty()) {
            const T3DObject* parent = pending.back();
            pending.pop_back();
            const ObservableList& children = parent->GetChildren();
            for (long i = 1; i <= children.GetCount(); ++i) {
                auto* child = dynamic_cast<T3DObject*>(children[i]);
                if (!child) continue;
                auto found = recordIndex_.find(child);
                if (found != recordIndex_.end()) ForgetRecord(found->second);
                pending.push_back(child);
            }
        }
    }
    recordIndex_[object] = records_.size();
    records_.push_back(DragRecord{object, object->GetWorldFrame()});
    object->AddObserver(this, false);
    return true;
}

void TDragCommand::ForgetRecord(std::size_t index) {
    T3DObject* object = records_[index].object;
    recordIndex_.erase(object);
    object->RemoveObserver(this, false);
    records_.erase(records_.begin() + static_cast<std::ptrdiff_t>(index));
    for (std::size_t i = index; i < records_.size(); ++i) recordIndex_[records_[i].object] = i;
}

void TDragCommand::AddToRefreshList(TWorldObject* constraint) {
    if (constraint && !refreshList_.FindObservable(constraint)) refreshList_.Add(constraint);
}

void TDragCommand::RefreshConstraints() {
    for (long i = 1; i <= refreshList_.GetCount(); ++i)
        if (auto* user = dynamic_cast<AttachmentUser*>(refreshList_[i])) user->UpdateActive(true);
}

void TDragCommand::ApplyDisplacement(const CoordinateFrame& displacement) {
    // Back at the start, each object gets its start frame itself, so that
    // it is bit for bit where it was.
    const bool none = displacement.IsIdentity();
    for (const DragRecord& record : records_)
        record.object->SetWorldFrame(none ? record.startFrame : displacement * record.startFrame);
}

void TDragCommand::StoreStartFrames() {
    for (DragRecord& record : records_) record.startFrame = record.object->GetWorldFrame();
    if (TPlaneObject* plane = GetPlaneObject()) {
        startPlaneFrame_ = plane->GetWorldFrame();
        inverseStartPlaneFrame_ = startPlaneFrame_.Inverse();
    }
}

Vector3 TDragCommand::GetTargetPickPoint() const {
    if (auto* object = dynamic_cast<T3DObject*>(target_)) return object->GetWorldFrame().TransformPoint(targetPickPoint_);
    return targetPickPoint_;
}

// --- Gesture

void TDragCommand::OnButtonDown(ScreenPoint start, int clicks) {
    TTrackingAction::OnButtonDown(start, clicks);
    objectLists_ = FindObjectLists(GetWorld());
    TWorldObject* picked = GetPickedObject();
    if (clicks != 1 || !picked || IsRubberBanding() || IsFinished()) return;
    target_ = GetDragTarget(picked, start, GetPickPoint());
    if (!target_) return;
    target_->AddObserver(this, false);
    auto* object = dynamic_cast<T3DObject*>(target_);
    targetPickPoint_ = object ? object->GetInverseWorldFrame().TransformPoint(GetPickPoint()) : GetPickPoint();
    PlaceDragPlane();
    CollectDragObjects();
    StoreStartFrames();
}

void TDragCommand::BeginEdit() {
    const bool drags = IsDragging();
    if (drags) {
        SetUndoable(true);
        SetModifies(true, true);
    }
    TTrackingAction::BeginEdit();
    if (!drags || !target_) return;
    // The run went back to frame 0: the drag starts from the places there,
    // at the same point of the target.
    PlaceDragPlane();
    StoreStartFrames();
}

void TDragCommand::OnMouseMove(ScreenPoint start, ScreenPoint previous, ScreenPoint point, bool moved, int clicks) {
    TTrackingAction::OnMouseMove(start, previous, point, moved, clicks);
    if (!moved || !IsDragging()) return;
    movedNothing_ = false;
    MoveTo(start, previous, point);
    if (!movedNothing_) RefreshConstraints();
}

void TDragCommand::EndTracking(bool abort, bool revert) {
    // Whatever happens in the base, the objects are let go.
    try {
        TTrackingAction::EndTracking(abort, revert);
    } catch (...) {
        ReleaseAll();
        throw;
    }
    ReleaseAll();
}

void TDragCommand::Do() {
    TTrackingAction::Do();
    if (!IsUndoable()) return;
    for (const DragRecord& record : records_) AddChange(record.object, T3DObject::kPlacementRecord);
    for (long i = 1; i <= refreshList_.GetCount(); ++i)
        if (refreshList_[i]) AddChange(refreshList_[i], T3DObject::kUserChangeRecord);
}

void TDragCommand::OnHover(int /*x*/, int /*y*/, const PickHitList& /*hits*/, std::string& /*statusText*/) {
    if (C3DOpenGLView* view = GetView()) view->SetSystemCursor(SystemCursor::SizeAll, true);
}
