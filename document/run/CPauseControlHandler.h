#pragma once
// The "Pause Control..." command of a document: edits its run control in
// the Pause Control dialog, as one edit that cannot be undone.

#include <cstdint>

#include "document/CCohandler.h"
#include "resources/CommandIds.h"

class TRunControl;

class CPauseControlHandler : public CCohandler {
public:
    static constexpr uint32_t kCommand = cmd::kPauseControl;
    static constexpr uint32_t kDialogTemplate = 179;

    // Bound to the run control (which keeps the handler) in the document of
    // `world`.
    CPauseControlHandler(TRunControl* runControl, TWorldObject* world);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

private:
    void OnPauseControl();
    void OnUpdatePauseControl(ui::CmdUI& state);
};
