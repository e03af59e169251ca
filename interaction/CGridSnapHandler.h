#pragma once
// The grid, snap and vector-display commands of a document: "Grid
// Settings..." edits the space manager in the Grid Settings dialog and
// "Vector Display..." in the Vector Settings dialog, each as one undo step;
// "Snap to Grid" turns snapping on or off at once, leaving neither an undo
// step nor a modified document. The space manager makes the handler when it
// joins a world and owns it.

#include <cstdint>

#include "document/CCohandler.h"
#include "document/TDialogEditAction.h"
#include "model/RunServices.h"
#include "resources/CommandIds.h"

class TSpaceMgr;

// The Vector Settings dialog on the space manager: the vectors' lengths and
// colours. It marks the document modified but leaves a run where it is, as
// only the drawing changes.
class TVectorSettingsAction : public TDialogEditAction {
public:
    static constexpr unsigned kCommand = cmd::kVectorDisplay;
    static constexpr uint32_t kDialogTemplate = 1323;

    explicit TVectorSettingsAction(TSpaceMgr* space);

    // The colour-picking handler serves the Color... buttons it knows
    // (velocity, acceleration, torque); the binder has the others perform
    // the space manager's own colour actions.
    void PrepareDialog(CValueEditDialog& dialog) override;
};

class CGridSnapHandler : public CCohandler {
public:
    static constexpr uint32_t kGridSettingsCommand = cmd::kGridSettings;
    static constexpr uint32_t kGridSettingsDialog = 142;
    static constexpr uint32_t kSnapCommand = cmd::kSnapToGrid;
    static constexpr uint32_t kVectorDisplayCommand = TVectorSettingsAction::kCommand;

    // Bound to the space manager (which keeps the handler) in the document
    // of `world`.
    CGridSnapHandler(TSpaceMgr* space, TWorldObject* world);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    // The factory the interaction library installs for space managers.
    static FeatureHandlerFactory& Factory();

private:
    TSpaceMgr* GetSpaceManager() const;
    void OnGridSettings();
    void OnSnap();
    void OnVectorDisplay();
    void OnUpdateAlwaysEnabled(ui::CmdUI& state);
    void OnUpdateSnap(ui::CmdUI& state);
};
