// Constraint symbols and two-point shapes in a shown view, 100 pixels per
// unit, the symbol size S = 0.4: where joints put their axle, ball and cube,
// how a switched joint is drawn, each two-point shape's extent, the list
// compilations and the picks.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "core/Orientation.h"
#include "core/TFormulaField.h"
#include "model/AttachmentElement.h"
#include "model/ColorHistory.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "render/drawables/DisplayList.h"
#include "render/drawables/TConstraintDrawable.h"
#include "support/body_scene.h"

namespace constraint_drawable_test_cpp {
namespace {

namespace {

constexpr int kSize = 300;
constexpr double kS = 0.4;
const FourCC kShown(1031u);
const FourCC kActiveWhen(1369u);

// A constraint that a condition switches, whatever its kind.
class SwitchedConstraint : public TConstraint {
public:
    using TConstraint::TConstraint;
    bool SupportsActivation() const override { return true; }
    bool IsAlwaysActive() const override { return false; }
};

class ConstraintDrawableTest : public ::testing::Test {
protected:
    ConstraintDrawableTest() : scene(kSize, kSize, 3.0) { scene.Space().SetSymbolSize(kS); }

    // A hidden coord on the ground: its own symbol stays out of the picture.
    TCoord* Coord(const Vector3& at, const Orientation& turn = Orientation()) {
        auto* coord = new TCoord;
        coord->SetId(scene.World().NewObjectId());
        scene.World().AddChild(coord);
        const double origin[3] = {at.x, at.y, at.z};
        coord->SetWorldFrame(CoordinateFrame(turn, origin));
        coord->SetShown(false);
        return coord;
    }
    TConstraint* Join(long code, const Vector3& a, const Vector3& b, const Orientation& turn = Orientation()) {
        auto* joint = new TConstraint(code);
        joint->SetId(scene.World().NewObjectId());
        scene.World().AddChild(joint);
        joint->AddAttachment(Coord(a, turn));
        joint->AddAttachment(Coord(b));
        joint->GetColorHistory()->SetColor(kBlue);
        return joint;
    }
    TConstraintDrawable* DrawableOf(TConstraint* c) { return scene.DrawableOf<TConstraintDrawable>(c); }
    // Looking along +y: screen x is world x, screen up world z.
    void LookFromFront() {
        const double origin[3] = {0, -10, 0};
        scene.View().SetCameraFrame(CoordinateFrame(Orientation(std::numbers::pi / 2, 0, 0), origin));
    }

    bool Blank(const QImage& image, double x, double y) {
        return WhiteAround(image, scene.Column(x), scene.Row(y), 0);
    }
    bool Inked(const QImage& image, double x, double y) { return !Blank(image, x, y); }
    bool Exact(const QImage& image, double x, double y, int radius = 1) {
        return ExactNear(image, scene.Column(x), scene.Row(y), kBlue, radius);
    }
    // The y of every inked pixel at x between y0 and y1, from the top.
    std::vector<double> InkedAlong(const QImage& image, double x, double y0, double y1) {
        std::vector<double> ys;
        for (int row = scene.Row(y1); row <= scene.Row(y0); ++row)
            if (!IsWhite(PixelAt(image, scene.Column(x), row))) ys.push_back((kSize / 2.0 - row - 0.5) / 100.0);
        return ys;
    }
    // The largest distance from the x axis of any ink over x0..x1.
    double HalfWidth(const QImage& image, double x0, double x1) {
        double widest = 0.0;
        for (int column = scene.Column(x0); column <= scene.Column(x1); ++column)
            for (int row = 0; row < kSize; ++row)
                if (!IsWhite(PixelAt(image, column, row)))
                    widest = std::max(widest, std::fabs((kSize / 2.0 - row - 0.5) / 100.0));
        return widest;
    }
    int InkedRowsAt(const QImage& image, double x, double y0, double y1) {
        return static_cast<int>(InkedAlong(image, x, y0, y1).size());
    }
    std::vector<uint32_t> NamesAt(double x, double y) {
        static uint32_t buffer[4096];
        const int cx = scene.Column(x), cy = scene.Row(y);
        const int count = scene.View().Pick(cx - 1, cy - 1, cx + 2, cy + 2, buffer, 4096, false, nullptr);
        std::vector<uint32_t> names;
        if (count > 0)
            for (const SelectionRecord& r : ReadSelectionRecords(buffer, count))
                names.insert(names.end(), r.names.begin(), r.names.end());
        return names;
    }
    static bool Has(const std::vector<uint32_t>& names, uint32_t name) {
        for (uint32_t n : names)
            if (n == name) return true;
        return false;
    }

    BodyScene scene;
};

TEST_F(ConstraintDrawableTest, JointsShowAnAxleABallOrACubeAtTheirSecondPoint) {
    // A revolute joint about z whose first coord's z axis lies along world
    // x: the axle, S/4 round and S/2 long, lies along x centred on p2.
    TConstraint* revolute = Join(2004, Vector3(-1.0, -1.0, 0), Vector3(-1.0, 0.0, 0), Orientation(0, std::numbers::pi / 2, 0));
    TConstraint* ball = Join(2007, Vector3(0.2, -1.0, 0), Vector3(0.2, 0.0, 0));
    TConstraint* rigid = Join(2000, Vector3(1.0, -1.0, 0), Vector3(1.0, 0.0, 0));
    ASSERT_EQ(revolute->GetFreeDofMask(), 64);
    ASSERT_EQ(ball->GetFreeDofMask(), 112);
    ASSERT_EQ(rigid->GetFreeDofMask(), 0);
    QImage image = scene.Grab();

    // The lines from p1 to p2, unlit in the constraint's colour.
    for (double x : {-1.0, 0.2, 1.0}) EXPECT_TRUE(Exact(image, x, -0.5)) << x;
    // The axle: 0.2 long along x, 0.1 round.
    EXPECT_TRUE(Inked(image, -1.0 + 0.09, 0.08));
    EXPECT_TRUE(Inked(image, -1.0 - 0.09, -0.08));
    EXPECT_TRUE(Blank(image, -1.0 + 0.12, 0.0));
    EXPECT_TRUE(Blank(image, -1.0, 0.12));
    // The ball of radius S/4.
    EXPECT_TRUE(Inked(image, 0.2 + 0.06, 0.06));
    EXPECT_TRUE(Blank(image, 0.2 + 0.08, 0.08));
    EXPECT_TRUE(Blank(image, 0.2 + 0.12, 0.0));
    // The cube of half-size S/4 reaches its corners.
    EXPECT_TRUE(Inked(image, 1.0 + 0.09, 0.09));
    EXPECT_TRUE(Inked(image, 1.0 - 0.09, 0.09));
    EXPECT_TRUE(Blank(image, 1.0 + 0.12, 0.0));

    // Each constraint's pixels hit its pick name.
    EXPECT_TRUE(Has(NamesAt(-1.0, -0.5), DrawableOf(revolute)->GetPickName()));
    EXPECT_TRUE(Has(NamesAt(0.2 + 0.06, 0.06), DrawableOf(ball)->GetPickName()));
    EXPECT_TRUE(Has(NamesAt(1.0 + 0.08, 0.08), DrawableOf(rigid)->GetPickName()));

    // In the kinematic mode the rigid joint goes, and a hidden joint draws.
    revolute->SetBoolAttr(kShown, false);
    image = scene.Grab();
    EXPECT_TRUE(Blank(image, -1.0 + 0.09, 0.08));
    scene.View().SetShadingMode(2);
    image = scene.Grab();
    EXPECT_TRUE(Inked(image, -1.0 + 0.09, 0.08));
    EXPECT_TRUE(Inked(image, 0.2 + 0.06, 0.06));
    EXPECT_TRUE(Blank(image, 1.0 + 0.09, 0.09));
    EXPECT_TRUE(Blank(image, 1.0, -0.5));
}

TEST_F(ConstraintDrawableTest, AJointAConditionSwitchesIsAnUnlitWireAtItsFirstPoint) {
    TConstraint* ball = Join(2007, Vector3(0, -0.5, 0), Vector3(0, 0.5, 0));
    ball->SetBoolAttr(kActiveWhen, true);
    ASSERT_TRUE(IsConditional(*ball));
    const QImage image = scene.Grab();
    EXPECT_TRUE(Blank(image, 0.06, 0.5 + 0.06));
    // At p1: every inked pixel of the ball is exactly the colour, and the
    // ball is an outline of lines, not a filled disc.
    int inked = 0, other = 0, blank = 0;
    for (double x = -0.09; x <= 0.09; x += 0.01)
        for (double y = -0.09; y <= 0.09; y += 0.01) {
            if (x * x + y * y > 0.09 * 0.09 || std::fabs(x) < 0.02) continue;
            const Rgb p = PixelAt(image, scene.Column(x), scene.Row(-0.5 + y));
            if (IsWhite(p))
                ++blank;
            else if (IsExactly(p, kBlue))
                ++inked;
            else
                ++other;
        }
    EXPECT_GT(inked, 4);
    EXPECT_GT(blank, 4);
    EXPECT_EQ(other, 0);

    // Always active again: solid and lit at p2.
    ball->SetBoolAttr(FourCC(1368u), true);
    ASSERT_FALSE(IsConditional(*ball));
    const QImage solid = scene.Grab();
    EXPECT_TRUE(Inked(solid, 0.06, 0.5 + 0.06));
    EXPECT_FALSE(IsExactly(PixelAt(solid, scene.Column(0.05), scene.Row(0.5 + 0.03)), kBlue));
    EXPECT_TRUE(Blank(solid, 0.06, -0.5 + 0.06));
}

TEST_F(ConstraintDrawableTest, AJointsListIsCompiledOnceAndRebuiltOnSelectionGridAndMoves) {
    TConstraint* joint = Join(2004, Vector3(-0.5, 0, 0), Vector3(0.5, 0, 0));
    TConstraintDrawable* drawable = DrawableOf(joint);
    scene.Grab();
    scene.Grab();
    EXPECT_EQ(drawable->GetList().GetCompileCount(), 1);

    // Selected: the cube of +-0.375 S round the symbol is in the list.
    const double h = 0.375 * kS;
    EXPECT_TRUE(Blank(scene.Grab(), 0.5 + h, h));
    joint->SetSelected(true);
    const QImage selected = scene.Grab();
    EXPECT_EQ(drawable->GetList().GetCompileCount(), 2);
    EXPECT_TRUE(Exact(selected, 0.5 + h, h));
    EXPECT_TRUE(Exact(selected, 0.5 - h, -h));

    scene.Space().SetSymbolSize(0.2);  // "Grid"
    const QImage smaller = scene.Grab();
    EXPECT_EQ(drawable->GetList().GetCompileCount(), 3);
    EXPECT_TRUE(Blank(smaller, 0.5 + h, h));
    EXPECT_TRUE(Exact(smaller, 0.5 + 0.075, 0.075));

    const double to[3] = {0.5, 0.8, 0};
    joint->GetAttachment(2)->SetWorldFrame(CoordinateFrame(to));
    const QImage moved = scene.Grab();
    EXPECT_EQ(drawable->GetList().GetCompileCount(), 4);
    EXPECT_TRUE(Exact(moved, 0.5 + 0.075, 0.8 + 0.075));
}

TEST_F(ConstraintDrawableTest, ASelectedTwoPointElementOnlyWidensItsLines) {
    TConstraint* rod = Join(3202, Vector3(-1, 0, 0), Vector3(1, 0, 0));
    TConstraintDrawable* drawable = DrawableOf(rod);
    EXPECT_EQ(InkedRowsAt(scene.Grab(), 0.0, -0.1, 0.1), 1);
    rod->SetSelected(true);
    EXPECT_EQ(InkedRowsAt(scene.Grab(), 0.0, -0.1, 0.1), 2);
    EXPECT_EQ(drawable->GetList().GetCompileCount(), 1);
    EXPECT_TRUE(Has(NamesAt(0.0, 0.0), drawable->GetPickName()));
}

TEST_F(ConstraintDrawableTest, TwoPointShapesSpanTheirPointsWithStubsExceptOnARope) {
    // p1 = (-1, 0, 0), p2 = (1, 0, 0): stubs to -0.8 and from 0.8; the
    // shape's half-width seen from above over the first and the second half
    // of the inner span.
    struct Case {
        long code;
        double firstHalf, secondHalf;
    };
    const double r = 0.1 * kS;
    const Case cases[] = {
        {3200, 2 * r, 2 * r},      // coil of radius 0.2 S
        {3202, 0.0, 0.0},          // a bar
        {3208, 2 * r, 1.2 * r},    // housing, then rod
        {3201, 0.0, 0.0},          // a taut rope
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TConstraint* element = Join(c.code, Vector3(-1, 0, 0), Vector3(1, 0, 0));
        if (c.code == 3201)
            dynamic_cast<AttachmentElement*>(element->GetElement())->SetLength(TFormulaField(2.0));
        const QImage image = scene.Grab();
        EXPECT_NEAR(HalfWidth(image, -0.7, -0.1), c.firstHalf, 0.012);
        EXPECT_NEAR(HalfWidth(image, 0.1, 0.7), c.secondHalf, 0.012);
        // The stubs (or the rope) are one line on the axis.
        EXPECT_EQ(InkedRowsAt(image, -0.9, -0.3, 0.3), 1);
        EXPECT_EQ(InkedRowsAt(image, 0.9, -0.3, 0.3), 1);
        EXPECT_TRUE(Exact(image, -0.9, 0.0));
        EXPECT_TRUE(Blank(image, -1.03, 0.0));
        EXPECT_TRUE(Blank(image, 1.03, 0.0));
        element->Destroy();
    }

    // A separator along z seen from above: the upper disc of radius 0.4 S.
    TConstraint* separator = Join(3203, Vector3(0, 0, -1), Vector3(0, 0, 1));
    const QImage top = scene.Grab();
    EXPECT_TRUE(Inked(top, 0.1, 0.1));
    EXPECT_TRUE(Blank(top, 0.13, 0.13));
    EXPECT_NEAR(HalfWidth(top, -0.01, 0.01), 4 * r, 0.012);
    // From the front: lines from the stubs to 0.4 and from 0.6 of the
    // distance, nothing between the discs.
    LookFromFront();
    const QImage front = scene.Grab();
    for (double z : {-0.7, -0.3, 0.3, 0.7}) EXPECT_TRUE(Exact(front, 0.0, z)) << z;
    EXPECT_TRUE(Blank(front, 0.0, 0.1));
    EXPECT_TRUE(Blank(front, 0.0, -0.1));
    separator->Destroy();
}

TEST_F(ConstraintDrawableTest, ASlackRopeSagsAlongMinusZDeepestAtItsMiddle) {
    LookFromFront();
    TConstraint* rope = Join(3201, Vector3(-0.8, 0, 0), Vector3(0.8, 0, 0));
    dynamic_cast<AttachmentElement*>(rope->GetElement())->SetLength(TFormulaField(2.0));
    const QImage image = scene.Grab();
    const double h = std::sqrt(3.0 * 1.6 * 0.4 / 8.0);  // 0.49
    const std::vector<double> middle = InkedAlong(image, 0.0, -1.0, 0.3);
    ASSERT_FALSE(middle.empty());
    EXPECT_NEAR(middle.back(), -h, 0.02);
    const std::vector<double> quarter = InkedAlong(image, -0.4, -1.0, 0.3);
    ASSERT_FALSE(quarter.empty());
    EXPECT_NEAR(quarter.back(), -0.75 * h, 0.03);
    // No stubs: the cord leaves its ends at once.
    EXPECT_TRUE(Blank(image, -0.7, 0.0));
}

TEST_F(ConstraintDrawableTest, AnActuatorAlongMinusZTurnsOver) {
    LookFromFront();
    Join(3208, Vector3(0, 0, 1), Vector3(0, 0, -1));
    const QImage image = scene.Grab();
    const double r = 0.1 * kS;
    // Housing from z = 0.8 down to 0, rod from 0 down to -0.8.
    auto halfWidth = [&](double z) {
        double widest = 0.0;
        for (double x = -0.2; x <= 0.2; x += 0.005)
            if (Inked(image, x, z)) widest = std::max(widest, std::fabs(x));
        return widest;
    };
    EXPECT_NEAR(halfWidth(0.4), 2 * r, 0.015);
    EXPECT_NEAR(halfWidth(-0.4), 1.2 * r, 0.015);
    EXPECT_NEAR(halfWidth(0.9), 0.0, 0.015);
}

TEST_F(ConstraintDrawableTest, ConditionalRodsAndTautRopesAreThreeDashesAndNearPointsOneLine) {
    // A rod's inner span -0.8..0.8 in dashes; a rope has no stubs, its
    // dashes cover -1..1.
    const struct {
        long code;
        double inked[4], blank[2];
    } cases[] = {{3202, {-0.9, -0.6, 0.0, 0.6}, {-0.3, 0.3}}, {3201, {-0.95, -0.8, 0.0, 0.8}, {-0.4, 0.4}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto* element = new SwitchedConstraint(c.code);
        element->SetId(scene.World().NewObjectId());
        scene.World().AddChild(element);
        element->AddAttachment(Coord(Vector3(-1, 0, 0)));
        element->AddAttachment(Coord(Vector3(1, 0, 0)));
        element->GetColorHistory()->SetColor(kBlue);
        if (c.code == 3201)
            dynamic_cast<AttachmentElement*>(element->GetElement())->SetLength(TFormulaField(2.0));
        const QImage image = scene.Grab();
        for (double x : c.inked) EXPECT_TRUE(Exact(image, x, 0.0)) << x;
        for (double x : c.blank) EXPECT_TRUE(Blank(image, x, 0.0)) << x;
        element->Destroy();
    }

    // Points within 0.2 S: a spring is one line.
    Join(3200, Vector3(0, 0, 0), Vector3(0.07, 0, 0));
    const QImage near = scene.Grab();
    EXPECT_TRUE(Exact(near, 0.035, 0.0, 0));
    EXPECT_TRUE(Blank(near, 0.035, 0.03));
}

}  // namespace

}  // namespace
}  // namespace constraint_drawable_test_cpp
