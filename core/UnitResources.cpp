/*
 * Looks up the unit data compiled into the program and decodes its bytes into structs. The lookup
 * hands out a view of the static bytes without copying them. Both decoders check the block's
 * length before reading fields, so a short block gives nothing rather than a partial result.
 * LoadUnitPreset joins lookup and decoding for presets; UnitRecord::Load does the same for unit
 * records.
 */
#include "core/UnitResources.h"

#include <cstddef>

#include "core/NumberFormat.h"
#include "resources/units/UnitResourceData.h"

namespace {

constexpr std::size_t kTextField = 32;
constexpr std::size_t kUnitRecordSize = 4 + 4 * kTextField;
constexpr std::size_t kPresetEntrySize = 12;

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Widening each byte before the shift keeps the top byte out of an int's sign bit, and reading
// byte by byte needs no alignment: 01 02 00 00 gives 513.
std::uint32_t ReadLong(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Up to the NUL, never past the field.
std::string ReadField(const std::uint8_t* p, std::size_t size) {
    std::size_t n = 0;
    while (n < size && p[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(p), n);
}

}  // namespace

std::optional<std::span<const std::uint8_t>> FindUnitResource(FourCC type, int id) {
    for (std::size_t i = 0; i < pd3res::kUnitResourceCount; ++i) {
        const pd3res::BinaryResourceEntry& e = pd3res::kUnitResources[i];
        if (e.id != id) continue;
        bool same = true;
        for (int k = 0; k < 4 && same; ++k) same = FoldCase(e.type[k]) == FoldCase(type.Byte(k));
        if (same) return std::span<const std::uint8_t>(e.data, e.size);
    }
    return std::nullopt;
}

std::optional<UnitRecordData> DecodeUnitRecord(std::span<const std::uint8_t> bytes) {
    // Extra bytes after the fixed size are ignored.
    if (bytes.size() < kUnitRecordSize) return std::nullopt;
    const std::uint8_t* p = bytes.data();
    UnitRecordData r;
    r.dimension = TDimensionCode(ReadLong(p));
    r.name = ReadField(p + 4, kTextField);
    r.factorText = ReadField(p + 4 + kTextField, kTextField);
    r.abbreviation = ReadField(p + 4 + 2 * kTextField, kTextField);
    r.longName = ReadField(p + 4 + 3 * kTextField, kTextField);
    return r;
}

std::optional<std::vector<UnitPresetEntry>> DecodeUnitPreset(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 4) return std::nullopt;
    std::size_t count = 0;
    for (int i = 0; i < 3; ++i) {
        std::uint8_t c = bytes[static_cast<std::size_t>(i)];
        if (c < '0' || c > '9') return std::nullopt;
        // The digits build up from the left: "012" gives 0, 1, 12.
        count = count * 10 + (c - '0');
    }
    // Three digits cap the count at 999, so the size needed is at most 4 + 999 * 12 = 11992 bytes
    // and cannot overflow.
    if (bytes.size() < 4 + count * kPresetEntrySize) return std::nullopt;
    std::vector<UnitPresetEntry> entries;
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = bytes.data() + 4 + i * kPresetEntrySize;
        UnitPresetEntry e;
        e.tag = FourCC(ReadLong(p));
        e.dimension = TDimensionCode(ReadLong(p + 4));
        e.unitIndex = TextToInt(ReadField(p + 8, 4));
        entries.push_back(e);
    }
    return entries;
}

std::optional<std::vector<UnitPresetEntry>> LoadUnitPreset(int id) {
    auto bytes = FindUnitResource(kUnitPresetResourceType, id);
    if (!bytes) return std::nullopt;
    return DecodeUnitPreset(*bytes);
}
