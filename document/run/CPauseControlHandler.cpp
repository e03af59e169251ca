/*
 * Opens the pause control dialog on the run control that owns the handler and commits the result
 * at once as an edit without undo. A cancelled dialog ends quietly, while an exception with a
 * nonzero code goes on to the caller.
 */
#include "document/run/CPauseControlHandler.h"

#include "core/CVException.h"
#include "document/TDialogEditAction.h"
#include "document/run/TRunControl.h"

CPauseControlHandler::CPauseControlHandler(TRunControl* runControl, TWorldObject* world)
    : CCohandler(runControl, Lifetime::OwnedByOwner, world) {}

const ui::CommandTable& CPauseControlHandler::ClassCommandTable() {
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::Command(kCommand, &CPauseControlHandler::OnPauseControl),
        ui::Update(kCommand, &CPauseControlHandler::OnUpdatePauseControl),
    });
    return table;
}

void CPauseControlHandler::OnPauseControl() {
    TWorldObject* runControl = GetOwner();
    if (!runControl) return;
    try {
        // Not undoable: the outcomes of the frames computed under the old
        // condition are gone once it changes.
        (new TDialogEditAction(kCommand, kDialogTemplate, runControl, false, true))->Commit();
    } catch (const CVException& e) {
        // Cancelled, or reported already.
        if (e.GetCode() != 0) throw;
    }
}

// Tests the same condition as OnPauseControl, which does nothing without an owner.
void CPauseControlHandler::OnUpdatePauseControl(ui::CmdUI& state) { state.Enable(GetOwner() != nullptr); }
