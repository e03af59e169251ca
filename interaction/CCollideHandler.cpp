/*
 * Connects the collision commands to the manager that owns the handler. The manager's
 * GetCommandState answers for both paths: it gates execution, and it supplies the enabled state
 * and check mark of the menu item. The handler itself only passes the command id along.
 */
#include "interaction/CCollideHandler.h"

#include "core/AttributeHandler.h"
#include "core/CVException.h"
#include "document/TEditAction.h"
#include "interaction/TCollisionMgr.h"

CCollideHandler::CCollideHandler(TCollisionMgr* manager, TWorldObject* world)
    : CCohandler(manager, Lifetime::OwnedByOwner, world) {}

const ui::CommandTable& CCollideHandler::ClassCommandTable() {
    static const ui::CommandTable table(
        &CCohandler::ClassCommandTable(),
        {
            ui::CommandRange(TCollisionMgr::kCollideCommand, TCollisionMgr::kPenetrateAllCommand,
                             &CCollideHandler::OnCollisionCommand),
            ui::UpdateRange(TCollisionMgr::kCollideCommand, TCollisionMgr::kPenetrateAllCommand,
                            &CCollideHandler::OnUpdateCollisionCommand),
        });
    return table;
}

TCollisionMgr* CCollideHandler::GetManager() const { return dynamic_cast<TCollisionMgr*>(GetOwner()); }

void CCollideHandler::OnCollisionCommand(uint32_t id) {
    TCollisionMgr* manager = GetManager();
    if (!manager) return;
    // A command that its menu item would not offer leaves no empty step.
    TTriState state;
    // Only the return value matters here; the check state is filled in and dropped.
    if (!manager->GetCommandState(id, &state)) return;
    try {
        CommitAction(manager->CreateCommandAction(id));
    } catch (const CVException& e) {
        // Cancelled, or reported already.
        if (e.GetCode() != 0) throw;
    }
}

void CCollideHandler::OnUpdateCollisionCommand(ui::CmdUI& state) {
    TCollisionMgr* manager = GetManager();
    // Stays off when there is no manager, so the item is then shown disabled and unchecked.
    TTriState check = TTriState::kOff;
    const bool enabled = manager && manager->GetCommandState(state.id, &check);
    state.Enable(enabled);
    state.SetCheck(check.GetCheck());
}
