/*
 * Checks conversions between colours held as three doubles and packed or 16-bit integer channels,
 * together with blending, inversion and ordering. Packed bytes are divided by 255 and 16-bit
 * values by 65536, so only the packed form reaches exactly 1.0. Packing back truncates after
 * limiting the range, which makes the round trip sensitive to rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/ColorRGB.h"

namespace color_rgb_test_cpp {
namespace {

namespace {

TEST(ColorRGB, FromPackedBytes) {
    const ColorRGB orange(MakeColorRef(255, 128, 0));
    EXPECT_DOUBLE_EQ(orange.r, 1.0);
    EXPECT_DOUBLE_EQ(orange.g, 128.0 / 255.0);
    EXPECT_NEAR(orange.g, 0.50196, 1e-5);
    EXPECT_EQ(orange.b, 0.0);

    // Red is the low byte, blue the third.
    const ColorRGB blue(ColorRef{0x00FF0000u});
    EXPECT_EQ(blue.r, 0.0);
    EXPECT_EQ(blue.g, 0.0);
    EXPECT_DOUBLE_EQ(blue.b, 1.0);
    EXPECT_EQ(MakeColorRef(0x12, 0x34, 0x56), 0x00563412u);
}

TEST(ColorRGB, ToPackedBytesTruncatesAndSaturates) {
    struct {
        double r, g, b;
        ColorRef packed;
    } cases[] = {
        {1.0, 0.5, 0.0, MakeColorRef(255, 127, 0)},  // 127.5 truncates
        {1.2, -0.1, 2.0, MakeColorRef(255, 0, 255)},
        {0.999, 0.0039, 1e9, MakeColorRef(254, 0, 255)},
        {std::numeric_limits<double>::quiet_NaN(), -1e300, 0.2, MakeColorRef(0, 0, 51)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColorRGB(c.r, c.g, c.b).ToCOLORREF(), c.packed) << c.r << ", " << c.g << ", " << c.b;
    }
}

TEST(ColorRGB, EveryByteSurvivesARoundTrip) {
    for (unsigned v = 0; v < 256; ++v) {
        // The channels run through different values at once, so a swapped channel shows up as well
        // as a byte that truncation lowers by one.
        const ColorRef packed = MakeColorRef(v, 255 - v, v / 2);
        EXPECT_EQ(ColorRGB(packed).ToCOLORREF(), packed) << v;
    }
}

TEST(ColorRGB, From16BitDividesBy65536) {
    ColorRGB c;
    c.SetFrom16Bit(65535, 32768, 0x10001);  // only the low 16 bits count
    EXPECT_EQ(c.r, 65535.0 / 65536.0);
    EXPECT_LT(c.r, 1.0);
    EXPECT_EQ(c.g, 0.5);
    EXPECT_EQ(c.b, 1.0 / 65536.0);
    // Masking to 16 bits turns -1 into 65535 and 65536 into 0; values wrap here and are not
    // limited.
    c.SetFrom16Bit(-1, 0, 65536);
    EXPECT_EQ(c.r, 65535.0 / 65536.0);
    EXPECT_EQ(c.b, 0.0);
}

TEST(ColorRGB, BlendWeightIsClampedAndWeighsThis) {
    const ColorRGB self(1.0, 0.0, 0.5);
    const ColorRGB other(0.0, 1.0, 0.25);
    struct {
        double weight;
        ColorRGB expected;
    } cases[] = {
        {1.0, self}, {2.0, self}, {0.0, other}, {-1.0, other}, {0.25, ColorRGB(0.25, 0.75, 0.3125)},
    };
    for (const auto& c : cases) {
        ColorRGB blended = self;
        blended.Blend(other, c.weight);
        EXPECT_EQ(blended, c.expected) << "weight " << c.weight;
    }
}

TEST(ColorRGB, InvertAndComparisons) {
    ColorRGB c(0.25, 1.0, 0.0);
    c.Invert();
    EXPECT_EQ(c, ColorRGB(0.75, 0.0, 1.0));
    EXPECT_NE(c, ColorRGB(0.75, 0.0, 0.999));

    // Lexicographic: r decides, then g, then b.
    EXPECT_LT(ColorRGB(0.1, 0.9, 0.9), ColorRGB(0.2, 0.0, 0.0));
    EXPECT_LT(ColorRGB(0.2, 0.1, 0.9), ColorRGB(0.2, 0.2, 0.0));
    EXPECT_LT(ColorRGB(0.2, 0.2, 0.1), ColorRGB(0.2, 0.2, 0.2));
    EXPECT_GT(ColorRGB(0.2, 0.2, 0.2), ColorRGB(0.2, 0.2, 0.1));
    EXPECT_FALSE(ColorRGB(0.2, 0.2, 0.2) < ColorRGB(0.2, 0.2, 0.2));
    EXPECT_FALSE(ColorRGB(0.2, 0.2, 0.2) > ColorRGB(0.2, 0.2, 0.2));
}

}  // namespace

}  // namespace
}  // namespace color_rgb_test_cpp
