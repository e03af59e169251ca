/*
 * Lets a joiner create its constraint through a command. The factory makes a handler for an owner
 * that is a Joiner; the handler then asks that joiner for the action to commit and for whether a
 * join is possible, which sets the menu item's state.
 */
#include "interaction/CCreateConstraintHandler.h"

#include <memory>

#include "core/CVException.h"
#include "document/TEditAction.h"
#include "model/Joiner.h"

namespace create_constraint_handler_cpp {

class HandlerFactory : public FeatureHandlerFactory {
public:
    std::unique_ptr<CommandSource> CreateHandler(TWorldObject& owner, TWorldObject* world) override {
        auto* joiner = dynamic_cast<Joiner*>(&owner);
        // An owner of another type gets no handler, so the caller must accept null.
        if (!joiner) return nullptr;
        return std::make_unique<CCreateConstraintHandler>(joiner, world);
    }
};

}  // namespace create_constraint_handler_cpp

CCreateConstraintHandler::CCreateConstraintHandler(Joiner* joiner, TWorldObject* world)
    : CCohandler(joiner, Lifetime::OwnedByOwner, world) {}

const ui::CommandTable& CCreateConstraintHandler::ClassCommandTable() {
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::Command(kCommand, &CCreateConstraintHandler::OnCreateConstraint),
        ui::Update(kCommand, &CCreateConstraintHandler::OnUpdateCreateConstraint),
    });
    return table;
}

FeatureHandlerFactory& CCreateConstraintHandler::Factory() {
    // One factory serves every joiner; it keeps no state and is built on the first call.
    static create_constraint_handler_cpp::HandlerFactory factory;
    return factory;
}

Joiner* CCreateConstraintHandler::GetJoiner() const { return dynamic_cast<Joiner*>(GetOwner()); }

void CCreateConstraintHandler::OnCreateConstraint() {
    Joiner* joiner = GetJoiner();
    if (!joiner) return;
    try {
        // The joiner is asked inside the try block, so a code 0 exception ends the command quietly
        // whether creating or committing the action raised it.
        CommitAction(joiner->CreateCommandAction(kCommand));
    } catch (const CVException& e) {
        // Cancelled, or reported already.
        if (e.GetCode() != 0) throw;
    }
}

void CCreateConstraintHandler::OnUpdateCreateConstraint(ui::CmdUI& state) {
    Joiner* joiner = GetJoiner();
    state.Enable(joiner && joiner->IsJoinPossible());
}
