#pragma once
// The string table compiled from strings/*.txt at build time, sorted by id.
// Look strings up through core/StringTable.h rather than reading this directly.

#include <cstddef>
#include <cstdint>

namespace pd3res {

struct StringTableEntry {
    uint32_t id;
    const char* text;  // UTF-8
};

extern const StringTableEntry kStringTable[];
extern const std::size_t kStringTableSize;

}  // namespace pd3res
