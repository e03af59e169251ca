#include "interaction/CNumbersUnitsHandler.h"

#include "core/CVException.h"
#include "document/dialogs/CValueEditDialog.h"
#include "document/dialogs/TUnitsPageHandler.h"

TUnitsDialogAction::TUnitsDialogAction(UnitSystemItem* units)
    : TDialogEditAction(kCommand, kDialogTemplate, units, true, true) {
    // Units and number formats only change how values are shown, never what
    // the engine computed: the run stays where it is, also for Undo.
    SetModifies(true, false);
    KeepRunWhileShown();
}

void TUnitsDialogAction::PrepareDialog(CValueEditDialog& dialog) {
    // Registers with the dialog, which ends it.
    new TUnitsPageHandler(&dialog);
}

CNumbersUnitsHandler::CNumbersUnitsHandler(UnitSystemItem* units, TWorldObject* world)
    : CCohandler(units, Lifetime::OwnedByOwner, world) {}

const ui::CommandTable& CNumbersUnitsHandler::ClassCommandTable() {
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::Command(kCommand, &CNumbersUnitsHandler::OnNumbersUnits),
        ui::Update(kCommand, &CNumbersUnitsHandler::OnUpdateNumbersUnits),
    });
    return table;
}

namespace numbers_units_handler_cpp {

class HandlerFactory : public NumbersUnitsHandlerFactory {
public:
    std::unique_ptr<CommandSource> CreateHandler(UnitSystemItem& item, TWorldObject* world) override {
        return std::make_unique<CNumbersUnitsHandler>(&item, world);
    }
};

}  // namespace numbers_units_handler_cpp

NumbersUnitsHandlerFactory& CNumbersUnitsHandler::Factory() {
    static numbers_units_handler_cpp::HandlerFactory factory;
    return factory;
}

void CNumbersUnitsHandler::OnNumbersUnits() {
    auto* units = dynamic_cast<UnitSystemItem*>(GetOwner());
    if (!units) return;
    try {
        (new TUnitsDialogAction(units))->Commit();
    } catch (const CVException& e) {
        // Cancelled, or reported already.
        if (e.GetCode() != 0) throw;
    }
}

void CNumbersUnitsHandler::OnUpdateNumbersUnits(ui::CmdUI& state) { state.Enable(true); }
