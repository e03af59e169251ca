// Mutual gravity: bodies attracting one another pairwise, against the closed forms of
// the two-body problem (circular orbit, radial free fall).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "support/StreamWriter.h"

namespace gravity_test_cpp {
namespace {

using namespace enginetest;

namespace {

constexpr double kGrav = 6.672041e-11;   // the constant new documents carry
constexpr double kPi = std::numbers::pi;

// Frame record of a world of bodies without outputs: 13 values per body.
enum { X = 0, Y, Z, QW, QX, QY, QZ, VX, VY, VZ };

// Engine settings with record 44 asking for mutual attraction. The uniform vector is
// written non-zero on purpose: under this gravity type it must not act.
void AddMutualSettings(WorldWriter& ww, int32_t spf, double h, double G = kGrav) {
    StreamWriter& w = ww.stream();
    w.Begin(900, {"KEng"});
    w.Record(42, w.NewRec().L(3).L(0).L(spf).R(h).R(0.01).R(1e-5).R(0.001).R(0.0)
                     .L(1).L(1).L(0).L(1).L(0).L(2147483647).L(2147483647).L(2147483647));
    w.Record(44, w.NewRec().L(2).Num(0.0).Num(0.0).Num(-9.80665).R(G));
    w.Record(1601, w.NewRec().R(0.01));
    w.End();
}

BodySpec Sphere(int32_t id, double mass, double x, double vy = 0.0, bool anchored = false) {
    BodySpec b;
    b.id = id;
    b.mass = mass;
    b.pos[0] = x;
    b.outputs = false;
    b.anchored = anchored;
    if (vy != 0.0) {
        b.hasVelocity = true;
        b.velocity[1] = vy;
    }
    return b;
}

TEST(MutualGravity, CircularOrbitKeepsItsRadiusAndPeriod) {
    const double m1 = 1e10, m2 = 1.0, M = m1 + m2, r = 10.0;
    const double mu = kGrav * M;
    const double period = 2.0 * kPi * std::sqrt(r * r * r / mu);
    const double vRel = std::sqrt(mu / r);
    // Centre of mass at rest at the origin.
    WorldWriter w;
    const double h = 0.5;
    AddMutualSettings(w, 1, h);
    w.AddBody(Sphere(1, m1, -r * m2 / M, -vRel * m2 / M));
    w.AddBody(Sphere(2, m2, r * m1 / M, vRel * m1 / M));
    Harness hs;
    ASSERT_EQ(hs.Read(w.Finish()), 0);
    hs.Layout(w.frameSize);

    double previous = 0.0, angle = 0.0, measured = 0.0;
    for (int f = 0; measured == 0.0; ++f) {
        ASSERT_LT(f, int(1.2 * period / h)) << "no full turn";
        ASSERT_EQ(hs.Run(), 0) << "frame " << f;
        const double* v = hs.Record(f);
        const double dx = v[13 + X] - v[X], dy = v[13 + Y] - v[Y];
        EXPECT_NEAR(std::hypot(dx, dy), r, 1e-6 * r) << "frame " << f;
        EXPECT_EQ(v[Z], 0.0);
        double a = std::atan2(dy, dx);
        if (f > 0) {
            double step = std::remainder(a - previous, 2.0 * kPi);
            if (angle + step >= 2.0 * kPi)   // the turn ends inside this frame
                measured = (f - 1 + (2.0 * kPi - angle) / step) * h;
            angle += step;
        }
        previous = a;
    }
    EXPECT_NEAR(measured, period, 1e-6 * period);
}

// Radial fall from rest at separation r0 under r'' = -mu / r^2: the time to reach r.
double FallTime(double r0, double mu, double r) {
    double x = r / r0;
    return std::sqrt(r0 * r0 * r0 / (2.0 * mu)) * (std::sqrt(x * (1.0 - x)) + std::acos(std::sqrt(x)));
}

struct FallCase {
    const char* name;
    double m1, m2;
    bool firstAnchored;
};

class RadialFall : public ::testing::TestWithParam<FallCase> {};

TEST_P(RadialFall, MeetsWhenTheTwoBodyFormulaSays) {
    const FallCase& c = GetParam();
    const double r0 = 2.0;
    // An anchored body attracts without moving: the other one alone falls towards it.
    const double mu = kGrav * (c.firstAnchored ? c.m1 : c.m1 + c.m2);
    const double total = FallTime(r0, mu, 0.0);
    WorldWriter w;
    const double h = 1e-3;
    AddMutualSettings(w, 10, h);
    w.AddBody(Sphere(1, c.m1, 0.0, 0.0, c.firstAnchored));
    w.AddBody(Sphere(2, c.m2, r0));
    Harness hs;
    ASSERT_EQ(hs.Read(w.Finish()), 0);
    hs.Layout(w.frameSize);
    int frames = 0;
    for (int f = 0;; ++f) {
        ASSERT_LT(f * 10 * h, 1.1 * total) << "they never meet";
        ASSERT_EQ(hs.Run(), 0) << "frame " << f;
        const double* v = hs.Record(f);
        const double r = v[13 + X] - v[X];
        if (r < 0.05 * r0) break;   // just before they touch
        const double t = f * 10 * h;
        EXPECT_NEAR(FallTime(r0, mu, r), t, 1e-4 * total) << "frame " << f;
        EXPECT_EQ(v[Z], 0.0);
        EXPECT_EQ(v[13 + Z], 0.0);
        // Momentum is kept between free bodies.
        if (c.firstAnchored) {
            EXPECT_EQ(v[X], 0.0);
        } else {
            EXPECT_NEAR(c.m1 * v[VX] + c.m2 * v[13 + VX], 0.0, 1e-9 * c.m1);
        }
        frames = f;
    }
    EXPECT_GT(frames * 10 * h, 0.9 * total);
}

INSTANTIATE_TEST_SUITE_P(Pairs, RadialFall,
                         ::testing::Values(FallCase{"EqualFreeBodies", 1e10, 1e10, false},
                                           FallCase{"LightBodyOntoAnchoredOne", 1e10, 1.0, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(MutualGravity, CoincidentCentresPullNothingAndAreReportedOnce) {
    WorldWriter w;
    AddMutualSettings(w, 2, 0.01);
    w.AddBody(Sphere(1, 1e10, 0.0));
    w.AddBody(Sphere(2, 1e10, 0.0));
    Harness hs;
    ASSERT_EQ(hs.Read(w.Finish()), 0);
    hs.Layout(w.frameSize);
    ASSERT_EQ(hs.Run(), 2104);
    EXPECT_EQ(hs.errors.object1, 1);
    EXPECT_EQ(hs.errors.object2, 2);
    for (int f = 1; f < 5; ++f) ASSERT_EQ(hs.Run(), 0) << "frame " << f;
    const double* v = hs.Record(4);
    for (int k : {X, Y, Z, VX, VY, VZ}) {
        EXPECT_EQ(v[k], 0.0);
        EXPECT_EQ(v[13 + k], 0.0);
    }
}

}  // namespace

}  // namespace
}  // namespace gravity_test_cpp
