#include "interaction/TJoinConstraintAction.h"

#include <unordered_set>
#include <vector>

#include "core/CVException.h"
#include "core/ObservableList.h"
#include "core/TWorldObject.h"
#include "model/DocumentServices.h"
#include "model/Joiner.h"
#include "model/TBodyBase.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TWorld.h"

namespace join_constraint_action_cpp {

// The constraints other than `except` that use the coord.
std::vector<TConstraint*> OtherUsersOf(const TCoord* coord, const TConstraint* except) {
    std::vector<TConstraint*> users;
    if (!coord) return users;
    const ObservableList& list = coord->GetUsers();
    for (long i = 1; i <= list.GetCount(); ++i)
        if (auto* user = dynamic_cast<TConstraint*>(list[i]); user && user != except) users.push_back(user);
    return users;
}

}  // namespace join_constraint_action_cpp

TJoinConstraintAction::TJoinConstraintAction(unsigned commandId, TWorld* world, Joiner& joiner)
    : TAssembleAction(commandId, world, joiner.GetJoinMode() == Joiner::kJoinMove ? kAssembleMode : kJoinInPlaceMode),
      joiner_(&joiner) {}

TJoinConstraintAction::~TJoinConstraintAction() = default;

std::unique_ptr<EditRecorder> TJoinConstraintAction::Make(unsigned commandId, TWorld* world, Joiner& joiner) {
    return std::make_unique<TJoinConstraintAction>(commandId, world, joiner);
}

void TJoinConstraintAction::Do() {
    if (!joiner_ || !GetWorld()) ThrowCVException(0);
    const TCoord* picked1 = joiner_->GetCoord1();
    const TCoord* picked2 = joiner_->GetCoord2();
    // Connecting may swap the joiner's ends: these are the bodies as chosen.
    endBody1_ = joiner_->GetBody1();
    endBody2_ = joiner_->GetBody2();

    // Only the new constraint is selected afterwards: Undo gives the
    // selection back.
    if (SelectionManagerServices* selection = FindSelectionManager(GetWorld())) {
        const ObservableList& selected = selection->GetSelection();
        for (long i = 1; i <= selected.GetCount(); ++i) AddChange(selected[i], records::kSelected);
    }

    // Nothing else is recorded until everything is made: what a failure leaves
    // is taken away here, as the commit cannot.
    if (!joiner_->CreateEndCoords(&endCoord1_, &endCoord2_)) ThrowCVException(0);
    TCoord* made1 = endCoord1_ != picked1 ? endCoord1_ : nullptr;
    TCoord* made2 = endCoord2_ != picked2 ? endCoord2_ : nullptr;
    try {
        constraint_ = joiner_->CreateConstraint(joiner_->GetTypeCode());
    } catch (...) {
        if (made1) made1->Destroy();
        if (made2) made2->Destroy();
        throw;
    }
    if (!constraint_) {
        if (made1) made1->Destroy();
        if (made2) made2->Destroy();
        ThrowCVException(0);
    }

    // Whole coords: connecting may flip coord 1, and joining in place moves
    // the coords.
    AddWholeObject(endCoord1_, made1 != nullptr, false);
    AddWholeObject(endCoord2_, made2 != nullptr, false);
    if (endBody1_) AddChange(endBody1_, T3DObject::kPlacementRecord);
    if (endBody2_) AddChange(endBody2_, T3DObject::kPlacementRecord);
    AddWholeObject(constraint_, true, false);
    if (GetMode() == kJoinInPlaceMode) {
        // The coords move under the other constraints that use them.
        for (TCoord* coord : {endCoord1_, endCoord2_})
            for (TConstraint* user : join_constraint_action_cpp::OtherUsersOf(coord, constraint_))
                AddChange(user, TConstraint::kActiveRecord);
    }

    TAssembleAction::Do();
}

void TJoinConstraintAction::CollectAffected(ConstraintList& constraints, BodyList& bodies) {
    SideWalk walk;
    for (TCoord* coord : {endCoord1_, endCoord2_}) {
        TBodyBase* body = coord ? coord->GetBody() : nullptr;
        if (!body || walk.seenBodies.count(body)) continue;
        WalkSide(body, nullptr, nullptr, walk);
    }
    // The selected split constraints join too, and move bodies of their own.
    ConstraintList moreConstraints;
    BodyList moreBodies;
    TAssembleAction::CollectAffected(moreConstraints, moreBodies);

    std::unordered_set<const TBodyBase*> seenBodies;
    for (TBodyBase* body : walk.bodies)
        if (body && seenBodies.insert(body).second) bodies.push_back(body);
    for (TBodyBase* body : moreBodies)
        if (body && seenBodies.insert(body).second) bodies.push_back(body);
    std::unordered_set<const TConstraint*> seenConstraints;
    for (TConstraint* constraint : walk.constraints)
        if (seenConstraints.insert(constraint).second) constraints.push_back(constraint);
    for (TConstraint* constraint : moreConstraints)
        if (seenConstraints.insert(constraint).second) constraints.push_back(constraint);
}

void TJoinConstraintAction::Apply() {
    if (!joiner_ || !constraint_) ThrowCVException(0);
    const long joinMode = joiner_->GetJoinMode();
    // A No to the joiner's question ends the action here.
    if (!joiner_->ConnectConstraint(constraint_, endCoord1_, endCoord2_, true)) ThrowCVException(0);

    if (SelectionManagerServices* selection = FindSelectionManager(GetWorld())) selection->DeselectAll();
    constraint_->SetSelected(true);

    switch (joinMode) {
        case Joiner::kJoinInPlace: {
            constraint_->ElementHook2();
            constraint_->SetActive(true);
            // Joined constraints at the moved coords stay joined only where
            // they still hold.
            for (TCoord* coord : {endCoord1_, endCoord2_})
                for (TConstraint* user : join_constraint_action_cpp::OtherUsersOf(coord, constraint_))
                    user->UpdateActive(false);
            break;
        }
        case Joiner::kJoinMove:
            constraint_->SetActive(false);
            AddConstraint(constraint_);
            TAssembleAction::Apply();
            break;
        case Joiner::kKeepCoords:
            // The coords stay where the user put them: a length element
            // takes their distance, a joint is left split.
            constraint_->ElementHook3();
            constraint_->SetActive(false);
            break;
        default:
            break;
    }
}
