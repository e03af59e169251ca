/*
 * Opens the accuracy dialog on the engine settings that own the handler and commits the result as
 * an undoable edit. A cancelled dialog ends quietly, while an exception with a nonzero code goes
 * on to the caller.
 */
#include "document/run/CAccuracyHandler.h"

#include "core/CVException.h"
#include "document/TDialogEditAction.h"
#include "document/run/TEngineSettings.h"

CAccuracyHandler::CAccuracyHandler(TEngineSettings* settings, TWorldObject* world)
    : CCohandler(settings, Lifetime::OwnedByOwner, world) {}

const ui::CommandTable& CAccuracyHandler::ClassCommandTable() {
    // Built on the first call and shared by all handlers of the class.
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::Command(kCommand, &CAccuracyHandler::OnAccuracy),
        ui::Update(kCommand, &CAccuracyHandler::OnUpdateAccuracy),
    });
    return table;
}

void CAccuracyHandler::OnAccuracy() {
    TWorldObject* settings = GetOwner();
    if (!settings) return;
    try {
        CommitFrameErasingDialogEdit(new TDialogEditAction(kCommand, kDialogTemplate, settings, true, true));
    } catch (const CVException& e) {
        // Cancelled, or reported already.
        if (e.GetCode() != 0) throw;
    }
}

void CAccuracyHandler::OnUpdateAccuracy(ui::CmdUI& state) { state.Enable(true); }
