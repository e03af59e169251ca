// Numbers that are no command ids beside the table's ids used where the
// check does not read numbers.
#include <cstdint>
#include <string>

#include "Tool.h"
#include "resources/CommandIds.h"

#define TOOL_COUNT 2
enum ToolKind : uint32_t { kSelectKind = 1, kBoxKind = 32904 };
std::string LoadString(uint32_t id);

std::string Tool::Prompt(uint32_t id) {
    // A command's prompt is the string of the same id: no command id here.
    if (id == cmd::kSelect) return LoadString(32903);
    switch (id) {
        case 32904:
            return "other";
        default:
            break;
    }
    // A style bit in hexadecimal; an id range.
    if ((id & 0x8067) != 0 || id >= 32768) return "range";
    return std::string();
}
