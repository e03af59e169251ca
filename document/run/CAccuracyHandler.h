#pragma once
// The "&Accuracy..." command of a document: edits its engine settings in the
// Simulation Accuracy dialog, as one edit that Undo takes back. The
// computed frames go only when OK keeps a change.

#include <cstdint>

#include "document/CCohandler.h"
#include "resources/CommandIds.h"

class TEngineSettings;

class CAccuracyHandler : public CCohandler {
public:
    static constexpr uint32_t kCommand = cmd::kAccuracy;
    static constexpr uint32_t kDialogTemplate = 169;

    // Bound to the settings (which keep the handler) in the document of
    // `world`.
    CAccuracyHandler(TEngineSettings* settings, TWorldObject* world);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

private:
    void OnAccuracy();
    void OnUpdateAccuracy(ui::CmdUI& state);
};
