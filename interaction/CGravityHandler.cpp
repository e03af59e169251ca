/*
 * Runs the gravity command as a dialog edit on the handler's owner. The factory makes a handler
 * only for a TGravity; the command table, chained to CCohandler's, then sends the command to
 * OnGravity and its state query to OnUpdateGravity.
 */
#include "interaction/CGravityHandler.h"

#include <memory>

#include "core/CVException.h"
#include "document/TDialogEditAction.h"
#include "model/TGravity.h"

CGravityHandler::CGravityHandler(TGravity* gravity, TWorldObject* world)
    : CCohandler(gravity, Lifetime::OwnedByOwner, world) {}

const ui::CommandTable& CGravityHandler::ClassCommandTable() {
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::Command(kCommand, &CGravityHandler::OnGravity),
        ui::Update(kCommand, &CGravityHandler::OnUpdateGravity),
    });
    return table;
}

namespace gravity_handler_cpp {

class HandlerFactory : public FeatureHandlerFactory {
public:
    std::unique_ptr<CommandSource> CreateHandler(TWorldObject& owner, TWorldObject* world) override {
        auto* gravity = dynamic_cast<TGravity*>(&owner);
        // Null tells the caller that the object is of another kind and gets no handler from here.
        if (!gravity) return nullptr;
        return std::make_unique<CGravityHandler>(gravity, world);
    }
};

}  // namespace gravity_handler_cpp

FeatureHandlerFactory& CGravityHandler::Factory() {
    static gravity_handler_cpp::HandlerFactory factory;
    return factory;
}

void CGravityHandler::OnGravity() {
    TWorldObject* gravity = GetOwner();
    // The owner is asked for anew on each command, and without one nothing is committed.
    if (!gravity) return;
    try {
        CommitFrameErasingDialogEdit(new TDialogEditAction(kCommand, kDialogTemplate, gravity, true, true));
    } catch (const CVException& e) {
        // Cancelled, or reported already.
        if (e.GetCode() != 0) throw;
    }
}

void CGravityHandler::OnUpdateGravity(ui::CmdUI& state) { state.Enable(true); }
