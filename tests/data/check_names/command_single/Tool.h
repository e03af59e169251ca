#pragma once
// A tool that names its command by the table's constant (32903 in a comment
// is no definition), beside numbers that are not command ids.
#include <cstdint>
#include <string>

#include "resources/CommandIds.h"

class Tool {
public:
    static constexpr uint32_t kCommand = cmd::kSelect;
    static constexpr long kRecord = 50000;
    static constexpr int kWidth = 32772 + 1;
    void Run(uint32_t id = 32903);
    std::string Prompt(uint32_t id);
};
