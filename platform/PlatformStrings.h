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
inline constexpr uint32_t kEnterWholeNumber = 64103;
inline constexpr uint32_t kEnterWholeNumberInRange = 64104;  // %1 to %2
inline constexpr uint32_t kEnterNumber = 64105;
inline constexpr uint32_t kEnterNumberInRange = 64106;       // %1 to %2
}  // namespace ui::strings
