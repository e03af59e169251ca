/*
 * Runs the command that makes a body between the builder's two ends. The builder supplies the
 * checks, and TCreateBodyAction does the work once they pass.
 */
#include "interaction/CConnectingBodyHandler.h"

#include "core/CVException.h"
#include "document/TCreateBodyAction.h"
#include "interaction/TBodyBldr.h"

CConnectingBodyHandler::CConnectingBodyHandler(TBodyBldr* builder, TWorldObject* world)
    : CCohandler(builder, Lifetime::OwnedByOwner, world) {}

const ui::CommandTable& CConnectingBodyHandler::ClassCommandTable() {
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::Command(kCommand, &CConnectingBodyHandler::OnCreateBody),
        ui::Update(kCommand, &CConnectingBodyHandler::OnUpdateCreateBody),
    });
    return table;
}

TBodyBldr* CConnectingBodyHandler::GetBuilder() const { return dynamic_cast<TBodyBldr*>(GetOwner()); }

void CConnectingBodyHandler::OnCreateBody() {
    TBodyBldr* builder = GetBuilder();
    if (!builder || !builder->HasTwoEnds()) return;
    // Thrown outside the try block, so this error reaches the caller whatever its code is.
    if (builder->AreEndsCoincident()) ThrowCVException(create_body_codes::kEndsCoincide);
    try {
        (new TCreateBodyAction(kCommand, builder))->Commit();
    } catch (const CVException& e) {
        // Code 0: the commit has reported its failure already.
        if (e.GetCode() != 0) throw;
    }
}

void CConnectingBodyHandler::OnUpdateCreateBody(ui::CmdUI& state) {
    TBodyBldr* builder = GetBuilder();
    // Coincident ends still leave the item enabled; choosing it then raises the error in
    // OnCreateBody.
    state.Enable(builder && builder->HasTwoEnds());
}
