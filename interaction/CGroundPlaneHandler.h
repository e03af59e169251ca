#pragma once
// The "&Ground Plane" command of a document: lays the ground under the
// workspace, or takes it away again, through the floor manager's toggle
// action. The item is checked while the ground exists. The floor manager
// makes the handler when it joins a world and owns it.

#include <cstdint>

#include "document/CCohandler.h"
#include "document/TEditAction.h"
#include "model/RunServices.h"
#include "resources/CommandIds.h"

class TFloorMgr;

// The ground toggle. It cannot be undone: committing it marks the document
// modified, rewinds the run and empties the undo history.
class TFloorAction : public TEditAction {
public:
    TFloorAction(unsigned commandId, TFloorMgr& manager);
    ~TFloorAction() override;

    // Toggles the ground.
    void Apply() override;
    void OnObjectDeleted(Observable* object, bool flag) override;

    // The maker the interaction library installs for floor managers.
    static std::unique_ptr<EditRecorder> Make(unsigned commandId, TFloorMgr& manager);

private:
    TFloorMgr* manager_;  // observed
};

class CGroundPlaneHandler : public CCohandler {
public:
    static constexpr uint32_t kCommand = cmd::kGroundPlane;

    // Bound to the floor manager (which keeps the handler) in the document
    // of `world`.
    CGroundPlaneHandler(TFloorMgr* manager, TWorldObject* world);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    // The factory the interaction library installs for floor managers.
    static FeatureHandlerFactory& Factory();

private:
    TFloorMgr* GetManager() const;
    void OnGroundPlane();
    void OnUpdateGroundPlane(ui::CmdUI& state);
};
