// The geometry behind constraint symbols, two-point shapes, resize handles,
// vector arrows and the centre-of-mass ball, as numbers.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/TBoundingBox.h"
#include "render/drawables/ConstraintShapes.h"
#include "render/drawables/TComMarkerDrawable.h"
#include "render/drawables/TGLMarkerDrawable.h"
#include "render/drawables/TVectorDrawable.h"

namespace constraint_shapes_test_cpp {
namespace {

using namespace constraint_shapes;

namespace {

// Compares part by part, so the tolerance is absolute for each coordinate and not for the distance
// between the points. Cases at other scales therefore pass their own tolerance, such as 1e-12 * L
// for the rope.
void ExpectNear(const Vector3& a, const Vector3& b, double tolerance = 1e-12) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

size_t PointCount(const Strips& strips) {
    size_t count = 0;
    for (const Strip& s : strips) count += s.size();
    return count;
}

// Sums within each strip only, so the gap between two strips adds nothing. Starting at i = 1 lets
// an empty or one-point strip count as zero.
double PathLength(const Strips& strips) {
    double length = 0.0;
    for (const Strip& s : strips)
        for (size_t i = 1; i < s.size(); ++i) length += (s[i] - s[i - 1]).Length();
    return length;
}

// Rodrigues' formula: v turned by the angle about the axis.
Vector3 Turned(const Vector3& v, const Turn& turn) {
    // The formula needs a unit axis, so the turn's axis may have any length except zero. That
    // holds even for a turn of 0 degrees, because the division happens first.
    const Vector3 k = turn.axis * (1.0 / turn.axis.Length());
    const double a = turn.degrees * std::numbers::pi / 180.0;
    return v * std::cos(a) + k.Cross(v) * std::sin(a) + k * (k.Dot(v) * (1.0 - std::cos(a)));
}

}  // namespace

TEST(ConstraintShapesTest, DrawingsAreChosenByFreedomsAndTypeCodes) {
    // 112 is 16 + 32 + 64. All three bits give the ball, none of them the cube, and one or two the
    // axles. The low bits, 7 = 1 + 2 + 4, change nothing in the cases tried.
    EXPECT_EQ(JointRotationFor(112), JointRotation::kBall);
    EXPECT_EQ(JointRotationFor(112 | 7), JointRotation::kBall);
    EXPECT_EQ(JointRotationFor(0), JointRotation::kCube);
    EXPECT_EQ(JointRotationFor(7), JointRotation::kCube);
    EXPECT_EQ(JointRotationFor(64), JointRotation::kAxles);
    EXPECT_EQ(JointRotationFor(16 | 32), JointRotation::kAxles);

    for (long code : {2064L, 2128L, 2192L}) EXPECT_EQ(AxleDecorationFor(code), AxleDecoration::kMotorBlock) << code;
    for (long code : {3209L, 3210L, 3211L}) EXPECT_EQ(AxleDecorationFor(code), AxleDecoration::kCoil) << code;
    // 3200 has no axle decoration, yet it is a coil among the two-point shapes below. The two
    // lookups answer separately for the same code.
    for (long code : {2000L, 2007L, 3200L}) EXPECT_EQ(AxleDecorationFor(code), AxleDecoration::kNone) << code;

    const struct {
        long code;
        TwoPointShape shape;
    } shapes[] = {{3200, TwoPointShape::kCoil},     {3201, TwoPointShape::kCord},     {3202, TwoPointShape::kBar},
                  {3203, TwoPointShape::kDiscs},    {3208, TwoPointShape::kActuator}, {2256, TwoPointShape::kActuator},
                  {2512, TwoPointShape::kActuator}, {2768, TwoPointShape::kActuator}, {2007, TwoPointShape::kNone}};
    for (const auto& c : shapes) EXPECT_EQ(TwoPointShapeFor(c.code), c.shape) << c.code;
}

TEST(ConstraintShapesTest, PointsWithinAFifthOfTheSymbolSizeAreOneLine) {
    const double S = 0.5;
    // Coinciding points count as short, so a span without any direction falls on this side of the
    // choice.
    EXPECT_TRUE(IsShortSpan(Vector3(1, 1, 1), Vector3(1, 1, 1), S));
    EXPECT_TRUE(IsShortSpan(Vector3(0, 0, 0), Vector3(0.0999, 0, 0), S));
    EXPECT_FALSE(IsShortSpan(Vector3(0, 0, 0), Vector3(0.1001, 0, 0), S));
    // Each part is below the limit of 0.1, but the distance is 0.06 * sqrt(3) = 0.104. This case
    // fails if the parts are compared one at a time.
    EXPECT_FALSE(IsShortSpan(Vector3(0, 0, 0), Vector3(0.06, 0.06, 0.06), S));
}

TEST(ConstraintShapesTest, TheReferenceAxisIsTheDirectionsSmallestPartSigned) {
    // The rows fix the order of the choice: x wins only if its size is strictly the smallest, then
    // z if |z| <= |y|, else y. The axis takes the sign of the chosen part. For (3, 2, -1), x is
    // the largest and |z| = 1 <= 2, which gives -z.
    const struct {
        Vector3 direction, axis;
    } cases[] = {
        {Vector3(1, 0, 0), Vector3(0, 0, 1)},     // |y| = |z|: z
        {Vector3(-1, 0, 0), Vector3(0, 0, 1)},    // a zero part counts as +
        {Vector3(0, -1, 0), Vector3(0, 0, 1)},    // x not strictly smallest
        {Vector3(0.1, -3, -2), Vector3(1, 0, 0)}, // x smallest
        {Vector3(-0.1, 3, 2), Vector3(-1, 0, 0)},
        {Vector3(3, -2, 1), Vector3(0, 0, 1)},    // |z| <= |y|
        {Vector3(3, 2, -1), Vector3(0, 0, -1)},
        {Vector3(3, 1, -2), Vector3(0, 1, 0)},    // |z| > |y|: y
        {Vector3(3, -1, 2), Vector3(0, -1, 0)},
    };
    for (const auto& c : cases) ExpectNear(ReferenceAxis(c.direction), c.axis);
}

TEST(ConstraintShapesTest, ASpringAlongXCoilsAtTwiceRFromItsAxisOverTheInnerSpan) {
    const Vector3 dir(2, 0, 0);
    const double r = 0.05;
    const Strips coil = SpringCoil(dir, r, false);
    ASSERT_EQ(coil.size(), 1u);
    const Strip& s = coil[0];
    // Two lead-in points, 40 coil points and two lead-out points. Numbered as in the dashed case
    // below, the coil runs from i = 5 to 44, so point i is stored at index i - 3.
    ASSERT_EQ(s.size(), 44u);
    ExpectNear(s.front(), Vector3(0, 0, 0));
    ExpectNear(s[1], Vector3(0.16, 0, 0));
    ExpectNear(s[s.size() - 2], Vector3(1.44, 0, 0));
    // The spring ends at 0.8 of the direction, 1.6 of 2. The straight leads take the first and
    // last tenth of that, which puts the inner ends at 0.16 and 1.44.
    ExpectNear(s.back(), Vector3(1.6, 0, 0));
    // Skips the two lead points at either end, which lie on the axis and would fail the radius
    // check.
    for (size_t i = 2; i + 2 < s.size(); ++i) {
        EXPECT_NEAR(std::hypot(s[i].y, s[i].z), 2 * r, 1e-12) << i;
        EXPECT_GE(s[i].x, 0.16 - 1e-12);
        EXPECT_LE(s[i].x, 0.8 * 0.88 * 2 + 1e-12);
    }
    // The first coil point: s = 0.1, phi = 1.6 pi; a = x cross z = -y,
    // b = x cross a = -z.
    const double phi = 1.6 * std::numbers::pi;
    // Fixes the starting angle and the reference directions, which the radius check above cannot
    // see.
    ExpectNear(s[2], Vector3(0.16, -2 * r * std::sin(phi), -2 * r * std::cos(phi)));

    // Dashed: one point left out after every tenth, five strips.
    const Strips dashed = SpringCoil(dir, r, true);
    ASSERT_EQ(dashed.size(), 5u);
    // The points at i = 11, 21, 31 and 41 are left out, so 44 - 4 = 40 remain, in strips of 8, 9,
    // 9, 9 and 5.
    EXPECT_EQ(PointCount(dashed), 40u);
    EXPECT_EQ(dashed[0].size(), 2u + 6u);  // lead-in, i = 5..10
    ExpectNear(dashed[1].front(), coil[0][2 + 12 - 5]);  // resumes at i = 12
    ExpectNear(dashed.back().back(), Vector3(1.6, 0, 0));
}

TEST(ConstraintShapesTest, ASlackRopeSagsAParabolaAboutAsLongAsTheRope) {
    // A 10 cm rope with its ends 8 cm apart sags 24.5 mm at its middle; a
    // 10 m one 2.45 m; both cords are within 4 % of the rope's length.
    for (double L : {0.1, 10.0}) {
        const double d = 0.8 * L;
        // Comes from the short series for a parabola's length, L = d + 8 h^2 / (3 d), solved for
        // h. With L = 0.1 and d = 0.08, h = sqrt(0.0006) = 0.0245. The series is cut off, so the
        // drawn cord comes out about 3 % shorter than L, which is why the length check below is
        // loose.
        const double h = std::sqrt(3.0 * d * (L - d) / 8.0);
        EXPECT_NEAR(RopeSag(0.5, L, d), h, 1e-12);
        EXPECT_NEAR(h / L, 0.2449, 1e-4);
        // A parabola that is zero at both ends has 4 t (1 - t) of its full sag at the fraction t,
        // and at a quarter that is 0.75.
        EXPECT_NEAR(RopeSag(0.25, L, d), 0.75 * h, 1e-12);
        const Strips cord = RopeCord(Vector3(d, 0, 0), L, false);
        ASSERT_EQ(cord.size(), 1u);
        ASSERT_EQ(cord[0].size(), 21u);
        ExpectNear(cord[0][10], Vector3(d / 2, 0, -h), 1e-12 * L);
        ExpectNear(cord[0][0], Vector3(0, 0, 0));
        ExpectNear(cord[0][20], Vector3(d, 0, 0), 1e-12 * L);
        for (const Vector3& p : cord[0]) EXPECT_GE(p.z, -h - 1e-12);
        EXPECT_NEAR(PathLength(cord), L, 0.04 * L);
    }
    EXPECT_EQ(RopeSag(0.5, 1.0, 1.0), 0.0);
    // With the ends further apart than the rope is long, L - d is negative and the root would not
    // be a number. The sag must be exactly zero here, as it is at d = L.
    EXPECT_EQ(RopeSag(0.5, 1.0, 1.5), 0.0);

    // Dashed: strips end after i mod 7 = 3, the next point left out.
    const Strips dashed = RopeCord(Vector3(0.8, 0, 0), 1.0, true);
    // Of the points 0 to 20, numbers 4, 11 and 18 are dropped, leaving 0-3, 5-10, 12-17 and 19-20.
    // The second strip thus starts at 5 / 20 = 0.25 of the span.
    ASSERT_EQ(dashed.size(), 4u);
    EXPECT_EQ(dashed[0].size(), 4u);
    EXPECT_EQ(dashed[1].size(), 6u);
    EXPECT_EQ(dashed[2].size(), 6u);
    EXPECT_EQ(dashed[3].size(), 2u);
    EXPECT_NEAR(dashed[1].front().x, 0.8 * 0.25, 1e-12);
}

TEST(ConstraintShapesTest, ATautRopeIsStraightAndDashedInThree) {
    const Vector3 dir(0, 3, 0);
    const Strips taut = RopeCord(dir, 3.0, false);
    ASSERT_EQ(taut.size(), 1u);
    ASSERT_EQ(taut[0].size(), 2u);
    ExpectNear(taut[0][1], dir);

    // The rope is shorter than the span, so it is drawn straight across the whole span and not cut
    // off at its own length.
    const Strips dashes = RopeCord(dir, 2.0, true);
    ASSERT_EQ(dashes.size(), 3u);
    // Dashes and gaps are each a fifth of the span: 3 / 5 = 0.6.
    const double ends[3][2] = {{0.0, 0.6}, {1.2, 1.8}, {2.4, 3.0}};
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(dashes[k].size(), 2u);
        ExpectNear(dashes[k][0], Vector3(0, ends[k][0], 0), 1e-12);
        ExpectNear(dashes[k][1], Vector3(0, ends[k][1], 0), 1e-12);
    }
    // Both arguments are end points, not a start and a direction. The second dash starts two
    // fifths of the way from 1 to 2, at 1.4.
    const Strips rod = ThreeDashes(Vector3(1, 0, 0), Vector3(2, 0, 0));
    ExpectNear(rod[1][0], Vector3(1.4, 0, 0), 1e-12);
    ExpectNear(rod[2][1], Vector3(2, 0, 0), 1e-12);
}

TEST(ConstraintShapesTest, TheTurnLaysZAlongTheDirection) {
    // Straight down is the special case: z and the direction are parallel, so their cross product
    // is zero and gives no axis. The x axis has to stand in for it.
    const Turn down = TurnOntoDirection(Vector3(0, 0, -1));
    EXPECT_NEAR(down.degrees, 180.0, 1e-12);
    ExpectNear(down.axis, Vector3(1, 0, 0));
    EXPECT_NEAR(TurnOntoDirection(Vector3(0, 0, 1)).degrees, 0.0, 1e-12);
    // Checks the effect of the turn and not its axis and angle, so a different but equivalent pair
    // would pass as well. The directions must have unit length, because a turn keeps the length of
    // z.
    for (Vector3 u : {Vector3(1, 0, 0), Vector3(0, -1, 0), Vector3(0, 0, -1), Vector3(1, 2, -2) * (1.0 / 3.0),
                      Vector3(-0.6, 0, 0.8)})
        ExpectNear(Turned(Vector3(0, 0, 1), TurnOntoDirection(u)), u, 1e-12);
}

TEST(ConstraintShapesTest, TheRotaryCoilRisesTwoTurnsAlongTheAxle) {
    // The coil's radius is three quarters of L, here 0.75 * 0.4 = 0.3.
    const double L = 0.4, r = 0.3;
    const Strip coil = RotaryCoil(L);
    ASSERT_EQ(coil.size(), 20u);
    for (const Vector3& p : coil) EXPECT_NEAR(std::hypot(p.x, p.y), r, 1e-12);
    EXPECT_NEAR(coil.front().z, 0.1 * r, 1e-12);
    EXPECT_NEAR(coil.back().z, 1.05 * r, 1e-12);
    // Height follows (i - 8) * 0.05 r + 0.5 r: 0.1 r at i = 0, 0.35 r here and 1.05 r at i = 19.
    ExpectNear(coil[5], Vector3(-r, 0, (5 - 8) * r * 0.05 + r * 0.5), 1e-12);
}

TEST(ConstraintShapesTest, TheMotorBlockAndTheCubeAreClosedPrismsFacingOutward) {
    const double L = 0.6;
    const std::vector<Quad> block = MotorBlock(L);
    ASSERT_EQ(block.size(), 6u);
    // -z, +z, +y, -y, +x, -x.
    const Vector3 roughly[6] = {Vector3(0, 0, -1), Vector3(0, 0, 1), Vector3(0, 1, 0),
                                Vector3(0, -1, 0), Vector3(1, 0, 0), Vector3(-1, 0, 0)};
    // Gathers the corners of all six faces. It has to start out empty: if it already held the
    // origin, the lowest z would be 0 and not L / 8.
    TBoundingBox box;
    for (int f = 0; f < 6; ++f) {
        const Quad& q = block[f];
        // Only a rough match, because the block widens from x = 0 outward and its +y and -y faces
        // are slanted. The cube below has no slant and is held to the exact directions.
        EXPECT_GT(q.normal.Dot(roughly[f]), 0.5) << f;
        EXPECT_NEAR(q.normal.Length(), 1.0, 1e-12);
        // Counter-clockwise seen from outside, all four on one plane.
        const Vector3 turn = (q.corners[1] - q.corners[0]).Cross(q.corners[2] - q.corners[1]);
        // The corner order and the stored normal are separate data, so reversing one without the
        // other fails here.
        EXPECT_GT(turn.Dot(q.normal), 0.0) << f;
        for (const Vector3& c : q.corners) {
            EXPECT_NEAR((c - q.corners[0]).Dot(q.normal), 0.0, 1e-12) << f;
            double p[3] = {c.x, c.y, c.z};
            box.AddPoint(p);
        }
    }
    EXPECT_NEAR(box.Min()[2], L / 8, 1e-12);
    EXPECT_NEAR(box.Max()[2], 7 * L / 8, 1e-12);
    EXPECT_NEAR(box.Max()[0], 2 * L / 3, 1e-12);
    EXPECT_NEAR(box.Max()[1], 0.75 * L, 1e-12);
    // The narrow face at x = 0.
    for (const Vector3& c : block[5].corners) {
        EXPECT_NEAR(c.x, 0.0, 1e-12);
        EXPECT_NEAR(std::fabs(c.y), L / 2, 1e-12);
    }

    const std::vector<Quad> cube = JointCube(0.25);
    ASSERT_EQ(cube.size(), 6u);
    for (int f = 0; f < 6; ++f) {
        ExpectNear(cube[f].normal, roughly[f]);
        // Every corner lies 0.25 out along its face's normal, so the argument is half the cube's
        // side and the cube is centred on the origin.
        for (const Vector3& c : cube[f].corners) EXPECT_NEAR(c.Dot(cube[f].normal), 0.25, 1e-12);
    }
}

TEST(ResizeHandleTest, HandlesStandOutwardFromEveryFaceWhereverTheOriginIs) {
    const double R = 0.1;
    // A unit cube on its origin, and a box that does not straddle its origin
    // (as a mesh or an extrusion may be): every handle points away from the
    // box, its stem from R to 5 R beyond the face centre.
    const double centred[2][3] = {{-0.5, -0.5, -0.5}, {0.5, 0.5, 0.5}};
    const double offCentre[2][3] = {{0.0, 0.0, 0.0}, {2.0, 1.0, 3.0}};
    for (const auto& corners : {centred, offCentre}) {
        const TBoundingBox box(corners[0], corners[1]);
        double c[3];
        box.GetCenter(c);
        // The face numbers do not follow one sign pattern: x and z list their + face first, but
        // for y face 2 is the - side and face 3 the + side. The side is written out because the
        // second box has faces at coordinate 0, whose sign tells nothing.
        const struct {
            int face, axis;
            double plane, side;
        } faces[] = {{0, 0, corners[1][0], 1},  {1, 0, corners[0][0], -1}, {2, 1, corners[0][1], -1},
                     {3, 1, corners[1][1], 1},  {4, 2, corners[1][2], 1},  {5, 2, corners[0][2], -1}};
        for (const auto& f : faces) {
            const ResizeHandle h = PlaceResizeHandle(box, f.face, R);
            // Both points start at the box centre and move only along the face's own axis. For
            // face 2 of the second box, the stem starts at (1, -0.1, 1.5) and the ball sits at (1,
            // -0.5, 1.5).
            Vector3 start(c[0], c[1], c[2]), ball(c[0], c[1], c[2]);
            start[f.axis] = f.plane + f.side * R;
            ball[f.axis] = f.plane + f.side * 5 * R;
            ExpectNear(h.stemStart, start);
            ExpectNear(h.ball, ball);
        }
    }
}

TEST(ArrowTest, AnArrowIsAShaftAndAConeOfHalfTheSymbolSizeOrLess) {
    const double S = 0.4;
    const struct {
        double length;
        bool ball;
        double shaft, head;
    } cases[] = {
        {1.0, false, 1.0 - S / 2, S / 2},  // velocity 1 at scale 1
        {2 * S, false, 1.5 * S, S / 2},
        {S / 2, false, 0.0, S / 2},
        {S / 4, false, 0.0, S / 4},  // a cone alone
        {0.0, true, 0.0, 0.0},       // no direction: a ball
        {0.00005 * S, true, 0.0, 0.00005 * S},
    };
    // The head takes the first S / 2 = 0.2 of the length and the shaft the rest: a length of 0.8
    // gives a shaft of 0.6, and 0.1 gives none. Near zero the ball flag is set while the head
    // length still equals the length. Both radii depend on S alone, so a short arrow gets a
    // flatter cone and not a thinner one.
    for (const auto& c : cases) {
        const ArrowParts parts = MeasureArrow(c.length, S);
        EXPECT_EQ(parts.ball, c.ball) << c.length;
        EXPECT_NEAR(parts.shaftLength, c.shaft, 1e-12) << c.length;
        EXPECT_NEAR(parts.headLength, c.head, 1e-12) << c.length;
        EXPECT_NEAR(parts.headRadius, S / 6, 1e-12);
        EXPECT_NEAR(parts.shaftRadius, S / 12, 1e-12);
    }
}

TEST(ComMarkerTest, TheBallIsAtMostTheSmallestSide) {
    const double cube[3] = {1, 1, 1}, thin[3] = {1, 0.1, 2}, flat[3] = {1, 0, 1};
    // At symbol size 0.5 the radius is 0.2 unless a side is smaller. The 0.1 side then sets it,
    // and a side of zero brings the radius to zero.
    EXPECT_DOUBLE_EQ(ComMarkerRadius(0.5, cube), 0.2);
    EXPECT_DOUBLE_EQ(ComMarkerRadius(0.5, thin), 0.1);
    EXPECT_DOUBLE_EQ(ComMarkerRadius(0.5, flat), 0.0);
}

}  // namespace
}  // namespace constraint_shapes_test_cpp
