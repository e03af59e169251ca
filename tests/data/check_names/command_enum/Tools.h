/*
 * Types command numbers as 32-bit values, with 0 standing for none.
 */
#pragma once
#include <cstdint>

enum class ToolCommand : uint32_t { kNone = 0, kSelect = 32903 };
