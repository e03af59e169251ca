#include "document/ProgramSettings.h"

namespace {
ui::SettingsStore* installed = nullptr;
}  // namespace

void SetProgramSettingsStore(ui::SettingsStore* store) { installed = store; }

ui::SettingsStore* GetProgramSettingsStore() { return installed; }
