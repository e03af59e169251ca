/*
 * Checks rotations held as three angles, as a 3x3 matrix and as a quaternion against one another.
 * Reference matrices come from hand-written one-axis turns and a plain matrix product, and results
 * are compared within a tolerance or bit for bit. An Orientation built from angles makes its
 * matrix on request and can also hold its inverse, so several tests depend on whether GetMatrix or
 * Invert ran before the check. The last test closes the loop from angles through matrix and
 * quaternion back to angles.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "core/Matrix34.h"
#include "core/NumberFormat.h"
#include "core/Orientation.h"
#include "core/Quaternion.h"

namespace orientation_test_cpp {
namespace {

namespace {

Matrix3 Multiply(const Matrix3& a, const Matrix3& b) {
    Matrix3 p;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            // The sum needs a zero start: a default Matrix3 is the identity, so the diagonal would
            // otherwise come out one too large.
            p.m[i][j] = 0;
            for (int k = 0; k < 3; ++k) p.m[i][j] += a.m[i][k] * b.m[k][j];
        }
    return p;
}

// Sets four entries and relies on the identity default for the rest. Vectors are columns: a
// quarter turn takes y onto z.
Matrix3 Rx(double a) {
    Matrix3 r;
    r.m[1][1] = std::cos(a);
    r.m[1][2] = -std::sin(a);
    r.m[2][1] = std::sin(a);
    r.m[2][2] = std::cos(a);
    return r;
}
// The minus sign sits below the diagonal here, unlike in Rx and Rz, so that a quarter turn takes z
// onto x.
Matrix3 Ry(double a) {
    Matrix3 r;
    r.m[0][0] = std::cos(a);
    r.m[0][2] = std::sin(a);
    r.m[2][0] = -std::sin(a);
    r.m[2][2] = std::cos(a);
    return r;
}
Matrix3 Rz(double a) {
    Matrix3 r;
    r.m[0][0] = std::cos(a);
    r.m[0][1] = -std::sin(a);
    r.m[1][0] = std::sin(a);
    r.m[1][1] = std::cos(a);
    return r;
}

void ExpectMatrixNear(const Matrix3& a, const Matrix3& b, double tol) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tol) << "entry " << i << j;
}

// Unlike ==, this tells 0.0 from -0.0, which the inversion tests rely on.
bool SameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void ExpectAnglesExact(const Orientation& o, double a1, double a2, double a3) {
    EXPECT_TRUE(SameBits(o.GetAngle(0), a1)) << o.GetAngle(0) << " vs " << a1;
    EXPECT_TRUE(SameBits(o.GetAngle(1), a2)) << o.GetAngle(1) << " vs " << a2;
    EXPECT_TRUE(SameBits(o.GetAngle(2), a3)) << o.GetAngle(2) << " vs " << a3;
}

TEST(SinCosSnapped, QuarterTurnsAreExact) {
    struct {
        double angle, s, c;
    } cases[] = {
        {0.0, 0, 1}, {kHalfPi, 1, 0}, {-kHalfPi, -1, 0}, {kPi, 0, -1}, {-kPi, 0, -1}, {3 * kHalfPi, -1, 0},
        {1e-14, 0, 1},
    };
    for (const auto& c : cases) {
        // 9 is neither a sine nor a cosine, so an output left unwritten fails the comparison. The
        // comparisons are exact: std::cos(kHalfPi) gives about 6e-17 and would not pass, and for
        // 1e-14 the sine must come out as 0 too.
        double s = 9, co = 9;
        SinCosSnapped(c.angle, &s, &co);
        EXPECT_EQ(s, c.s) << c.angle;
        EXPECT_EQ(co, c.c) << c.angle;
    }
    double s, c;
    SinCosSnapped(0.3, &s, &c);
    EXPECT_EQ(s, std::sin(0.3));
    EXPECT_EQ(c, std::cos(0.3));
}

TEST(ClampedAsin, ClampsOutOfRange) {
    EXPECT_EQ(ClampedAsin(1.5), kHalfPi);
    EXPECT_EQ(ClampedAsin(-2.0), -kHalfPi);
    // std::asin would return NaN here; the clamped version has to give a usable angle even so.
    EXPECT_EQ(ClampedAsin(std::numeric_limits<double>::quiet_NaN()), kHalfPi);
    EXPECT_EQ(ClampedAsin(0.5), std::asin(0.5));
}

TEST(Orientation, QuarterTurnAboutXIsExact) {
    const Orientation o(kHalfPi, 0, 0);
    const Matrix3& m = o.GetMatrix();
    const double expected[3][3] = {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_EQ(m.m[i][j], expected[i][j]) << i << j;
}

TEST(Orientation, MatrixIsRxRyRz) {
    // The outer angles stay between -pi and pi, because a matrix cannot tell apart angles that
    // differ by a full turn and the round trip below would return another value.
    const double a[][3] = {{0.3, -0.7, 1.1}, {-2.5, 1.2, 0.4}, {0.0, 0.9, 0.0}, {3.0, -1.5, -2.9}};
    for (const auto& angles : a) {
        const Orientation o(angles[0], angles[1], angles[2]);
        EXPECT_FALSE(o.IsMatrixValid());
        ExpectMatrixNear(o.GetMatrix(), Multiply(Multiply(Rx(angles[0]), Ry(angles[1])), Rz(angles[2])), 1e-15);
        EXPECT_TRUE(o.IsMatrixValid());

        // Back to angles: a2 already lies in [-pi/2, pi/2], so the same angles return.
        Orientation back;
        back.SetMatrix(o.GetMatrix());
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(back.GetAngle(i), angles[i], 1e-12);
        EXPECT_FALSE(back.IsInverseCached());
    }
}

TEST(Orientation, RotateAppliesTheMatrixToColumnVectors) {
    const Orientation o(0, 0, kHalfPi);  // x turns onto y
    Vector3 v(1, 0, 0);
    o.RotateVector(v);
    EXPECT_EQ(v, Vector3(0, 1, 0));
    Vector3 out;
    Orientation(kHalfPi, 0, 0).Rotate(out, Vector3(0, 1, 0));  // y turns onto z
    EXPECT_EQ(out, Vector3(0, 0, 1));
    Matrix34 m;
    // A nonzero value in the fourth column shows that GetMatrix34 writes that column as well, not
    // just the rotation part.
    m.Row(0)[3] = 5;
    o.GetMatrix34(m);
    EXPECT_EQ(m.Row(0)[3], 0.0);
    EXPECT_EQ(m.Row(1)[0], 1.0);
}

TEST(Orientation, GimbalLock) {
    Matrix3 m = Orientation(0.4, kHalfPi, 0).GetMatrix();
    // Entry [0][2] of Rx*Ry*Rz is sin(a2). The plain arcsine of 1 - 1e-13 lies about 4.5e-7 short
    // of a quarter turn, so the exact comparison below holds only if SetMatrix snaps a2. With a2
    // there, the x and z turns share one axis and cannot be separated; the whole turn goes to a1
    // and a3 becomes 0.
    m.m[0][2] = 1 - 1e-13;
    Orientation o;
    o.SetMatrix(m);
    EXPECT_EQ(o.GetAngle(1), kHalfPi);
    EXPECT_EQ(o.GetAngle(2), 0.0);
    EXPECT_NEAR(o.GetAngle(0), 0.4, 1e-12);

    m = Orientation(0.4, -kHalfPi, 0).GetMatrix();
    m.m[0][2] = -(1 - 1e-13);
    o.SetMatrix(m);
    EXPECT_EQ(o.GetAngle(1), -kHalfPi);
    EXPECT_EQ(o.GetAngle(2), 0.0);

    // Outside the tolerance the ordinary path is taken.
    m = Orientation(0.4, 1.5707, 0.2).GetMatrix();
    // sin(1.5707) is about 4.6e-9 below 1, far more than the 1e-13 used above, so a1 and a3 are
    // still told apart.
    o.SetMatrix(m);
    EXPECT_LT(o.GetAngle(1), kHalfPi);
    EXPECT_NEAR(o.GetAngle(2), 0.2, 1e-9);
}

TEST(Orientation, InvertingTwiceRestoresTheAnglesBitForBit) {
    const double cases[][3] = {{0, 0.7, 0}, {-1.3, 0, 0}, {0.3, -0.7, 1.1}, {2.9, 1.4, -3.0}, {0, 0, 0}};
    for (const auto& a : cases) {
        Orientation o(a[0], a[1], a[2]);
        o.Invert();
        // The inverse really is the inverse.
        ExpectMatrixNear(Multiply(Orientation(a[0], a[1], a[2]).GetMatrix(), o.GetMatrix()), Matrix3(), 1e-14);
        Orientation copy(o);  // the copy keeps the cached inverse
        // Angles worked out again from a matrix would carry rounding errors; bit equality needs
        // the originals kept by the first Invert.
        o.Invert();
        ExpectAnglesExact(o, a[0], a[1], a[2]);
        copy.Invert();
        ExpectAnglesExact(copy, a[0], a[1], a[2]);
    }
    // A single-axis rotation is inverted by negation, without rounding.
    Orientation single(0, 0.7, 0);
    single.Invert();
    // Negating an angle of 0.0 gives -0.0, and the bitwise comparison insists on that sign.
    ExpectAnglesExact(single, -0.0, -0.7, -0.0);
}

TEST(Orientation, InvertKeepsACachedMatrixInStep) {
    Orientation o(0.3, -0.7, 1.1);
    // Called to fill the matrix cache, so that the inversions have a stored matrix to keep up to
    // date.
    o.GetMatrix();
    o.Invert();
    o.Invert();
    ASSERT_TRUE(o.IsMatrixValid());
    ExpectMatrixNear(o.GetMatrix(), Orientation(0.3, -0.7, 1.1).GetMatrix(), 1e-14);
    Orientation single(0.5, 0, 0);
    // Without this call the matrix would first be built from the negated angles, and a stale one
    // could not show up. A stale matrix would still be Rx(0.5), with both sine entries of the
    // wrong sign.
    single.GetMatrix();
    single.Invert();
    ExpectMatrixNear(single.GetMatrix(), Rx(-0.5), 1e-15);
}

TEST(Orientation, ComposeWithIdentity) {
    Orientation x(0.3, -0.7, 1.1);
    // The angles must return bit for bit, which a trip through the matrix product would not
    // ensure.
    Orientation result = x * Orientation();
    ExpectAnglesExact(result, 0.3, -0.7, 1.1);

    Orientation identity;
    identity.Compose(x);  // the whole record is copied, flags included
    ExpectAnglesExact(identity, 0.3, -0.7, 1.1);
    EXPECT_FALSE(identity.IsMatrixValid());
    EXPECT_FALSE(identity.IsInverseCached());

    // Now x holds a matrix, so the same composition must hand over a valid one, where the earlier
    // copy had none.
    x.GetMatrix();
    Orientation identity2;
    identity2.Compose(x);
    EXPECT_TRUE(identity2.IsMatrixValid());
}

TEST(Orientation, ComposeIsTheMatrixProduct) {
    const Orientation a(0.3, -0.7, 1.1), b(-0.4, 0.2, 2.0);
    const Orientation ab = a * b;
    ExpectMatrixNear(ab.GetMatrix(), Multiply(a.GetMatrix(), b.GetMatrix()), 1e-14);
    ExpectAnglesExact(a, 0.3, -0.7, 1.1);  // operands untouched

    Orientation z(0, 0, 0.5);
    // Turns about one axis add up, 0.5 + 0.25 = 0.75, and commute, so these cases do not show on
    // which side the extra turn is multiplied.
    z.RotateAboutZ(0.25);
    EXPECT_NEAR(z.GetAngle(2), 0.75, 1e-15);
    Orientation x(0.5, 0, 0);
    x.RotateAboutX(-0.25);
    EXPECT_NEAR(x.GetAngle(0), 0.25, 1e-15);
}

TEST(Orientation, CopyAndAssignment) {
    Orientation a(0.1, 0.2, 0.3);
    a.Invert();  // inverse cached, matrix valid
    Orientation assigned(1, 2, 3);
    assigned = a;
    EXPECT_TRUE(assigned.IsInverseCached());
    EXPECT_TRUE(assigned.IsMatrixValid());
    // Zero tolerance: every entry must equal that of the source.
    ExpectMatrixNear(assigned.GetMatrix(), a.GetMatrix(), 0.0);
    const Orientation plain(0.1, 0.2, 0.3);
    Orientation copied(plain);
    EXPECT_FALSE(copied.IsMatrixValid());
    EXPECT_FALSE(copied.IsInverseCached());
}

TEST(Orientation, AnglesAndMatrixAsStoredAreTrusted) {
    const double angles[3] = {0.0, 0.0, 0.0};
    Orientation o;
    // The arguments contradict each other on purpose: zero angles mean no turn, while the matrix
    // takes x onto y. If the matrix were rebuilt from the angles, v.y would stay 0.
    o.SetAnglesAndMatrix(angles, Rz(kHalfPi));
    Vector3 v(1, 0, 0);
    o.RotateVector(v);
    EXPECT_NEAR(v.y, 1.0, 1e-15);  // the matrix, not the angles, turns vectors
    EXPECT_TRUE(o.HasZeroAngles());
}

TEST(Quaternion, Normalize) {
    struct {
        double w, x, y, z;
        double ew, ex, ey, ez;
    } cases[] = {
        {1, 0.3, 0, 0, 1, 0, 0, 0},           // w exactly 1 drops the vector part
        {0.1, 0.1, 0.1, 0.1, 1, 0, 0, 0},     // squared norm 0.04: identity
        {2, 0, 0, 0, 1, 0, 0, 0},
        {0, 0, 3, 4, 0, 0, 0.6, 0.8},
        {0, 1.000000004, 0, 0, 0, 1.000000004, 0, 0},  // within the band: unchanged
    };
    // In the fourth case the squared norm is 25, so the parts are divided by 5. Plain division
    // would turn the second case into four parts of 0.5, but so short a quaternion becomes the
    // identity instead.
    for (const auto& c : cases) {
        Quaternion q(c.w, Vector3(c.x, c.y, c.z));
        q.Normalize();
        EXPECT_DOUBLE_EQ(q.W(), c.ew);
        EXPECT_DOUBLE_EQ(q.X(), c.ex);
        EXPECT_DOUBLE_EQ(q.Y(), c.ey);
        EXPECT_DOUBLE_EQ(q.Z(), c.ez);
    }
    Quaternion nan(std::numeric_limits<double>::quiet_NaN(), Vector3(0, 0, 0));
    nan.Normalize();
    EXPECT_EQ(nan.W(), 1.0);
}

TEST(Quaternion, HalfTurnsTakeTheirOwnBranch) {
    const double diagonals[3][3] = {{1, -1, -1}, {-1, 1, -1}, {-1, -1, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        Matrix34 m;
        // A half turn has trace -1, which makes w zero, so the vector part cannot be found by
        // dividing by w.
        for (int i = 0; i < 3; ++i) m.Row(i)[i] = diagonals[axis][i];
        const Quaternion q(m);
        const double parts[3] = {q.X(), q.Y(), q.Z()};
        EXPECT_EQ(q.W(), 0.0) << axis;
        // The sign is left open because q and -q describe the same rotation.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(std::fabs(parts[i]), i == axis ? 1.0 : 0.0) << axis;
    }
}

TEST(Quaternion, MatrixMatchesAxisAngle) {
    struct {
        Vector3 axis;
        double angle;
        Matrix3 expected;
    } cases[] = {
        {Vector3(1, 0, 0), 0.6, Rx(0.6)},
        {Vector3(0, 1, 0), -2.2, Ry(-2.2)},
        {Vector3(0, 0, 1), 3.0, Rz(3.0)},
    };
    for (const auto& c : cases) {
        // A unit quaternion carries half the angle: the turn of 0.6 about x is stored as cos(0.3)
        // and sin(0.3).
        Quaternion q(std::cos(c.angle / 2), c.axis * std::sin(c.angle / 2));
        Matrix34 m;
        q.GetMatrix34(m);
        ExpectMatrixNear(m.Rotation(), c.expected, 1e-15);

        // And back from the matrix, up to the sign of the whole quaternion.
        Matrix34 rotation;
        rotation.SetRotation(c.expected);
        const Quaternion back(rotation);
        // A negative dot product means the matrix gave back -q; flipping all four parts together
        // makes them comparable.
        const double sign = back.W() * q.W() + back.X() * q.X() + back.Y() * q.Y() + back.Z() * q.Z() < 0 ? -1 : 1;
        EXPECT_NEAR(sign * back.W(), q.W(), 1e-15);
        EXPECT_NEAR(sign * back.X(), q.X(), 1e-15);
        EXPECT_NEAR(sign * back.Y(), q.Y(), 1e-15);
        EXPECT_NEAR(sign * back.Z(), q.Z(), 1e-15);
    }
}

TEST(Quaternion, WOfExactlyOneIsTheIdentity) {
    Quaternion q(1.0, Vector3(0.5, 0, 0));
    Matrix34 m;
    m.Row(2)[3] = 7;
    q.GetMatrix34(m);
    ExpectMatrixNear(m.Rotation(), Matrix3(), 0.0);
    EXPECT_EQ(m.Row(2)[3], 0.0);
}

TEST(Quaternion, NormalizeKeepsTheMatrixCache) {
    Quaternion q(0, Vector3(0, 3, 4));
    Matrix34 m;
    // Fills the cache before Normalize scales the parts to 0.6 and 0.8. The cached matrix survives
    // that change, so a caller who wants it dropped must call ClearCaches.
    q.GetMatrix34(m);
    ASSERT_TRUE(q.IsMatrixValid());
    q.Normalize();
    EXPECT_TRUE(q.IsMatrixValid());
    q.ClearCaches();
    EXPECT_FALSE(q.IsMatrixValid());
}

TEST(Orientation, FromQuaternion) {
    // Starts from nonzero angles, so the zeros expected below must come from the quaternion.
    Orientation o(0.2, 0.3, 0.4);
    o.SetFromQuaternion(Quaternion(std::cos(0.3), Vector3(0, 0, std::sin(0.3))));
    EXPECT_NEAR(o.GetAngle(0), 0.0, 1e-15);
    EXPECT_NEAR(o.GetAngle(1), 0.0, 1e-15);
    EXPECT_NEAR(o.GetAngle(2), 0.6, 1e-15);
    EXPECT_TRUE(o.IsMatrixValid());

    // A general rotation survives orientation -> quaternion -> orientation.
    const Orientation g(0.3, -0.7, 1.1);
    Matrix34 m;
    g.GetMatrix34(m);
    Orientation back;
    // The middle angle, -0.7, lies within a quarter turn of zero, so the same three angles return,
    // not an equivalent set.
    back.SetFromQuaternion(Quaternion(m));
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(back.GetAngle(i), g.GetAngle(i), 1e-14);
}

}  // namespace

}  // namespace
}  // namespace orientation_test_cpp
