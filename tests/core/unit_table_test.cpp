/*
 * Checks the shared unit table from GetUnitTables: how many units each quantity tag lists, what
 * sits at a given list position, and what a failed lookup leaves behind. Entries are fetched by
 * tag and list index, then compared by label, dimension, display factor and resource index. Since
 * the table is shared state, the fixture frees it after each test and the next GetUnitTables call
 * builds it afresh.
 */
#include <gtest/gtest.h>

#include "core/NumberFormat.h"
#include "core/TUnitTable.h"

namespace unit_table_test_cpp {
namespace {

namespace {

class UnitTableTest : public ::testing::Test {
protected:
    // Runs even when a failed ASSERT ends the test early, so a table built by one test does not
    // reach the next.
    void TearDown() override { FreeUnitTables(); }
};

TEST_F(UnitTableTest, ListsHoldTheSelectableUnitsOfEachQuantity) {
    const struct {
        const char* tag;
        int count;
    } kCounts[] = {{"un_D", 14}, {"unEN", 8}, {"unFF", 7}, {"unHz", 2}, {"un_M", 8},
                   {"unWW", 3},  {"unRt", 5}, {"unRV", 2}, {"un_T", 9}, {"unSp", 3}};
    TUnitTable& table = GetUnitTables();
    for (const auto& c : kCounts) EXPECT_EQ(table.GetCount(c.tag), c.count) << c.tag;
    // Tags outside the ten listed quantities, loaded or not, have no list.
    for (const char* other : {"un_C", "unCH", "unRs", "zzzz"}) EXPECT_EQ(table.GetCount(other), 0) << other;
}

TEST_F(UnitTableTest, NoUnitEntryLeadsTheOptionalQuantities) {
    TUnitTable& table = GetUnitTables();
    for (const char* tag : {"unEN", "unHz", "unWW", "unRV", "unSp"}) {
        SCOPED_TRACE(tag);
        UnitEntry entry;
        int resourceIndex = -1;
        ASSERT_TRUE(table.GetUnit(&entry, tag, 0, &resourceIndex));
        EXPECT_EQ(entry.GetLabel(), "- none -");
        EXPECT_EQ(entry.GetDimension(), kDimUndefined);
        EXPECT_EQ(entry.GetFromDisplay(), 1.0);
        EXPECT_EQ(resourceIndex, 0);
    }

    UnitEntry joules;
    int resourceIndex = 0;
    ASSERT_TRUE(table.GetUnit(&joules, "unEN", 1, &resourceIndex));
    EXPECT_EQ(joules.GetLabel(), "J");
    EXPECT_EQ(joules.GetDimension(), kDimEnergy);
    EXPECT_EQ(resourceIndex, 1);
}

TEST_F(UnitTableTest, EntriesFollowTheResourceOrderWithTheirIndices) {
    TUnitTable& table = GetUnitTables();
    UnitEntry entry;
    int resourceIndex = 0;

    ASSERT_TRUE(table.GetUnit(&entry, "un_D", 0, &resourceIndex));
    EXPECT_EQ(entry.GetLabel(), "m");
    EXPECT_EQ(entry.GetDimension(), kDimLength);
    // This list has no "- none -" entry, so list index 0 is resource index 1 and the last one, 13,
    // is 14.
    EXPECT_EQ(resourceIndex, 1);

    ASSERT_TRUE(table.GetUnit(&entry, "un_D", 13, &resourceIndex));
    EXPECT_EQ(entry.GetLabel(), "mil");
    EXPECT_EQ(resourceIndex, 14);

    // The angle list skips index 2: its second entry is Degrees.
    ASSERT_TRUE(table.GetUnit(&entry, "unRt", 1, &resourceIndex));
    EXPECT_EQ(entry.GetLabel(), "deg");
    EXPECT_EQ(resourceIndex, 3);
    // Multiplying by the factor turns a displayed value into the internal one: 180 degrees become
    // pi radians. The comparison is exact, without tolerance.
    EXPECT_EQ(180.0 * entry.GetFromDisplay(), kPi);

    ASSERT_TRUE(table.GetUnitName(&entry, "unSp", 2));
    EXPECT_EQ(entry.GetLabel(), "mph");
    EXPECT_EQ(entry.GetFromDisplay(), 0.447049998);
}

TEST_F(UnitTableTest, OutOfRangeIndexWritesNothing) {
    TUnitTable& table = GetUnitTables();
    UnitEntry entry(kDimMass, "keep", 2.0);
    int resourceIndex = 77;
    // With 14 entries the valid indices are 0 to 13, so 14 is the first one past the end.
    for (int index : {-1, 14, 1000}) {
        EXPECT_FALSE(table.GetUnit(&entry, "un_D", index, &resourceIndex)) << index;
        EXPECT_EQ(entry.GetLabel(), "keep");
        EXPECT_EQ(resourceIndex, 77);
    }
    // An unknown tag fails through the return value too, like a bad index.
    EXPECT_FALSE(table.GetUnit(&entry, "zzzz", 0, &resourceIndex));
}

TEST_F(UnitTableTest, FreedTableIsBuiltAgainOnNextUse) {
    EXPECT_EQ(GetUnitTables().GetCount("un_T"), 9);
    FreeUnitTables();
    EXPECT_EQ(GetUnitTables().GetCount("un_T"), 9);
}

}  // namespace

}  // namespace
}  // namespace unit_table_test_cpp
