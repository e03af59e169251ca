#pragma once
#include <cstdint>

// The tools' commands, by number.
constexpr uint32_t kToolCommands[] = {32903, 32772};
