#pragma once
// The undoable edit of the Collide and Penetrate commands. It records the
// collision setting of every body of the document, so that Undo and Redo
// bring back each body's default and pair exceptions whatever the command
// touched, then sets the selected bodies of the collision manager: every
// pair of them to collide or penetrate, or each of them with every body.
// It marks the document modified and rewinds the run.

#include <memory>

#include "document/TEditAction.h"

class TCollisionMgr;

class TCollideAction : public TEditAction {
public:
    TCollideAction(unsigned commandId, TWorld* world, TCollisionMgr& manager);
    ~TCollideAction() override;

    // The bodies' collision records, which a body keeps out of other
    // recordings, are what this action is about.
    bool WantsRecord(long kind, TWorldObject* object) override;
    // Records every body's collision setting.
    void Do() override;
    // Sets the selected bodies by the command.
    void Apply() override;

    // The manager going away leaves the action nothing to apply.
    void OnObjectDeleted(Observable* object, bool flag) override;

private:
    TCollisionMgr* manager_;  // observed
};
