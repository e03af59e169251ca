/*
 * Checks an overlay that holds lines as a toggling set and paints them by XOR. The first test
 * feeds in sequences of lines and compares what is left; the second paints the overlay on a small
 * bitmap, then paints it again to get the first picture back.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/RasterCanvas.h"
#include "platform/XorOverlay.h"

namespace xor_overlay_test_cpp {
namespace {

namespace {

// Compares direction too, so the expected lists also fix which end of a kept line comes first.
bool Same(const OverlayLine& a, const OverlayLine& b) { return a.from == b.from && a.to == b.to; }

TEST(XorOverlay, ALineAddedAgainIsTakenAway) {
    // Edges a and b share the point (30, 2), which lets the last case show that one common end
    // does not make two lines equal.
    const OverlayLine a{{1, 2}, {30, 2}};
    const OverlayLine b{{30, 2}, {30, 20}};
    const OverlayLine c{{5, 5}, {25, 17}};
    const struct {
        const char* what;
        std::vector<OverlayLine> added;
        std::vector<OverlayLine> left;
    } cases[] = {
        {"one edge twice", {a, a}, {}},
        {"second given end first", {a, {a.to, a.from}}, {}},
        {"three edges, one repeated", {a, b, c, b}, {a, c}},
        {"added a third time comes back", {a, a, a}, {a}},
        {"shared end points only", {a, {a.from, b.to}}, {a, {a.from, b.to}}},
    };
    for (const auto& k : cases) {
        XorOverlay overlay;
        for (const OverlayLine& line : k.added) overlay.AddLine(line.from, line.to);
        ASSERT_EQ(overlay.Lines().size(), k.left.size()) << k.what;
        for (std::size_t i = 0; i < k.left.size(); ++i) EXPECT_TRUE(Same(overlay.Lines()[i], k.left[i])) << k.what;
        EXPECT_EQ(overlay.IsEmpty(), k.left.empty()) << k.what;
    }
}

TEST(XorOverlay, PaintsItsLinesWithTheCanvasPen) {
    XorOverlay overlay;
    EXPECT_TRUE(overlay.AddLine({0, 1}, {8, 1}));
    EXPECT_TRUE(overlay.AddLine({2, 0}, {2, 6}));
    // The ends are swapped, yet it is the same edge: false reports a removal, true an addition.
    EXPECT_FALSE(overlay.AddLine({2, 6}, {2, 0})) << "removed";
    EXPECT_TRUE(overlay.AddLine({2, 0}, {2, 6}));

    Dib24 image(10, 8);
    image.Fill(MakeColorRef(10, 20, 30));
    const Dib24 original = image;
    BuiltinGlyphSource glyphs;
    RasterCanvas canvas(image, &glyphs);
    canvas.SetPen({PenStyle::Solid, 1, MakeColorRef(255, 255, 255)});
    canvas.SetRasterMode(RasterMode::Xor);
    overlay.Paint(canvas);
    // XOR with 255 inverts each channel: 10, 20, 30 become 245, 235, 225.
    EXPECT_EQ(image.PixelAt(7, 1), MakeColorRef(245, 235, 225));
    // The line runs to x = 8 but its end point is not painted, so 7 is the last pixel changed.
    EXPECT_EQ(image.PixelAt(8, 1), original.PixelAt(8, 1));
    EXPECT_EQ(image.PixelAt(2, 1), original.PixelAt(2, 1));  // crossed twice: XOR cancels
    EXPECT_EQ(image.PixelAt(2, 5), MakeColorRef(245, 235, 225));
    overlay.Paint(canvas);
    EXPECT_EQ(image, original);

    overlay.Clear();
    EXPECT_TRUE(overlay.IsEmpty());
}

}  // namespace

}  // namespace
}  // namespace xor_overlay_test_cpp
