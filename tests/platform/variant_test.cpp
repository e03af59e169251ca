// Variants: conversions to the automation types (rounding, text, booleans,
// range), references followed and written through.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "platform/dispatch/Variant.h"

namespace variant_test_cpp {
namespace {

// Each row gives a value and the expected 32-bit result, where nullopt means that the conversion
// is refused.
TEST(VariantTest, ToLongRoundsHalfToEvenFollowsReferencesAndRefusesWhatDoesNotFit) {
    // The references in the table hold the addresses of these locals, which therefore have to
    // outlive it.
    Variant three = Variant::FromBStr("3");
    Variant chained = Variant::RefVariant(&three);
    int16_t small = -7;
    // Ties go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4, and the text "2.5" follows
    // the same rule. The range is checked too: 2147483647 fits, one more is refused. An empty
    // variant counts as 0, whereas a missing one has no value.
    const struct {
        const char* what;
        Variant value;
        std::optional<int32_t> expected;
    } cases[] = {
        {"2.5", Variant::FromR8(2.5), 2},
        {"3.5", Variant::FromR8(3.5), 4},
        {"-2.5", Variant::FromR8(-2.5), -2},
        {"-3.5", Variant::FromR8(-3.5), -4},
        {"2.4999", Variant::FromR8(2.4999), 2},
        {"true", Variant::FromBool(true), -1},
        {"false", Variant::FromBool(false), 0},
        {"text 3", Variant::FromBStr("3"), 3},
        {"text with blanks", Variant::FromBStr(" 12 "), 12},
        {"text 2.5", Variant::FromBStr("2.5"), 2},
        {"text x", Variant::FromBStr("x"), std::nullopt},
        {"text 3x", Variant::FromBStr("3x"), std::nullopt},
        {"empty text", Variant::FromBStr(""), std::nullopt},
        {"3e10", Variant::FromR8(3e10), std::nullopt},
        {"text 3e10", Variant::FromBStr("3e10"), std::nullopt},
        {"largest", Variant::FromR8(2147483647.0), 2147483647},
        {"smallest", Variant::FromR8(-2147483648.0), std::numeric_limits<int32_t>::min()},
        {"one past", Variant::FromR8(2147483648.0), std::nullopt},
        {"not a number", Variant::FromR8(std::nan("")), std::nullopt},
        {"empty", Variant(), 0},
        {"missing", Variant::Missing(), std::nullopt},
        {"array", Variant::FromArrayI4({1}), std::nullopt},
        {"reference to a VARIANT holding \"3\"", chained, 3},
        {"reference to a reference", Variant::RefVariant(&chained), 3},
        {"reference to an I2", Variant::RefI2(&small), -7},
    };
    for (const auto& c : cases) EXPECT_EQ(c.value.ToI4(), c.expected) << c.what;
}

TEST(VariantTest, OtherConversions) {
    EXPECT_EQ(Variant::FromBStr("0.25").ToR8(), 0.25);
    EXPECT_EQ(Variant::FromBool(true).ToR8(), -1.0);
    EXPECT_EQ(Variant::FromBStr("wide").ToR8(), std::nullopt);
    EXPECT_EQ(Variant::FromI4(0).ToBool(), false);
    // Compared with zero directly: rounding to an integer first would turn 0.1 into false.
    EXPECT_EQ(Variant::FromR8(0.1).ToBool(), true);
    EXPECT_EQ(Variant::FromBStr("TRUE").ToBool(), true);
    EXPECT_EQ(Variant::FromBStr("False").ToBool(), false);
    // Only the words for true and false pass as text here, in differing case; "yes" is refused.
    EXPECT_EQ(Variant::FromBStr("yes").ToBool(), std::nullopt);
    EXPECT_EQ(Variant::FromR8(0.1).ToBStr(), "0.1");
    EXPECT_EQ(Variant::FromI4(-12).ToBStr(), "-12");
    // Text gets the word, although the number behind it is -1.
    EXPECT_EQ(Variant::FromBool(true).ToBStr(), "True");
    EXPECT_EQ(Variant::Missing().ToBStr(), std::nullopt);
    // 40000 is above the 16-bit limit of 32767 and is refused, not wrapped to -25536.
    EXPECT_EQ(Variant::FromI4(40000).ToI2(), std::nullopt);
    EXPECT_EQ(Variant::FromI4(-40).ToI2(), int16_t(-40));
    // Booleans are stored as -1 and 0.
    EXPECT_EQ(Variant::FromBool(true).ConvertTo(VarType::I2), Variant::FromI2(-1));
}

// The value is converted to the type of the referenced variable before it is written there.
TEST(VariantTest, ValuesAreStoredThroughReferencesConverted) {
    double length = 0.0;
    EXPECT_TRUE(Variant::RefR8(&length).StoreThroughRef(Variant::FromI4(3)));
    EXPECT_EQ(length, 3.0);
    int32_t count = 1;
    // A failed conversion must leave the target as it was, so count keeps its 1.
    EXPECT_FALSE(Variant::RefI4(&count).StoreThroughRef(Variant::FromBStr("many")));
    EXPECT_EQ(count, 1);
    std::string text;
    EXPECT_TRUE(Variant::RefBStr(&text).StoreThroughRef(Variant::FromR8(1.5)));
    EXPECT_EQ(text, "1.5");
    Variant holder = Variant::FromBStr("old");
    // Two levels of reference: the store passes through inner and lands in holder, which changes
    // from text to a real number.
    Variant inner = Variant::RefVariant(&holder);
    EXPECT_TRUE(Variant::RefVariant(&inner).StoreThroughRef(Variant::FromR8(2.0)));
    EXPECT_EQ(holder, Variant::FromR8(2.0));
    // A plain value refers to nothing, so there is no place to store to.
    EXPECT_FALSE(Variant::FromR8(1.0).StoreThroughRef(Variant::FromR8(2.0)));
}

}  // namespace
}  // namespace variant_test_cpp
