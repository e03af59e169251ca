/*
 * Sets whether the manager's selected bodies collide with or pass through other bodies, as an edit
 * action. Do records the collision setting of the world's mass bodies; Apply reads the selection
 * and writes the new settings, between selected pairs or for each selected body against all. The
 * manager is observed, not owned, and once it is deleted Apply does nothing.
 */
#include "interaction/TCollideAction.h"

#include <vector>

#include "core/ObservableList.h"
#include "interaction/TCollisionMgr.h"
#include "model/TMassBody.h"
#include "model/TObjectLists.h"

TCollideAction::TCollideAction(unsigned commandId, TWorld* world, TCollisionMgr& manager)
    : TEditAction(commandId, world, true), manager_(&manager) {
    SetModifies(true, true);
    manager_->AddObserver(this, false);
}

TCollideAction::~TCollideAction() {
    if (manager_) manager_->RemoveObserver(this, false);
}

// Clearing the pointer keeps the destructor from calling RemoveObserver on a deleted manager. That
// notice ends here; other deletions go on to the base.
void TCollideAction::OnObjectDeleted(Observable* object, bool flag) {
    if (manager_ && object == static_cast<Observable*>(manager_)) {
        manager_ = nullptr;
        return;
    }
    TEditAction::OnObjectDeleted(object, flag);
}

bool TCollideAction::WantsRecord(long kind, TWorldObject* object) {
    if (kind == TMassBody::kCollisionRecord && dynamic_cast<TMassBody*>(object)) return true;
    return TEditAction::WantsRecord(kind, object);
}

void TCollideAction::Do() {
    // A pair exception lives on both of its bodies, and Collide All reaches
    // bodies that are not selected: every body's setting is recorded.
    TObjectLists* lists = FindObjectLists(GetWorld());
    if (!lists) return;
    const TObjectLists::List& bodies = lists->GetBodies();
    // These lists count from 1, so the last index is GetCount() itself.
    for (long i = 1; i <= bodies.GetCount(); ++i)
        if (dynamic_cast<TMassBody*>(bodies[i])) AddChange(bodies[i], TMassBody::kCollisionRecord);
}

void TCollideAction::Apply() {
    if (!manager_) return;
    // A copy: the bodies' notices may reach the manager's list meanwhile.
    std::vector<TMassBody*> selected;
    const ObservableList& list = manager_->GetSelectedBodies();
    selected.reserve(static_cast<size_t>(list.GetCount()));
    for (long i = 1; i <= list.GetCount(); ++i)
        if (auto* body = dynamic_cast<TMassBody*>(list[i])) selected.push_back(body);

    const unsigned command = GetCommandId();
    switch (command) {
        case TCollisionMgr::kCollideCommand:
        case TCollisionMgr::kPenetrateCommand: {
            const bool collide = command == TCollisionMgr::kCollideCommand;
            // Visits ordered pairs, so each pair is set from both sides: three selected bodies
            // make six calls, and a single one makes none.
            for (TMassBody* a : selected)
                for (TMassBody* b : selected)
                    if (a != b) a->SetCollidesWith(b, collide);
            break;
        }
        case TCollisionMgr::kCollideAllCommand:
        case TCollisionMgr::kPenetrateAllCommand: {
            const bool collide = command == TCollisionMgr::kCollideAllCommand;
            for (TMassBody* body : selected) body->SetCollidesWithAll(collide);
            break;
        }
        default:
            break;
    }
}
