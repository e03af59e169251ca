/*
 * Toggles the floor manager's ground as a committed action and keeps the menu item's state in step
 * with it. OnGroundPlane asks the manager for its toggle action and commits that; the action calls
 * back into the manager from Apply. Handler and action both start from the same TFloorMgr, but the
 * action holds its own observed pointer to it.
 */
#include "interaction/CGroundPlaneHandler.h"

#include <memory>

#include "core/CVException.h"
#include "model/TFloorMgr.h"
#include "model/TWorld.h"

// --- The toggle action

TFloorAction::TFloorAction(unsigned commandId, TFloorMgr& manager)
    : TEditAction(commandId, GetWorldOf(&manager), false), manager_(&manager) {
    SetModifies(true, true);
    manager_->AddObserver(this, false);
}

// Ends the observation begun in the constructor; a manager that was deleted first has already
// cleared the pointer.
TFloorAction::~TFloorAction() {
    if (manager_) manager_->RemoveObserver(this, false);
}

void TFloorAction::Apply() {
    if (manager_) manager_->ToggleFloor();
}

void TFloorAction::OnObjectDeleted(Observable* object, bool flag) {
    // The cast compares both sides as Observable pointers. Once the pointer is null, Apply does
    // nothing and the destructor has nothing to unregister from.
    if (manager_ && object == static_cast<Observable*>(manager_)) {
        manager_ = nullptr;
        return;
    }
    TEditAction::OnObjectDeleted(object, flag);
}

std::unique_ptr<EditRecorder> TFloorAction::Make(unsigned commandId, TFloorMgr& manager) {
    return std::make_unique<TFloorAction>(commandId, manager);
}

// --- The command

CGroundPlaneHandler::CGroundPlaneHandler(TFloorMgr* manager, TWorldObject* world)
    : CCohandler(manager, Lifetime::OwnedByOwner, world) {}

const ui::CommandTable& CGroundPlaneHandler::ClassCommandTable() {
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::Command(kCommand, &CGroundPlaneHandler::OnGroundPlane),
        ui::Update(kCommand, &CGroundPlaneHandler::OnUpdateGroundPlane),
    });
    return table;
}

namespace ground_plane_handler_cpp {

class HandlerFactory : public FeatureHandlerFactory {
public:
    std::unique_ptr<CommandSource> CreateHandler(TWorldObject& owner, TWorldObject* world) override {
        auto* manager = dynamic_cast<TFloorMgr*>(&owner);
        if (!manager) return nullptr;
        return std::make_unique<CGroundPlaneHandler>(manager, world);
    }
};

}  // namespace ground_plane_handler_cpp

FeatureHandlerFactory& CGroundPlaneHandler::Factory() {
    static ground_plane_handler_cpp::HandlerFactory factory;
    return factory;
}

TFloorMgr* CGroundPlaneHandler::GetManager() const { return dynamic_cast<TFloorMgr*>(GetOwner()); }

void CGroundPlaneHandler::OnGroundPlane() {
    TFloorMgr* manager = GetManager();
    if (!manager) return;
    try {
        CommitAction(manager->CreateCommandAction(TFloorMgr::kToggleCommand));
    } catch (const CVException& e) {
        // Reported already.
        if (e.GetCode() != 0) throw;
    }
}

void CGroundPlaneHandler::OnUpdateGroundPlane(ui::CmdUI& state) {
    TFloorMgr* manager = GetManager();
    // Two separate answers: HasFloor's return value enables the item, its output sets the check
    // mark. Starting from false leaves the item unchecked when there is no manager.
    bool hasFloor = false;
    const bool enabled = manager && manager->HasFloor(&hasFloor);
    state.Enable(enabled);
    state.SetCheck(hasFloor ? 1 : 0);
}
