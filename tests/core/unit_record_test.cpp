/*
 * Checks the unit records and unit-system presets built into the program, from raw bytes up to
 * loaded objects. FindUnitResource finds a block by type tag and index, DecodeUnitRecord or
 * DecodeUnitPreset turns its bytes into values, and UnitRecord and LoadUnitPreset are compared
 * with tables of expected results. The byte-level tests fix the layout and the answer to short or
 * malformed blocks; the others fix what a record keeps when a load fails or chooses no unit. The
 * tests share only constant tables and small helpers, so they do not depend on their order.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/NumberFormat.h"
#include "core/UnitRecord.h"
#include "core/UnitResources.h"

namespace unit_record_test_cpp {
namespace {

namespace {

// Passing the size keeps NUL bytes in the result, so a comparison covers the whole field. The
// range is not checked: offset + size must stay within bytes.
std::string Field(std::span<const std::uint8_t> bytes, std::size_t offset, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(bytes.data() + offset), size);
}

// Builds the 32 bytes of a text field: the text, one NUL, then blanks. "cm" gives 2 + 1 + 29 = 32.
// The text may have at most 31 characters, since 31 - size is unsigned and would wrap.
std::string Padded(const std::string& text) { return text + std::string(1, '\0') + std::string(31 - text.size(), ' '); }

TEST(UnitResources, RecordLayoutIsFixedSizeWithBlankFilledTextFields) {
    auto bytes = FindUnitResource("un_D", 2);
    ASSERT_TRUE(bytes.has_value());
    // Four bytes of dimension code and four 32-byte text fields: 4 + 4 * 32 = 132.
    ASSERT_EQ(bytes->size(), 132u);
    const std::uint8_t dimension[4] = {0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(std::memcmp(bytes->data(), dimension, 4), 0);
    EXPECT_EQ(Field(*bytes, 4, 32), Padded("Centimeters"));
    EXPECT_EQ(Field(*bytes, 36, 32), Padded("0.01"));
    EXPECT_EQ(Field(*bytes, 68, 32), Padded("cm"));
    EXPECT_EQ(Field(*bytes, 100, 32), Padded("centimeters"));
}

TEST(UnitResources, TypeIsMatchedWithoutRegardToCase) {
    auto lower = FindUnitResource("un_D", 1);
    auto upper = FindUnitResource("UN_D", 1);
    ASSERT_TRUE(lower && upper);
    // Equal addresses show that both spellings find the same stored block, not just two blocks
    // with the same content.
    EXPECT_EQ(lower->data(), upper->data());
    EXPECT_FALSE(FindUnitResource("un_D", 15));
    // Indices can have gaps: unRt has units 1 and 3 but no 2, so a missing index does not mark the
    // end of a type.
    EXPECT_FALSE(FindUnitResource("unRt", 2));
    EXPECT_FALSE(FindUnitResource("un_X", 1));
}

TEST(UnitResources, TextFieldWithoutTerminatorIsReadWithinItsBytes) {
    std::vector<std::uint8_t> block(132, ' ');
    // The factor field follows directly, so a decoder that searched for a NUL beyond the 32 bytes
    // would add the "2" to the name.
    std::memset(block.data() + 4, 'A', 32);  // name: no NUL at all
    // Copies the digit and a NUL over the blanks. The decoded factor must be "2", without the
    // blanks that still follow the NUL.
    std::memcpy(block.data() + 36, "2\0", 2);
    auto data = DecodeUnitRecord(block);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->name, std::string(32, 'A'));
    EXPECT_EQ(data->factorText, "2");
    // One byte short of a full record is refused as a whole; no partly filled result comes back.
    EXPECT_FALSE(DecodeUnitRecord(std::span<const std::uint8_t>(block.data(), 131)));
}

// One expected unit: the tag and index that select it, and what the loaded record must answer.
struct RecordCase {
    const char* tag;
    short index;
    std::uint32_t dimension;
    const char* label;
    double size;  // base units per display unit
};

// Labels outside ASCII are spelled out as UTF-8 bytes, so the expected text does not depend on the
// encoding of the source file.
const RecordCase kRecords[] = {
    {"un_D", 1, 0x01000000u, "m", 1.0},
    {"un_D", 7, 0x01000000u, "\xC3\x85", 1e-10},
    {"un_D", 8, 0x01000000u, "light-year", 9.46055e+15},
    {"un_D", 13, 0x01000000u, "\xC2\xB5m", 1e-6},
    {"un_D", 14, 0x01000000u, "mil", 2.54e-5},
    {"un_T", 5, 0x00100000u, "yr", 31536000.0},
    {"un_T", 7, 0x00100000u, "sec", 1.0},
    {"un_M", 7, 0x10000000u, "amu", 1.66024e-27},
    {"un_M", 8, 0x10000000u, "lbm", 0.45359237},
    {"unRt", 4, 0x00010000u, "rev", 6.283185307},
    {"unRt", 5, 0x00010000u, "'", 2.90888208e-4},
    {"unRt", 6, 0x00010000u, "\"", 4.848136811e-6},
    {"unFF", 2, 0x11e00000u, "lb", 4.4482216152605},
    {"unFF", 5, 0x11e00000u, "gf", 9.807e-3},
    {"unEN", 3, 0x12e00000u, "Kcal", 4.19002e+3},
    {"unEN", 6, 0x12e00000u, "MeV", 1.60219e-13},
    {"unWW", 2, 0x12d00000u, "HP", 745.7},
    {"unHz", 1, 0x00f00000u, "Hz", 1.0},
    {"unSp", 3, 0x01f00000u, "mph", 0.447049998},
    {"unRV", 2, 0x00f10000u, "rpm", 0.1047197551197},
    {"un_C", 2, 0x00001000u, "statamp", 3.333333e-10},
    {"un_K", 1, 0x00000100u, "K", 1.0},
    {"unsm", 1, 0x00000010u, "mole", 1.0},
    {"unCH", 3, 0x00101000u, "statcoul", 3.335635e-10},
    {"unRs", 1, 0x12e0e000u, "\xCE\xA9", 1.0},
    {"unVl", 1, 0x12d0f000u, "V", 1.0},
};

TEST(UnitRecord, LoadsDimensionFactorsAndLabel) {
    for (const RecordCase& c : kRecords) {
        SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.index));
        UnitRecord record(c.tag, c.index, true);
        EXPECT_EQ(record.GetDimension().GetValue(), c.dimension);
        EXPECT_EQ(record.GetLabel(), c.label);
        EXPECT_EQ(record.GetFromDisplay(), c.size);
        // Compared exactly, without a tolerance: the factor to display units has to be the rounded
        // result of 1.0 / size. A reciprocal taken from separately rounded text could differ in
        // the last bit and fail here.
        EXPECT_EQ(record.GetToDisplay(), 1.0 / c.size);
        EXPECT_EQ(record.GetIndex(), c.index);
        EXPECT_TRUE(record.IsUsable());
    }
}

// The stored text for degrees is rounded. With it, 180 degrees would become 180 * 0.017453239 =
// 3.14158302 instead of pi, so the record must use the exact factor. The last check shows that the
// resource still holds the rounded text.
TEST(UnitRecord, DegreesConvertExactlyWhateverTheStoredFactorSays) {
    UnitRecord degrees("unRt", 3, true);
    EXPECT_EQ(degrees.GetFromDisplay(), 0.017453292519943295);
    EXPECT_EQ(degrees.GetToDisplay(), 57.29577951308232);
    EXPECT_EQ(180.0 * degrees.GetFromDisplay(), kPi);
    EXPECT_EQ(kPi * degrees.GetToDisplay(), 180.0);
    auto stored = DecodeUnitRecord(*FindUnitResource("unRt", 3));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->factorText, "1.7453239e-2");
}

// A record made from a tag alone has no dimension yet. Its factors are 1.0 rather than 0, so
// multiplying by them leaves a value unchanged.
TEST(UnitRecord, NewRecordHasNoUnit) {
    UnitRecord record("unEN");
    EXPECT_EQ(record.GetDimension(), kDimUndefined);
    EXPECT_EQ(record.GetIndex(), 0);
    EXPECT_FALSE(record.IsUsable());
    EXPECT_EQ(record.GetLabel(), "");
    EXPECT_EQ(record.GetFromDisplay(), 1.0);
    EXPECT_EQ(record.GetToDisplay(), 1.0);
}

TEST(UnitRecord, MissingUnitThrowsWhenReportedAndKeepsTheRecordEitherWay) {
    UnitRecord record("unRt", 1, true);
    try {
        // Index 2 is a gap in unRt. The second argument decides how the failure shows: true
        // throws, false returns quietly as in the call with 9 below. Neither may disturb the
        // radians loaded before.
        record.Load(2, true);
        FAIL() << "no exception";
    } catch (const CVException& e) {
        EXPECT_EQ(e.GetCode(), 2);
    }
    record.Load(9, false);
    EXPECT_EQ(record.GetIndex(), 1);
    EXPECT_EQ(record.GetLabel(), "rad");
    EXPECT_EQ(record.GetDimension(), kDimAngle);
}

// Index 0 is a valid choice, not a failed load: nothing is thrown even with reporting on, and the
// old label goes while the dimension stays.
TEST(UnitRecord, LoadingIndexZeroChoosesNoUnit) {
    UnitRecord record("unEN", 6, true);
    ASSERT_EQ(record.GetLabel(), "MeV");
    record.Load(0, true);
    EXPECT_EQ(record.GetIndex(), 0);
    EXPECT_FALSE(record.IsUsable());
    EXPECT_EQ(record.GetLabel(), "");
    EXPECT_EQ(record.GetDimension(), kDimEnergy);  // still found by dimension

    // Starts as true so that the false below proves it was written. The return value only says
    // that the tag matched; the flag says whether a unit is chosen.
    bool chosen = true;
    EXPECT_TRUE(record.IsChosenIfTag("unEN", &chosen));
    EXPECT_FALSE(chosen);
}

// A negative index does not throw either, but differs from 0: the record stays usable and hands
// back -1, with isSet telling the caller that no unit is set.
TEST(UnitRecord, NegativeIndexIsStoredAsUnset) {
    UnitRecord record("un_D", 2, true);
    record.Load(-1, true);
    int index = 0;
    bool isSet = true;
    ASSERT_TRUE(record.GetIndexIfTag("un_D", &index, &isSet));
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(isSet);
    EXPECT_TRUE(record.IsUsable());
}

TEST(UnitRecord, TagFilteredOperationsIgnoreOtherTags) {
    UnitRecord record("un_D", 1, true);
    // Values no call here should produce; finding 99 afterwards shows that a tag mismatch leaves
    // the output untouched.
    int index = 99;
    bool flag = true;
    EXPECT_FALSE(record.LoadIfTag("un_T", 2));
    EXPECT_FALSE(record.GetIndexIfTag("un_T", &index, &flag));
    EXPECT_FALSE(record.IsChosenIfTag("un_T", &flag));
    EXPECT_EQ(index, 99);
    EXPECT_EQ(record.GetLabel(), "m");

    EXPECT_TRUE(record.LoadIfTag("un_D", 3));
    EXPECT_EQ(record.GetLabel(), "km");
    // Once the tag matches, a missing index throws instead of returning false, so false is left to
    // mean "not my tag".
    EXPECT_THROW(record.LoadIfTag("un_D", 40), CVException);
}

// --- Unit-system presets --------------------------------------------------

struct PresetCase {
    // The other members are unit indices within their quantity. 0 means the preset lists the
    // quantity but chooses no unit for it.
    int id;
    int mass, length, angle, time, force, energy, power, speed, current, charge;
};

const PresetCase kPresets[] = {
    {1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 1},   // SI (radians)
    {2, 2, 2, 3, 1, 3, 0, 0, 0, 2, 3},   // CGS
    {4, 1, 8, 1, 5, 1, 0, 1, 2, 1, 3},   // Astronomical
    {5, 7, 12, 1, 1, 1, 6, 1, 2, 1, 3},  // Atomic
    {7, 1, 1, 3, 1, 1, 0, 1, 0, 1, 1},   // SI (degrees)
    {8, 4, 6, 3, 7, 2, 0, 2, 0, 1, 3},   // English (slugs)
    {9, 6, 6, 3, 7, 2, 0, 2, 0, 1, 3},   // English (pounds)
};

// The index the preset gives a tag; a later entry overrides an earlier one.
int IndexOf(const std::vector<UnitPresetEntry>& entries, FourCC tag) {
    // Stays -1 when the tag is absent, which keeps that apart from a listed index of 0. The loop
    // runs to the end on purpose, so the last match wins.
    int index = -1;
    for (const UnitPresetEntry& e : entries)
        if (e.tag == tag) index = e.unitIndex;
    return index;
}

TEST(UnitPresets, ChooseTheUnitsOfEachSystem) {
    for (const PresetCase& c : kPresets) {
        SCOPED_TRACE(c.id);
        auto entries = LoadUnitPreset(c.id);
        ASSERT_TRUE(entries);
        EXPECT_EQ(IndexOf(*entries, "un_M"), c.mass);
        EXPECT_EQ(IndexOf(*entries, "un_D"), c.length);
        EXPECT_EQ(IndexOf(*entries, "unRt"), c.angle);
        EXPECT_EQ(IndexOf(*entries, "un_T"), c.time);
        EXPECT_EQ(IndexOf(*entries, "unFF"), c.force);
        EXPECT_EQ(IndexOf(*entries, "unEN"), c.energy);
        EXPECT_EQ(IndexOf(*entries, "unWW"), c.power);
        EXPECT_EQ(IndexOf(*entries, "unSp"), c.speed);
        EXPECT_EQ(IndexOf(*entries, "un_C"), c.current);
        EXPECT_EQ(IndexOf(*entries, "unCH"), c.charge);
        EXPECT_EQ(IndexOf(*entries, "un_K"), 1);
        EXPECT_EQ(IndexOf(*entries, "unsm"), 1);
        EXPECT_EQ(IndexOf(*entries, "unRs"), 1);
        EXPECT_EQ(IndexOf(*entries, "unVl"), 0);
        EXPECT_EQ(IndexOf(*entries, "unHz"), 0);
        EXPECT_EQ(IndexOf(*entries, "unRV"), 0);
    }
    // Numbers between and beyond the known presets give no result rather than a default one.
    for (int missing : {0, 3, 6, 10}) EXPECT_FALSE(LoadUnitPreset(missing)) << missing;
}

TEST(UnitPresets, EntriesCarryTheirQuantitysDimension) {
    const std::pair<FourCC, std::uint32_t> kDims[] = {
        {"un_M", 0x10000000u}, {"un_D", 0x01000000u}, {"unRt", 0x00010000u}, {"un_C", 0x00001000u},
        {"un_K", 0x00000100u}, {"unsm", 0x00000010u}, {"un_T", 0x00100000u}, {"unFF", 0x11e00000u},
        {"unEN", 0x12e00000u}, {"unWW", 0x12d00000u}, {"unCH", 0x00101000u}, {"unRs", 0x12e0e000u},
        {"unVl", 0x12d0f000u}, {"unRV", 0x00f10000u}, {"unHz", 0x00f00000u}, {"unSp", 0x01f00000u},
    };
    for (int id : {1, 2, 4, 5, 7, 8, 9}) {
        auto entries = LoadUnitPreset(id);
        ASSERT_TRUE(entries);
        for (const auto& [tag, dim] : kDims) {
            // Counts the matches so that a tag missing from the preset fails too; the dimension
            // check alone would pass if it never ran. Repeated entries are checked one by one.
            int seen = 0;
            for (const UnitPresetEntry& e : *entries) {
                if (e.tag != tag) continue;
                ++seen;
                EXPECT_EQ(e.dimension.GetValue(), dim) << id << " " << tag.ToString();
            }
            EXPECT_GE(seen, 1) << id << " " << tag.ToString();
        }
    }
}

TEST(UnitPresets, BlockLayoutHoldsCountTagDimensionAndIndex) {
    auto bytes = FindUnitResource("DMSS", 8);
    ASSERT_TRUE(bytes);
    // A four-byte count and 16 entries of 12 bytes: 4 + 16 * 12 = 196.
    ASSERT_EQ(bytes->size(), 196u);
    // The length 4 takes in the literal's own NUL, so the terminator is compared as well.
    EXPECT_EQ(Field(*bytes, 0, 4), std::string("016", 4));
    // Every entry: four tag characters, a little-endian code, "ddd\0".
    for (std::size_t i = 0; i < 16; ++i) {
        const std::size_t at = 4 + 12 * i;
        const std::string tag = Field(*bytes, at, 4);
        if (tag != "un_D") continue;
        // The code 0x01000000 with its lowest byte first.
        const std::uint8_t code[4] = {0x00, 0x00, 0x00, 0x01};
        EXPECT_EQ(std::memcmp(bytes->data() + at + 4, code, 4), 0);
        EXPECT_EQ(Field(*bytes, at + 8, 4), std::string("006", 4));
    }

    auto astronomical = FindUnitResource("DMSS", 4);
    ASSERT_TRUE(astronomical);
    // One entry more than above: 4 + 17 * 12 = 208. The extra one is a second speed entry, the
    // case in which the last entry has to win.
    EXPECT_EQ(astronomical->size(), 208u);
    EXPECT_EQ(Field(*astronomical, 0, 4), std::string("017", 4));
    auto entries = DecodeUnitPreset(*astronomical);
    ASSERT_TRUE(entries);
    int speedEntries = 0;
    for (const UnitPresetEntry& e : *entries) speedEntries += e.tag == "unSp";
    EXPECT_EQ(speedEntries, 2);
}

TEST(UnitPresets, MalformedBlocksAreRejected) {
    std::vector<std::uint8_t> block = {'0', '0', '2', 0};
    // Two entries would need 4 + 2 * 12 = 28 bytes, but the block has 16. The count must be
    // checked against the size before entries are read.
    block.resize(4 + 12, 0);  // room for one entry, count says two
    EXPECT_FALSE(DecodeUnitPreset(block));
    const std::vector<std::uint8_t> notDigits = {'x', '0', '1', 0};
    EXPECT_FALSE(DecodeUnitPreset(notDigits));
    EXPECT_FALSE(DecodeUnitPreset(std::span<const std::uint8_t>(block.data(), 3)));
    const std::vector<std::uint8_t> empty = {'0', '0', '0', 0};
    auto none = DecodeUnitPreset(empty);
    // A count of zero is well formed: the result exists and is empty, unlike the rejected blocks,
    // which give no result.
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
}

}  // namespace

}  // namespace
}  // namespace unit_record_test_cpp
