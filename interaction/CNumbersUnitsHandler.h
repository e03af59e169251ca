#pragma once
// The "&Numbers && Units..." command of a document: edits its unit system in
// the Numbers & Units dialog, as one undoable step that brings back the
// preset, the units and the number format. The unit system makes the
// handler when it joins a world and owns it.

#include <cstdint>
#include <memory>

#include "core/UnitSystemItem.h"
#include "document/CCohandler.h"
#include "document/TDialogEditAction.h"
#include "resources/CommandIds.h"

// The dialog edit of a unit system, with the page handler that fills and
// reads the preset list and the unit boxes.
class TUnitsDialogAction : public TDialogEditAction {
public:
    static constexpr uint32_t kCommand = cmd::kNumbersUnits;
    static constexpr uint32_t kDialogTemplate = 159;

    explicit TUnitsDialogAction(UnitSystemItem* units);

    void PrepareDialog(CValueEditDialog& dialog) override;
};

class CNumbersUnitsHandler : public CCohandler {
public:
    static constexpr uint32_t kCommand = TUnitsDialogAction::kCommand;

    // Bound to the unit system (which keeps the handler) in the document of
    // `world`.
    CNumbersUnitsHandler(UnitSystemItem* units, TWorldObject* world);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    // The factory the interaction library installs for unit systems.
    static NumbersUnitsHandlerFactory& Factory();

private:
    void OnNumbersUnits();
    void OnUpdateNumbersUnits(ui::CmdUI& state);
};
