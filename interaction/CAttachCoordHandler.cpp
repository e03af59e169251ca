/*
 * Routes the attach and detach commands to the joiner that owns the handler. The joiner decides
 * whether a command is enabled, both for the menu state and again on execution, and a
 * TAttachCoordAction made from the command id does the work.
 */
#include "interaction/CAttachCoordHandler.h"

#include "core/CVException.h"
#include "document/TAttachCoordAction.h"
#include "interaction/TPointBodyJoiner.h"

CAttachCoordHandler::CAttachCoordHandler(TPointBodyJoiner* joiner, TWorldObject* world)
    : CCohandler(joiner, Lifetime::OwnedByOwner, world) {}

const ui::CommandTable& CAttachCoordHandler::ClassCommandTable() {
    // Both ids share one method, which passes the id on to tell attach from detach.
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::CommandRange(kAttachCommand, kDetachCommand, &CAttachCoordHandler::OnAttachCoord),
        ui::UpdateRange(kAttachCommand, kDetachCommand, &CAttachCoordHandler::OnUpdateAttachCoord),
    });
    return table;
}

// Null when the owner is absent or of another type; both callers check for it.
TPointBodyJoiner* CAttachCoordHandler::GetJoiner() const { return dynamic_cast<TPointBodyJoiner*>(GetOwner()); }

void CAttachCoordHandler::OnAttachCoord(uint32_t id) {
    TPointBodyJoiner* joiner = GetJoiner();
    if (!joiner || !joiner->IsCommandEnabled(id)) return;
    try {
        (new TAttachCoordAction(id, joiner))->Commit();
    } catch (const CVException& e) {
        // Code 0: the commit has reported its failure already.
        if (e.GetCode() != 0) throw;
    }
}

void CAttachCoordHandler::OnUpdateAttachCoord(ui::CmdUI& state) {
    TPointBodyJoiner* joiner = GetJoiner();
    state.Enable(joiner && joiner->IsCommandEnabled(state.id));
}
