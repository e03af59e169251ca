// Rows of joint-like and point-to-point constraints: Jacobians against numerical
// derivatives of the measures along a motion, velocity-product terms against the
// numerical rate of J u, loads and the unwrapped free axis.
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../../engine/src/Constraints.h"

namespace pdeng::constraint_rows_test_cpp {
namespace {

constexpr double kPi = 3.14159265358979323846;

Mat3 Euler(double a, double b, double c) { return MatFromEuler({a, b, c}); }

// Two free bodies with arbitrary poses and motion, a third fixed frame.
std::vector<BodyMotion> TwoBodies() {
    std::vector<BodyMotion> b(2);
    b[0].x = {0.3, -0.2, 0.5};
    b[0].R = Euler(0.4, -0.3, 1.1);
    b[0].v = {0.7, -1.2, 0.4};
    b[0].w = {1.3, 0.5, -0.8};
    b[1].x = {1.1, 0.4, -0.3};
    b[1].R = Euler(-0.6, 0.2, 2.5);
    b[1].v = {-0.3, 0.9, 1.5};
    b[1].w = {-0.4, 1.7, 0.6};
    return b;
}

std::vector<BodyAccel> SomeAccels() {
    return {{{0.5, -1.0, 2.0}, {1.5, -0.7, 0.3}}, {{-2.0, 0.4, 0.9}, {0.2, 0.8, -1.1}}};
}

// Moves the bodies along x(t) = x + v t + a t^2 / 2, omega(t) = w + alf t.
std::vector<BodyMotion> Advance(std::vector<BodyMotion> b, const std::vector<BodyAccel>& acc, double t) {
    for (size_t i = 0; i < b.size(); ++i) {
        Vec3 phi = t * b[i].w + (0.5 * t * t) * acc[i].alf;
        b[i].x = b[i].x + t * b[i].v + (0.5 * t * t) * acc[i].a;
        b[i].R = RotationFromVector(phi) * b[i].R;
        b[i].v = b[i].v + t * acc[i].a;
        b[i].w = b[i].w + t * acc[i].alf;
    }
    return b;
}

double Rate(const ConstraintRow& r, const std::vector<BodyMotion>& b) {
    double s = 0.0;
    auto add = [&](const RowBody& e) {
        if (e.body >= 0) s += Dot(e.jv, b[e.body].v) + Dot(e.jw, b[e.body].w);
    };
    for (const auto& e : r.e) add(e);
    for (const auto& e : r.extra) add(e);
    return s;
}

double AccelTerm(const ConstraintRow& r, const std::vector<BodyAccel>& a) {
    double s = 0.0;
    auto add = [&](const RowBody& e) {
        if (e.body >= 0) s += Dot(e.jv, a[e.body].a) + Dot(e.jw, a[e.body].alf);
    };
    for (const auto& e : r.e) add(e);
    for (const auto& e : r.extra) add(e);
    return s;
}

struct RowCase {
    std::string name;
    int cls;
    std::vector<ConstraintTermDef> terms;
    bool measureExact;   // the position measure is exact away from the constraint manifold
    bool onManifold;     // place coord 2 so that the angular relations hold
};

void PrintTo(const RowCase& c, std::ostream* os) { *os << c.name; }

class RowDerivatives : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowDerivatives, JacobianAndVelocityProductsMatchNumericalDerivatives) {
    const RowCase& rc = GetParam();
    std::vector<BodyMotion> bodies = TwoBodies();
    std::vector<CoordMount> mounts(3);
    mounts[0] = {0, {0.1, 0.2, -0.3}, Euler(0.2, 0.1, -0.4)};
    mounts[1] = {1, {-0.2, 0.05, 0.15}, Euler(-0.3, 0.5, 0.7)};
    mounts[2] = {-1, {2.0, -1.0, 0.5}, Euler(0.1, 0.0, 0.3)};
    if (rc.onManifold) {
        // Coord 2's frame = coord 1's frame turned about coord 1's z (or a Full target).
        Mat3 C1 = bodies[0].R * mounts[0].rot;
        Mat3 C2 = C1 * RotZ(0.9);
        mounts[1].rot = Transpose(bodies[1].R) * C2;
        // Relative angular velocity along coord 1's z only.
        Vec3 z = C1.Col(2);
        bodies[1].w = bodies[0].w + 1.7 * z;
    }
    ConstraintDef d;
    d.id = 5;
    d.cls = rc.cls;
    d.coords = rc.cls == 2 ? std::vector<int>{0, 1, 2} : std::vector<int>{0, 1};
    d.terms = rc.terms;
    ConstraintSet set(mounts, {d});
    std::vector<std::vector<DriveValue>> values(1, std::vector<DriveValue>(rc.terms.size()));
    if (rc.onManifold)   // a Full target equal to the placed rotation
        for (size_t t = 0; t < rc.terms.size(); ++t)
            if (rc.terms[t].index == 5) values[0][t].v = 0.9;
    std::vector<ConstraintMemory> mem;
    set.UpdateMemory(bodies, values, mem, true);
    const std::vector<BodyAccel> acc = SomeAccels();
    std::vector<char> active{1};

    auto rowsAt = [&](double t) {
        std::vector<ConstraintRow> rows;
        set.BuildRows(Advance(bodies, acc, t), active, values, mem, 3, rows);
        return rows;
    };
    const double h = 1e-5;
    auto r0 = rowsAt(0.0), rp = rowsAt(h), rm = rowsAt(-h);
    ASSERT_FALSE(r0.empty());
    ASSERT_EQ(r0.size(), rp.size());
    for (size_t i = 0; i < r0.size(); ++i) {
        SCOPED_TRACE(rc.name + " row " + std::to_string(i));
        // d/dt (J u) = J a + (velocity products) = J a - accTarget when the drive is constant.
        double rateDot = (Rate(rp[i], Advance(bodies, acc, h)) - Rate(rm[i], Advance(bodies, acc, -h))) / (2 * h);
        EXPECT_NEAR(rateDot, AccelTerm(r0[i], acc) - r0[i].accTarget, 1e-6);
        if (r0[i].level == 1 && (rc.measureExact || rc.onManifold)) {
            double gDot = (rp[i].err - rm[i].err) / (2 * h);
            EXPECT_NEAR(gDot, Rate(r0[i], bodies), 1e-6);
        }
    }
}

ConstraintTermDef T(int g, int i, int k, bool constant = true) { return {g, i, k, constant}; }

INSTANTIATE_TEST_SUITE_P(
    Kinds, RowDerivatives,
    ::testing::Values(
        RowCase{"translations", 3, {T(1, 0, 0), T(1, 1, 1), T(1, 2, 2)}, true, false},
        RowCase{"translation rates", 3, {T(2, 0, 0), T(3, 1, 0), T(2, 2, 2)}, true, false},
        RowCase{"rotation rates", 3, {T(2, 3, 0), T(2, 4, 0), T(3, 5, 1)}, true, false},
        RowCase{"universal x held", 3, {T(1, 3, 0)}, true, false},
        RowCase{"universal y held", 3, {T(1, 4, 0)}, true, false},
        RowCase{"universal z held", 3, {T(1, 5, 0)}, true, false},
        RowCase{"revolute relations", 3, {T(1, 3, 0), T(1, 4, 0)}, true, false},
        RowCase{"revolute with limit", 3, {T(1, 3, 0), T(1, 4, 0), T(1, 5, 1)}, false, true},
        RowCase{"weld", 3, {T(1, 3, 0), T(1, 4, 0), T(1, 5, 0)}, false, true},
        RowCase{"full drive", 3, {T(1, 3, 0, false), T(1, 4, 0, false), T(1, 5, 0, false)}, false, true},
        RowCase{"path of three coords", 2, {T(1, 0, 0), T(2, 0, 2), T(3, 0, 1)}, true, false}),
    [](const auto& info) {
        std::string s = info.param.name;
        for (char& ch : s)
            if (ch == ' ') ch = '_';
        return s;
    });

// Plans chosen from the held rotation freedoms.
TEST(RotationPlan, FollowsTheHeldAngles) {
    struct Case { std::vector<ConstraintTermDef> terms; RotationMode mode; int axis; };
    const Case cases[] = {
        {{T(1, 0, 0), T(1, 1, 0), T(1, 2, 0)}, RotationMode::None, -1},           // spherical
        {{T(1, 3, 0), T(1, 4, 0)}, RotationMode::FreeAxis, 2},                    // revolute about z
        {{T(1, 3, 0), T(1, 5, 0)}, RotationMode::FreeAxis, 1},                    // about y
        {{T(1, 3, 0), T(1, 4, 0), T(1, 5, 0, false)}, RotationMode::FreeAxis, 2}, // motor in angle mode
        {{T(1, 3, 0), T(1, 4, 0), T(1, 5, 0)}, RotationMode::Full, -1},           // rigid
        {{T(1, 4, 0)}, RotationMode::Universal, -1},
    };
    for (const auto& c : cases) {
        ConstraintDef d;
        d.cls = 3;
        d.coords = {0, 1};
        d.terms = c.terms;
        ConstraintSet set({CoordMount{}, CoordMount{}}, {d});
        EXPECT_EQ(set.plan(0).mode, c.mode);
        EXPECT_EQ(set.plan(0).freeAxis, c.axis);
    }
}

// A free axis turned through several revolutions keeps counting.
TEST(FreeAxis, AngleIsUnwrappedPastPi) {
    ConstraintDef d;
    d.cls = 3;
    d.coords = {0, 1};
    d.terms = {T(1, 3, 0), T(1, 4, 0)};
    std::vector<CoordMount> mounts(2);
    mounts[1].body = 0;
    ConstraintSet set(mounts, {d});
    std::vector<BodyMotion> b(1);
    std::vector<std::vector<DriveValue>> values(1, std::vector<DriveValue>(2));
    std::vector<ConstraintMemory> mem;
    set.UpdateMemory(b, values, mem, true);
    for (int k = 1; k <= 40; ++k) {
        double angle = -0.5 * k;   // 20 rad clockwise in 0.5 rad steps
        b[0].R = RotZ(angle);
        set.UpdateMemory(b, values, mem, false);
        ASSERT_NEAR(mem[0].theta, angle, 1e-12) << k;
    }
    std::vector<BodyAccel> acc(1);
    ConstraintKinematics k = MeasureConstraint(set, 0, b, acc, values[0], mem[0]);
    EXPECT_NEAR(k.r.z, -20.0, 1e-12);
    // Restarting puts it back into (-pi, pi].
    set.UpdateMemory(b, values, mem, true);
    EXPECT_NEAR(mem[0].theta, -20.0 + 6 * kPi, 1e-12);
}

// Free axis about y beyond 90 degrees, where an Euler decomposition would fold.
TEST(FreeAxis, AboutYBeyondRightAngle) {
    ConstraintDef d;
    d.cls = 3;
    d.coords = {0, 1};
    d.terms = {T(1, 3, 0), T(1, 5, 0)};
    std::vector<CoordMount> mounts(2);
    mounts[1].body = 0;
    ConstraintSet set(mounts, {d});
    std::vector<BodyMotion> b(1);
    b[0].R = RotY(2.5);
    std::vector<std::vector<DriveValue>> values(1, std::vector<DriveValue>(2));
    std::vector<ConstraintMemory> mem;
    set.UpdateMemory(b, values, mem, true);
    std::vector<BodyAccel> acc(1);
    ConstraintKinematics k = MeasureConstraint(set, 0, b, acc, values[0], mem[0]);
    EXPECT_NEAR(k.r.y, 2.5, 1e-12);
    EXPECT_NEAR(k.r.x, 0.0, 1e-12);
    EXPECT_NEAR(k.r.z, 0.0, 1e-12);
    std::vector<ConstraintRow> rows;
    set.BuildRows(b, {1}, values, mem, 1, rows);
    ASSERT_EQ(rows.size(), 2u);
    for (const auto& r : rows) EXPECT_NEAR(r.err, 0.0, 1e-12);
}

// A measurement asked for some parts of the relative motion gives those as the whole
// measurement does, whichever angle is asked (the free one alone skips the held
// angles' residual), and leaves the parts nobody reads at zero.
TEST(FreeAxis, MeasuredPartsMatchTheWhole) {
    ConstraintDef d;
    d.cls = 3;
    d.coords = {0, 1};
    d.terms = {T(1, 0, 0), T(1, 1, 0), T(1, 2, 0), T(1, 3, 0), T(1, 4, 0)};
    std::vector<CoordMount> mounts(2);
    mounts[1].body = 0;
    ConstraintSet set(mounts, {d});
    ASSERT_EQ(set.plan(0).freeAxis, 2);
    std::vector<BodyMotion> b(1);
    b[0].R = RotZ(0.7) * RotX(0.01);   // turned about the free axis, a little off the held one
    b[0].x = {0.1, 0.2, 0.3};
    b[0].v = {1, 2, 3};
    b[0].w = {0.5, 0.0, 2.0};
    std::vector<std::vector<DriveValue>> values(1, std::vector<DriveValue>(5));
    std::vector<ConstraintMemory> mem;
    set.UpdateMemory(b, values, mem, true);
    std::vector<BodyAccel> acc(1, BodyAccel{{0, 0, -9.8}, {0, 0, 1}});
    const ConstraintKinematics all = MeasureConstraint(set, 0, b, acc, values[0], mem[0]);
    EXPECT_NEAR(all.r.z, 0.7, 1e-3);
    EXPECT_GT(std::fabs(all.r.x), 1e-3);
    const ConstraintKinematics z = MeasureConstraint(set, 0, b, acc, values[0], mem[0], kKinThetaZ | kKinW);
    EXPECT_EQ(z.r.z, all.r.z);
    EXPECT_EQ(z.w.z, all.w.z);
    EXPECT_EQ(z.r.x, 0.0);
    EXPECT_EQ(z.a.x, 0.0);
    EXPECT_EQ(z.length, 0.0);
    const ConstraintKinematics x = MeasureConstraint(set, 0, b, acc, values[0], mem[0], kKinThetaX | kKinA | kKinLength);
    EXPECT_EQ(x.r.x, all.r.x);
    EXPECT_EQ(x.r.z, all.r.z);
    EXPECT_EQ(x.a.z, all.a.z);
    EXPECT_EQ(x.alf.z, all.alf.z);
    EXPECT_EQ(x.length, all.length);
    EXPECT_EQ(x.p.x, 0.0);
}

// Group-0 terms: a joint force acts on coord 2's body at its origin and the opposite on
// coord 1's body at the same point; a line force pushes the coords apart.
TEST(Loads, JointAndLineForces) {
    std::vector<BodyMotion> b(2);
    b[0].x = {0, 0, 0};
    b[1].x = {2, 0, 0};
    std::vector<CoordMount> mounts(2);
    mounts[0] = {0, {1, 0, 0}, RotZ(kPi / 2)};   // coord 1 at (1,0,0), x axis along world y
    mounts[1] = {1, {0, 1, 0}, Mat3{}};           // coord 2 at (2,1,0)
    ConstraintDef joint;
    joint.cls = 3;
    joint.coords = {0, 1};
    joint.terms = {T(0, 0, 0), T(0, 5, 0)};
    ConstraintDef line = joint;
    line.cls = 2;
    line.terms = {T(0, 0, 0)};
    ConstraintSet set(mounts, {joint, line});
    std::vector<std::vector<DriveValue>> values{{{3.0}, {0.5}}, {{2.0}}};
    std::vector<BodyLoad> bl(2);
    std::vector<ConstraintLoad> cl(2);
    set.ApplyLoads(b, {1, 0}, values, bl, cl);
    // Force 3 along world y at (2,1,0); torque 0.5 about world z.
    EXPECT_NEAR(bl[1].force.y, 3.0, 1e-12);
    EXPECT_NEAR(bl[1].torque.z, 0.5, 1e-12);   // lever (0,1,0) x (0,3,0) = 0
    EXPECT_NEAR(bl[0].force.y, -3.0, 1e-12);
    EXPECT_NEAR(bl[0].torque.z, -0.5 - 2.0 * 3.0, 1e-12);                    // lever (2,1,0) x (0,-3,0)
    EXPECT_NEAR(cl[0].force.y, 3.0, 1e-12);
    EXPECT_NEAR(cl[0].torque.z, 0.5, 1e-12);

    std::vector<BodyLoad> bl2(2);
    std::vector<ConstraintLoad> cl2(2);
    set.ApplyLoads(b, {0, 1}, values, bl2, cl2);
    // Coords at (1,0,0) and (2,1,0): u = (1,1,0)/sqrt 2, +2u on body 1, -2u on body 0.
    const double s = 2.0 / std::sqrt(2.0);
    EXPECT_NEAR(bl2[1].force.x, s, 1e-12);
    EXPECT_NEAR(bl2[1].force.y, s, 1e-12);
    EXPECT_NEAR(bl2[0].force.x, -s, 1e-12);
    EXPECT_NEAR(cl2[1].lineForce, 2.0, 1e-12);
    EXPECT_NEAR(bl2[0].torque.z, -s, 1e-12);  // lever (1,0,0) x (-s,-s,0)
}

// A joint of three coords, the first fixed in the world and turned: every further coord's
// body takes the load along the first coord's axis at its own origin, the world nothing,
// and the constraint's load counts the second coord's share alone.
TEST(Loads, JointOfThreeCoordsFromTheWorld) {
    std::vector<BodyMotion> b(2);
    b[0].x = {0, 0, 0};
    b[1].x = {0, 3, 0};
    std::vector<CoordMount> mounts(3);
    mounts[0] = {-1, {0, 0, 5}, RotZ(kPi / 2)};   // x along world y, y along world -x
    mounts[1] = {0, {0, 1, 0}, Mat3{}};            // at (0,1,0)
    mounts[2] = {1, {0, 0, 1}, Mat3{}};            // at (0,3,1)
    ConstraintDef joint;
    joint.cls = 3;
    joint.coords = {0, 1, 2};
    joint.terms = {T(1, 0, 0), T(0, 1, 0), T(0, 3, 0)};
    ConstraintSet set(mounts, {joint});
    std::vector<std::vector<DriveValue>> values{{{7.0}, {2.0}, {0.25}}};
    std::vector<BodyLoad> bl(2);
    std::vector<ConstraintLoad> cl(1);
    set.ApplyLoads(b, {1}, values, bl, cl);
    // Force (-2,0,0), torque (0,0.25,0); levers (0,1,0) and (0,0,1) from the centres.
    const Vec3 f0 = bl[0].force, t0 = bl[0].torque, f1 = bl[1].force, t1 = bl[1].torque;
    const double want[4][3] = {{-2, 0, 0}, {0, 0.25, 2}, {-2, 0, 0}, {0, 0.25 - 2, 0}};
    const Vec3* got[4] = {&f0, &t0, &f1, &t1};
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(got[k]->x, want[k][0], 1e-12) << k;
        EXPECT_NEAR(got[k]->y, want[k][1], 1e-12) << k;
        EXPECT_NEAR(got[k]->z, want[k][2], 1e-12) << k;
    }
    EXPECT_NEAR(cl[0].force.x, -2.0, 1e-12);
    EXPECT_NEAR(cl[0].torque.y, 0.25, 1e-12);
    EXPECT_NEAR(Norm(cl[0].force) + Norm(cl[0].torque), 2.25, 1e-12);
}

}  // namespace
}  // namespace pdeng::constraint_rows_test_cpp
