/*
 * Checks a 24-bit image and the packed bitmap block it is stored as, byte by byte. An image filled
 * through SetPixelAt goes out through WriteDib24Block and comes back through ReadDib24Block, while
 * damaged copies of a good block must be refused with DibError. A block is a 40-byte header, an
 * optional colour table, then rows stored bottom first and padded to four bytes. The last test
 * leaves blocks aside and scales one image into another.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/Dib24.h"

namespace dib24_test_cpp {
namespace {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores v lowest byte first, as the header fields are; -2 cast to unsigned becomes FE FF FF FF.
// Nothing checks the offset, so at + 4 must not pass the end of b.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

TEST(Dib24, ThreeByTwoBlockIsTheDocumentedLayout) {
    Dib24 image(3, 2);
    // Top row red, green, blue; bottom row white, grey, black.
    image.SetPixelAt(0, 0, MakeColorRef(255, 0, 0));
    image.SetPixelAt(1, 0, MakeColorRef(0, 255, 0));
    image.SetPixelAt(2, 0, MakeColorRef(0, 0, 255));
    image.SetPixelAt(0, 1, MakeColorRef(255, 255, 255));
    image.SetPixelAt(1, 1, MakeColorRef(1, 2, 3));
    image.SetPixelAt(2, 1, MakeColorRef(0, 0, 0));

    const Bytes expected = {
        // biSize 40, biWidth 3, biHeight 2
        0x28, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0,
        // biPlanes 1, biBitCount 24, biCompression 0
        1, 0, 24, 0, 0, 0, 0, 0,
        // biSizeImage = 2 x 12 + 44 = 68
        68, 0, 0, 0,
        // pels per metre, colours used, colours important
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        // bottom row first, blue green red, padded to 12 bytes
        255, 255, 255, 3, 2, 1, 0, 0, 0, 0, 0, 0,
        // then the top row
        0, 0, 255, 0, 255, 0, 255, 0, 0, 0, 0, 0,
        // spare bytes
        0, 0, 0, 0};
    // The 40-byte header, two rows of 12 and 4 spare bytes make 68 in all, the same figure
    // biSizeImage carries.
    const Bytes block = WriteDib24Block(image);
    EXPECT_EQ(block, expected);
    EXPECT_EQ(image.Stride(), 12u);

    const Dib24 back = ReadDib24Block(block);
    EXPECT_EQ(back, image);
    EXPECT_EQ(back.PixelAt(1, 1), MakeColorRef(1, 2, 3));
}

// Five pixels take 15 bytes and are padded to 16; four take 12 and need no padding.
TEST(Dib24, StrideIsThreeBytesAPixelRoundedUpToFour) {
    const struct {
        int width;
        std::int64_t stride;
    } cases[] = {{0, 0}, {1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}, {640, 1920}, {641, 1924}};
    for (const auto& c : cases) {
        EXPECT_EQ(Dib24::StrideFor(c.width), c.stride) << "width " << c.width;
        // 44 is the header plus the 4 spare bytes, so an image of width 0 still has a block of 44.
        EXPECT_EQ(Dib24::BlockSizeFor(c.width, 7), 7 * c.stride + 44) << "width " << c.width;
        EXPECT_EQ(Dib24(c.width, 2).Stride(), static_cast<std::size_t>(c.stride));
    }
}

TEST(Dib24, RefusesBlocksThatCannotBeAnImage) {
    const Bytes good = WriteDib24Block(Dib24(3, 2));
    auto with = [&](std::size_t offset, std::uint32_t value) {
        // Copies the good block before patching it, so a case differs in one field and cannot
        // affect the next.
        Bytes b = good;
        Put32(b, offset, value);
        return b;
    };
    // The good block holds 24 bytes of rows. A height of 3 would need 36, and ten table entries
    // would take 40 before the rows even start.
    const struct {
        const char* what;
        Bytes block;
    } cases[] = {
        {"shorter than a header", Bytes(good.begin(), good.begin() + 39)},
        {"old-style header size", with(0, 12)},
        {"32 bits a pixel", with(12, 1 | (32u << 16))},
        {"compressed", with(16, 1)},
        {"zero width", with(4, 0)},
        {"top-down rows", with(8, static_cast<std::uint32_t>(-2))},
        {"width the block cannot hold", with(4, 100)},
        {"height the block cannot hold", with(8, 3)},
        {"colour table the block cannot hold", with(32, 10)},
        {"sizes beyond every limit", with(4, 0x7FFFFFFF)},
        {"rows cut short", Bytes(good.begin(), good.begin() + 40 + 12)},
    };
    for (const auto& c : cases) EXPECT_THROW(ReadDib24Block(c.block), DibError) << c.what;

    // Row size times height is about 1.4e19 here, past the signed 64-bit range, so a size check
    // must not simply multiply the two.
    Bytes huge = with(4, 0x7FFFFFFF);
    Put32(huge, 8, 0x7FFFFFFF);
    EXPECT_THROW(ReadDib24Block(huge), DibError);
    EXPECT_THROW(Dib24(-1, 2), DibError);
    EXPECT_THROW(Dib24(70000, 70000), DibError);
    // The rows alone, without the spare bytes, are enough.
    EXPECT_NO_THROW(ReadDib24Block(Bytes(good.begin(), good.end() - 4)));
}

TEST(Dib24, SkipsAnAnnouncedColourTable) {
    Dib24 one(1, 1);
    one.SetPixelAt(0, 0, MakeColorRef(10, 20, 30));
    Bytes block = WriteDib24Block(one);
    Put32(block, 32, 1);  // one table entry before the bits
    // The four nines now sit where the pixel was; a reader that ignored the count at offset 32
    // would return them as the colour.
    block.insert(block.begin() + 40, {9, 9, 9, 9});
    EXPECT_EQ(ReadDib24Block(block).PixelAt(0, 0), MakeColorRef(10, 20, 30));
}

TEST(Dib24, StretchRepeatsEachPixelOverItsShareOfTheDestination) {
    Dib24 source(2, 2);
    const ColorRef colours[2][2] = {{MakeColorRef(255, 0, 0), MakeColorRef(0, 255, 0)},
                                    {MakeColorRef(0, 0, 255), MakeColorRef(255, 255, 0)}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) source.SetPixelAt(x, y, colours[y][x]);

    Dib24 target(4, 4);
    ASSERT_TRUE(StretchDib24(source, source.Bounds(), target, target.Bounds()));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(target.PixelAt(x, y), colours[y / 2][x / 2]) << x << "," << y;

    // A clip and the image's edge stop the copy; a source rectangle outside
    // the source draws nothing.
    Dib24 clipped(4, 4);
    const CanvasRect clip{0, 0, 4, 1};
    ASSERT_TRUE(StretchDib24(source, source.Bounds(), clipped, {-2, -2, 6, 6}, &clip));
    EXPECT_EQ(clipped.PixelAt(0, 0), colours[0][0]);
    EXPECT_EQ(clipped.PixelAt(3, 0), colours[0][1]);
    // Row 1 is inside the destination but below the clip, so it keeps the zero of a new image.
    EXPECT_EQ(clipped.PixelAt(0, 1), 0u);
    EXPECT_FALSE(StretchDib24(source, {1, 1, 3, 2}, target, target.Bounds()));
    EXPECT_FALSE(StretchDib24(source, {0, 0, 0, 2}, target, target.Bounds()));
}

}  // namespace

}  // namespace
}  // namespace dib24_test_cpp
