#pragma once
// A tool that writes its command's number where the table's constant belongs.
#include <cstdint>

class Tool {
public:
    static constexpr uint32_t kCommand = 32903;
};
