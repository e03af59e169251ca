#pragma once
// The unit records and unit-system presets compiled from units.txt and
// presets.txt at build time, sorted by type and id. Read them through
// core/UnitResources.h rather than directly.

#include <cstddef>
#include <cstdint>

namespace pd3res {

struct BinaryResourceEntry {
    char type[4];  // the four characters of the resource type, as written in the source
    int32_t id;
    const unsigned char* data;
    uint32_t size;
};

extern const BinaryResourceEntry kUnitResources[];
extern const std::size_t kUnitResourceCount;

}  // namespace pd3res
