/*
 * Hangs a joiner's coords on its body or takes them off. Do registers the body and placement
 * records of each coord as changes before the base class's Do runs, and Apply then sets the body
 * on the same list of coords. Without a joiner nothing is recorded or changed.
 */
#include "document/TAttachCoordAction.h"

#include "core/ObservableList.h"
#include "document/EditActionPartners.h"
#include "model/TCoord.h"
#include "model/TWorld.h"

TAttachCoordAction::TAttachCoordAction(unsigned commandId, PointBodyJoinerServices* joiner)
    : TEditAction(commandId, GetPartnerWorld(joiner), true), joiner_(joiner) {
    SetModifies(true, true);
}

void TAttachCoordAction::Do() {
    if (joiner_) {
        const ObservableList& coords = joiner_->GetCoords();
        // The list counts from 1, so the last index is GetCount() itself.
        for (long i = 1; i <= coords.GetCount(); ++i) {
            AddChange(coords[i], TCoord::kBodyRecord);
            AddChange(coords[i], T3DObject::kPlacementRecord);
        }
    }
    TEditAction::Do();
}

void TAttachCoordAction::Apply() {
    if (!joiner_) return;
    const unsigned command = GetCommandId();
    if (command != kAttachCommand && command != kDetachCommand) return;
    // Detaching is setting a null body, so both commands share the loop below.
    TBodyBase* body = command == kAttachCommand ? joiner_->GetBody() : nullptr;
    // Re-parenting a coord makes the joiner recompute its list: a copy keeps
    // the walk on the coords it held when the command was given.
    const ObservableList& coords = joiner_->GetCoords();
    ObservableList targets(false);
    for (long i = 1; i <= coords.GetCount(); ++i) targets.Add(coords[i]);
    for (long i = 1; i <= targets.GetCount(); ++i)
        if (auto* coord = dynamic_cast<TCoord*>(targets[i])) coord->SetBody(body, true);
}
