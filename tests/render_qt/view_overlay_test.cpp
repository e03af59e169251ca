// The dotted outline of the object under the mouse: its lines by kind of
// object, coinciding edges drawn once, the pixels it inverts and leaves
// alone, and drawing and erasing it.

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "core/CoordinateFrame.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TForce.h"
#include "model/TMassBody.h"
#include "model/TWorld.h"
#include "render/views/ViewTools.h"
#include "support/scene_view.h"
#include "support/test_gl_view.h"

namespace view_overlay_test_cpp {
namespace {

namespace {

constexpr int kW = SceneView::kWidth;
constexpr int kH = SceneView::kHeight;

CoordinateFrame FrameAt(double x, double y, double z) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(origin);
}

// Distance of pixel (x, y) from the segment.
double DistanceToSegment(double x, double y, const OverlayLine& line) {
    const double ax = line.from.x, ay = line.from.y, bx = line.to.x, by = line.to.y;
    const double dx = bx - ax, dy = by - ay;
    const double length2 = dx * dx + dy * dy;
    // Position of the nearest point along the line, 0 at its start and 1 at its end. For pixel
    // (25, 13) and the line (20, 10) to (120, 10) it is 500 / 10000 = 0.05, the nearest point is
    // (25, 10) and the distance 3. A line of no length would divide by zero, so it counts as its
    // start point.
    double t = length2 > 0 ? ((x - ax) * dx + (y - ay) * dy) / length2 : 0.0;
    // Keeps the nearest point on the segment. Pixel (123, 14) with the same line gives 1.03, which
    // becomes 1, and the distance to the end (120, 10) is 5.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(x - (ax + t * dx), y - (ay + t * dy));
}

// The selection tool as far as hovering goes: it wants the outline.
class HoverTool : public ViewTool {
public:
    void HandleMouse(int, ScreenPoint, int) override {}
    bool IsTrackingFinished(bool, int) override { return true; }
    void EndTracking(bool, bool) override {}
    bool HandleKey(int) override { return false; }
    void GetStatusText(int, int, const PickHitList&, std::string&) override {}
    bool AcceptsHoverFeedback() override { return true; }
    void DrawFeedback() override {}
    void Commit() override {}
};

// A tool whose feedback is lines in client pixels, drawn over each frame.
class LineFeedbackTool : public HoverTool {
public:
    explicit LineFeedbackTool(C3DOpenGLView& view) : view_(view) {}
    // Lines and style are read at each paint, so a test can change them between two frames and the
    // next frame shows the new ones.
    void DrawFeedback() override { COpenGLView::PaintClientLines(lines, view_.GetWidth(), view_.GetHeight(), style); }

    std::vector<OverlayLine> lines;
    ClientLineStyle style;

private:
    C3DOpenGLView& view_;
};

class ViewOverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearToolMakers();
        // The maker is in place before the scene is built, so any tool the view asks for from then
        // on is a HoverTool.
        SetToolMaker(ToolClass::TClickSelectTracker,
                     [](const ToolRequest&) -> std::unique_ptr<ViewTool> { return std::make_unique<HoverTool>(); });
        scene = std::make_unique<SceneView>();
        // A fatal failure here makes the framework skip the test body, while TearDown still runs.
        ASSERT_TRUE(scene->Widget().IsViewReady());
        scene->Grab();
    }
    void TearDown() override {
        // The view goes while the makers are still set. Clearing them afterwards keeps a maker
        // that captured one test's locals from being called in the next test.
        scene.reset();
        ClearToolMakers();
    }

    C3DOpenGLView& view() { return scene->View(); }
    // Refers to the overlay's current list, which changes with each draw and erase. Copy it to
    // compare with a later state.
    const std::vector<OverlayLine>& Lines() { return view().GetOverlay().Lines(); }

    // Looks straight down -z without perspective: front and back faces of
    // the box fall on the same pixels.
    void LookAlongZ() {
        view().SetPerspective(false);
        // Four units from top to bottom: the whole box in sight.
        view().SetIsoZoom(4.0);
        // Renders a frame with the new projection before the test picks or measures anything.
        scene->Grab();
    }
    // The pixel where a world point should appear. Without perspective, depth along z does not
    // move it, so z = 0 serves for the front and back faces alike.
    ClientPoint Iso(const Vector3& world) {
        return ProjectOrthographic(FrameAt(0, 0, 5), view().GetIsoZoom(), world);
    }
    TCoord* AddCoord(double x, double y, double z) {
        auto* coord = new TCoord();
        coord->SetId(scene->World().NewObjectId());
        scene->World().AddChild(coord);
        coord->SetWorldFrame(FrameAt(x, y, z));
        return coord;
    }
    TConstraint* AddConstraint(long code, std::initializer_list<TCoord*> coords) {
        auto* constraint = new TConstraint(code);
        constraint->SetId(scene->World().NewObjectId());
        scene->World().AddChild(constraint);
        // Attached in list order, which matters: the tests tell the first coord from the second.
        // The list may be shorter than the constraint needs, which gives an incomplete one.
        for (TCoord* coord : coords) constraint->AddAttachment(coord);
        return constraint;
    }
    // The centre of the lines' end points.
    ClientPoint LinesCentre() {
        // Middle of the extremes, not an average of the points, so the number of lines ending at a
        // corner has no influence. With no lines the start values cancel out to (0, 0), so check
        // first that there are some.
        double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
        for (const OverlayLine& line : Lines())
            for (const CanvasPoint& p : {line.from, line.to}) {
                left = std::min<double>(left, p.x);
                right = std::max<double>(right, p.x);
                top = std::min<double>(top, p.y);
                bottom = std::max<double>(bottom, p.y);
            }
        return ClientPoint{(left + right) / 2, (top + bottom) / 2};
    }

    std::unique_ptr<SceneView> scene;
};

TEST_F(ViewOverlayTest, HoveringTheBoxOutlinesItOnceEachLineAndInvertsOnlyThePixelsUnderIt) {
    LookAlongZ();
    // Taken before the hover, as the reference both for the inverted pixels and for the state
    // after the outline is gone.
    const QImage before = scene->Grab();
    view().TrackHover(kW / 2, kH / 2);
    ASSERT_EQ(view().GetOverlayObject(), scene->Box());
    ASSERT_TRUE(view().IsOverlayDrawn());

    // Seen along z the twelve edges fall on four lines (each once) and four
    // points; the lines are the box's square grown by 2.5% a side.
    const ClientPoint lo = Iso(Vector3(-0.525, -0.525, 0)), hi = Iso(Vector3(0.525, 0.525, 0));
    std::vector<OverlayLine> lines;
    for (const OverlayLine& line : Lines())
        if (!(line.from == line.to)) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u);
    // The eight edges of the front and back faces pair up into four lines, and the four edges
    // along z shrink to a point each: 4 + 4 = 8 entries.
    EXPECT_EQ(Lines().size(), 8u);
    for (size_t i = 0; i < lines.size(); ++i) {
        // A line listed twice would be inverted twice, which puts the old pixels back and makes it
        // vanish.
        for (size_t j = 0; j < i; ++j) EXPECT_FALSE(lines[i].SameLine(lines[j]));
        for (const CanvasPoint& p : {lines[i].from, lines[i].to}) {
            // Each end has to lie at a corner of the grown square, give or take one pixel for
            // rounding.
            EXPECT_TRUE(std::abs(p.x - lo.x) <= 1 || std::abs(p.x - hi.x) <= 1) << p.x;
            EXPECT_TRUE(std::abs(p.y - lo.y) <= 1 || std::abs(p.y - hi.y) <= 1) << p.y;
        }
    }

    const QImage after = scene->Grab();
    long inverted = 0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const Rgb a = PixelAt(before, x, y), b = PixelAt(after, x, y);
            // Unchanged pixels are the gaps between dots and everything away from the outline;
            // only changed ones are checked and counted.
            if (a.r == b.r && a.g == b.g && a.b == b.b) continue;
            EXPECT_EQ(b.r, 255 - a.r);
            EXPECT_EQ(b.g, 255 - a.g);
            EXPECT_EQ(b.b, 255 - a.b);
            double nearest = 1e9;
            for (const OverlayLine& line : lines) nearest = std::min(nearest, DistanceToSegment(x, y, line));
            // A changed pixel further than one pixel from all four lines would mean that something
            // else was drawn.
            EXPECT_LE(nearest, 1.0) << x << "," << y;
            ++inverted;
        }
    }
    // A dotted line inverts about half its pixels.
    const double perimeter = 2.0 * ((hi.x - lo.x) + (lo.y - hi.y));
    // Pixel rows grow downwards, so the lower corner has the larger y and both terms of the
    // perimeter are positive. A perimeter of 400 pixels would allow 121 to 319 inverted ones.
    EXPECT_GT(inverted, 0.3 * perimeter);
    EXPECT_LT(inverted, 0.8 * perimeter);

    // Hovering the background takes it away.
    view().TrackHover(5, 5);
    EXPECT_EQ(view().GetOverlayObject(), nullptr);
    EXPECT_TRUE(view().GetOverlay().IsEmpty());
    const QImage cleared = scene->Grab();
    // A spot check at the start of each former line, where the colour from before the hover must
    // be back.
    for (const OverlayLine& line : lines) {
        const Rgb a = PixelAt(before, line.from.x, line.from.y), c = PixelAt(cleared, line.from.x, line.from.y);
        EXPECT_TRUE(a.r == c.r && a.g == c.g && a.b == c.b);
    }
}

TEST_F(ViewOverlayTest, DrawingTwiceDrawsOnceAndErasingTakesTheOutlineAway) {
    view().SetOverlayObject(scene->Box());
    // A copy, because the overlay's own list is emptied and refilled below.
    const std::vector<OverlayLine> drawn = Lines();
    ASSERT_EQ(drawn.size(), 12u);  // in perspective no two edges coincide
    // The outline is already drawn. Since drawing inverts, a second pass would wipe it out instead
    // of repeating it.
    view().DrawOverlay();
    EXPECT_EQ(Lines().size(), 12u);
    view().EraseOverlay();
    EXPECT_TRUE(view().GetOverlay().IsEmpty());
    EXPECT_FALSE(view().IsOverlayDrawn());
    // Erasing with nothing drawn has to change nothing; inverting again here would bring the
    // outline back.
    view().EraseOverlay();
    EXPECT_TRUE(view().GetOverlay().IsEmpty());
    // Erasing removed the lines but not the object, so they come back without setting it again.
    view().DrawOverlay();
    EXPECT_EQ(Lines().size(), 12u);
    // Each new frame carries the outline again.
    scene->Grab();
    EXPECT_EQ(Lines().size(), 12u);
    EXPECT_TRUE(view().IsOverlayDrawn());
}

TEST_F(ViewOverlayTest, AToolsFeedbackLinesAreDrawnOverEachFrameAndLeaveNoGhost) {
    LineFeedbackTool* tool = nullptr;
    SetToolMaker(ToolClass::TClickSelectTracker, [&](const ToolRequest&) -> std::unique_ptr<ViewTool> {
        auto made = std::make_unique<LineFeedbackTool>(view());
        // The view owns the tool; this plain pointer only lets the test change its lines and
        // style.
        tool = made.get();
        return made;
    });
    ASSERT_NE(view().GetTool(), nullptr);
    // Filled in by the maker, so it shows that the view's tool came from the maker set above and
    // not from the fixture's.
    ASSERT_NE(tool, nullptr);
    const QImage before = scene->Grab();
    // Rows 10 and 30 lie above the box, on the white background.
    for (int x = 20; x < 120; ++x)
        for (int y : {10, 30}) ASSERT_EQ(PixelAt(before, x, y).g, 255) << x << "," << y;

    // The line covers the 100 pixels from x = 20 to 119. A solid one may miss up to three of them,
    // a dotted one blackens roughly half. On white, inverting also gives black, so both solid rows
    // expect the same counts.
    const struct {
        bool dotted;
        bool inverting;
        int minimumBlack;
        int maximumBlack;
    } rows[] = {{false, false, 97, 100}, {true, true, 35, 65}, {false, true, 97, 100}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.dotted << row.inverting);
        tool->style = ClientLineStyle{row.dotted, row.inverting};
        tool->lines = {OverlayLine{CanvasPoint{20, 10}, CanvasPoint{120, 10}}};
        const QImage drawn = scene->Grab();
        int black = 0;
        for (int x = 20; x < 120; ++x) {
            const Rgb p = PixelAt(drawn, x, 10);
            // Pure black or pure white only: a blended edge pixel would be neither.
            EXPECT_TRUE((p.r == 0 && p.g == 0 && p.b == 0) || (p.r == 255 && p.g == 255 && p.b == 255)) << x;
            if (p.g == 0) ++black;
        }
        EXPECT_GE(black, row.minimumBlack);
        EXPECT_LE(black, row.maximumBlack);
        // Two rows below the line the background must stay white, so the line is thin.
        EXPECT_EQ(PixelAt(drawn, 70, 12).g, 255);

        // The line moves between frames: the old place is background again.
        tool->lines = {OverlayLine{CanvasPoint{20, 30}, CanvasPoint{120, 30}}};
        const QImage moved = scene->Grab();
        int blackThere = 0;
        for (int x = 20; x < 120; ++x) {
            // If the earlier line were left standing, its black pixels would still show in row 10.
            ASSERT_EQ(PixelAt(moved, x, 10).g, 255) << x;
            if (PixelAt(moved, x, 30).g == 0) ++blackThere;
        }
        EXPECT_GE(blackThere, row.minimumBlack);
    }
}

TEST_F(ViewOverlayTest, LoadsAndConstraintsWithoutTheirCoordsShowNothingAndARopeOneLine) {
    LookAlongZ();
    auto* force = new TForce();
    force->SetId(scene->World().NewObjectId());
    scene->World().AddChild(force);
    // A force that was given no coord has no place in the scene, so the overlay stays empty rather
    // than drawing at some default position.
    view().SetOverlayObject(force);
    EXPECT_TRUE(view().GetOverlay().IsEmpty());

    TCoord* a = AddCoord(-0.8, 0.3, 0.0);
    TCoord* b = AddCoord(0.6, -0.4, 0.0);
    // This kind takes two coords, as the joint test below shows; with one attached there is
    // nothing to outline.
    view().SetOverlayObject(AddConstraint(2007, {a}));
    EXPECT_TRUE(view().GetOverlay().IsEmpty());

    view().SetOverlayObject(AddConstraint(3201, {a, b}));
    ASSERT_EQ(Lines().size(), 1u);
    const ClientPoint pa = Iso(Vector3(-0.8, 0.3, 0.0)), pb = Iso(Vector3(0.6, -0.4, 0.0));
    // The line runs from the first attached coord to the second, so swapping its ends would fail
    // here.
    EXPECT_NEAR(Lines()[0].from.x, pa.x, 1.0);
    EXPECT_NEAR(Lines()[0].from.y, pa.y, 1.0);
    EXPECT_NEAR(Lines()[0].to.x, pb.x, 1.0);
    EXPECT_NEAR(Lines()[0].to.y, pb.y, 1.0);
}

TEST_F(ViewOverlayTest, AJointsCubeSitsAtTheSecondCoordUnlessAConditionSwitchesIt) {
    LookAlongZ();
    TCoord* a = AddCoord(-0.8, 0.3, 0.0);
    TCoord* b = AddCoord(0.6, -0.4, 0.0);
    TConstraint* joint = AddConstraint(2007, {a, b});
    view().SetOverlayObject(joint);
    ASSERT_FALSE(Lines().empty());
    ClientPoint centre = LinesCentre();
    const ClientPoint pa = Iso(Vector3(-0.8, 0.3, 0.0)), pb = Iso(Vector3(0.6, -0.4, 0.0));
    // The cube is symmetric about its coord, so the centre of its lines falls on the pixel of that
    // coord, here the second one.
    EXPECT_NEAR(centre.x, pb.x, 1.0);
    EXPECT_NEAR(centre.y, pb.y, 1.0);

    // Taking the object away first means that the lines checked next were built after the
    // attribute changed.
    view().SetOverlayObject(nullptr);
    ASSERT_TRUE(joint->SetBoolAttr(FourCC(1369u), true));  // active when a formula says so
    view().SetOverlayObject(joint);
    ASSERT_FALSE(Lines().empty());
    centre = LinesCentre();
    // The same joint now sits at its first coord, though neither coord has moved.
    EXPECT_NEAR(centre.x, pa.x, 1.0);
    EXPECT_NEAR(centre.y, pa.y, 1.0);
}

TEST_F(ViewOverlayTest, ACoordIsOutlinedByAFlatSquareOfItsSymbolSize) {
    LookAlongZ();
    TCoord* coord = AddCoord(0.2, 0.1, 0.0);
    view().SetOverlayObject(coord);
    // Seen along its z axis the flat box is one square: four lines.
    long lines = 0;
    // Entries whose two ends fall on the same pixel are edges seen end on, and they do not count
    // as lines.
    for (const OverlayLine& line : Lines()) lines += line.from == line.to ? 0 : 1;
    EXPECT_EQ(lines, 4);
    const ClientPoint centre = LinesCentre(), at = Iso(Vector3(0.2, 0.1, 0.0));
    // The square is centred on the coord's origin instead of starting there with a corner.
    EXPECT_NEAR(centre.x, at.x, 1.0);
    EXPECT_NEAR(centre.y, at.y, 1.0);
}

}  // namespace

}  // namespace
}  // namespace view_overlay_test_cpp
