#pragma once
// The Measure menu's commands: enabled from the selection through the meter
// creator, with the item texts of the base-coord commands naming the
// selected constraint's body and coord; a command commits the action that
// makes the meter.

#include "document/CCohandler.h"

class TMeterCreator;

class CMeasureHandler : public CCohandler {
public:
    // The creator keeps the handler and ends it before itself.
    explicit CMeasureHandler(TMeterCreator* owner);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    // The item text of a base-coord command (cmd::kMeasureForceOnBaseCoord,
    // cmd::kMeasureTorqueOnBaseCoord, cmd::kMeasureImpulsiveForceOnBaseCoord,
    // cmd::kMeasureImpulsiveTorqueOnBaseCoord) for the current selection; empty
    // for other commands.
    std::string GetItemText(unsigned commandId);

private:
    TMeterCreator* GetCreator() const;
    void OnMeasure(uint32_t id);
    void OnUpdateMeasure(ui::CmdUI& state);
};
