#pragma once
// The Collide, Penetrate, Collide All and Penetrate All commands of a
// document (Object menu and the body context menu): each asks the
// collision manager for its action and commits it as one undo step. The
// items are enabled by the number of selected bodies and checked by whether
// those bodies collide: on, off, or mixed when they disagree.

#include <cstdint>

#include "document/CCohandler.h"

class TCollisionMgr;

class CCollideHandler : public CCohandler {
public:
    // Bound to the manager (which keeps the handler) in the document of
    // `world`.
    CCollideHandler(TCollisionMgr* manager, TWorldObject* world);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

private:
    TCollisionMgr* GetManager() const;
    void OnCollisionCommand(uint32_t id);
    void OnUpdateCollisionCommand(ui::CmdUI& state);
};
