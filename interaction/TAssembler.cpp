/*
 * Keeps a list of the world's constraints in step with the world and turns what happens to them
 * into two notices for its own observers. Constraints come in through OnObjectAdded and go out
 * through Notify, which also hears the list and, by way of the list, its members. The command
 * handler is tied to one world, so SetSubject replaces it. The actions for Join and Split are made
 * on demand and hold the actual work.
 */
#include "interaction/TAssembler.h"

#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/EditRecorder.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/ObservableList.h"
#include "core/Tags.h"
#include "interaction/CJoinCommand.h"
#include "interaction/CJoinSplitHandler.h"
#include "interaction/TAssembleAction.h"
#include "model/TConstraint.h"
#include "model/TWorld.h"

TAssembler::TAssembler() : TGroup(true, true), constraints_(std::make_unique<ObservableList>(true)) {
    constraints_->AddObserver(this, true);
}

// The handler was given a pointer to this assembler, so it goes first. Observing stops before the
// list is destroyed, so that its end sends no notice into a half-destroyed object.
TAssembler::~TAssembler() {
    handler_.reset();
    constraints_->RemoveObserver(this, true);
    constraints_.reset();
}

const ClassTagEntry& TAssembler::GetClassEntry() const {
    // The comma expression registers the core classes before the lookup, and the static makes both
    // happen once, on the first call.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kTag));
    return entry;
}

void TAssembler::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kTag); }

void TAssembler::GetJoinSplitStates(bool* canJoin, bool* canSplit) const {
    bool join = false;
    bool split = false;
    // The list counts from 1. The loop ends early once both answers are true, since no further
    // constraint can change them.
    for (long i = 1; i <= constraints_->GetCount() && !(join && split); ++i) {
        auto* constraint = dynamic_cast<TConstraint*>((*constraints_)[i]);
        if (!constraint || !constraint->IsSelected() || !constraint->HasActivationCondition()) continue;
        if (constraint->IsActive())
            split = true;
        else
            join = true;
    }
    if (canJoin) *canJoin = join;
    if (canSplit) *canSplit = split;
}

void TAssembler::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    handler_.reset();
    if (world) handler_ = std::make_unique<CJoinSplitHandler>(this, world);
}

void TAssembler::OnObjectAdded(TWorldObject* object) {
    TGroup::OnObjectAdded(object);
    // Find gives 0 for an object that is not listed, so a constraint announced twice is still
    // listed once.
    if (object && object->IsKindOfTag(tags::kCnst) && !constraints_->Find(object))
        constraints_->Add(object);
}

// The sender tells the three cases apart: the list itself, a member of the list, or the world.
// Taking a constraint out in the world branch changes the list, whose own remove notice then leads
// to "join" through the first branch.
void TAssembler::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (sender == static_cast<Observable*>(constraints_.get())) {
        if (tag == ObservableList::kAddNotice || tag == ObservableList::kRemoveNotice) NotifyChange(kJoinNotice);
    } else if ((tag == tags::kSelectionChanged || tag == TConstraint::kGoalNotice) &&
               constraints_->FindObservable(sender)) {
        // A listed constraint's own notice, passed on by the list.
        NotifyChange(TConstraint::kGoalNotice);
    } else if (sender && sender == static_cast<Observable*>(GetWorld()) && tag == tags::kChildRemoved) {
        // A constraint taken out of the world (kept for a redo, say) is no
        // longer the document's.
        if (const auto* removed = dynamic_cast<const TObjectNotice*>(&notice))
            if (long index = constraints_->Find(removed->GetObject())) constraints_->RemoveAt(index);
    }
    // The group gets the notice whichever branch ran, and after the list has been brought up to
    // date.
    TGroup::Notify(tag, notice, sender);
}

std::unique_ptr<EditRecorder> TAssembler::CreateCommandAction(unsigned commandId) {
    switch (commandId) {
        case kJoinCommand:
            // The cast gives null when there is no world, and the action is then made with a null
            // world.
            return std::make_unique<TAssembleAction>(kJoinCommand, dynamic_cast<TWorld*>(GetWorld()),
                                                     TAssembleAction::kAskMode);
        case kSplitCommand:
            return std::make_unique<CJoinCommand>(kSplitCommand, this);
        default:
            return TGroup::CreateCommandAction(commandId);
    }
}
