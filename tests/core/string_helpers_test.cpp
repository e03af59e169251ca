#include <gtest/gtest.h>

#include <string>

#include "core/StringHelpers.h"

namespace string_helpers_test_cpp {
namespace {

namespace {

struct DeleteCase {
    const char* before;
    int pos;
    int count;
    const char* after;
};

TEST(StringHelpers, StringDeleteRemovesAndClampsPositions) {
    const DeleteCase cases[] = {
        {"abcd", 1, 2, "ad"},    // keeps the first and last characters
        {"abcd", 1, 0, "abcd"},  // count 0: unchanged
        {"abcd", 1, -3, "abcd"},
        {"abcd", 0, 4, ""},
        {"abcd", 2, 10, "ab"},   // count past the end stops at the end
        {"abcd", 9, 2, "abcd"},  // position past the end deletes nothing
        {"abcd", -2, 1, "bcd"},  // negative position counts as 0
        {"", 0, 3, ""},
    };
    for (const auto& c : cases) {
        std::string s = c.before;
        StringDelete(s, c.pos, c.count);
        EXPECT_EQ(s, c.after) << c.before << " pos " << c.pos << " count " << c.count;
    }
}

struct InsertCase {
    const char* before;
    const char* text;
    int pos;
    const char* after;
};

TEST(StringHelpers, StringInsertPutsTextInFrontOfPositionAndClamps) {
    const InsertCase cases[] = {
        {"abc", "XY", 0, "XYabc"},  // in front
        {"abc", "XY", 3, "abcXY"},  // at the length: appended
        {"abc", "XY", 1, "aXYbc"},
        {"abc", "XY", 7, "abcXY"},  // past the end: appended
        {"abc", "XY", -1, "XYabc"},
        {"", "Z", 0, "Z"},
    };
    for (const auto& c : cases) {
        std::string s = c.before;
        StringInsert(s, c.text, c.pos);
        EXPECT_EQ(s, c.after) << c.before << " at " << c.pos;
    }
}

TEST(StringHelpers, StripExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"model.pd3", "model"},
        {"a.b.c", "a.b"},           // two dots: everything before the second
        {".hidden", ".hidden"},     // the only dot is the first character
        {"noext", "noext"},
        {"", ""},
        {"dir.v2/model", "dir.v2/model"},  // a dot in a folder name is no extension
        {"dir.v2/model.stl", "dir.v2/model"},
        {"dir/.profile", "dir/.profile"},
        {"trailing.", "trailing"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(StripExtension(in), out) << in;
}

TEST(StringHelpers, FormatLongAppendsAndNumbersAndLength) {
    std::string s = "n=";
    FormatLong(s, -42);
    EXPECT_EQ(s, "n=-42");
    FormatLong(s, 7);
    EXPECT_EQ(s, "n=-427");

    EXPECT_EQ(StringToInt("  -17xyz"), -17);
    EXPECT_EQ(StringToInt("+8"), 8);
    EXPECT_EQ(StringToInt("abc"), 0);
    EXPECT_EQ(StringToInt(""), 0);
    EXPECT_EQ(StringToInt("99999999999999999999"), 2147483647);
    EXPECT_EQ(StringToInt("-99999999999999999999"), -2147483647 - 1);

    EXPECT_EQ(StringLength("abcd"), 4);
    EXPECT_EQ(FourCCToString(FourCC("Body")), "Body");
}

TEST(StringHelpers, FormatTextFillsPlaceholders) {
    EXPECT_EQ(FormatText1("Copy of %1", "N"), "Copy of N");
    EXPECT_EQ(FormatText2("Copy (%2) of %1", "N", "2"), "Copy (2) of N");
    EXPECT_EQ(FormatText3("%3%2%1", "a", "b", "c"), "cba");
    EXPECT_EQ(FormatText4("%1-%4-%1", "x", "", "", "w"), "x-w-x");
    // A placeholder without an argument and other percent signs stay.
    EXPECT_EQ(FormatText1("%1 and %2", "A"), "A and %2");
    EXPECT_EQ(FormatText1("100% of %d %0 %", "A"), "100% of %d %0 %");
    // Arguments are inserted as they are, not scanned again.
    EXPECT_EQ(FormatText2("%1/%2", "%2", "b"), "%2/b");
}

TEST(StringHelpers, ExtractSubStringSplitsAtNewlines) {
    EXPECT_EQ(ExtractSubString("Copy of %1\nCopy (%2) of %1", 0), "Copy of %1");
    EXPECT_EQ(ExtractSubString("Copy of %1\nCopy (%2) of %1", 1), "Copy (%2) of %1");
    EXPECT_EQ(ExtractSubString("one\ntwo", 2), "");  // two parts: no third
    EXPECT_EQ(ExtractSubString("one\n\nthree", 1), "");
    EXPECT_EQ(ExtractSubString("one\n\nthree", 2), "three");
    EXPECT_EQ(ExtractSubString("single", 0), "single");
    EXPECT_EQ(ExtractSubString("single", -1), "");
}

}  // namespace

namespace {

TEST(StringHelpers, StringTablePartsAndPlaceholders) {
    EXPECT_EQ(LoadResString(1873), "Copy of %1\nCopy (%2) of %1");
    EXPECT_EQ(LoadSubString(1873, 0), "Copy of %1");
    EXPECT_EQ(LoadSubString(1873, 1), "Copy (%2) of %1");
    EXPECT_EQ(LoadSubString(1873, 2), "");  // the entry has two parts
    EXPECT_EQ(LoadSubString(1898, 3), "%1 Split");
    EXPECT_EQ(FormatSubString1(1873, 0, "Crank"), "Copy of Crank");
    EXPECT_EQ(FormatSubString2(1873, 1, "Crank", "3"), "Copy (3) of Crank");
    EXPECT_EQ(FormatSubString2(1898, 0, "Crank", "body"), "body \"Crank\"");
    EXPECT_EQ(FormatResString2(1838, "it broke", "unused"), "Could not complete your request because it broke.");

    EXPECT_EQ(LoadResString(4), "");  // no such entry
    EXPECT_EQ(LoadSubString(4, 0), "");
}

}  // namespace

}  // namespace
}  // namespace string_helpers_test_cpp

TEST(StringHelpers, CutToBytesKeepsWholeCharacters) {
    const std::string e = "\xC3\xA9";          // é, two bytes
    const std::string euro = "\xE2\x82\xAC";   // €, three bytes
    const struct {
        std::string text;
        size_t limit;
        std::string cut;
    } cases[] = {
        {"abc", 3, "abc"},
        {"abc", 5, "abc"},
        {"abcd", 2, "ab"},
        {"a" + e, 2, "a"},             // the limit falls inside é
        {"a" + e, 3, "a" + e},
        {euro + euro, 4, euro},        // inside the second €
        {euro + euro, 2, ""},          // inside the first
        {"", 0, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CutToBytes(c.text, c.limit), c.cut) << c.text << " / " << c.limit;
}
