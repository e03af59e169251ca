#include "interaction/CGridSnapHandler.h"

#include <memory>

#include "core/CVException.h"
#include "document/dialogs/CColorPickHandler.h"
#include "document/dialogs/CValueEditDialog.h"
#include "interaction/TSpaceMgr.h"

TVectorSettingsAction::TVectorSettingsAction(TSpaceMgr* space)
    : TDialogEditAction(kCommand, kDialogTemplate, space, true, true) {
    SetModifies(true, false);
}

void TVectorSettingsAction::PrepareDialog(CValueEditDialog& dialog) {
    // Registers with the dialog, which ends it.
    new CColorPickHandler(&dialog);
}

CGridSnapHandler::CGridSnapHandler(TSpaceMgr* space, TWorldObject* world)
    : CCohandler(space, Lifetime::OwnedByOwner, world) {}

const ui::CommandTable& CGridSnapHandler::ClassCommandTable() {
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::Command(kVectorDisplayCommand, &CGridSnapHandler::OnVectorDisplay),
        ui::Update(kVectorDisplayCommand, &CGridSnapHandler::OnUpdateAlwaysEnabled),
        ui::Command(kSnapCommand, &CGridSnapHandler::OnSnap),
        ui::Update(kSnapCommand, &CGridSnapHandler::OnUpdateSnap),
        ui::Command(kGridSettingsCommand, &CGridSnapHandler::OnGridSettings),
        ui::Update(kGridSettingsCommand, &CGridSnapHandler::OnUpdateAlwaysEnabled),
    });
    return table;
}

namespace grid_snap_handler_cpp {

class HandlerFactory : public FeatureHandlerFactory {
public:
    std::unique_ptr<CommandSource> CreateHandler(TWorldObject& owner, TWorldObject* world) override {
        auto* space = dynamic_cast<TSpaceMgr*>(&owner);
        if (!space) return nullptr;
        return std::make_unique<CGridSnapHandler>(space, world);
    }
};

// Commits a dialog edit; Cancel and failures already reported end quietly.
void CommitDialogEdit(TDialogEditAction* action) {
    try {
        action->Commit();
    } catch (const CVException& e) {
        if (e.GetCode() != 0) throw;
    }
}

}  // namespace grid_snap_handler_cpp

FeatureHandlerFactory& CGridSnapHandler::Factory() {
    static grid_snap_handler_cpp::HandlerFactory factory;
    return factory;
}

TSpaceMgr* CGridSnapHandler::GetSpaceManager() const { return dynamic_cast<TSpaceMgr*>(GetOwner()); }

void CGridSnapHandler::OnGridSettings() {
    TSpaceMgr* space = GetSpaceManager();
    if (!space) return;
    auto* action = new TDialogEditAction(kGridSettingsCommand, kGridSettingsDialog, space, true, true);
    // The grid, snap, clipping and symbol settings only change how the views
    // show the world, never what the engine computed: the run stays where it
    // is, whether the dialog changes something or not.
    action->SetModifies(true, false);
    grid_snap_handler_cpp::CommitDialogEdit(action);
}

void CGridSnapHandler::OnSnap() {
    // Only the view changes: no undo step, the document stays as it was.
    if (TSpaceMgr* space = GetSpaceManager()) space->SetSnap(!space->IsSnapOn());
}

void CGridSnapHandler::OnVectorDisplay() {
    TSpaceMgr* space = GetSpaceManager();
    if (!space) return;
    grid_snap_handler_cpp::CommitDialogEdit(new TVectorSettingsAction(space));
}

void CGridSnapHandler::OnUpdateAlwaysEnabled(ui::CmdUI& state) { state.Enable(true); }

void CGridSnapHandler::OnUpdateSnap(ui::CmdUI& state) {
    TSpaceMgr* space = GetSpaceManager();
    state.Enable(true);
    state.SetCheck(space && space->IsSnapOn() ? 1 : 0);
}
