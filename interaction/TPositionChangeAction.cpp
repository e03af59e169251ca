/*
 * Sets a typed position on the edited objects and takes along, as one rigid piece, whatever joined
 * constraints tie to an edited body. Do builds a group per edited body, with a collector walking
 * the constraints outward from it, and throws if a group would carry an edited object or something
 * above one. It then records the placements and joined states at stake. ApplyValue places a body
 * and repeats its motion on its group, and Apply ends by making the touched constraints test
 * themselves again. Do has to come before Apply, because it fills both the groups and the touched
 * list.
 */
#include "interaction/TPositionChangeAction.h"

#include <unordered_map>

#include "core/CVException.h"
#include "core/CoordinateFrame.h"
#include "core/StringTable.h"
#include "core/Tags.h"
#include "core/UserMessages.h"
#include "model/T3DObject.h"
#include "model/TBodyBase.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TObjectLists.h"
#include "model/TWorld.h"

namespace position_change_action_cpp {

// The attachment (1 or 2) a constraint's position attribute names; 0 for
// any other attribute.
long AttachmentNamedBy(FourCC attribute) {
    for (int axis = 0; axis < 3; ++axis) {
        if (attribute == TConstraint::kFirstAttachmentAxes[axis]) return 1;
        if (attribute == TConstraint::kSecondAttachmentAxes[axis]) return 2;
    }
    return 0;
}

// Calls `visit` for the object and everything below it.
template <class Visit>
void ForEachInTree(T3DObject* root, Visit&& visit) {
    // An explicit stack instead of recursion, so a deep tree costs no call depth. Each object is
    // visited before its children are read, and waiting objects are held as plain pointers, so a
    // visitor must not destroy any of them.
    std::vector<T3DObject*> pending{root};
    while (!pending.empty()) {
        T3DObject* object = pending.back();
        pending.pop_back();
        visit(object);
        const ObservableList& children = object->GetChildren();
        for (long i = 1; i <= children.GetCount(); ++i)
            if (auto* child = dynamic_cast<T3DObject*>(children[i])) pending.push_back(child);
    }
}

}  // namespace position_change_action_cpp

// --- Groups

TJoinedGroup::TJoinedGroup(T3DObject* body) : body_(body) {}

// Moving next_ into rest detaches the successor before the old node is deleted, so each node dies
// with an empty next_ and its own destructor has nothing left to unlink.
TJoinedGroup::~TJoinedGroup() {
    // One node at a time: a long chain must not recurse as deep as it is.
    std::unique_ptr<TJoinedGroup> rest = std::move(next_);
    while (rest) rest = std::move(rest->next_);
}

// The old head has to go into next_ before head is overwritten, or the chain would be lost. Groups
// therefore end up in the reverse of the order they were pushed. A null group leaves the chain as
// it is.
void TJoinedGroup::Push(std::unique_ptr<TJoinedGroup>& head, std::unique_ptr<TJoinedGroup> group) {
    if (!group) return;
    group->next_ = std::move(head);
    head = std::move(group);
}

// --- Collector

TJoinedSetCollector::TJoinedSetCollector(TIndexedArray<TWorldObject*>* constraints, T3DObject* start,
                                         ObservableList& target)
    : ObjectSet(constraints), start_(start), target_(target) {
    // What the target holds beforehand counts as collected: AddTarget will not list it twice, and
    // ProcessAll searches onward from it as well as from the start body.
    for (long i = 1; i <= target_.GetCount(); ++i)
        if (auto* object = dynamic_cast<T3DObject*>(target_[i])) collected_.insert(object);
}

T3DObject* TJoinedSetCollector::TopOf(T3DObject* object) {
    while (object && object->GetParent()) object = object->GetParent();
    return object;
}

bool TJoinedSetCollector::IsCandidate(TWorldObject* object) const {
    auto* constraint = dynamic_cast<TConstraint*>(object);
    return constraint && constraint->HasActivationCondition() && constraint->IsActive() &&
           constraint->GetAttachmentCount() >= 2;
}

// The start body is tested at every level, so a coord on it yields the start body even when that
// body has a parent itself. An attachment elsewhere under that same parent yields the top of the
// tree, which lies above the edited body, and BuildGroups then refuses the move. A null attachment
// gives null.
T3DObject* TJoinedSetCollector::AnchorOf(T3DObject* attachment) const {
    T3DObject* top = attachment;
    for (T3DObject* up = attachment; up; up = up->GetParent()) {
        if (up == start_) return start_;
        top = up;
    }
    return top;
}

// The insert both tests and marks the object, so each one enters the target at most once. The
// start body is turned away first and so never appears among the objects it carries.
bool TJoinedSetCollector::AddTarget(T3DObject* object) {
    if (!object || object == start_ || !collected_.insert(object).second) return false;
    target_.Add(object);
    return true;
}

bool TJoinedSetCollector::ContainsBody(TBodyBase* body) {
    const T3DObject* object = body;
    return object == start_ || collected_.count(object) != 0;
}

void TJoinedSetCollector::AddBody(TBodyBase* body) { AddTarget(body); }

void TJoinedSetCollector::ProcessAll() {
    // Every candidate once, with the objects its attachments stand for; then
    // the constraints by those objects.
    struct Candidate {
        TConstraint* constraint;
        std::vector<T3DObject*> anchors;
        bool taken = false;
    };
    std::vector<Candidate> candidates;
    std::unordered_map<const T3DObject*, std::vector<size_t>> byAnchor;
    for (long i = 1; i <= GetCount(); ++i) {
        TWorldObject* object = (*this)[i];
        if (!IsCandidate(object)) continue;
        // The static cast relies on IsCandidate having already found the object to be a
        // TConstraint.
        auto* constraint = static_cast<TConstraint*>(object);
        Candidate candidate{constraint, {}, false};
        for (long k = 1; k <= constraint->GetAttachmentCount(); ++k) {
            T3DObject* anchor = AnchorOf(constraint->GetAttachment(k));
            if (!anchor) continue;
            // Two attachments in one tree share an anchor. It is kept once, so that the constraint
            // is not indexed twice under the same object.
            bool seen = false;
            for (T3DObject* other : candidate.anchors) seen |= other == anchor;
            if (seen) continue;
            candidate.anchors.push_back(anchor);
            // The candidate is not in the vector yet; the present size is the index it gets from
            // the push_back below. Indices are stored because pointers would dangle when the
            // vector grows.
            byAnchor[anchor].push_back(candidates.size());
        }
        candidates.push_back(std::move(candidate));
    }

    // Breadth first from the start body: a constraint is taken the first
    // time one of its objects is reached, and brings the others in.
    std::vector<const T3DObject*> reached{start_};
    // With start A and constraints A-B, B-C and D-E, A is looked up first and brings in B, B then
    // brings in C, and D-E is never reached and stays in the set.
    for (long i = 1; i <= target_.GetCount(); ++i)
        if (auto* object = dynamic_cast<T3DObject*>(target_[i])) reached.push_back(object);
    // Goes by index because reached grows inside the loop, which would invalidate iterators. The
    // candidates no longer grow here, so the reference taken below stays valid.
    for (size_t next = 0; next < reached.size(); ++next) {
        auto found = byAnchor.find(reached[next]);
        if (found == byAnchor.end()) continue;
        for (size_t index : found->second) {
            Candidate& candidate = candidates[index];
            if (candidate.taken) continue;
            candidate.taken = true;
            for (T3DObject* anchor : candidate.anchors)
                if (AddTarget(anchor)) reached.push_back(anchor);
            ProcessElement(candidate.constraint);
        }
    }

    // What was taken leaves the set, and so does what could never be.
    RemoveAll();
    for (const Candidate& candidate : candidates)
        if (!candidate.taken) Add(candidate.constraint);
}

// --- The action

TPositionChangeAction::TPositionChangeAction(unsigned commandId, TWorld* world, bool undoable, FourCC attribute,
                                             double value, const T3DObject* reference)
    : AttachmentAttributeChange(commandId, world, undoable, attribute, value, reference) {}

// Destroyed constraints have already left touched_ through OnObjectDeleted, so every pointer here
// can still be used.
TPositionChangeAction::~TPositionChangeAction() {
    for (TConstraint* constraint : touched_) constraint->RemoveObserver(this, false);
}

void TPositionChangeAction::AddObject(TWorldObject* object) {
    if (!object) return;
    TWorldObject* listed = object;
    if (auto* constraint = dynamic_cast<TConstraint*>(object)) {
        // If the named attachment is missing, the constraint itself stays the listed object.
        if (long which = position_change_action_cpp::AttachmentNamedBy(GetAttribute()))
            if (TCoord* coord = constraint->GetAttachment(which)) listed = coord;
    }
    if (listed_.count(listed)) return;
    if (auto* placed = dynamic_cast<T3DObject*>(listed); placed && listed->IsKindOfTag(tags::k3Obj)) {
        // A listed ancestor carries the object along already.
        for (T3DObject* up = placed->GetParent(); up; up = up->GetParent())
            if (listed_.count(up)) return;
        // Listed descendants will follow this one.
        std::vector<TWorldObject*> below;
        // The descendants are gathered first and removed afterwards, so the lists do not change
        // during the walk.
        position_change_action_cpp::ForEachInTree(placed, [&](T3DObject* each) {
            if (each != placed && listed_.count(each)) below.push_back(each);
        });
        for (TWorldObject* each : below) {
            RemoveObject(each);
            listed_.erase(each);
        }
    }
    const TIndexedArray<TWorldObject*>& objects = GetObjects();
    // Only what the base class really appended is noted, so listed_ matches the object list. If
    // the count goes from 2 to 3, just objects[3] is inserted.
    const long before = objects.GetCount();
    AttachmentAttributeChange::AddObject(listed);
    for (long i = before + 1; i <= objects.GetCount(); ++i) listed_.insert(objects[i]);
}

TJoinedGroup* TPositionChangeAction::GroupOf(const T3DObject* body) const {
    auto found = groupsByBody_.find(body);
    return found == groupsByBody_.end() ? nullptr : found->second;
}

// groupsByBody_ holds bare pointers into the chain owned by groups_, so the two are emptied
// together.
void TPositionChangeAction::BuildGroups() {
    groupsByBody_.clear();
    groups_.reset();
    // The edited objects and everything above them: none of these may be
    // carried by a group, or it would move twice (or an edited object's
    // typed value would be undone by the carrying).
    std::unordered_set<const T3DObject*> guarded;
    const TIndexedArray<TWorldObject*>& objects = GetObjects();
    for (long i = 1; i <= objects.GetCount(); ++i) {
        // Once one is there, so is everything above it.
        auto* up = dynamic_cast<T3DObject*>(objects[i]);
        while (up && guarded.insert(up).second) up = up->GetParent();
    }
    TObjectLists* lists = FindObjectLists(GetWorld());
    // The collector works on a copy of the constraints: the world's list is
    // not to be touched.
    TIndexedArray<TWorldObject*> constraints;
    if (lists)
        for (long i = 1; i <= lists->GetConstraints().GetCount(); ++i) constraints.Add(lists->GetConstraints()[i]);
    for (long i = 1; i <= objects.GetCount(); ++i) {
        auto* body = dynamic_cast<T3DObject*>(objects[i]);
        // Only bodies get a group. An edited coord has none, and ApplyValue moves it alone.
        if (!body || !body->IsKindOfTag(tags::kMass)) continue;
        auto group = std::make_unique<TJoinedGroup>(body);
        // A body no joined constraint touches carries nothing: with many
        // bodies edited at once, only those tied to others cost a walk over
        // the world's constraints.
        if (HasJoinedUser(body)) {
            // One copy of the constraints can serve all bodies: if two edited bodies were tied
            // through a common constraint, the first collection would reach the second body's tree
            // and the move would be refused.
            TJoinedSetCollector collector(&constraints, body, group->GetObjects());
            collector.ProcessAll();
            // Refused as soon as it shows: the other groups need not be built.
            const ObservableList& carried = group->GetObjects();
            for (long k = 1; k <= carried.GetCount(); ++k)
                if (guarded.count(dynamic_cast<T3DObject*>(carried[k]))) RefuseMove();
        }
        // The bare pointer is stored before Push takes ownership; the group itself stays at the
        // same address.
        groupsByBody_[body] = group.get();
        TJoinedGroup::Push(groups_, std::move(group));
    }
}

// Must accept the same constraints as IsCandidate. A stricter test here would leave a tied body
// without its collection, and its joints would be pulled apart.
bool TPositionChangeAction::HasJoinedUser(T3DObject* body) {
    bool found = false;
    position_change_action_cpp::ForEachInTree(body, [&](T3DObject* each) {
        const ObservableList& users = each->GetUsers();
        for (long i = 1; !found && i <= users.GetCount(); ++i) {
            auto* constraint = dynamic_cast<TConstraint*>(users[i]);
            found = constraint && constraint->HasActivationCondition() && constraint->IsActive() &&
                    constraint->GetAttachmentCount() >= 2;
        }
    });
    return found;
}

void TPositionChangeAction::RefuseMove() {
    UserMessage message;
    message.text = LoadStringResource(kWouldSplitMessage).value_or(std::string());
    message.icon = MessageIcon::Warning;
    ShowUserMessage(message);
    ThrowCVException(0);
}

// Every constraint using the tree is recorded, split ones too, since the move may join them. One
// between two moved objects is met from both sides; touchedSet_ lets it through once, so it is
// observed once, matching the single RemoveObserver in the destructor.
void TPositionChangeAction::RecordMoved(T3DObject* object) {
    AddChange(object, T3DObject::kPlacementRecord);
    position_change_action_cpp::ForEachInTree(object, [&](T3DObject* each) {
        const ObservableList& users = each->GetUsers();
        for (long i = 1; i <= users.GetCount(); ++i) {
            auto* constraint = dynamic_cast<TConstraint*>(users[i]);
            if (!constraint || !touchedSet_.insert(constraint).second) continue;
            touched_.push_back(constraint);
            constraint->AddObserver(this, false);
            AddChange(constraint, TConstraint::kActiveRecord);
        }
    });
}

// The groups come first because a refusal throws from there, before the base class or this action
// has recorded anything.
void TPositionChangeAction::Do() {
    BuildGroups();
    AttachmentAttributeChange::Do();
    const TIndexedArray<TWorldObject*>& objects = GetObjects();
    for (long i = 1; i <= objects.GetCount(); ++i)
        if (auto* placed = dynamic_cast<T3DObject*>(PlacedObject(objects[i]))) RecordMoved(placed);
    for (TJoinedGroup* group = groups_.get(); group; group = group->GetNext()) {
        const ObservableList& carried = group->GetObjects();
        for (long i = 1; i <= carried.GetCount(); ++i)
            if (auto* object = dynamic_cast<T3DObject*>(carried[i])) RecordMoved(object);
    }
}

void TPositionChangeAction::ApplyValue(TWorldObject* object) {
    auto* placed = dynamic_cast<T3DObject*>(PlacedObject(object));
    TJoinedGroup* group = placed ? GroupOf(placed) : nullptr;
    if (!group || group->GetObjects().GetCount() == 0) {
        AttachmentAttributeChange::ApplyValue(object);
        return;
    }
    // The old frame has to be copied before the value is applied, as the motion is worked out from
    // the difference. A body going from x = 2 to x = 5 without turning gives a shift of 3, so a
    // carried object at x = 4 lands at x = 7.
    const CoordinateFrame before = placed->GetWorldFrame();
    AttachmentAttributeChange::ApplyValue(object);
    const CoordinateFrame motion = placed->GetWorldFrame() * before.Inverse();
    ObservableList& carried = group->GetObjects();
    for (long i = 1; i <= carried.GetCount(); ++i)
        if (auto* each = dynamic_cast<T3DObject*>(carried[i])) each->SetWorldFrame(motion * each->GetWorldFrame());
}

void TPositionChangeAction::Apply() {
    AttachmentAttributeChange::Apply();
    // Only now that everything has moved: a joint between two carried
    // objects looked at half-way would split.
    for (size_t i = 0; i < touched_.size(); ++i) touched_[i]->UpdateActive(true);
}

// Runs from the back so that an erase does not shift entries still to be looked at. The set entry
// goes first, while touched_[i] still holds the pointer to look it up by.
void TPositionChangeAction::OnObjectDeleted(Observable* object, bool flag) {
    for (size_t i = touched_.size(); i-- > 0;) {
        if (static_cast<Observable*>(touched_[i]) != object) continue;
        touchedSet_.erase(touched_[i]);
        touched_.erase(touched_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    listed_.erase(static_cast<const Observable*>(object));
    AttachmentAttributeChange::OnObjectDeleted(object, flag);
}

std::unique_ptr<AttachmentAttributeChange> MakeJoinedPositionChange(unsigned commandId, TWorld* world,
                                                                    bool undoable, FourCC attribute, double value,
                                                                    const T3DObject* reference) {
    return std::make_unique<TPositionChangeAction>(commandId, world, undoable, attribute, value, reference);
}
