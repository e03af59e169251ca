/*
 * Checks the canvas that draws into a 24-bit image by looking at the pixels it changes. A typical
 * test copies the image, draws, gathers the coordinates whose colour differs and compares them
 * with a set worked out beforehand. Because the comparison goes by colour, the drawing colours
 * have to differ from what lies underneath. Other tests compare whole images as serialised bytes,
 * to show that drawing is reversible or repeatable.
 */
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <utility>
#include <vector>

#include "platform/RasterCanvas.h"

namespace raster_canvas_test_cpp {
namespace {

namespace {

constexpr ColorRef kWhite = MakeColorRef(255, 255, 255);
constexpr ColorRef kBlack = MakeColorRef(0, 0, 0);
// The fixture's background. It is neither black nor white, so drawing in either colour counts as a
// change.
constexpr ColorRef kGrey = MakeColorRef(100, 150, 200);

using PixelSet = std::set<std::pair<int, int>>;

// Pixels whose colour differs between two images of one size.
PixelSet Changed(const Dib24& before, const Dib24& after) {
    // Both images must have the same size, as the bounds come from the first alone. A pixel
    // painted in the colour it already had is not reported.
    PixelSet changed;
    for (int y = 0; y < before.Height(); ++y)
        for (int x = 0; x < before.Width(); ++x)
            if (before.PixelAt(x, y) != after.PixelAt(x, y)) changed.insert({x, y});
    return changed;
}

// Every pixel a different colour, so a misplaced or doubled XOR shows.
Dib24 PatternImage(int width, int height) {
    Dib24 image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.SetPixelAt(x, y, MakeColorRef(x * 7 + y * 3, x * 13 + y * 29, 255 - x - y));
    return image;
}

class RasterCanvasTest : public ::testing::Test {
protected:
    RasterCanvasTest() : image(40, 20), canvas(image, &glyphs) { image.Fill(kGrey); }

    // The canvas is handed both the glyph source and the image, so they are declared first: they
    // are built before it and outlive it.
    BuiltinGlyphSource glyphs;
    Dib24 image;
    RasterCanvas canvas;
};

TEST_F(RasterCanvasTest, LinesCoverEveryPixelUpToTheirEnd) {
    // A line includes its start and leaves out its end, so direction matters: from x = 10 to x = 6
    // it covers 10, 9, 8 and 7. Equal ends draw nothing. On the shallow slope y grows by half a
    // pixel per step and halves go down the image: x = 1 gives 10.5, drawn at 11, and x = 3 gives
    // 11.5, drawn at 12.
    const struct {
        CanvasPoint from, to;
        PixelSet pixels;
    } cases[] = {
        {{0, 0}, {10, 0}, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}},
        {{10, 5}, {6, 5}, {{10, 5}, {9, 5}, {8, 5}, {7, 5}}},
        {{5, 2}, {5, 6}, {{5, 2}, {5, 3}, {5, 4}, {5, 5}}},
        {{0, 0}, {4, 4}, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        // Shallow slope: one step down half-way along.
        {{0, 10}, {4, 12}, {{0, 10}, {1, 11}, {2, 11}, {3, 12}}},
        {{7, 7}, {7, 7}, {}},
    };
    for (const auto& c : cases) {
        image.Fill(kGrey);
        const Dib24 before = image;
        canvas.SetPen({PenStyle::Solid, 1, kBlack});
        canvas.MoveTo(c.from);
        canvas.LineTo(c.to);
        EXPECT_EQ(Changed(before, image), c.pixels) << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
        // The position moves to the end point although that pixel is not drawn, so a following
        // line starts there without a gap or a doubled pixel.
        EXPECT_EQ(canvas.GetCurrentPosition(), c.to);
    }
}

TEST_F(RasterCanvasTest, XorPolylineDrawnTwiceRestoresEveryByte) {
    Dib24 pattern = PatternImage(40, 20);
    const Dib24 original = pattern;
    RasterCanvas xorCanvas(pattern, &glyphs);
    xorCanvas.SetPen({PenStyle::Solid, 0, kWhite});
    // XOR with the same colour twice gives the old value back. That also holds where the path
    // crosses itself, as at (30, 10): this pixel is inverted twice in one pass and so looks
    // untouched after the first, which is why only the start and corners are checked one by one.
    xorCanvas.SetRasterMode(RasterMode::Xor);
    const std::vector<CanvasPoint> path = {{1, 1}, {30, 4}, {30, 18}, {2, 18}, {20, 0}, {39, 19}};

    xorCanvas.Polyline(path);
    const PixelSet changed = Changed(original, pattern);
    ASSERT_FALSE(changed.empty());
    // Each pixel is inverted once, corners included (drawn by one segment only).
    for (const auto& [x, y] : {std::pair{1, 1}, {30, 4}, {30, 18}, {2, 18}, {20, 0}})
        EXPECT_EQ(pattern.PixelAt(x, y), original.PixelAt(x, y) ^ kWhite) << x << "," << y;
    EXPECT_EQ(pattern.PixelAt(39, 19), original.PixelAt(39, 19));  // the path's end is left out

    xorCanvas.Polyline(path);
    EXPECT_EQ(WriteDib24Block(pattern), WriteDib24Block(original));
}

TEST_F(RasterCanvasTest, DottedPenKeepsItsRhythmAlongThePath) {
    const Dib24 before = image;
    canvas.SetPen({PenStyle::Dot, 1, kBlack});
    canvas.MoveTo({0, 3});
    canvas.LineTo({4, 3});  // the rhythm runs on into the next segment
    canvas.LineTo({24, 3});
    PixelSet expected;
    // The path is horizontal and starts at x = 0, so x is also the number of steps taken. The
    // phase is counted across the join at x = 4 instead of starting again there.
    for (int x = 0; x < 24; ++x)
        if (x % (kDotPixelsOn + kDotPixelsOff) < kDotPixelsOn) expected.insert({x, 3});
    EXPECT_EQ(Changed(before, image), expected);
}

TEST_F(RasterCanvasTest, ClipStopsDrawingAtItsEdges) {
    const Dib24 before = image;
    // The right and bottom edges are exclusive: columns 5 to 14 and rows 2 to 7 can be drawn. The
    // two single pixels below lie just outside, at column 4 and column 15.
    canvas.SetClipRect({5, 2, 15, 8});
    canvas.SetPen({PenStyle::Solid, 1, kBlack});
    canvas.MoveTo({0, 4});
    canvas.LineTo({40, 4});
    canvas.MoveTo({10, 0});
    canvas.LineTo({10, 20});
    canvas.FillRect({0, 6, 40, 20}, kWhite);
    canvas.SetPixel({4, 4}, kWhite);
    canvas.SetPixel({15, 5}, kWhite);

    PixelSet expected;
    for (int x = 5; x < 15; ++x) expected.insert({x, 4});
    for (int y = 2; y < 8; ++y) expected.insert({10, y});
    // The fill asks for rows 6 to 19 over the full width; rows 6 and 7 between columns 5 and 14
    // remain.
    for (int y = 6; y < 8; ++y)
        for (int x = 5; x < 15; ++x) expected.insert({x, y});
    EXPECT_EQ(Changed(before, image), expected);

    // Text, opaque or clipped to a box, stays inside the clip too.
    image.Fill(kGrey);
    canvas.TextOut({0, 0}, "MMMMMMM");
    // The 12-pixel cell ends at row 20 and so begins at row 8, wholly below the clip. Any pixel
    // this call drew would fail the check.
    canvas.DrawText("MMMMMMM", {0, 0, 40, 20}, {HorizontalAlign::Right, VerticalAlign::Bottom, false});
    const PixelSet text = Changed(before, image);
    EXPECT_FALSE(text.empty());
    for (const auto& [x, y] : text) EXPECT_TRUE((CanvasRect{5, 2, 15, 8}.Contains({x, y}))) << x << "," << y;

    canvas.ClearClipRect();
    // The same pixel was refused while the clip was set.
    canvas.SetPixel({4, 4}, kWhite);
    EXPECT_EQ(image.PixelAt(4, 4), kWhite);
}

TEST_F(RasterCanvasTest, FarOffEndPointsDrawTheVisiblePartAtOnce) {
    const Dib24 before = image;
    canvas.SetPen({PenStyle::Solid, 1, kBlack});
    // The ends are over two billion pixels apart, a distance that still just fits an int. Stepping
    // through all of it would take far too long, so the line has to be cut to the visible part
    // first, here the 40 pixels of row 10.
    canvas.MoveTo({INT_MAX / 2, 10});
    canvas.LineTo({-INT_MAX / 2, 10});
    canvas.MoveTo({-1, -1000000000});
    canvas.LineTo({-1, 1000000000});  // outside the image: nothing
    PixelSet expected;
    for (int x = 0; x < 40; ++x) expected.insert({x, 10});
    EXPECT_EQ(Changed(before, image), expected);
}

TEST_F(RasterCanvasTest, TextStaysInItsCell) {
    canvas.SetTextColor(kBlack);
    canvas.SetBackgroundMode(BackgroundMode::Transparent);
    const Dib24 before = image;
    canvas.TextOut({2, 3}, "Hg");
    const CanvasSize extent = canvas.GetTextExtent("Hg");
    EXPECT_EQ(extent, (CanvasSize{2 * BuiltinGlyphSource::Advance({}), 12}));
    const CanvasRect cell{2, 3, 2 + extent.cx, 3 + extent.cy};
    const PixelSet changed = Changed(before, image);
    // Without this a font that drew nothing would pass, since the loop below would have no pixels
    // to check.
    EXPECT_GT(changed.size(), 10u);
    for (const auto& [x, y] : changed) {
        EXPECT_TRUE(cell.Contains({x, y})) << x << "," << y;
        EXPECT_EQ(image.PixelAt(x, y), kBlack);
    }

    // Opaque text fills the rest of its cell with the background colour.
    canvas.SetBackgroundMode(BackgroundMode::Opaque);
    canvas.SetBackgroundColor(kWhite);
    canvas.TextOut({2, 3}, "Hg");
    for (int y = cell.top; y < cell.bottom; ++y)
        for (int x = cell.left; x < cell.right; ++x)
            EXPECT_TRUE(image.PixelAt(x, y) == kWhite || image.PixelAt(x, y) == kBlack);
    // The glyph leaves the cell's top left corner free, so the background colour shows there. The
    // column at the cell's right edge is already outside and keeps the grey.
    EXPECT_EQ(image.PixelAt(cell.left, cell.top), kWhite);
    EXPECT_EQ(image.PixelAt(cell.right, cell.top), kGrey);
}

TEST_F(RasterCanvasTest, SameDrawingGivesSameBytes) {
    // Each call makes its own canvas, so pen, position and text settings start from the defaults.
    // The first fill covers the whole image and wipes out what was there, without which the two
    // results would differ.
    auto draw = [this](Dib24& target) {
        RasterCanvas c(target, &glyphs);
        c.FillRect({0, 0, 40, 20}, kWhite);
        c.SetPen({PenStyle::Solid, 1, MakeColorRef(0, 0, 192)});
        const std::vector<CanvasPoint> curve = {{3, 17}, {9, 5}, {17, 12}, {26, 2}, {37, 9}};
        c.Polyline(curve);
        c.SetPen({PenStyle::Dot, 0, MakeColorRef(0, 255, 255)});
        c.MoveTo({3, 1});
        c.LineTo({37, 18});
        c.SetTextColor(MakeColorRef(192, 0, 0));
        c.SetBackgroundMode(BackgroundMode::Transparent);
        c.DrawText("y1", {0, 0, 40, 20}, {HorizontalAlign::Center, VerticalAlign::Center, true});
    };
    Dib24 first(40, 20);
    Dib24 second = PatternImage(40, 20);  // different leftovers underneath
    draw(first);
    draw(second);
    EXPECT_EQ(WriteDib24Block(first), WriteDib24Block(second));
}

}  // namespace

}  // namespace
}  // namespace raster_canvas_test_cpp
