#include "interaction/CAttachCoordSystemHandler.h"

#include <memory>

#include "core/CVException.h"
#include "core/Tags.h"
#include "document/TEditAction.h"
#include "model/TEditPlaneMgr.h"
#include "model/TWorld.h"

namespace attach_coord_system_handler_cpp {

class HandlerFactory : public FeatureHandlerFactory {
public:
    std::unique_ptr<CommandSource> CreateHandler(TWorldObject& owner, TWorldObject* world) override {
        auto* manager = dynamic_cast<TEditPlaneMgr*>(&owner);
        if (!manager) return nullptr;
        return std::make_unique<CAttachCoordSystemHandler>(manager, world);
    }
};

}  // namespace attach_coord_system_handler_cpp

CAttachCoordSystemHandler::CAttachCoordSystemHandler(TEditPlaneMgr* manager, TWorldObject* world)
    : CCohandler(manager, Lifetime::OwnedByOwner, world) {}

const ui::CommandTable& CAttachCoordSystemHandler::ClassCommandTable() {
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::Command(kAttachCommand, &CAttachCoordSystemHandler::OnAttach),
        ui::Update(kAttachCommand, &CAttachCoordSystemHandler::OnUpdateAttach),
        ui::Command(kAttachToSelectionCommand, &CAttachCoordSystemHandler::OnAttachToSelection),
        ui::Update(kAttachToSelectionCommand, &CAttachCoordSystemHandler::OnUpdateAttachToSelection),
        ui::Command(kResetCommand, &CAttachCoordSystemHandler::OnReset),
        ui::Update(kResetCommand, &CAttachCoordSystemHandler::OnUpdateReset),
    });
    return table;
}

FeatureHandlerFactory& CAttachCoordSystemHandler::Factory() {
    static attach_coord_system_handler_cpp::HandlerFactory factory;
    return factory;
}

TEditPlaneMgr* CAttachCoordSystemHandler::GetManager() const { return dynamic_cast<TEditPlaneMgr*>(GetOwner()); }

void CAttachCoordSystemHandler::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (watching_ && tag == tags::kWorldTransformed && notice.GetSubject() == static_cast<Observable*>(GetManager()))
        worldTransformed_ = true;
    CCohandler::Notify(tag, notice, sender);
}

void CAttachCoordSystemHandler::CommitManagerAction(unsigned code) {
    TEditPlaneMgr* manager = GetManager();
    if (!manager) return;
    try {
        CommitAction(manager->CreateCommandAction(code));
    } catch (const CVException& e) {
        // Cancelled, or reported already.
        if (e.GetCode() != 0) throw;
    }
}

void CAttachCoordSystemHandler::OnAttach() {
    TEditPlaneMgr* manager = GetManager();
    if (!manager) return;
    // The dialog may make the attachment permanent, whether it then closes
    // with OK or Cancel.
    worldTransformed_ = false;
    watching_ = true;
    manager->AddObserver(this, true);
    struct StopWatching {
        CAttachCoordSystemHandler& handler;
        TEditPlaneMgr* manager;
        ~StopWatching() {
            handler.watching_ = false;
            // The manager may have gone with its document meanwhile.
            if (handler.GetManager() == manager) manager->RemoveObserver(&handler, true);
        }
    };
    {
        StopWatching stop{*this, manager};
        CommitManagerAction(TEditPlaneMgr::kAttachCode);
    }
    if (!worldTransformed_) return;
    worldTransformed_ = false;
    // Every body and coord now stands in a new frame: an older undo step
    // would read back a placement of the old one. One step that cannot be
    // undone drops them all, marks the document changed and sends the run
    // back to its first frame.
    if (TWorld* world = GetWorldOf(GetOwner())) {
        try {
            (new TObjectListAction(world, true))->Commit();
        } catch (const CVException& e) {
            if (e.GetCode() != 0) throw;
        }
    }
}

void CAttachCoordSystemHandler::OnAttachToSelection() {
    // Only where the plane sits changes: no step to undo.
    if (TEditPlaneMgr* manager = GetManager()) manager->AttachTo(nullptr);
}

void CAttachCoordSystemHandler::OnReset() { CommitManagerAction(TEditPlaneMgr::kResetCode); }

void CAttachCoordSystemHandler::OnUpdateAttach(ui::CmdUI& state) {
    TEditPlaneMgr* manager = GetManager();
    state.Enable(manager && manager->IsCommandEnabled(TEditPlaneMgr::kAttachCode));
}

void CAttachCoordSystemHandler::OnUpdateAttachToSelection(ui::CmdUI& state) {
    TEditPlaneMgr* manager = GetManager();
    state.Enable(manager && manager->IsCommandEnabled(TEditPlaneMgr::kAttachToSelectionCode));
}

void CAttachCoordSystemHandler::OnUpdateReset(ui::CmdUI& state) {
    TEditPlaneMgr* manager = GetManager();
    state.Enable(manager && manager->IsCommandEnabled(TEditPlaneMgr::kResetCode));
}
