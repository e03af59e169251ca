#pragma once
// The coordinate-system commands of the Grid menu: "Attach &Coordinate
// System..." (the Coordinate System dialog), "Attach to &Selection" and
// "&Reset Coordinate System". They move the document's edit plane, which is
// never written, so none of them leaves an undo step or marks the document
// changed. The one exception is making an attachment permanent in the
// dialog: that moves every body and coord for good, so the older undo steps
// (which would put objects back into the old frame) are dropped and the
// document counts as changed. The edit-plane manager ("plan") makes the
// handler when it joins a world and owns it.

#include <cstdint>

#include "document/CCohandler.h"
#include "model/RunServices.h"
#include "resources/CommandIds.h"

class TEditPlaneMgr;

class CAttachCoordSystemHandler : public CCohandler {
public:
    static constexpr uint32_t kAttachCommand = cmd::kAttachCoordSystem;
    static constexpr uint32_t kAttachToSelectionCommand = cmd::kAttachToSelection;
    static constexpr uint32_t kResetCommand = cmd::kResetCoordSystem;

    // Bound to the edit-plane manager (which keeps the handler) in the
    // document of `world`.
    CAttachCoordSystemHandler(TEditPlaneMgr* manager, TWorldObject* world);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    // The factory the interaction library installs for edit-plane managers.
    static FeatureHandlerFactory& Factory();

    // "Xwld" from the manager while its dialog runs.
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;

private:
    TEditPlaneMgr* GetManager() const;
    void OnAttach();
    void OnAttachToSelection();
    void OnReset();
    void OnUpdateAttach(ui::CmdUI& state);
    void OnUpdateAttachToSelection(ui::CmdUI& state);
    void OnUpdateReset(ui::CmdUI& state);
    // Commits the manager's action for the code; nothing when it gives none.
    void CommitManagerAction(unsigned code);

    bool watching_ = false;
    bool worldTransformed_ = false;
};
