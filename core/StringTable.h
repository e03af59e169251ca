#pragma once
// Texts shown to the user come from the string table compiled into the
// program (resources/strings/*.txt); placeholders "%1" to "%9" are filled in by
// SubstitutePlaceholders.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

// The string with this id, or nothing when the table has none.
std::optional<std::string> LoadStringResource(uint32_t id);

// Replaces "%1".."%9" with the matching argument. A placeholder without an
// argument, and a '%' followed by anything else, are kept as written.
std::string SubstitutePlaceholders(std::string_view pattern,
                                   std::initializer_list<std::string_view> args);

// LoadStringResource and SubstitutePlaceholders together; the empty string
// when the table has no such id.
std::string FormatStringResource(uint32_t id, std::initializer_list<std::string_view> args = {});

// Ids of strings the core itself uses.
namespace strings {
inline constexpr uint32_t kClickedOutsideEditPlane = 1837;
inline constexpr uint32_t kCouldNotCompleteRequest = 1838;  // "... because %1."
inline constexpr uint32_t kFileContainsErrors = 1928;
inline constexpr uint32_t kFileVersionTooNew = 1929;
inline constexpr uint32_t kFileNotCorrectType = 1930;
inline constexpr uint32_t kStlNotReadable = 1932;
inline constexpr uint32_t kNoErrorMessage = 61472;  // for errors that carry no text
}  // namespace strings
