#pragma once
// The binary unit resources compiled into the program: one 132-byte unit
// record per (quantity tag, unit index), and the "DMSS" unit-system presets.
//
// Unit record: dimension code (32-bit little-endian), then four 32-byte text
// fields, each NUL-terminated and blank-filled: name, factor text (the size of
// one unit in base units), abbreviation (the label), long name.
// Preset: the entry count as three decimal digits and a NUL, then per entry
// the quantity tag (four characters), its dimension code (32-bit
// little-endian) and the unit index as three digits and a NUL (0 = no unit).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/FourCC.h"
#include "core/TDimensionCode.h"

inline constexpr FourCC kUnitPresetResourceType("DMSS");

// The bytes of resource (type, id), or nothing. Types compare without regard
// to ASCII case ("un_D" finds a resource stored as "UN_D"). The bytes are
// static and live as long as the program.
std::optional<std::span<const std::uint8_t>> FindUnitResource(FourCC type, int id);

// One unit record decoded. Text fields end at their NUL or after 32 bytes,
// whichever comes first.
struct UnitRecordData {
    TDimensionCode dimension;
    std::string name;
    std::string factorText;
    std::string abbreviation;
    std::string longName;
};
// Nothing when the block is shorter than a record.
std::optional<UnitRecordData> DecodeUnitRecord(std::span<const std::uint8_t> bytes);

struct UnitPresetEntry {
    FourCC tag;
    TDimensionCode dimension;
    int unitIndex;  // 0 = no named unit
};
// The entries of a preset block in order. Nothing when the block is malformed
// (a count that is not three digits, or more entries than the block holds);
// an index field that is not a number reads as 0.
std::optional<std::vector<UnitPresetEntry>> DecodeUnitPreset(std::span<const std::uint8_t> bytes);
// FindUnitResource("DMSS", id) decoded.
std::optional<std::vector<UnitPresetEntry>> LoadUnitPreset(int id);
