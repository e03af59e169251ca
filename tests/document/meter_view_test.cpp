// The meter view: tick steps, ranges that follow the data, the graph's
// geometry and curves on a recording canvas, incremental segments through a
// frame window, the current-frame mark, the digital read-out, properties
// and records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "core/AttributeHandler.h"
#include "core/CVException.h"
#include "core/FileLayer.h"
#include "core/TFormulaField.h"
#include "core/UnitSystemItem.h"
#include "document/meters/CMeterView.h"
#include "document/meters/TMeter.h"
#include "model/TWorld.h"
#include "platform/Dib24.h"
#include "platform/RasterCanvas.h"
#include "platform/RecordingCanvas.h"
#include "support/document_fixture.h"
#include "support/stream_bytes.h"

namespace meter_view_test_cpp {
namespace {

namespace {

using stream_bytes::Builder;
using stream_bytes::Record;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The expected coordinates below follow from this size: the plot inside it spans x 61 to 390 and y
// 29 to 269, so 329 by 240 pixels.
const CanvasRect kClient{0, 0, 400, 300};

// A frame window that draws on a recording canvas and logs what the view
// asks of it.
class FakeFrame : public MeterFrame {
public:
    void SetVisible(bool show) override { visible = show; }
    bool IsVisible() const override { return visible; }
    void UpdateTitle(const std::string& t) override { title = t; }
    void Move(int x, int y) override { placement.x = x, placement.y = y; }
    void Resize(int w, int h) override { placement.width = w, placement.height = h; }
    // The stored showCommand is ignored and derived from `visible` instead, 5 when shown and 0
    // when hidden, so a hidden meter is saved with 0 whatever placement it was created with.
    MeterPlacement GetPlacement() const override {
        MeterPlacement p = placement;
        p.showCommand = visible ? 5 : 0;
        return p;
    }
    CanvasRect GetClientRect() const override { return kClient; }
    // Null stands for a window that cannot be drawn on now; the view then has to fall back on
    // Invalidate.
    Canvas* BeginDrawing() override { return drawable ? (target ? target : &canvas) : nullptr; }
    void EndDrawing(Canvas*) override {}
    // A null rectangle is logged as the whole client area, so a full repaint can be compared with
    // kClient. Nothing in this class resets `pending`, so a test must clear it by hand where a
    // real window would have finished painting.
    void Invalidate(const CanvasRect* rect, bool) override {
        invalidated.push_back(rect ? *rect : kClient);
        pending = true;
    }
    bool HasPendingUpdate() const override { return pending; }

    bool visible = true;
    bool drawable = true;
    bool pending = false;
    std::string title;
    MeterPlacement placement;
    RecordingCanvas canvas;
    Canvas* target = nullptr;  // draws here instead of `canvas` when set
    std::vector<CanvasRect> invalidated;
};

class FakeFrames : public MeterFrameFactory {
public:
    // The caller owns the frame; `last` is only a borrowed pointer to the newest one, replaced by
    // the next CreateFrame and dangling once that frame is destroyed. The placement is copied
    // first because `visible` is read from it.
    std::unique_ptr<MeterFrame> CreateFrame(CMeterView& view, TWorldObject*) override {
        auto frame = std::make_unique<FakeFrame>();
        frame->placement = view.GetPlacement();
        frame->visible = frame->placement.showCommand != 0;
        last = frame.get();
        return frame;
    }
    FakeFrame* last = nullptr;
};

TFormulaField Number(double v) { return TFormulaField(v); }

// Members are destroyed in reverse order, so `world` goes before `frames`. The destructor body
// runs earlier still, which means the factory is unset while the meter is alive.
class MeterViewTest : public ::testing::Test {
protected:
    MeterViewTest() {
        // The factory must be installed before the meter exists, because the constructor picks up
        // the meter's window from `frames.last` a few lines on.
        SetMeterFrameFactory(&frames);
        meter = new TMeter();
        // The fixed id makes the default title predictable: the first test expects it in
        // "output[100005]".
        meter->SetId(100005);
        world.AddChild(meter);
        view = dynamic_cast<CMeterView*>(meter->GetView());
        frame = frames.last;
    }
    ~MeterViewTest() override { SetMeterFrameFactory(nullptr); }

    // Column 0 is x, so n = 2 means a single curve. The formulas are constant zeros because the
    // tests hand in their samples through Store.
    void Columns(long n) {
        for (long i = 0; i < n; ++i) meter->SetColumnFormula(i, Number(0));
    }
    // Only a raw pointer is passed on, without a length, so `values` must hold one number for
    // every column the meter has at that moment.
    void Store(long frameNumber, std::vector<double> values) { meter->StoreFrameState(frameNumber, values.data()); }
    // A failing ASSERT leaves this helper only; the calling test carries on with an axis that is
    // not set up.
    void FixAxis(long column, double lo, double hi) {
        ASSERT_TRUE(view->SetBoolAttr(FourCC(CMeterView::kFixedAttributes[column]), true));
        ASSERT_TRUE(view->SetRealAttr(FourCC(CMeterView::kMinAttributes[column]), lo));
        ASSERT_TRUE(view->SetRealAttr(FourCC(CMeterView::kMaxAttributes[column]), hi));
    }
    // Paints on a new canvas, so the result holds one full paint and none of the segments or marks
    // that went to `frame->canvas`.
    std::vector<CanvasOp> Draw() {
        RecordingCanvas canvas;
        view->OnDraw(canvas, kClient);
        return canvas.Ops();
    }

    FakeFrames frames;
    TWorld world;
    TMeter* meter = nullptr;
    CMeterView* view = nullptr;
    FakeFrame* frame = nullptr;
};

// Keeps the drawing order, which the tests rely on when they take the first, last or n-th
// operation.
std::vector<CanvasOp> OfKind(const std::vector<CanvasOp>& ops, CanvasOp::Kind kind) {
    std::vector<CanvasOp> out;
    std::copy_if(ops.begin(), ops.end(), std::back_inserter(out), [&](const CanvasOp& op) { return op.kind == kind; });
    return out;
}

// Endpoints are compared in order, so the same line drawn from b to a does not match.
bool HasLine(const std::vector<CanvasOp>& ops, CanvasPoint a, CanvasPoint b, ColorRef color) {
    return std::any_of(ops.begin(), ops.end(), [&](const CanvasOp& op) {
        return op.kind == CanvasOp::Kind::Line && op.points.size() == 2 && op.points[0] == a && op.points[1] == b &&
               op.pen.color == color;
    });
}

// The leading digits show where the choice flips: 1.5 goes to 2, 2.5 goes down to 2, 3 goes up to
// 5, and 7 goes to 10. Thus 25 gives 20 while 700 gives 1000. Zero and non-finite spans have a
// step of 0.
TEST(MeterNiceStepTest, StepsAreOneTwoFiveTimesAPowerOfTenWithTheSpansSign) {
    struct Case {
        double d, step;
    } cases[] = {{0.0912, 0.1}, {0.8333, 1.0}, {3, 5}, {-3, -5}, {25, 20}, {0, 0}, {kInf, 0}, {kNaN, 0}, {1e-301, 0},
                 {0.15, 0.2}, {700, 1000}};
    // The tolerance is absolute, and a NaN result fails because no comparison with NaN is true.
    for (const Case& c : cases) EXPECT_NEAR(CMeterView::NiceStep(c.d), c.step, 1e-12) << c.d;
}

TEST_F(MeterViewTest, EveryMeterGetsAViewAndAFrameTitledWithItsName) {
    ASSERT_NE(view, nullptr);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->title, "output[100005]");
    meter->SetName("Speed");
    EXPECT_EQ(frame->title, "Speed");
    EXPECT_TRUE(meter->IsVisible());
    meter->SetVisible(false);
    EXPECT_FALSE(meter->IsVisible());
    // Starts as the opposite of the expected answer, so the check below fails if the call returns
    // true without writing the value.
    bool shown = true;
    ASSERT_TRUE(meter->GetBoolAttr(FourCC(1031u), &shown, nullptr));
    EXPECT_FALSE(shown);
    ASSERT_TRUE(meter->SetBoolAttr(FourCC(1031u), true));
    EXPECT_TRUE(frame->visible);
    // Showing the window (the properties window's "Shown") keeps the run
    // whose samples it shows.
    EXPECT_TRUE(NoRewindAttributeSet::Keeps(FourCC(1031u), *meter));
}

// Without samples the ranges are 0 to 1 and 0 to 10. Ten steps across 329 pixels are 32.9 pixels
// each, and ten steps up 240 pixels are 24 each.
TEST_F(MeterViewTest, AMeterWithoutSamplesDrawsAxesFromZeroToOneAndZeroToTen) {
    Columns(2);
    EXPECT_EQ(view->GetPlotRect(false), (CanvasRect{61, 29, 390, 269}));
    const auto ops = Draw();
    const ColorRef black = MakeColorRef(0, 0, 0), cyan = MakeColorRef(0, 255, 255);
    EXPECT_TRUE(HasLine(ops, {61, 29}, {61, 269}, black));
    EXPECT_TRUE(HasLine(ops, {61, 269}, {390, 269}, black));
    for (int k = 0; k <= 10; ++k) {
        // x ticks every 0.1, 32.9 pixels apart; y ticks every 1, 24 apart.
        const int x = static_cast<int>(61 + 32.9 * k);
        // The cast above truncates: k = 1 gives 93.9 and so x = 93, while k = 10 reaches the right
        // edge at 390.
        EXPECT_TRUE(HasLine(ops, {x, 269}, {x, 275}, black)) << k;
        // Tick 0 lies on the axis itself, so no grid line is looked for there.
        if (k > 0) {
            EXPECT_TRUE(HasLine(ops, {x, 269}, {x, 28}, cyan)) << k;
        }
        // Pixel rows count downwards, so k = 10 lands on 269 - 240 = 29, the top of the plot.
        const int y = 269 - 24 * k;
        EXPECT_TRUE(HasLine(ops, {61, y}, {55, y}, black)) << k;
        if (k > 0) {
            // Horizontal grid lines start at 62, one pixel right of the axis, and so leave its
            // black line at 61 alone.
            EXPECT_TRUE(HasLine(ops, {62, y}, {390, y}, cyan)) << k;
        }
    }
    // No tick beyond the ranges.
    EXPECT_FALSE(HasLine(ops, {61, 269 - 24 * 11}, {55, 269 - 24 * 11}, black));

    // Labels of the x axis are told from those of the y axis by position: their rectangles begin
    // below the axis line at 269.
    std::vector<CanvasOp> xLabels;
    for (const CanvasOp& op : OfKind(ops, CanvasOp::Kind::Text))
        if (op.rect.top > 269) xLabels.push_back(op);
    ASSERT_FALSE(xLabels.empty());
    EXPECT_EQ(xLabels.front().text, "0");
    EXPECT_EQ(xLabels.back().text, "1");
    // Each label must leave more than 10 free pixels after the one before it; this also requires
    // that labels are drawn from left to right.
    for (size_t i = 1; i < xLabels.size(); ++i) EXPECT_GT(xLabels[i].rect.left, xLabels[i - 1].rect.right + 10);
}

TEST_F(MeterViewTest, CrowdedXLabelsAreSkippedNotDrawnOverEachOther) {
    Columns(2);
    // Wide labels: 1e6-sized values with many digits at every tick.
    FixAxis(0, 1000000.123, 1000001.123);
    // The span is 1, as for an empty meter, so ticks are again about 33 pixels apart. At 6 pixels
    // a character even a nine-character label takes 54, so not every tick can carry one.
    const auto ops = Draw();
    std::vector<CanvasOp> xLabels;
    for (const CanvasOp& op : OfKind(ops, CanvasOp::Kind::Text))
        if (op.rect.top > 269) xLabels.push_back(op);
    ASSERT_GE(xLabels.size(), 1u);
    int ticks = 0;
    // The short strokes from row 269 down to 275 are the x ticks; grid lines start at 269 too but
    // run upwards, so they are not counted.
    for (const CanvasOp& op : OfKind(ops, CanvasOp::Kind::Line))
        if (op.points.size() == 2 && op.points[0].y == 269 && op.points[1].y == 275) ++ticks;
    EXPECT_LT(static_cast<int>(xLabels.size()), ticks);
    for (size_t i = 1; i < xLabels.size(); ++i) EXPECT_GT(xLabels[i].rect.left, xLabels[i - 1].rect.right + 10);
}

// An auto range reaches half as far again beyond a sample and down to two thirds of it: 2 gives
// 4/3 to 3. For -2 the two ends swap roles, giving -3 to -4/3. The NaN and infinity in the other
// column must not touch the range.
TEST_F(MeterViewTest, RangesGrowToFitAndFixedAxesHold) {
    Columns(3);
    Store(0, {0, 2.0, kNaN});
    EXPECT_NEAR(view->GetYMin(), 4.0 / 3, 1e-12);
    EXPECT_DOUBLE_EQ(view->GetYMax(), 3.0);
    // Erasing everything after frame -1 empties the history and puts the range back to its unset
    // state, whose minimum is +infinity, so that the next sample starts it afresh.
    meter->EraseHistoryAfter(-1);
    EXPECT_EQ(view->GetYMin(), kInf);
    Store(0, {0, -2.0, kInf});
    EXPECT_DOUBLE_EQ(view->GetYMin(), -3.0);
    EXPECT_NEAR(view->GetYMax(), -4.0 / 3, 1e-12);

    // Unset limits read 0 and 1 (x) or 10 (y).
    meter->EraseHistoryAfter(-1);
    // Starts at a value no limit has here, so reading 0 proves that the call wrote it.
    double v = -1;
    ASSERT_TRUE(view->GetRealAttr(FourCC(1139u), &v, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(v, 0.0);
    ASSERT_TRUE(view->GetRealAttr(FourCC(1140u), &v, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(v, 1.0);
    ASSERT_TRUE(view->GetRealAttr(FourCC(1123u), &v, nullptr, nullptr, nullptr, nullptr));
    EXPECT_EQ(v, 10.0);
    // Column 3 does not exist: its rows are not answered by the view.
    EXPECT_FALSE(view->GetRealAttr(FourCC(1130u), &v, nullptr, nullptr, nullptr, nullptr));
    bool fixed = true;
    EXPECT_FALSE(view->GetBoolAttr(FourCC(1134u), &fixed, nullptr));

    // All y curves share one scale, so fixing y1 must hold it at 0 to 5 even though y2 is still on
    // auto and far outside.
    FixAxis(1, 0, 5);
    for (double y2 : {100.0, -50.0, 7.0}) {
        // The history was erased above, so the sample count serves as the next frame number: 0, 1,
        // then 2, with x at 0, 0.1 and 0.2.
        Store(meter->GetSampleCount(), {0.1 * meter->GetSampleCount(), 1.0, y2});
        EXPECT_EQ(view->GetYMin(), 0.0);
        EXPECT_EQ(view->GetYMax(), 5.0);
    }
    ASSERT_TRUE(view->GetBoolAttr(FourCC(1121u), &fixed, nullptr));
    EXPECT_TRUE(fixed);
    // Letting y1 follow the data again takes in every y sample.
    ASSERT_TRUE(view->SetBoolAttr(FourCC(1121u), false));
    // Inequalities are used because an auto range is widened past its samples.
    EXPECT_LE(view->GetYMin(), -50.0);
    EXPECT_GE(view->GetYMax(), 100.0);
}

TEST_F(MeterViewTest, CurvesInTheirColoursThroughTheirSamples) {
    Columns(6);
    FixAxis(0, 0, 1);
    FixAxis(1, 0, 10);
    Store(0, {0.0, 5, 1, 2, 3, 4});
    Store(1, {0.5, 10, 1, 2, 3, 4});
    Store(2, {1.0, 0, kNaN, 2, 3, 4});
    // The NaN in x leaves this frame without a position for any curve, which is why y1 has three
    // points below and not four.
    Store(3, {kNaN, 0, 1, 2, 3, 4});
    meter->SetColumnVisible(4, false);
    meter->SetColumnFormula(6, Number(0));  // added late: no samples at all

    const auto ops = Draw();
    const auto polylines = OfKind(ops, CanvasOp::Kind::Polyline);
    auto curve = [&](ColorRef color) {
        std::vector<CanvasOp> out;
        for (const CanvasOp& op : polylines)
            if (op.pen.color == color) out.push_back(op);
        return out;
    };
    // y1: (0,5) (0.5,10) (1,0) -> x = 61 + t * 329, y = 29 + (10 - v) * 24.
    // y5 shares y1's colour (index 5 mod 4); its curve is flat at 4.
    const auto purple = curve(MakeColorRef(128, 0, 128));
    // Columns are drawn in index order, so y1 comes first and y5 second.
    ASSERT_EQ(purple.size(), 2u);
    // For the middle sample, 61 + 0.5 * 329 = 225.5 is cut to 225, and the value 10 gives y = 29.
    // For y5 the value 4 gives 29 + 6 * 24 = 173.
    EXPECT_EQ(purple[0].points, (std::vector<CanvasPoint>{{61, 149}, {225, 29}, {390, 269}}));
    EXPECT_EQ(purple[0].clip, (CanvasRect{61, 29, 390, 269}));
    EXPECT_EQ(purple[1].points, (std::vector<CanvasPoint>{{61, 173}, {225, 173}, {390, 173}}));
    // y2 breaks at its NaN: two samples, then none; a lone sample is a pixel.
    const auto y2 = curve(MakeColorRef(192, 0, 0));
    // Column 6 has this colour as well, since 6 mod 4 is 2, so a count of one also shows that the
    // column without samples drew no line.
    ASSERT_EQ(y2.size(), 1u);
    EXPECT_EQ(y2[0].points.size(), 2u);
    EXPECT_EQ(curve(MakeColorRef(0, 128, 0)).size(), 1u);  // y3
    EXPECT_TRUE(curve(MakeColorRef(0, 0, 192)).empty());    // y4 hidden

    // Every curve ends with a pixel in its colour at its last point.
    const auto pixels = OfKind(ops, CanvasOp::Kind::Pixel);
    auto hasPixel = [&](CanvasPoint p, ColorRef c) {
        return std::any_of(pixels.begin(), pixels.end(),
                           [&](const CanvasOp& op) { return op.points[0] == p && op.color == c; });
    };
    // y5 ends at (390, 173), so a purple pixel at (390, 269) can only be the end of y1.
    EXPECT_TRUE(hasPixel({390, 269}, MakeColorRef(128, 0, 128)));
}

TEST_F(MeterViewTest, ASingleSampleIsOnePixelAndALateColumnRunsOverItsOwnSamples) {
    Columns(2);
    FixAxis(0, 0, 1);
    FixAxis(1, 0, 10);
    Store(0, {0.5, 5});
    auto ops = Draw();
    EXPECT_TRUE(OfKind(ops, CanvasOp::Kind::Polyline).empty());
    auto pixels = OfKind(ops, CanvasOp::Kind::Pixel);
    ASSERT_EQ(pixels.size(), 1u);
    // One sample makes no line. Its position is 61 + 0.5 * 329 = 225.5, cut to 225, and 29 + 5 *
    // 24 = 149.
    EXPECT_EQ(pixels[0].points[0], (CanvasPoint{225, 149}));

    Store(1, {1.0, 5});
    // A column added now holds no samples: nothing of it is drawn, and the
    // older curve still runs over both of its own.
    meter->SetColumnFormula(2, Number(0));
    ASSERT_EQ(meter->GetColumnSampleCount(2), 0);
    ops = Draw();
    const auto lines = OfKind(ops, CanvasOp::Kind::Polyline);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].points.size(), 2u);
    // This is the colour of column 2, which must not leave even the single pixel a lone sample
    // would.
    for (const CanvasOp& op : OfKind(ops, CanvasOp::Kind::Pixel)) EXPECT_NE(op.color, MakeColorRef(192, 0, 0));
}

TEST_F(MeterViewTest, EachStoredFrameAddsOneSegmentPerVisibleCurveAndARangeChangeRepaints) {
    Columns(3);
    FixAxis(0, 0, 1);
    FixAxis(1, 0, 10);
    // The setup above may have asked for repaints. Clearing the flag and the log only after it
    // makes the view see an up-to-date window, and leaves in the log just what the stored frames
    // cause.
    frame->pending = false;
    frame->invalidated.clear();
    // Four pixels are expected after both frames: one per curve for frame 0, and one per curve at
    // the end of each segment for frame 1.
    Store(0, {0.0, 1, 2});
    Store(1, {0.1, 2, 3});
    // Frame 0 alone is a pixel per curve, frame 1 a segment from frame 0.
    EXPECT_EQ(OfKind(frame->canvas.Ops(), CanvasOp::Kind::Pixel).size(), 4u);
    auto lines = OfKind(frame->canvas.Ops(), CanvasOp::Kind::Polyline);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].points, (std::vector<CanvasPoint>{view->SamplePoint(0, 1), view->SamplePoint(1, 1)}));
    EXPECT_EQ(lines[1].points, (std::vector<CanvasPoint>{view->SamplePoint(0, 2), view->SamplePoint(1, 2)}));
    EXPECT_TRUE(frame->invalidated.empty());

    // A hidden curve adds nothing.
    meter->SetColumnVisible(2, false);
    frame->pending = false;
    frame->canvas.ClearOps();
    Store(2, {0.2, 3, 4});
    EXPECT_EQ(OfKind(frame->canvas.Ops(), CanvasOp::Kind::Polyline).size(), 1u);

    // An auto x axis that grows repaints the whole window instead of
    // drawing the segment.
    ASSERT_TRUE(view->SetBoolAttr(FourCC(1138u), false));
    // Releasing the axis can itself ask for a repaint, so the state is cleared again before the
    // frame under test.
    frame->pending = false;
    frame->invalidated.clear();
    frame->canvas.ClearOps();
    // x = 5.0 lies outside the old limit of 1, so every earlier point moves and one added segment
    // would not fit the picture already on screen.
    Store(3, {5.0, 4, 5});
    EXPECT_FALSE(frame->invalidated.empty());
    EXPECT_EQ(frame->invalidated.back(), kClient);
    EXPECT_TRUE(OfKind(frame->canvas.Ops(), CanvasOp::Kind::Polyline).empty());

    // A frame that cannot be drawn on now asks for the segment's rectangle.
    frame->drawable = false;
    frame->pending = false;
    frame->invalidated.clear();
    // x stays at 5.0, which the range already covers, so no full repaint is due and the only
    // request is for the new segment's area.
    Store(4, {5.0, 4, 5});
    ASSERT_EQ(frame->invalidated.size(), 1u);
    EXPECT_TRUE(frame->invalidated[0].Contains(view->SamplePoint(4, 1)));
    EXPECT_LT(frame->invalidated[0].Width(), 400);
}

TEST_F(MeterViewTest, TheFrameMarkDrawnTwiceIsGone) {
    Columns(2);
    FixAxis(0, 0, 1);
    FixAxis(1, 0, 10);
    Store(0, {0.0, 5});
    Store(1, {0.5, 5});
    // Real pixels are needed here, since a recording canvas cannot show that two XOR drawings
    // cancel out.
    Dib24 image(400, 300);
    RasterCanvas raster(image);
    raster.FillRect(kClient, MakeColorRef(255, 255, 255));
    view->OnDraw(raster, kClient);
    const CanvasPoint p = view->SamplePoint(1, 1);
    // The upper tip of the mark, two pixels above the sample at (225, 149) and so off the flat
    // curve.
    const CanvasPoint top{p.x, p.y - 2};
    // Compared with the pixel's own earlier colour and not with white, because the grid line for x
    // = 0.5 also runs through column 225.
    const auto before = image.PixelAt(top.x, top.y);

    frame->drawable = true;
    // Sends the view's own drawing to the same image that OnDraw has just filled, so the mark
    // lands on the finished graph.
    frame->target = &raster;
    // XOR with white flips every colour bit, and a second pass at the same place flips them back.
    // The old mark must therefore be redrawn exactly where it was, before anything beneath it
    // changes.
    meter->RestoreFrame(1);
    const auto marked = image.PixelAt(top.x, top.y);
    EXPECT_NE(marked, before);
    // Moving the mark to another frame draws the old one again: it is gone.
    meter->RestoreFrame(0);
    EXPECT_EQ(image.PixelAt(top.x, top.y), before);
    const CanvasPoint p0 = view->SamplePoint(0, 1);
    EXPECT_NE(image.PixelAt(p0.x + 2, p0.y), MakeColorRef(255, 255, 255));

    // What the mark is made of: a white XOR diamond of half-width 2.
    frame->target = nullptr;
    // This call draws twice on the recording canvas, first over the mark at frame 0 to remove it
    // and then at frame 1, so the last polyline is the new mark.
    meter->RestoreFrame(1);
    const auto xors = OfKind(frame->canvas.Ops(), CanvasOp::Kind::Polyline);
    ASSERT_FALSE(xors.empty());
    EXPECT_EQ(xors.back().mode, RasterMode::Xor);
    EXPECT_EQ(xors.back().pen.color, MakeColorRef(255, 255, 255));
    // Five points close the diamond by returning to the top: (225, 147), (227, 149), (225, 151),
    // (223, 149), (225, 147).
    EXPECT_EQ(xors.back().points,
              (std::vector<CanvasPoint>{top, {p.x + 2, p.y}, {p.x, p.y + 2}, {p.x - 2, p.y}, top}));
}

TEST_F(MeterViewTest, TheDigitalReadOutShowsEachYColumnOrPlaceholders) {
    Columns(3);
    meter->SetColumnLabel(1, "speed");
    ASSERT_TRUE(view->SetBoolAttr(FourCC(1142u), true));
    EXPECT_EQ(view->GetDisplayMode(), CMeterView::kDigital);
    bool digital = false;
    ASSERT_TRUE(view->GetBoolAttr(FourCC(1142u), &digital, nullptr));
    EXPECT_TRUE(digital);
    Store(0, {0.0, 1.5, -2.0});
    // Settles which frame's values are read out before the view is painted.
    meter->RestoreFrame(0);
    auto texts = OfKind(Draw(), CanvasOp::Kind::Text);
    std::vector<std::string> words;
    for (const CanvasOp& op : texts) words.push_back(op.text);
    EXPECT_NE(std::find(words.begin(), words.end(), "speed"), words.end());
    EXPECT_NE(std::find(words.begin(), words.end(), "1.5"), words.end());
    EXPECT_NE(std::find(words.begin(), words.end(), "-2"), words.end());
    EXPECT_EQ(std::find(words.begin(), words.end(), "---"), words.end());
    // The label "speed" is 5 cells of 6 pixels: label column 30 wide, centred
    // at 30 / 2 + 5.
    const auto label = std::find_if(texts.begin(), texts.end(), [](const CanvasOp& op) { return op.text == "speed"; });
    // The column is 5 * 6 = 30 pixels wide, so the centre of the label is 30 / 2 + 5 = 20.
    EXPECT_EQ((label->rect.left + label->rect.right) / 2, 20);
    EXPECT_EQ(label->color, MakeColorRef(128, 0, 128));

    meter->EraseHistoryAfter(-1);
    texts = OfKind(Draw(), CanvasOp::Kind::Text);
    // Two placeholders for three columns: x has no place in the read-out.
    EXPECT_EQ(std::count_if(texts.begin(), texts.end(), [](const CanvasOp& op) { return op.text == "---"; }), 2);
}

TEST_F(MeterViewTest, EmptyLabelsRemoveYColumnsButNotX) {
    Columns(3);
    // The x column cannot be removed, so an empty label puts back its default name.
    ASSERT_TRUE(meter->SetStringAttr(FourCC(1062u), ""));
    EXPECT_EQ(meter->GetColumnLabel(0), "x");
    // This attribute is the label of column 2. Emptying it drops the column, and the view's list
    // of axes has to shrink along with the meter's columns.
    ASSERT_TRUE(meter->SetStringAttr(FourCC(1292u), ""));
    EXPECT_EQ(meter->GetColumnCount(), 2);
    EXPECT_EQ(view->GetAxisCount(), 2);
    frame->invalidated.clear();
    ASSERT_TRUE(meter->SetStringAttr(FourCC(1291u), "v"));
    EXPECT_EQ(meter->GetColumnLabel(1), "v");
    EXPECT_FALSE(frame->invalidated.empty());
}

TEST(MeterViewUnitsTest, AUnitChangeOrAColumnChangeRepaints) {
    // Declared outside the inner block so that it outlives the world and the meter's window; the
    // factory is unset only after both are gone.
    FakeFrames frames;
    SetMeterFrameFactory(&frames);
    {
        TWorld world;
        auto* units = new UnitSystemItem();
        world.AddChild(units);
        auto* meter = new TMeter();
        world.AddChild(meter);
        auto* view = dynamic_cast<CMeterView*>(meter->GetView());
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(view->GetUnits(), units);
        ASSERT_NE(frames.last, nullptr);
        frames.last->invalidated.clear();
        // The log was cleared just before, so exactly one repaint must come from the change of
        // units.
        units->ApplyPreset(UnitSystemItem::PresetIdFromListPosition(2));
        EXPECT_EQ(frames.last->invalidated.size(), 1u);
        meter->SetColumnFormula(0, Number(1));
        // A lower bound, since one column change may ask for more than one repaint.
        EXPECT_GE(frames.last->invalidated.size(), 2u);
        // The unit system may go before the meter.
        world.RemoveChild(units);
        units->Destroy();
        // With its unit system removed and destroyed, the view must still answer with a non-null
        // one, as it goes on formatting values.
        EXPECT_NE(view->GetUnits(), nullptr);
    }
    SetMeterFrameFactory(nullptr);
}

// Keeps only the three record kinds compared below, in the order in which they were written.
std::vector<Record> ViewRecords(TMeter* meter) {
    auto records = stream_bytes::DocumentRecords(meter);
    std::vector<Record> out;
    for (const Record& r : records)
        if (r.kind == 200207 || r.kind == 200301 || r.kind == 200208) out.push_back(r);
    return out;
}

TEST_F(MeterViewTest, RecordsHoldSettingsVisibilityAndPlacement) {
    Columns(2);
    meter->SetColumnLabel(1, "v");
    FixAxis(1, -1.0, 2.5);
    meter->SetColumnVisible(1, false);
    ASSERT_TRUE(view->SetBoolAttr(FourCC(1142u), true));
    meter->SetVisible(false);
    // The window is moved, not the view, so the saved placement has to be fetched from the frame.
    frame->Move(10, 20);
    frame->Resize(500, 350);

    const auto records = ViewRecords(meter);
    EXPECT_EQ(stream_bytes::Kinds(records), (std::vector<int32_t>{200207, 200301, 200208}));
    Builder settings;
    // The body starts with 1 for the digital read-out and the column count 2. Each column then
    // gives its label, 1 for auto or 0 for fixed, and its minimum and maximum.
    settings.Long(1).Long(2);
    // x is on auto and has no samples, so its limits are written in their unset form, with the
    // minimum above the maximum.
    settings.Text("x").Long(1).Real(kInf).Real(-kInf);
    settings.Text("v").Long(0).Real(-1.0).Real(2.5);
    EXPECT_EQ(stream_bytes::BodyOf(records, 200207), settings.Get());
    Builder visibility;
    // The count comes first, then one flag per column: x shown, y1 hidden.
    visibility.Long(2).Long(1).Long(0);
    EXPECT_EQ(stream_bytes::BodyOf(records, 200301), visibility.Get());
    Builder placement;
    // The leading 0 is the show command of the hidden window, followed by x, y, width and height.
    placement.Long(0).Long(10).Long(20).Long(500).Long(350);
    EXPECT_EQ(stream_bytes::BodyOf(records, 200208), placement.Get());

    // Read into a fresh meter of another world.
    TWorld other;
    Builder formulas;
    formulas.Long(0);
    // The 1600 record holds a count of zero, so column 1 of the copy can only come from the view's
    // own records.
    stream_bytes::ReadBlockInto(&other, 100007, "metr", {{1600, formulas.Get()}, records[0], records[1], records[2]});
    auto* copy = dynamic_cast<TMeter*>(other.FindObjectById(100007));
    ASSERT_NE(copy, nullptr);
    auto* copyView = dynamic_cast<CMeterView*>(copy->GetView());
    ASSERT_NE(copyView, nullptr);
    EXPECT_EQ(copy->GetColumnLabel(1), "v");
    EXPECT_FALSE(copy->IsColumnVisible(1));
    EXPECT_EQ(copyView->GetDisplayMode(), CMeterView::kDigital);
    EXPECT_FALSE(copyView->GetColumnAxis(1).autoScale);
    EXPECT_EQ(copyView->GetYMin(), -1.0);
    EXPECT_EQ(copyView->GetYMax(), 2.5);
    EXPECT_FALSE(copy->IsVisible());
    // Creating the copy's view replaced `last`, so this is the window of the copy, while the
    // fixture's `frame` still belongs to the original.
    ASSERT_NE(frames.last, nullptr);
    EXPECT_EQ(frames.last->GetPlacement(), (MeterPlacement{0, 10, 20, 500, 350}));
}

TEST(MeterViewRecordsTest, OlderRecordsAreApplied) {
    // Declared before the world, so it is destroyed after the world and the meter's window.
    FakeFrames frames;
    SetMeterFrameFactory(&frames);
    TWorld world;
    Builder old;
    // Name, x and y come first; the last number is the column count. It includes x, although only
    // the two y columns have entries after it.
    old.Text("Old meter").Long(30).Long(40).Long(3).Long(3);
    old.Long(7).Long(0).Real(-2.0).Real(4.0);  // y1 fixed
    old.Long(7).Long(1).Real(kInf).Real(-kInf);  // y2 auto
    // The older layout keeps the window size in a record of its own, to be merged with the
    // position from the first record.
    Builder size;
    size.Long(640).Long(480);
    Builder none;
    none.Long(0);
    stream_bytes::ReadBlockInto(&world, 100007, "metr", {{1600, none.Get()}, {200202, old.Get()}, {200206, size.Get()}});
    auto* meter = dynamic_cast<TMeter*>(world.FindObjectById(100007));
    ASSERT_NE(meter, nullptr);
    auto* view = dynamic_cast<CMeterView*>(meter->GetView());
    EXPECT_EQ(meter->GetName(), "Old meter");
    EXPECT_EQ(view->GetDisplayMode(), CMeterView::kGraph);
    EXPECT_EQ(view->GetAxisCount(), 3);
    EXPECT_FALSE(view->GetColumnAxis(1).autoScale);
    EXPECT_EQ(view->GetYMin(), -2.0);
    EXPECT_EQ(view->GetYMax(), 4.0);
    // The placement is taken from the window if there is one, otherwise from the view that holds
    // it.
    const MeterPlacement p = frames.last ? frames.last->GetPlacement() : view->GetPlacement();
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 40);
    EXPECT_EQ(p.width, 640);
    EXPECT_EQ(p.height, 480);
    SetMeterFrameFactory(nullptr);
}

// Each body breaks off soon after its count. 0x7fffffff is the largest 32-bit signed value, so a
// reader that reserved memory for it first would ask for gigabytes before noticing that the data
// is missing.
TEST(MeterViewRecordsTest, DamagedCountsReportErrorsWithoutReservingWhatTheyName) {
    struct Case {
        int32_t kind;
        Builder body;
    };
    std::vector<Case> cases;
    cases.push_back({200207, Builder().Long(2).Long(-1)});
    cases.push_back({200207, Builder().Long(2).Long(0x7fffffff)});
    cases.push_back({200301, Builder().Long(-5)});
    cases.push_back({200301, Builder().Long(0x7fffffff).Long(1)});
    // The count is the last number here; the empty name and the three numbers before it are well
    // formed, so reading gets as far as the count.
    cases.push_back({200202, Builder().Text("").Long(0).Long(0).Long(2).Long(-3)});
    cases.push_back({200202, Builder().Text("").Long(0).Long(0).Long(2).Long(0x7fffffff)});
    for (Case& c : cases) {
        // A fresh world for each case keeps a half-read meter from affecting the next one, and
        // lets the same object id be used again.
        TWorld world;
        Builder none;
        none.Long(0);
        bool failed = false;
        try {
            stream_bytes::ReadBlockInto(&world, 100007, "metr", {{1600, none.Get()}, {c.kind, c.body.Get()}});
        } catch (const CVException& e) {
            // A CVException with another code leaves `failed` false, and an exception of any other
            // type, such as a failed allocation, escapes and fails the test.
            failed = e.GetCode() == 1928;
        } catch (const FileException&) {
            failed = true;
        }
        EXPECT_TRUE(failed) << c.kind;
    }
}

}  // namespace

}  // namespace
}  // namespace meter_view_test_cpp
