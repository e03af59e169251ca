#pragma once
// The program's settings store as the document layer reads it: the
// application installs its store at start-up (the one the views read their
// OpenGL settings from); with none installed every setting has its default.

namespace ui {
class SettingsStore;
}

// Not owned; it must outlive its installation. Null removes it.
void SetProgramSettingsStore(ui::SettingsStore* store);
ui::SettingsStore* GetProgramSettingsStore();
