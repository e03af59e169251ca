// Free rigid bodies against closed-form motion: gravity, initial spin, applied
// forces and torques (world and body axes), inputs, and the integrators.
#include <gtest/gtest.h>

#include <cmath>

#include "support/StreamWriter.h"

namespace bodies_test_cpp {
namespace {

using namespace enginetest;

namespace {

constexpr double kG = 9.80665;

// Record layout of a one-body world: 13 body values, then the body's six outputs.
enum { X = 0, Y, Z, QW, QX, QY, QZ, VX, VY, VZ, WX, WY, WZ, AX, AY, AZ, ALFX, ALFY, ALFZ };
// With one coord, its 7 values come before the outputs (ids 1 body, 10 coord, 20 load).
enum { CAX = AX + 7, CAY, CAZ, CALFX, CALFY, CALFZ, LOADF, LOADT = LOADF + 3 };

// Settings and body go to the writer in the constructor, so a test fills them in first. Coords,
// loads and meters are added through w afterwards, before Load.
struct OneBody {
    Harness h;
    WorldWriter w;
    explicit OneBody(const Settings& s, const BodySpec& b) {
        w.AddSettings(s);
        w.AddBody(b);
    }
    // Finishes the stream, so nothing can be added to w after it. The record size is taken here
    // because it depends on what the test added.
    void Load() {
        EXPECT_EQ(h.Read(w.Finish()), 0);
        h.Layout(w.frameSize);
    }
};

TEST(FreeBody, FreeFallKuttaMersonFollowsTheParabola) {
    Settings s;
    s.h = 0.002;
    s.g = kG;
    BodySpec b;
    b.pos[2] = 10.0;
    OneBody world(s, b);
    world.Load();
    const double T = 0.004;
    // The first Run records the starting state, so frame f is at f * T and frames 0 to 60 make the
    // 61 records counted below.
    for (int f = 0; f <= 60; ++f) {
        ASSERT_EQ(world.h.Run(), 0) << "frame " << f;
        double t = f * T;
        double* r = world.h.Record(f);
        EXPECT_NEAR(r[Z], 10.0 - 4.903325 * t * t, 1e-6 * 10.0);
        EXPECT_NEAR(r[VZ], -kG * t, 1e-9 + 1e-6 * kG * t);
        EXPECT_NEAR(r[AZ], -kG, 1e-9);
        EXPECT_EQ(r[ALFX], 0.0);
        EXPECT_EQ(r[ALFZ], 0.0);
        EXPECT_EQ(r[QW], 1.0);
        EXPECT_EQ(r[QX], 0.0);
        EXPECT_EQ(r[X], 0.0);
    }
    EXPECT_EQ(world.h.Count(), 61);
}

TEST(FreeBody, EulerIsSemiImplicitWithAFixedStep) {
    // v += h a, then x += h v: after n steps z = z0 - g h^2 n (n + 1) / 2, an O(h) error.
    Settings s;
    s.integrator = 0;
    s.variable = 1;  // ignored with Euler
    s.h = 0.002;
    s.g = kG;
    BodySpec b;
    b.pos[2] = 10.0;
    OneBody world(s, b);
    world.Load();
    for (int f = 0; f <= 25; ++f) ASSERT_EQ(world.h.Run(), 0);
    // Frame 0 takes no step and the other 25 frames take two each, so n = 50 and t = 0.1 s.
    double n = 50, h = 0.002, t = n * h;
    double* r = world.h.Record(25);
    EXPECT_NEAR(r[Z], 10.0 - kG * h * h * n * (n + 1) / 2, 1e-12);
    EXPECT_NEAR(r[VZ], -kG * t, 1e-12);
    double exact = 10.0 - 4.903325 * t * t;
    // The lag behind the parabola is g h^2 n / 2 = g h t / 2, here about 0.98 mm; at least half of
    // that must show.
    EXPECT_GT(exact - r[Z], 0.25 * kG * h * t);  // really first order, not exact
}

TEST(FreeBody, InitialSpinIsRecordedInBodyAxes) {
    Settings s;
    s.h = 0.002;
    BodySpec b;
    b.angles[0] = M_PI / 2;
    b.hasVelocity = true;
    // This is the spin about the body's own z axis, which the quarter turn about x lays along
    // world -y. A spin taken about world z would show up in WY instead of WZ.
    b.velocity[5] = 5.0;
    OneBody world(s, b);
    world.w.AddMeter(50, {"body[1].w.z", "body[1].w.y"});
    world.Load();
    const double T = 0.004;
    for (int f = 0; f <= 100; ++f) {
        ASSERT_EQ(world.h.Run(), 0);
        double* r = world.h.Record(f);
        double t = f * T;
        EXPECT_NEAR(r[WX], 0.0, 1e-12);
        EXPECT_NEAR(r[WY], 0.0, 1e-12);
        EXPECT_NEAR(r[WZ], 5.0, 1e-12);
        // Rx(pi/2) Rz(5t) as a quaternion: (c, s, 0, 0) * (C, 0, 0, S).
        double c = std::cos(M_PI / 4), sn = std::sin(M_PI / 4), C = std::cos(2.5 * t), S = std::sin(2.5 * t);
        EXPECT_NEAR(r[QW], c * C, 1e-7);
        EXPECT_NEAR(r[QX], sn * C, 1e-7);
        EXPECT_NEAR(r[QY], -sn * S, 1e-7);
        EXPECT_NEAR(r[QZ], c * S, 1e-7);
        // The meter's values follow the 13 body values and 6 body outputs, so they start at 19, in
        // the order the formulas were given.
        EXPECT_NEAR(r[19], 5.0, 1e-12);
        EXPECT_NEAR(r[20], 0.0, 1e-12);
    }
}

struct ForceCase {
    const char* name;
    int32_t variable;
    double tolerance;
};

class TimeForce : public ::testing::TestWithParam<ForceCase> {};

TEST_P(TimeForce, VelocityAndPositionAtOneSecond) {
    Settings s;
    s.variable = GetParam().variable;
    s.tol = 1e-8;
    BodySpec b;
    b.mass = 2.0;
    OneBody world(s, b);
    world.w.AddCoord(10, 1);
    // 2t N on 2 kg gives a = t, so v = t^2 / 2 = 0.5 and x = t^3 / 6 at 1 s, which is frame 50.
    // The fixed step can be held to 1e-12 because a fourth-order method integrates this cubic
    // exactly up to rounding.
    world.w.AddLoad(20, 10, 0, {{0, "2*time"}});
    world.Load();
    for (int f = 0; f <= 50; ++f) ASSERT_EQ(world.h.Run(), 0);
    double* r = world.h.Record(50);
    EXPECT_NEAR(r[VX], 0.5, GetParam().tolerance);
    EXPECT_NEAR(r[X], 1.0 / 6.0, GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(Integrators, TimeForce,
                         ::testing::Values(ForceCase{"fixed", 0, 1e-12}, ForceCase{"variable", 1, 1e-5}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FreeBody, StepCollapseBeforeASingularityStops) {
    Settings s;
    s.variable = 1;
    s.warnInaccurate = 0;
    BodySpec b;
    OneBody world(s, b);
    world.w.AddCoord(10, 1);
    // The force grows without bound as time nears 1 s, so the variable step shrinks until the run
    // stops with 2135.
    world.w.AddLoad(20, 10, 0, {{0, "1/(1-time)^3"}});
    world.Load();
    int32_t code = 0;
    // The limit of 60 frames, 1.2 s, ends the loop if no failure ever comes; code is then still 0
    // and the assertion after the loop fails.
    int frames = 0;
    while (frames < 60 && (code = world.h.Run()) == 0) ++frames;
    ASSERT_EQ(code, 2135);
    EXPECT_EQ(world.h.errors.result, 2135);
    int32_t count = world.h.Count();
    // The failing call adds no record. With frames 0 to k - 1 done, both numbers are k, which is
    // also the index of the frame that failed.
    EXPECT_EQ(count, frames);
    EXPECT_LE(count * 0.02, 1.0 + 1e-12);  // the frame that failed ends no later than t = 1
    EXPECT_EQ(world.h.Run(), 2135);        // repeated, the count stays
    EXPECT_EQ(world.h.Count(), count);
}

struct LoadCase {
    const char* name;
    bool follow;
    double a[3];
};

class AppliedForce : public ::testing::TestWithParam<LoadCase> {};

TEST_P(AppliedForce, WorldAxesOrFollowingTheBody) {
    Settings s;
    BodySpec b;
    b.mass = 2.0;
    b.angles[2] = M_PI / 2;
    OneBody world(s, b);
    world.w.AddCoord(10, 1);
    // The third argument names the coord whose axes the force is given in, 0 for the world. The
    // body is turned 90 degrees about z, so 1 N along the coord's x pushes along world y, and on 2
    // kg gives 0.5 m/s^2.
    world.w.AddLoad(20, 10, GetParam().follow ? 10 : 0, {{0, "1"}});
    world.Load();
    for (int f = 0; f <= 10; ++f) {
        ASSERT_EQ(world.h.Run(), 0);
        double* r = world.h.Record(f);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(r[CAX + k], GetParam().a[k], 1e-12) << "frame " << f << " axis " << k;
            EXPECT_NEAR(r[LOADF + k], 2.0 * GetParam().a[k], 1e-12);
            EXPECT_NEAR(r[LOADT + k], 0.0, 1e-12);
        }
    }
    double t = 10 * 0.02;
    EXPECT_NEAR(world.h.Record(10)[X], 0.5 * GetParam().a[0] * t * t, 1e-12);
    EXPECT_NEAR(world.h.Record(10)[Y], 0.5 * GetParam().a[1] * t * t, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(Axes, AppliedForce,
                         ::testing::Values(LoadCase{"world", false, {0.5, 0, 0}},
                                           LoadCase{"following", true, {0, 0.5, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FreeBody, TorqueSpinsUpAboutZ) {
    Settings s;
    BodySpec b;
    // Entries 0, 3 and 5 are the diagonal of the inertia. A torque of 0.1 N m about z on 0.01 kg
    // m^2 gives the 10 rad/s^2 expected below.
    b.inertia[0] = b.inertia[3] = b.inertia[5] = 0.01;
    OneBody world(s, b);
    world.w.AddCoord(10, 1);
    world.w.AddLoad(20, 10, 0, {{5, "0.1"}});
    world.Load();
    for (int f = 0; f <= 20; ++f) {
        ASSERT_EQ(world.h.Run(), 0);
        double* r = world.h.Record(f);
        double t = f * 0.02;
        EXPECT_NEAR(r[CALFZ], 10.0, 1e-9);
        EXPECT_NEAR(r[WZ], 10.0 * t, 1e-9);
        EXPECT_NEAR(r[LOADT + 2], 0.1, 1e-12);  // world axes
    }
}

TEST(FreeBody, ForceFromAnInputFollowsTheParameterTable) {
    Settings s;
    BodySpec b;
    OneBody world(s, b);
    world.w.AddCoord(10, 1);
    world.w.AddLoad(20, 10, 0, {{2, "input[7]"}});
    world.Load();
    auto three = InputTable({{7, 3.0}});
    auto four = InputTable({{7, 4.0}});
    for (int f = 0; f <= 8; ++f) {
        // The table passed to a call acts in that call's own frame: frame 5, the first run with
        // 4.0, already shows the new force.
        ASSERT_EQ(world.h.Run(nullptr, f < 5 ? three.data() : four.data()), 0) << f;
        EXPECT_NEAR(world.h.Record(f)[CAZ], f < 5 ? 3.0 : 4.0, 1e-12) << f;
    }
}

TEST(FreeBody, MissingInputReadsZeroAndIsReportedOnce) {
    Settings s;
    BodySpec b;
    OneBody world(s, b);
    world.w.AddCoord(10, 1);
    // The load asks for input 8 while the table holds only input 7, so the code below names the
    // load, id 20.
    world.w.AddLoad(20, 10, 0, {{2, "input[8]"}});
    world.Load();
    auto table = InputTable({{7, 3.0}});
    EXPECT_EQ(world.h.Run(nullptr, table.data()), 2140);
    EXPECT_EQ(world.h.errors.object1, 20);
    EXPECT_EQ(world.h.Record(0)[CAZ], 0.0);
    EXPECT_EQ(world.h.Count(), 1);  // an ask code still completes the frame
    // The input is still missing here, and the next call has no table at all, yet neither repeats
    // the code.
    EXPECT_EQ(world.h.Run(nullptr, table.data()), 0);
    EXPECT_EQ(world.h.Run(nullptr, nullptr), 0);
}

TEST(FreeBody, InitialVelocityIsOfTheReferencePoint) {
    // Centre of mass 1 m along x from the reference point, spinning about z at 2 rad/s
    // with the reference point at rest: the centre of mass drifts along y at 2 m/s and the
    // reference point traces a cycloid (1 - cos 2t, 2t - sin 2t).
    Settings s;
    s.h = 0.001;
    BodySpec b;
    b.com[0] = 1.0;
    b.hasVelocity = true;
    b.velocity[5] = 2.0;
    OneBody world(s, b);
    world.Load();
    for (int f = 0; f <= 50; ++f) ASSERT_EQ(world.h.Run(), 0);
    double* r = world.h.Record(50);
    double t = 50 * 0.002;
    // No force acts, so the centre of mass moves evenly as (1, 2t), and the reference point lies
    // at (-cos 2t, -sin 2t) from it. At t = 0.1 the sum is about (0.01993, 0.00133).
    EXPECT_NEAR(r[X], 1.0 - std::cos(2 * t), 1e-9);
    EXPECT_NEAR(r[Y], 2 * t - std::sin(2 * t), 1e-9);
    EXPECT_NEAR(r[VX], 2 * std::sin(2 * t), 1e-9);
    EXPECT_NEAR(r[VY], 2 - 2 * std::cos(2 * t), 1e-9);
    EXPECT_NEAR(world.h.Record(0)[VY], 0.0, 1e-15);
    EXPECT_NEAR(r[QZ], std::sin(t), 1e-9);  // angle 2t, half angle t
    // The 1 m arm at 2 rad/s gives 2^2 * 1 = 4 m/s^2, directed from the reference point towards
    // the centre of mass, so along x at the start.
    EXPECT_NEAR(r[AX], 4.0 * std::cos(2 * t), 1e-9);
    EXPECT_NEAR(r[AY], 4.0 * std::sin(2 * t), 1e-9);
}

}  // namespace

}  // namespace
}  // namespace bodies_test_cpp
