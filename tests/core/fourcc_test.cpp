/*
 * Checks how a four-byte tag is built from text or from a number, and how tags compare. Short text
 * is filled up with zero bytes, not blanks, and text beyond four characters is ignored.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "core/FourCC.h"
#include "core/Tags.h"

namespace fourcc_test_cpp {
namespace {

TEST(FourCC, TextIsCopiedLikeStrncpyInMemoryOrder) {
    FourCC body("Body");
    uint32_t word = body.GetValue();
    unsigned char bytes[4];
    std::memcpy(bytes, &word, 4);
    EXPECT_EQ(bytes[0], 'B');
    EXPECT_EQ(bytes[3], 'y');

    FourCC ab("ab");
    EXPECT_EQ(ab.ToString(), std::string("ab\0\0", 4));
    EXPECT_NE(ab, FourCC("ab  "));
    EXPECT_NE(ab, FourCC("abcd"));
    EXPECT_EQ(FourCC("Bodyguard"), FourCC("Body"));
}

TEST(FourCC, NullTagAndNumbers) {
    EXPECT_TRUE(FourCC().IsNull());
    // 0x2E is the ASCII code of a dot, so four dots and the null tag are the same value.
    EXPECT_TRUE(FourCC(0x2E2E2E2Eu).IsNull());
    EXPECT_EQ(FourCC(), FourCC("...."));
    EXPECT_EQ(kNullTag, kNullTagNumeric);
    EXPECT_EQ(FourCC(100005u), 100005u);
    EXPECT_NE(FourCC(1017u), FourCC("1017"));
}

TEST(FourCC, TagConstantsAreReadyAtCompileTime) {
    static constexpr FourCC kCommand("Cmd ");
    static constexpr FourCC kControl(1029u);
    static constexpr FourCC kIcon("ICN#");
    // 'a' (0x61) lands in the lowest byte, which is the first in memory on a little-endian
    // machine.
    static_assert(FourCC("ab").GetValue() == 0x6261u);
    static_assert(kCommand.Byte(3) == ' ');  // "Cmd " keeps its trailing blank
    EXPECT_EQ(kCommand.ToString(), "Cmd ");
    EXPECT_NE(kCommand, FourCC("Cmd"));
    EXPECT_EQ(kControl, 1029u);
    EXPECT_EQ(tags::kWorldObject, "_CV_");
    EXPECT_EQ(kIcon, "ICN#");
    EXPECT_NE(tags::kUnitSystem, tags::kUnitsChanged);  // "unit" and "Unit" are different tags
}

}  // namespace
}  // namespace fourcc_test_cpp
