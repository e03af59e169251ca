#pragma once
// Ids of the platform layer's own texts (resources/strings/platform.txt).

#include <cstdint>

namespace ui {
// The program's name: the title of its message boxes, the folder of its settings.
inline constexpr const char* kProgramName = "Pendula 3D";
}  // namespace ui

namespace ui::strings {
inline constexpr uint32_t kUnexpectedError = 64100;       // "... %1" with the exception's text
inline constexpr uint32_t kSettingsDamaged = 64101;       // %1 the file, %2 where it is kept
inline constexpr uint32_t kSettingsNotSaved = 64102;      // %1 the file, %2 the reason
}  // namespace ui::strings
