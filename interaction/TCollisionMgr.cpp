/*
 * Keeps a list of the selected bodies in step with the world's notices, and answers menu states
 * and builds command actions from it. A body enters through OnObjectAdded, which makes it a child;
 * from then on its notices reach FollowSelection through OnChildChanged, which lists or unlists
 * it. It leaves the list when deselected or removed as a child. The state queries, the joint check
 * and the actions all work from this one list, so their answers hold only while it matches the
 * bodies' flags.
 */
#include "interaction/TCollisionMgr.h"

#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/EditRecorder.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/ObservableList.h"
#include "core/StringHelpers.h"
#include "core/Tags.h"
#include "core/UserMessages.h"
#include "interaction/CCollideHandler.h"
#include "interaction/TCollideAction.h"
#include "model/ConstraintTypeTable.h"
#include "model/DocumentServices.h"
#include "model/TConstraint.h"
#include "model/TMassBody.h"
#include "model/TObjectLists.h"
#include "model/TWorld.h"

TCollisionMgr::TCollisionMgr() : TGroup(true, true), selected_(std::make_unique<ObservableList>(false)) {}

TCollisionMgr::~TCollisionMgr() {
    // The handler was built with a pointer to this manager, so it goes while the list it can reach
    // through the manager still exists.
    handler_.reset();
    selected_.reset();
}

const ClassTagEntry& TCollisionMgr::GetClassEntry() const {
    // The comma expression registers the core classes before the lookup, and the static makes both
    // happen once, on the first call.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kTag));
    return entry;
}

void TCollisionMgr::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kTag); }

// --- Menu states

bool TCollisionMgr::GetCollideState(TTriState* state) const {
    *state = TTriState::kOff;
    // The state is already off here, so a caller that ignores the result still reads a defined
    // value.
    if (selected_->GetCount() < 2) return false;
    TTriState merged;
    for (long i = 1; i <= selected_->GetCount(); ++i) {
        const auto* body = dynamic_cast<const TMassBody*>((*selected_)[i]);
        if (!body) continue;
        // Each body is asked about the whole selected list; a true from Merge ends the loop,
        // leaving the later bodies unasked.
        if (merged.Merge(body->GetCollisionState(*selected_))) break;
    }
    *state = merged;
    return true;
}

bool TCollisionMgr::GetPenetrateState(TTriState* state) const {
    const bool enabled = GetCollideState(state);
    // Toggled only when enabled: with fewer than two bodies both commands show off, instead of
    // Penetrate showing on as the opposite of off.
    if (enabled) *state = state->Toggled();
    return enabled;
}

bool TCollisionMgr::GetCollideAllState(TTriState* state) const {
    TTriState merged;
    for (long i = 1; i <= selected_->GetCount(); ++i)
        if (const auto* body = dynamic_cast<const TMassBody*>((*selected_)[i]))
            if (merged.MergeBool(body->CollidesWithAll())) break;
    // With an empty list nothing was merged, and the unset state must not reach the menu.
    merged.ClearIfUnset();
    *state = merged;
    return selected_->GetCount() >= 1;
}

bool TCollisionMgr::GetPenetrateAllState(TTriState* state) const {
    // Asked of the bodies afresh, not toggled from the collide-all state: a body that collides
    // with some bodies and penetrates others is neither, so both commands can be off together.
    TTriState merged;
    for (long i = 1; i <= selected_->GetCount(); ++i)
        if (const auto* body = dynamic_cast<const TMassBody*>((*selected_)[i]))
            if (merged.MergeBool(body->CollidesWithNothing())) break;
    merged.ClearIfUnset();
    *state = merged;
    return selected_->GetCount() >= 1;
}

bool TCollisionMgr::GetCommandState(unsigned commandId, TTriState* state) const {
    switch (commandId) {
        case kCollideCommand:
            return GetCollideState(state);
        case kPenetrateCommand:
            return GetPenetrateState(state);
        case kCollideAllCommand:
            return GetCollideAllState(state);
        case kPenetrateAllCommand:
            return GetPenetrateAllState(state);
        default:
            *state = TTriState::kOff;
            return false;
    }
}

// --- Commands

bool TCollisionMgr::JoinsSelectedBodies(unsigned commandId) const {
    if (commandId != kCollideCommand && commandId != kCollideAllCommand) return false;
    // Collide needs both ends selected; Collide All makes a selected body
    // collide with whatever lies at the other end.
    const long enough = commandId == kCollideCommand ? 2 : 1;
    TObjectLists* lists = FindObjectLists(GetWorldOf(this));
    if (!lists) return false;
    const TObjectLists::List& constraints = lists->GetConstraints();
    for (long i = 1; i <= constraints.GetCount(); ++i) {
        const auto* constraint = dynamic_cast<const TConstraint*>(constraints[i]);
        // A rigid joint holds its bodies apart as they are; ropes, springs
        // and the like leave them room.
        if (!constraint || constraint->IsPointToPoint() || constraint->GetTypeCode() == constraint_codes::kRigid)
            continue;
        // Counts the ends that lie on selected bodies; an end without a body adds nothing. With a
        // joint between selected A and unselected B the count is 1: below the 2 that Collide
        // needs, but enough for Collide All.
        long ends = 0;
        for (long end = 1; end <= constraint->GetAttachmentCount(); ++end) {
            const TBodyBase* body = constraint->GetAttachedBody(end);
            if (body && selected_->FindElement(body)) ++ends;
        }
        if (ends >= enough) return true;
    }
    return false;
}

std::unique_ptr<EditRecorder> TCollisionMgr::CreateCommandAction(unsigned commandId) {
    switch (commandId) {
        case kCollideCommand:
        case kCollideAllCommand:
            if (JoinsSelectedBodies(commandId)) {
                UserMessage question;
                question.text = LoadResString(kJointWarningString);
                question.icon = MessageIcon::Warning;
                question.buttons = MessageButtons::YesNo;
                question.defaultReply = MessageReply::Yes;
                // Only a No stops the command; any other reply falls through to the collide
                // action. The caller gets an action object either way.
                if (ShowUserMessage(question) == MessageReply::No)
                    return MakeObjectListAction(GetWorldOf(this), false);
            }
            [[fallthrough]];
        case kPenetrateCommand:
        case kPenetrateAllCommand:
            return std::make_unique<TCollideAction>(commandId, GetWorldOf(this), *this);
        default:
            return TGroup::CreateCommandAction(commandId);
    }
}

// --- Group

void TCollisionMgr::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    // The old handler is tied to the previous world, so it is dropped even when the new world is
    // null and no other replaces it.
    handler_.reset();
    if (world) handler_ = std::make_unique<CCollideHandler>(this, world);
}

void TCollisionMgr::FollowSelection(TWorldObject* body) {
    // Every notice of every body passes here (each body of a drag, each of
    // a Select All): whether it is listed is asked of the list's index.
    const bool listed = selected_->FindElement(body) != nullptr;
    // Flag and list are compared, so repeated notices are harmless: the first one after a
    // selection adds the body, the next finds it listed and does nothing.
    if (body->IsSelected()) {
        if (!listed) selected_->Add(body);
    } else if (listed) {
        // List places count from 1, so an index of 0 means not found.
        if (const long index = SelectedIndexOf(body)) selected_->RemoveAt(index);
    }
}

long TCollisionMgr::SelectedIndexOf(const TWorldObject* body) const {
    return body ? selected_->FindObservable(body) : 0;
}

void TCollisionMgr::OnObjectAdded(TWorldObject* object) {
    TGroup::OnObjectAdded(object);
    // The manager must not become its own child, and a body announced twice is adopted once.
    if (!object || object == this || HasChild(object) || !object->IsKindOfTag(tags::kMass)) return;
    AddChild(object);
    // A body can arrive already selected, so its flag is read now without waiting for a notice.
    FollowSelection(object);
}

void TCollisionMgr::OnChildChanged(const FourCC& tag, const ChangeNotice& notice, TWorldObject* child) {
    // The list is updated first, so whatever the base does with the notice finds the selection
    // current.
    if (child) FollowSelection(child);
    TGroup::OnChildChanged(tag, notice, child);
}

void TCollisionMgr::OnChildRemoved(TWorldObject* child) {
    // Unlisted whatever its flag says: a removed body may still be selected, and FollowSelection
    // would then keep it.
    if (selected_ && selected_->FindElement(child))
        if (const long index = SelectedIndexOf(child)) selected_->RemoveAt(index);
    TGroup::OnChildRemoved(child);
}

void TCollisionMgr::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    // The sender is tested first so that a null sender cannot match a null world.
    if (sender && sender == static_cast<Observable*>(GetWorld()) && tag == tags::kChildRemoved) {
        if (const auto* removed = dynamic_cast<const TObjectNotice*>(&notice))
            if (TWorldObject* object = removed->GetObject(); object && HasChild(object)) RemoveChild(object);
    }
    TGroup::Notify(tag, notice, sender);
}
