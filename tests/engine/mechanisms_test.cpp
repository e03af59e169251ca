// Closed and open chains through the C API: a motor-driven four-bar linkage
// (closure and crank torque from virtual work) and a ten-link pendulum chain
// (energy conservation, joint closure).
#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "support/ConstraintWriter.h"

namespace enginetest::mechanisms_test_cpp {
namespace {

constexpr double kG = 9.80665;

struct P2 { double x, z; };   // a point of the xz plane

// A uniform rod between two points of the xz plane as a body whose frame sits at its middle,
// x along the rod (rotation about y), with its end coords.
struct Rod {
    int32_t id;
    double mass, length;
};

BodySpec RodBody(const Rod& r, P2 a, P2 b) {
    BodySpec s;
    s.id = r.id;
    s.mass = r.mass;
    double I = r.mass * r.length * r.length / 12.0;
    s.inertia[0] = 1e-4;
    s.inertia[3] = I;
    s.inertia[5] = I + 1e-4;
    s.pos[0] = 0.5 * (a.x + b.x);
    s.pos[2] = 0.5 * (a.z + b.z);
    // Ry(psi) turns x into (cos psi, 0, -sin psi).
    s.angles[1] = std::atan2(-(b.z - a.z), b.x - a.x);
    s.outputs = false;
    return s;
}

// Revolute about y between two coords, optionally driven at a constant rate.
ConstraintSpec Hinge(int32_t id, int32_t c1, int32_t c2, const double* rate = nullptr) {
    ConstraintSpec c;
    c.id = id;
    c.coords = {c1, c2};
    c.terms = Locks({0, 1, 2, 3, 5});
    if (rate) {
        c.terms.push_back(Num(2, 4, 0, *rate));
        c.element = "Motr";
        c.outputs = {"torque.y"};
    }
    return c;
}

// ---- four-bar ---------------------------------------------------------------------

// Crank a about A = (0,0), coupler b, rocker c about D = (d,0); crank angle psi is the
// rotation about y, so the crank points along (cos psi, -sin psi) in (x, z).
struct FourBar {
    double a = 0.1, b = 0.35, c = 0.3, d = 0.4;
    P2 B(double psi) const { return {a * std::cos(psi), -a * std::sin(psi)}; }
    P2 C(double psi) const {
        P2 p = B(psi), q{d, 0.0};
        double dx = q.x - p.x, dz = q.z - p.z, L = std::hypot(dx, dz);
        double along = (b * b - c * c + L * L) / (2 * L);
        double h = std::sqrt(b * b - along * along);
        // One branch of the two, followed throughout (the linkage never reaches the fold).
        return {p.x + along * dx / L + h * dz / L, p.z + along * dz / L - h * dx / L};
    }
};

// Positions of the three centres of mass and the link angles about y as functions of psi.
struct Pose { P2 com[3]; double angle[3]; };

Pose PoseAt(const FourBar& fb, double psi) {
    P2 A{0, 0}, B = fb.B(psi), C = fb.C(psi), D{fb.d, 0};
    Pose p;
    const P2 ends[3][2] = {{A, B}, {B, C}, {D, C}};
    for (int i = 0; i < 3; ++i) {
        p.com[i] = {0.5 * (ends[i][0].x + ends[i][1].x), 0.5 * (ends[i][0].z + ends[i][1].z)};
        p.angle[i] = std::atan2(-(ends[i][1].z - ends[i][0].z), ends[i][1].x - ends[i][0].x);
    }
    return p;
}

// Motor torque from the power balance tau w = dT/dt + dV/dt, derivatives in psi by central differences.
double CrankTorque(const FourBar& fb, const Rod rods[3], double psi, double w) {
    const double e = 1e-4;
    Pose m = PoseAt(fb, psi - e), z = PoseAt(fb, psi), p = PoseAt(fb, psi + e);
    double power = 0.0;
    for (int i = 0; i < 3; ++i) {
        double I = rods[i].mass * rods[i].length * rods[i].length / 12.0;
        double vx = (p.com[i].x - m.com[i].x) / (2 * e) * w, vz = (p.com[i].z - m.com[i].z) / (2 * e) * w;
        double ax = (p.com[i].x - 2 * z.com[i].x + m.com[i].x) / (e * e) * w * w;
        double az = (p.com[i].z - 2 * z.com[i].z + m.com[i].z) / (e * e) * w * w;
        auto wrap = [](double d) { return std::remainder(d, 2 * std::numbers::pi); };
        double om = wrap(p.angle[i] - m.angle[i]) / (2 * e) * w;
        double al = (wrap(p.angle[i] - z.angle[i]) - wrap(z.angle[i] - m.angle[i])) / (e * e) * w * w;
        power += rods[i].mass * (ax * vx + az * vz) + I * al * om + rods[i].mass * kG * vz;
    }
    return power / w;
}

TEST(FourBar, ClosedLoopAndCrankTorque) {
    const FourBar fb;
    const Rod rods[3] = {{1, 0.5, fb.a}, {2, 1.0, fb.b}, {3, 0.8, fb.c}};
    const double psi0 = 0.3, w = 2.0;
    Settings s = Fixed(0.002, 10, kG);
    Mechanism m(s);
    P2 A{0, 0}, B = fb.B(psi0), C = fb.C(psi0), D{fb.d, 0};
    m.Body(RodBody(rods[0], A, B));
    m.Body(RodBody(rods[1], B, C));
    m.Body(RodBody(rods[2], D, C));
    m.Coord(20, 0, {0, 0, 0});
    m.Coord(21, 0, {fb.d, 0, 0});
    m.Coord(30, 1, {-fb.a / 2, 0, 0});
    m.Coord(31, 1, {fb.a / 2, 0, 0});
    m.Coord(40, 2, {-fb.b / 2, 0, 0});
    m.Coord(41, 2, {fb.b / 2, 0, 0});
    m.Coord(50, 3, {-fb.c / 2, 0, 0});
    m.Coord(51, 3, {fb.c / 2, 0, 0});
    m.Constraint(Hinge(60, 20, 30, &w));
    m.Constraint(Hinge(61, 31, 40));
    m.Constraint(Hinge(62, 41, 51));
    m.Constraint(Hinge(63, 21, 50));
    ASSERT_EQ(m.Start(), 0);
    const int coordBase = 3 * 13;
    auto coordPos = [&](int frame, int index) {
        const double* r = m.h.Record(frame) + coordBase + 7 * index;
        return std::vector<double>{r[0], r[1], r[2]};
    };
    double worstGap = 0.0, worstRel = 0.0;
    for (int f = 0; f <= 500; ++f) {
        ASSERT_EQ(m.Run(), 0) << f;
        double t = 0.02 * f;
        for (auto [i, j] : {std::pair{0, 2}, {3, 4}, {5, 7}, {1, 6}}) {
            auto p = coordPos(f, i), q = coordPos(f, j);
            worstGap = std::max(worstGap, std::sqrt((p[0] - q[0]) * (p[0] - q[0]) + (p[1] - q[1]) * (p[1] - q[1]) +
                                                    (p[2] - q[2]) * (p[2] - q[2])));
        }
        double expected = CrankTorque(fb, rods, psi0 + w * t, w);
        double got = m.Out(f, 60, 0);
        worstRel = std::max(worstRel, std::fabs(got - expected) / std::max(std::fabs(expected), 0.05));
        // The crank turns at the drive's rate.
        EXPECT_NEAR(m.BodyValue(f, 0, 11), w, 1e-6) << f;
    }
    EXPECT_LE(worstGap, 0.01);
    EXPECT_LE(worstGap, 1e-8);   // far inside the position error
    EXPECT_LE(worstRel, 0.005);
}

// A slider-crank spinning freely and fast turns the loop's joints far within a step: the
// drift projection then starts from how the last one went. A frame stopped by the callback and
// run again must still give exactly the record of the run that was never stopped.
int g_progressCalls = 0;
void StopOnThirdCall(pd_long* stop, double*, double*, double*) {
    if (++g_progressCalls == 3) *stop = 1;
}

void SliderCrank(Mechanism& m) {
    const double r = 0.1, l = 0.3, w = 10.0;
    const Rod crank{1, 0.2, r}, rod{2, 0.3, l};
    const P2 A{0, 0}, B{0, r}, C{std::sqrt(l * l - r * r), 0};
    // Crank upright turning at w about y: the pin moves along x at w r, and so, at this
    // instant, do the rod and the slider.
    BodySpec c = RodBody(crank, A, B), d = RodBody(rod, B, C);
    c.hasVelocity = d.hasVelocity = true;
    c.velocity[0] = w * r / 2;
    c.velocity[4] = w;
    d.velocity[0] = w * r;
    m.Body(c);
    m.Body(d);
    BodySpec slider;
    slider.id = 3;
    slider.mass = 0.5;
    slider.pos[0] = C.x;
    slider.hasVelocity = true;
    slider.velocity[0] = w * r;
    slider.outputs = false;
    m.Body(slider);
    m.Coord(20, 0, {0, 0, 0});
    m.Coord(21, 0, {0, 0, 0});
    m.Coord(30, 1, {-r / 2, 0, 0});
    m.Coord(31, 1, {r / 2, 0, 0});
    m.Coord(40, 2, {-l / 2, 0, 0});
    m.Coord(41, 2, {l / 2, 0, 0});
    m.Coord(50, 3, {0, 0, 0});
    m.Coord(51, 3, {0, 0, 0});
    m.Constraint(Hinge(60, 20, 30));
    m.Constraint(Hinge(61, 31, 40));
    m.Constraint(Hinge(62, 41, 50));
    ConstraintSpec slot;
    slot.id = 63;
    slot.coords = {21, 51};
    slot.terms = Locks({1, 2, 3, 4, 5});
    m.Constraint(slot);
}

TEST(SliderCrank, StoppedFrameRunsAgainAsTheUninterruptedOne) {
    Settings s = Fixed(0.001, 10, 0.0);
    s.integrator = 0;
    Mechanism ref(s), stopped(s);
    SliderCrank(ref);
    SliderCrank(stopped);
    ASSERT_EQ(ref.Start(), 0);
    ASSERT_EQ(stopped.Start(), 0);
    const size_t bytes = ref.w.frameSize;
    for (int f = 0; f < 6; ++f) {
        ASSERT_EQ(ref.Run(), 0);
        ASSERT_EQ(stopped.Run(), 0);
    }
    g_progressCalls = 0;
    ASSERT_EQ(stopped.h.Run(StopOnThirdCall), 2101);
    ASSERT_EQ(stopped.h.Count(), 6);
    double worstGap = 0.0;
    for (int f = 6; f < 60; ++f) {
        ASSERT_EQ(ref.Run(), 0);
        ASSERT_EQ(stopped.Run(), 0);
        if (f < 9) {
            EXPECT_EQ(std::memcmp(ref.h.Record(f), stopped.h.Record(f), bytes), 0) << f;
        }
        // The loop's last joint (coords 41 and 50) stays closed.
        const double* a = ref.h.Record(f) + 3 * 13 + 7 * 5;
        const double* b = a + 7;
        worstGap = std::max(worstGap, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
    }
    EXPECT_LE(worstGap, 1e-10);
}

// A load formula the steps evaluate reads the motor's torque within the frame (a step late),
// not the value of the frame's end. A rod turned at a steady rate about a horizontal axis
// needs the torque -m g L/2 cos(wt); a free body pushed along x by that torque reaches
// vx = -m g L/2 sin(wt)/w, 0 after half a turn. Reading it a step or two late leaves vx off by
// the lag times the torque's change, 2 A over the half turn; a torque read only at each
// frame's end would lag about half a frame (five steps) behind.
TEST(Motor, LoadFormulaReadsItsTorqueWithinTheFrame) {
    Settings s = Fixed(0.001, 10, kG);
    Mechanism m(s);
    const double L = 0.4, mass = 1.0, w = 2.0 * std::numbers::pi;
    const Rod rod{1, mass, L};
    m.Body(RodBody(rod, {0, 0}, {L, 0}));
    BodySpec free;
    free.id = 2;
    free.pos[0] = 5.0;
    free.outputs = false;
    m.Body(free);
    m.Coord(20, 0, {0, 0, 0});
    m.Coord(30, 1, {-L / 2, 0, 0});
    m.Coord(40, 2, {0, 0, 0});
    m.Constraint(Hinge(60, 20, 30, &w));
    m.w.AddLoad(70, 40, 0, {{0, "constraint[60].torque.y"}}, false);
    ASSERT_EQ(m.Start(), 0);
    const double A = mass * kG * L / 2;
    for (int f = 0; f <= 50; ++f) {
        ASSERT_EQ(m.Run(), 0) << f;
        if (f != 25 && f != 50) continue;
        const double t = 0.01 * f;
        // The output, read at the frame's end.
        EXPECT_NEAR(m.Out(f, 60, 0), -A * std::cos(w * t), 1e-6 * A) << f;
        const double lag = 2.0 * s.h;
        EXPECT_NEAR(m.BodyValue(f, 1, 7), -A * std::sin(w * t) / w, 1.25 * lag * 2.0 * A) << f;
    }
}

// ---- ten-link chain ---------------------------------------------------------------

// Kutta-Merson keeps the energy to its tolerance. Semi-implicit Euler is first order:
// its energy wobbles, but over ten seconds it must not climb (a scheme that solved the
// joints at the acceleration level gained energy every step until the chain flew apart).
struct ChainCase {
    int32_t integrator;
    int frames;           // of 10 ms
    double energyRise;    // largest allowed E(t) - E(0), relative to the energy that can move
    double energyDrop;    // largest allowed E(0) - E(t), likewise
};

class Chain : public ::testing::TestWithParam<ChainCase> {};

INSTANTIATE_TEST_SUITE_P(Integrators, Chain,
                         ::testing::Values(ChainCase{3, 1000, 1e-6, 1e-6}, ChainCase{0, 1000, 1e-3, 0.1}));

TEST_P(Chain, TenLinksKeepTheirEnergy) {
    const ChainCase cc = GetParam();
    const int n = 10;
    const double L = 0.2, mass = 0.5, theta0 = 1.0;
    Settings s;
    s.integrator = cc.integrator;
    s.variable = 0;
    s.spf = 10;
    s.h = 0.001;
    s.g = kG;
    Mechanism m(s);
    std::vector<Rod> rods;
    P2 at{0, 0};
    const P2 dir{std::sin(theta0), -std::cos(theta0)};
    for (int k = 0; k < n; ++k) {
        rods.push_back({1 + k, mass, L});
        P2 next{at.x + L * dir.x, at.z + L * dir.z};
        m.Body(RodBody(rods.back(), at, next));
        at = next;
    }
    m.Coord(20, 0, {0, 0, 0});
    for (int k = 0; k < n; ++k) {
        m.Coord(100 + 2 * k, 1 + k, {-L / 2, 0, 0});
        m.Coord(101 + 2 * k, 1 + k, {L / 2, 0, 0});
    }
    for (int k = 0; k < n; ++k) m.Constraint(Hinge(300 + k, k == 0 ? 20 : 99 + 2 * k, 100 + 2 * k));
    ASSERT_EQ(m.Start(), 0);

    const double I = mass * L * L / 12.0;
    auto energy = [&](int f) {
        double e = 0.0;
        for (int k = 0; k < n; ++k) {
            double v2 = 0.0;
            for (int c = 7; c < 10; ++c) v2 += m.BodyValue(f, k, c) * m.BodyValue(f, k, c);
            double wx = m.BodyValue(f, k, 10), wy = m.BodyValue(f, k, 11), wz = m.BodyValue(f, k, 12);
            e += 0.5 * mass * v2 + 0.5 * (1e-4 * wx * wx + I * wy * wy + (I + 1e-4) * wz * wz) +
                 mass * kG * m.BodyValue(f, k, 2);
        }
        return e;
    };
    // The energy the chain can trade: its drop from the start to hanging straight down.
    double bottom = 0.0;
    for (int k = 0; k < n; ++k) bottom += mass * kG * (-(k + 0.5) * L);
    ASSERT_EQ(m.Run(), 0);
    const double e0 = energy(0);
    const double scale = e0 - bottom;
    ASSERT_GT(scale, 1.0);
    double rise = 0.0, drop = 0.0, worstGap = 0.0;
    const int coordBase = n * 13;
    for (int f = 1; f <= cc.frames; ++f) {
        ASSERT_EQ(m.Run(), 0) << f;
        rise = std::max(rise, (energy(f) - e0) / scale);
        drop = std::max(drop, (e0 - energy(f)) / scale);
        const double* r = m.h.Record(f) + coordBase;
        for (int k = 0; k < n; ++k) {
            // Coord order: 20, then 100 + 2k (start of link k), 101 + 2k (its end).
            const double* a = k == 0 ? r : r + 7 * (1 + 2 * (k - 1) + 1);
            const double* b = r + 7 * (1 + 2 * k);
            worstGap = std::max(worstGap, std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]));
        }
    }
    EXPECT_LE(rise, cc.energyRise);
    EXPECT_LE(drop, cc.energyDrop);
    EXPECT_LE(worstGap, 0.01);
    EXPECT_LE(worstGap, 1e-8);
}

}  // namespace
}  // namespace enginetest::mechanisms_test_cpp
