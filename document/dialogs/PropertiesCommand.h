#pragma once
// "P&roperties\tAlt+Enter": shows the properties window; the edits made there
// and a rename in an object list are undone as this command ("Undo
// Properties").

#include <cstdint>

inline constexpr uint32_t kPropertiesCommand = 32798;
