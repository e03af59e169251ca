/*
 * Checks the vector, 3x4 matrix and coordinate frame types that move points between a frame's own
 * axes and its parent's. A frame holds an orientation, given by three angles with a matrix beside
 * them, and an origin; a point is rotated first and then shifted by the origin. Composition,
 * inversion and the rotation methods are checked by sending a sample point along two routes and
 * comparing the results. Exact comparison is used where the values allow it, and a small tolerance
 * elsewhere.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "core/CoordinateFrame.h"
#include "core/NumberFormat.h"
#include "core/Quaternion.h"

namespace coordinate_frame_test_cpp {
namespace {

namespace {

// The tolerance is absolute and applies to each component separately, which suits the small
// coordinates used here.
void ExpectNear(const Vector3& a, const Vector3& b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

CoordinateFrame Frame(double a1, double a2, double a3, double x, double y, double z) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(Orientation(a1, a2, a3), origin);
}

TEST(Vector3, ZeroAndEquality) {
    EXPECT_TRUE(Vector3().IsZero());
    // Negative zero compares equal to zero, so its sign bit must not make a vector count as
    // nonzero.
    EXPECT_TRUE(Vector3(-0.0, 0.0, -0.0).IsZero());
    EXPECT_FALSE(Vector3(0, 1e-300, 0).IsZero());
    EXPECT_EQ(Vector3(1, 2, 3), Vector3(1, 2, 3));
    EXPECT_NE(Vector3(1, 2, 3), Vector3(1, 2, 3.0000001));
    EXPECT_EQ(Vector3(1, 0, 0).Cross(Vector3(0, 1, 0)), Vector3(0, 0, 1));
    EXPECT_EQ(Vector3(3, 4, 0).Length(), 5.0);
}

TEST(Matrix34, RowsPointsAndTrace) {
    Matrix34 m;
    EXPECT_EQ(m.Trace(), 3.0);
    m.Row(0)[1] = 2;  // x' = x + 2y
    m.AddTranslation(Vector3(1, 2, 3));
    m.AddTranslation(Vector3(1, 0, 0));
    EXPECT_EQ(m.GetTranslation(), Vector3(2, 2, 3));
    // x is 1 + 2 x 1 + 2 = 5, y is 1 + 2 = 3 and z is 1 + 3 = 4; the two translations have added
    // up to (2, 2, 3).
    EXPECT_EQ(m.TransformPoint(Vector3(1, 1, 1)), Vector3(5, 3, 4));
}

TEST(Matrix34, OutOfRangeRowIsAPrivateScratchRow) {
    Matrix34 m;
    double* scratch = m.Row(3);
    ASSERT_NE(scratch, nullptr);
    // Row hands out a pointer that can be written through, so a bad index must lead to memory
    // outside the matrix; the trace and translation below show that nothing leaked in.
    for (int i = 0; i < 4; ++i) scratch[i] = 99;
    EXPECT_EQ(m.Row(7), scratch);
    EXPECT_EQ(Matrix34().Row(3), scratch);  // shared by all matrices of a thread
    EXPECT_EQ(m.Trace(), 3.0);
    EXPECT_EQ(m.GetTranslation(), Vector3(0, 0, 0));

    double* other = nullptr;
    std::thread([&other] { other = Matrix34().Row(3); }).join();
    // This thread's row is still alive while the other thread runs, so equal addresses would mean
    // that both share one row.
    EXPECT_NE(other, scratch);
}

TEST(CoordinateFrame, IdentityTests) {
    EXPECT_TRUE(CoordinateFrame().IsIdentity());
    EXPECT_TRUE(Frame(0, 0, 0, -0.0, 0, -0.0).IsIdentity());
    EXPECT_TRUE(Frame(-0.0, 0, 0, 0, 0, 0).IsIdentity());
    // The identity test is exact, without a tolerance: even 1e-300 in one component makes it
    // false.
    EXPECT_FALSE(Frame(0, 0, 0, 0, 0, 1e-300).IsIdentity());
    EXPECT_FALSE(Frame(0, 1e-300, 0, 0, 0, 0).IsIdentity());
    CoordinateFrame f = Frame(0.1, 0.2, 0.3, 1, 2, 3);
    f.SetIdentity();
    EXPECT_TRUE(f.IsIdentity());
}

TEST(CoordinateFrame, TransformIsRotationThenOrigin) {
    const CoordinateFrame f = Frame(0, 0, kHalfPi, 10, 20, 30);
    double p[3] = {1, 2, 3};
    f.TransformPoint(p);  // R maps (1, 2, 3) to (-2, 1, 3)
    // The rotated point (-2, 1, 3) plus the origin (10, 20, 30) gives (8, 21, 33).
    EXPECT_EQ(Vector3(p), Vector3(8, 21, 33));
    const Matrix34 m = f.GetTransform();
    EXPECT_EQ(m.GetTranslation(), Vector3(10, 20, 30));
    EXPECT_EQ(m.Row(1)[0], 1.0);
}

TEST(CoordinateFrame, CompositionAppliesTheRightFactorFirst) {
    const CoordinateFrame a = Frame(0.3, -0.7, 1.1, 1, 2, 3);
    const CoordinateFrame b = Frame(-0.4, 0.2, 2.0, -5, 0.5, 4);
    const Vector3 p(0.7, -1.1, 2.3);
    const CoordinateFrame ab = a * b;
    ExpectNear(ab.TransformPoint(p), a.TransformPoint(b.TransformPoint(p)), 1e-13);
    EXPECT_EQ(a, Frame(0.3, -0.7, 1.1, 1, 2, 3));  // operands unchanged
    EXPECT_EQ(b, Frame(-0.4, 0.2, 2.0, -5, 0.5, 4));

    CoordinateFrame pre = b;
    // PreMultiply puts its argument on the left, so this equals a * b although the call is made on
    // the copy of b.
    pre.PreMultiply(a);
    ExpectNear(pre.TransformPoint(p), ab.TransformPoint(p), 1e-13);
    CoordinateFrame post = a;
    post *= b;
    EXPECT_EQ(post, ab);

    CoordinateFrame same = a;
    same.PostMultiply(CoordinateFrame());
    // Multiplying by the identity must return the very same angles, since equality allows no
    // rounding.
    EXPECT_EQ(same, a);
}

TEST(CoordinateFrame, Rotations) {
    CoordinateFrame f = Frame(0, 0, 0, 0, 1, 0);
    f.PreRotateFirstAngle(kHalfPi);  // about the parent x axis: y goes to z
    // A rotation in the parent's axes swings the origin around as well as turning the axes.
    EXPECT_EQ(f.GetOrigin(), Vector3(0, 0, 1));
    EXPECT_EQ(f.GetOrientation().GetAngle(0), kHalfPi);

    CoordinateFrame g = Frame(0, 0, 0, 1, 0, 0);
    g.PreRotateThirdAngle(kHalfPi);
    EXPECT_EQ(g.GetOrigin(), Vector3(0, 1, 0));

    const Orientation r(0.5, -0.2, 0.9);
    const Vector3 p(1, -2, 0.5);
    CoordinateFrame h = Frame(0.3, -0.7, 1.1, 1, 2, 3);
    const CoordinateFrame start = h;
    h.PreRotate(r);
    const double zero[3] = {0, 0, 0};
    ExpectNear(h.TransformPoint(p), (CoordinateFrame(r, zero) * start).TransformPoint(p), 1e-13);
    h = start;
    h.PostRotate(r);
    // A rotation in the frame's own axes turns it about its origin, so the origin stays exactly
    // where it was.
    EXPECT_EQ(h.GetOrigin(), start.GetOrigin());
    ExpectNear(h.TransformPoint(p), (start * CoordinateFrame(r, zero)).TransformPoint(p), 1e-13);
}

TEST(CoordinateFrame, TranslateInParentOrOwnAxes) {
    CoordinateFrame f = Frame(0, 0, kHalfPi, 1, 1, 1);
    const double step[3] = {1, 0, 0};
    f.Translate(step);
    EXPECT_EQ(f.GetOrigin(), Vector3(2, 1, 1));
    f.TranslateLocal(step);  // the frame's x axis is the parent's y axis
    EXPECT_EQ(f.GetOrigin(), Vector3(2, 2, 1));
}

TEST(CoordinateFrame, InverseUndoesTheFrame) {
    const CoordinateFrame cases[] = {Frame(0.3, -0.7, 1.1, 1, 2, 3), Frame(0, 0.7, 0, -4, 0, 9),
                                     Frame(2.9, 1.4, -3.0, 0.1, 0.2, 0.3)};
    for (const auto& f : cases) {
        const CoordinateFrame inv = f.Inverse();
        const Vector3 p(0.7, -1.1, 2.3);
        ExpectNear(inv.TransformPoint(f.TransformPoint(p)), p, 1e-13);

        CoordinateFrame twice = f;
        twice.Invert();
        twice.Invert();
        // Two inversions must bring back the exact angles, while the origin has passed through two
        // rotations and may differ by rounding.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(twice.GetOrientation().GetAngle(i), f.GetOrientation().GetAngle(i));
        ExpectNear(twice.GetOrigin(), f.GetOrigin(), 1e-14);
    }
}

TEST(CoordinateFrame, OriginAndEulerSetters) {
    CoordinateFrame f;
    f.SetOriginComponent(1, 5);
    f.SetOriginComponent(2, 6);
    f.SetOriginComponent(7, 4);
    // An index other than 1 or 2 falls to component 0, so this replaces the 4 just stored there
    // and x ends as 3.
    f.SetOriginComponent(-1, 3);
    EXPECT_EQ(f.GetOrigin(), Vector3(3, 5, 6));

    f.SetEulerAngle(1, 1, 0.5);
    f.SetEulerAngle(1, 2, 0.25);
    // Index 9 is treated like 0, in the same way as for the origin.
    f.SetEulerAngle(1, 9, 0.125);
    f.SetEulerAngle(0, 1, 99);  // other kinds do nothing
    f.SetEulerAngle(2, 0, 99);
    const Orientation& o = f.GetOrientation();
    EXPECT_EQ(o.GetAngle(0), 0.125);
    EXPECT_EQ(o.GetAngle(1), 0.5);
    EXPECT_EQ(o.GetAngle(2), 0.25);
    // Setting angles one at a time leaves the stored matrix out of date, and it is marked invalid
    // until it is computed again.
    EXPECT_FALSE(o.IsMatrixValid());
}

TEST(CoordinateFrame, StandardOrientationsPointZAlongTheirDirection) {
    // Indexed by direction code; two neighbouring codes share an axis.
    const int axes[6] = {0, 0, 1, 1, 2, 2};
    const int others[6][2] = {{1, 2}, {1, 2}, {0, 2}, {0, 2}, {0, 1}, {0, 1}};
    // The signs don't alternate evenly: code 2 is minus y and code 3 plus y, while x and z have
    // plus first.
    const double vectors[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, -1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int code = 0; code < 6; ++code) {
        double direction[3];
        DirectionVector(code, direction);
        EXPECT_EQ(Vector3(direction), Vector3(vectors[code])) << code;
        EXPECT_EQ(AxisOfDirection(code), axes[code]);
        int a = -1, b = -1;
        OtherAxesOfDirection(code, &a, &b);
        EXPECT_EQ(a, others[code][0]);
        EXPECT_EQ(b, others[code][1]);

        CoordinateFrame f = Frame(0.3, 0.2, 0.1, 7, 8, 9);
        f.SetStandardOrientation(code);
        Vector3 z;
        f.GetOrientation().Rotate(z, Vector3(0, 0, 1));
        EXPECT_EQ(z, Vector3(direction)) << code;  // exact: the angles are quarter turns
        EXPECT_EQ(f.GetOrigin(), Vector3(7, 8, 9));
    }
    CoordinateFrame plusZ = Frame(0.3, 0.2, 0.1, 0, 0, 0);
    plusZ.SetStandardOrientation(4);
    // Code 4 points z along plus z, so it means no rotation at all, and the earlier angles must be
    // gone completely.
    EXPECT_TRUE(plusZ.IsIdentity());

    const CoordinateFrame start = Frame(0.3, 0.2, 0.1, 7, 8, 9);
    for (int bad : {6, -1}) {
        CoordinateFrame f = start;
        f.SetStandardOrientation(bad);
        EXPECT_EQ(f, start);
        double untouched[3] = {5, 5, 5};
        DirectionVector(bad, untouched);
        EXPECT_EQ(Vector3(untouched), Vector3(5, 5, 5));
        // A bad code gets axis 0, the same answer as for x, so the result can't be used to detect
        // an invalid code.
        EXPECT_EQ(AxisOfDirection(bad), 0);
    }

    // The named setters are the codes 0..5 in order.
    void (CoordinateFrame::*setters[6])() = {
        &CoordinateFrame::SetOrientationPlusX,  &CoordinateFrame::SetOrientationMinusX,
        &CoordinateFrame::SetOrientationMinusY, &CoordinateFrame::SetOrientationPlusY,
        &CoordinateFrame::SetOrientationPlusZ,  &CoordinateFrame::SetOrientationMinusZ};
    for (int code = 0; code < 6; ++code) {
        CoordinateFrame byName = start, byCode = start;
        (byName.*setters[code])();
        byCode.SetStandardOrientation(code);
        EXPECT_EQ(byName, byCode) << code;
    }
}

TEST(CoordinateFrame, EqualityComparesAnglesNotMatrices) {
    CoordinateFrame a = Frame(0.1, 0.2, 0.3, 1, 2, 3);
    CoordinateFrame b = a;
    Orientation o;
    const double angles[3] = {0.1, 0.2, 0.3};
    // The matrix given here is a default one, not computed from the angles, yet the frames below
    // must still compare equal.
    o.SetAnglesAndMatrix(angles, Matrix3());
    b.SetOrientation(o);
    EXPECT_EQ(a, b);
    b.SetOriginComponent(0, 1.0000001);
    EXPECT_NE(a, b);
}

TEST(CoordinateFrame, FromMatrixAndQuaternion) {
    const CoordinateFrame f = Frame(0.3, -0.7, 1.1, 1, 2, 3);
    const CoordinateFrame g(f.GetTransform());
    EXPECT_EQ(g.GetOrigin(), Vector3(1, 2, 3));
    // The angles are recovered from the matrix entries, so they match only to within rounding.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(g.GetOrientation().GetAngle(i), f.GetOrientation().GetAngle(i), 1e-14);

    const double origin[3] = {4, 5, 6};
    // A quaternion holds half the angle: the cosine and sine of 0.25 on the x axis describe a turn
    // of 0.5, expected as the first angle.
    const CoordinateFrame q(Quaternion(std::cos(0.25), Vector3(std::sin(0.25), 0, 0)), origin);
    EXPECT_EQ(q.GetOrigin(), Vector3(4, 5, 6));
    EXPECT_NEAR(q.GetOrientation().GetAngle(0), 0.5, 1e-15);
    EXPECT_NEAR(q.GetOrientation().GetAngle(1), 0.0, 1e-15);
}

}  // namespace

}  // namespace
}  // namespace coordinate_frame_test_cpp
