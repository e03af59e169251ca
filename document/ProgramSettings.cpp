/*
 * Holds one unowned pointer to the settings store, null until one is installed.
 */
#include "document/ProgramSettings.h"

namespace {
ui::SettingsStore* installedStore = nullptr;
}  // namespace

void SetProgramSettingsStore(ui::SettingsStore* store) { installedStore = store; }

ui::SettingsStore* GetProgramSettingsStore() { return installedStore; }
