/*
 * Checks the canvas that keeps a list of drawing operations, each with its geometry and the state
 * in force when it was drawn. The tests draw, then read the last operation or the whole list.
 * Expected text boxes are built from the advance of the built-in font, since a text is as wide as
 * its number of characters times that advance. With a scale set, operations are recorded in device
 * units while text extents stay in logical ones.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/RecordingCanvas.h"

namespace recording_canvas_test_cpp {
namespace {

namespace {

const int kAdvance = BuiltinGlyphSource::Advance({});  // built-in font at its default 12 px

// Needs at least one recorded operation. The result refers into the canvas's own list, so a caller
// that draws again while still needing it takes a copy. The check is a non-fatal one because a
// fatal assertion can't be used in a function that returns a value.
const CanvasOp& LastText(const RecordingCanvas& canvas) {
    const CanvasOp& op = canvas.Ops().back();
    EXPECT_EQ(op.kind, CanvasOp::Kind::Text);
    return op;
}

TEST(RecordingCanvas, TextOutPlacesTheCellByItsAlignment) {
    RecordingCanvas canvas;
    canvas.SetFont({"MS Sans Serif", 12});
    const struct {
        HorizontalAlign align;
        int left;
    } cases[] = {
        {HorizontalAlign::Left, 100},
        {HorizontalAlign::Right, 100 - 5 * kAdvance},  // ends at x
        {HorizontalAlign::Center, 100 - 5 * kAdvance / 2},
    };
    for (const auto& c : cases) {
        canvas.SetTextAlign({c.align, false});
        canvas.TextOut({100, 40}, "12.50");
        const CanvasOp& op = LastText(canvas);
        // The five characters give the width, and 40 plus the font height of 12 gives the bottom
        // edge, 52.
        EXPECT_EQ(op.rect, (CanvasRect{c.left, 40, c.left + 5 * kAdvance, 52}));
        EXPECT_EQ(op.text, "12.50");
        EXPECT_EQ(op.font.height, 12);
    }
}

TEST(RecordingCanvas, CurrentPositionModeRunsTextsOnByTheirWidths) {
    RecordingCanvas canvas;
    canvas.SetTextAlign({HorizontalAlign::Left, true});
    canvas.MoveTo({5, 7});
    canvas.TextOut({300, 300}, "Vx ");  // the point is ignored in this mode
    // Copied, because the next text adds to the list that the reference points into.
    const CanvasOp first = LastText(canvas);
    canvas.TextOut({0, 0}, "Vy");
    const CanvasOp second = LastText(canvas);

    EXPECT_EQ(first.rect.left, 5);
    EXPECT_EQ(first.rect.top, 7);
    EXPECT_EQ(second.rect.left, first.rect.left + canvas.GetTextExtent("Vx ").cx);
    EXPECT_EQ(second.rect.top, 7);
    // The position has moved past both texts: three characters and then two, starting from x = 5.
    EXPECT_EQ(canvas.GetCurrentPosition(), (CanvasPoint{5 + 5 * kAdvance, 7}));

    // Right-aligned text runs leftwards from the position.
    canvas.SetTextAlign({HorizontalAlign::Right, true});
    canvas.MoveTo({200, 0});
    canvas.TextOut({}, "ab");
    EXPECT_EQ(LastText(canvas).rect.right, 200);
    EXPECT_EQ(canvas.GetCurrentPosition().x, 200 - 2 * kAdvance);
}

TEST(RecordingCanvas, TextCentredInABoxIsSymmetricWithinAPixel) {
    RecordingCanvas canvas;
    // Odd and even sizes, a box that starts at a negative x, and one of 5 by 5 that is smaller
    // than the text, where the gaps become negative.
    const std::vector<CanvasRect> boxes = {{10, 10, 61, 41}, {10, 10, 60, 40}, {-7, 3, 2, 20}, {0, 0, 5, 5}};
    for (const CanvasRect& box : boxes) {
        for (const char* text : {"0.25", "100", "x"}) {
            canvas.DrawText(text, box, {HorizontalAlign::Center, VerticalAlign::Center, true});
            const CanvasOp& op = LastText(canvas);
            const int leftGap = op.rect.left - box.left, rightGap = box.right - op.rect.right;
            const int topGap = op.rect.top - box.top, bottomGap = box.bottom - op.rect.bottom;
            // The two gaps add up to the box width less the text width. If that is odd they can't
            // be equal: a box 51 wide around a 6-wide "x" leaves 45, so 22 and 23 is the best
            // split.
            EXPECT_LE(std::abs(leftGap - rightGap), 1) << text << " in " << box.left << ".." << box.right;
            EXPECT_LE(std::abs(topGap - bottomGap), 1) << text << " in " << box.top << ".." << box.bottom;
            // With the last flag set, the box is recorded as the clip. The call after the loops
            // passes false and must leave the clip empty.
            EXPECT_EQ(op.clip, box);
        }
    }
    // The other corners of the box.
    canvas.DrawText("ab", {0, 0, 50, 30}, {HorizontalAlign::Right, VerticalAlign::Bottom, false});
    EXPECT_EQ(LastText(canvas).rect, (CanvasRect{50 - 2 * kAdvance, 18, 50, 30}));
    EXPECT_FALSE(LastText(canvas).clip.has_value());
}

TEST(RecordingCanvas, PrintingScaleKeepsTheAspectWithOneFactor) {
    RecordingCanvas canvas;
    canvas.SetIsotropicScale({400, 300}, {4000, 2000});  // factor min(10, 20/3) = 20/3
    canvas.SetPen({PenStyle::Solid, 1, MakeColorRef(0, 0, 192)});
    canvas.MoveTo({0, 0});
    canvas.LineTo({100, 100});
    canvas.LineTo({400, 300});
    ASSERT_EQ(canvas.Ops().size(), 2u);
    // 100 times 20/3 is 666.67, rounded to 667. The second line starts at that same rounded point,
    // so the two join exactly; its end is 2666.67, rounded to 2667, and exactly 2000.
    EXPECT_EQ(canvas.Ops()[0].points, (std::vector<CanvasPoint>{{0, 0}, {667, 667}}));
    EXPECT_EQ(canvas.Ops()[1].points, (std::vector<CanvasPoint>{{667, 667}, {2667, 2000}}));
    EXPECT_EQ(canvas.Ops()[1].color, MakeColorRef(0, 0, 192));

    // Clip, fills and fonts scale too; text extents stay logical.
    canvas.SetClipRect({30, 30, 60, 45});
    canvas.FillRect({3, 3, 6, 6}, 0);
    // The filled box lies entirely outside the clip, yet it is recorded in full with the clip
    // beside it. Operations are not cut or dropped here.
    EXPECT_EQ(canvas.Ops().back().rect, (CanvasRect{20, 20, 40, 40}));
    EXPECT_EQ(canvas.Ops().back().clip, (CanvasRect{200, 200, 400, 300}));
    canvas.TextOut({0, 0}, "abc");
    // The font height becomes 12 times 20/3, which is 80, while the extent on the next line is
    // still three characters of 6 by 12.
    EXPECT_EQ(LastText(canvas).font.height, 80);
    EXPECT_EQ(canvas.GetTextExtent("abc"), (CanvasSize{18, 12}));

    // A page taller than the window's shape takes the width's ratio.
    canvas.SetIsotropicScale({400, 300}, {4000, 6000});
    // The ratios are now 4000/400 = 10 and 6000/300 = 20, and the smaller one applies to both
    // axes.
    EXPECT_EQ(canvas.LogicalToDevice(CanvasPoint{100, 100}), (CanvasPoint{1000, 1000}));
    canvas.ClearScale();
    EXPECT_EQ(canvas.LogicalToDevice(CanvasPoint{100, 100}), (CanvasPoint{100, 100}));
}

TEST(RecordingCanvas, OperationsCarryTheStateTheyWereDrawnIn) {
    RecordingCanvas canvas;
    const CanvasPen pen{PenStyle::Dot, 0, MakeColorRef(255, 255, 255)};
    canvas.SetPen(pen);
    // Setting the mode returns the previous one, which also shows that a new canvas starts in copy
    // mode.
    EXPECT_EQ(canvas.SetRasterMode(RasterMode::Xor), RasterMode::Copy);
    const std::vector<CanvasPoint> diamond = {{10, 8}, {12, 10}, {10, 12}, {8, 10}, {10, 8}};
    canvas.Polyline(diamond);
    canvas.Polyline(std::vector<CanvasPoint>{{1, 1}});  // one point draws nothing
    canvas.SetPixel({3, 4}, MakeColorRef(128, 0, 128));

    // The polyline and the pixel; the path with a single point leaves no entry.
    ASSERT_EQ(canvas.Ops().size(), 2u);
    const CanvasOp& line = canvas.Ops()[0];
    EXPECT_EQ(line.kind, CanvasOp::Kind::Polyline);
    EXPECT_EQ(line.points, diamond);
    EXPECT_EQ(line.pen, pen);
    EXPECT_EQ(line.mode, RasterMode::Xor);
    const CanvasOp& pixel = canvas.Ops()[1];
    EXPECT_EQ(pixel.kind, CanvasOp::Kind::Pixel);
    EXPECT_EQ(pixel.points, (std::vector<CanvasPoint>{{3, 4}}));
    EXPECT_EQ(pixel.color, MakeColorRef(128, 0, 128));
}

}  // namespace

}  // namespace
}  // namespace recording_canvas_test_cpp
