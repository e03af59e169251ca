// Joint-like constraints through the C API: springs and bushings on joints,
// pendulums, reactions, rigid joints, motors, activation, seeding.
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "support/ConstraintWriter.h"

namespace enginetest::joints_test_cpp {
namespace {

constexpr double kG = 9.80665;
constexpr double kPi = std::numbers::pi;

BodySpec Ball(int32_t id, double mass, double I, std::initializer_list<double> pos) {
    BodySpec b;
    b.id = id;
    b.mass = mass;
    b.inertia[0] = b.inertia[3] = b.inertia[5] = I;
    std::vector<double> p(pos);
    for (int k = 0; k < 3; ++k) b.pos[k] = p[size_t(k)];
    b.outputs = false;
    return b;
}

std::vector<TermSpec> Plus(std::vector<TermSpec> a, const std::vector<TermSpec>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A rotational spring on a revolute joint: theta = 0.1 sin 10t, torque = -theta.
TEST(JointElements, RotationalSpringOscillates) {
    Mechanism m(Fixed(0.002, 10, 0.0));
    BodySpec b = Ball(1, 1.0, 0.01, {0, 0, 0});
    b.hasVelocity = true;
    b.velocity[5] = 1.0;
    m.Body(b);
    m.Coord(20, 0, {0, 0, 0});
    m.Coord(21, 1, {0, 0, 0});
    ConstraintSpec c;
    c.id = 9;
    c.coords = {20, 21};
    c.element = "RoSD";
    c.terms = Plus(Locks({0, 1, 2}), {Txt(0, 5, 0, "-(1)*(constraint[9].thetaz)")});
    c.terms = Plus(c.terms, Locks({3, 4}));
    c.outputs = {"thetaz", "w.z", "torque.z", "force.x"};
    m.Constraint(c);
    ASSERT_EQ(m.Start(), 0);
    for (int f = 0; f <= 100; ++f) {
        ASSERT_EQ(m.Run(), 0) << f;
        double t = 0.02 * f;
        double th = 0.1 * std::sin(10 * t);
        EXPECT_NEAR(m.Out(f, 9, 0), th, 1e-6) << f;
        EXPECT_NEAR(m.Out(f, 9, 1), std::cos(10 * t), 1e-5) << f;
        EXPECT_NEAR(m.Out(f, 9, 2), -th, 1e-6) << f;
        EXPECT_NEAR(m.Out(f, 9, 3), 0.0, 1e-9) << f;
    }
}

// The default bushing: critical values omega_n = 1, zeta = 0.5 on translation; rotation free.
TEST(JointElements, BushingDampsTranslationOnly) {
    Mechanism m(Fixed(0.002, 10, 0.0));
    BodySpec b = Ball(1, 1.0, 0.004, {0.1, 0, 0});
    b.hasVelocity = true;
    b.velocity[5] = 1.0;
    m.Body(b);
    m.Coord(20, 0, {0, 0, 0});
    m.Coord(21, 1, {0, 0, 0});
    ConstraintSpec c;
    c.id = 9;
    c.coords = {20, 21};
    c.element = "bush";
    const char* axes = "xyz";
    for (int i = 0; i < 3; ++i) {
        std::string a(1, axes[i]);
        c.terms.push_back(Txt(0, i, 0, "-(1)*(constraint[9].p." + a + ")^1-(1)*(constraint[9].v." + a + ")^1"));
    }
    c.outputs = {"p.x"};
    m.Constraint(c);
    ASSERT_EQ(m.Start(), 0);
    const double wd = std::sqrt(0.75);
    for (int f = 0; f <= 200; ++f) {
        ASSERT_EQ(m.Run(), 0) << f;
        double t = 0.02 * f;
        double x = 0.1 * std::exp(-0.5 * t) * (std::cos(wd * t) + 0.5 / wd * std::sin(wd * t));
        EXPECT_NEAR(m.BodyValue(f, 0, 0), x, 1e-7) << f;
        EXPECT_NEAR(m.Out(f, 9, 0), x, 1e-7) << f;
        EXPECT_NEAR(m.BodyValue(f, 0, 12), 1.0, 1e-9) << f;   // the spin is untouched
    }
}

// A spring-damper reading its joint's own offset or angle and rate, the joint written with
// coord 1 on the moving body: omega_n = 1, zeta = 0.5 in the body's coordinate u, and the
// joint reads coord 2 (the ground) from coord 1, so p.x or thetax is -u, v.x or w.x is -u'.
// The slider also holds an offset across its line, which p.y reads.
TEST(JointElements, SpringOnItsOwnCoordinateWithTheBodyAsCoordOne) {
    struct Case {
        const char* name;
        bool hinge;
    };
    for (const Case& k : {Case{"slider along x", false}, Case{"hinge about x", true}}) {
        SCOPED_TRACE(k.name);
        Mechanism m(Fixed(0.002, 10, 0.0));
        BodySpec b = Ball(1, 1.0, 1.0, {k.hinge ? 0.0 : 0.1, 0, 0});
        if (k.hinge) b.angles[0] = 0.1;
        m.Body(b);
        m.Coord(20, 1, {0, 0, 0});
        m.Coord(21, 0, {0, k.hinge ? 0.0 : -0.3, 0});
        ConstraintSpec c;
        c.id = 9;
        c.coords = {20, 21};
        if (k.hinge) {
            c.element = "RoSD";
            c.terms = Plus(Locks({0, 1, 2, 4, 5}), {Txt(0, 3, 0, "-(1)*(constraint[9].thetax)-(1)*constraint[9].w.x")});
            c.outputs = {"thetax", "w.x"};
        } else {
            c.element = "bush";
            c.terms = Plus(Locks({2, 3, 4, 5}), {Num(1, 1, 0, -0.3),
                                                 Txt(0, 0, 0, "-(1)*(constraint[9].p.x)-(1)*constraint[9].v.x")});
            c.outputs = {"p.x", "v.x", "p.y"};
        }
        m.Constraint(c);
        ASSERT_EQ(m.Start(), 0);
        const double wd = std::sqrt(0.75);
        for (int f = 0; f <= 200; ++f) {
            ASSERT_EQ(m.Run(), 0) << f;
            const double t = 0.02 * f, decay = 0.1 * std::exp(-0.5 * t);
            const double u = decay * (std::cos(wd * t) + 0.5 / wd * std::sin(wd * t));
            const double rate = -decay / wd * std::sin(wd * t);
            EXPECT_NEAR(m.Out(f, 9, 0), -u, 1e-7) << f;
            EXPECT_NEAR(m.Out(f, 9, 1), -rate, 1e-7) << f;
            // The body itself: its offset along x, or its turn rate about x.
            if (k.hinge) {
                EXPECT_NEAR(m.BodyValue(f, 0, 10), rate, 1e-7) << f;
            } else {
                EXPECT_NEAR(m.Out(f, 9, 2), -0.3, 1e-12) << f;
                EXPECT_NEAR(m.BodyValue(f, 0, 0), u, 1e-7) << f;
            }
        }
    }
}

// Sphere r 0.05, m 1 on a revolute about y 1 m below the pivot, tilted 0.02 rad.
void AddPendulum(Mechanism* m, double tilt) {
    BodySpec b = Ball(1, 1.0, 0.001, {-std::sin(tilt), 0, -std::cos(tilt)});
    b.angles[1] = tilt;
    m->Body(b);
    m->Coord(20, 0, {0, 0, 0});
    m->Coord(21, 1, {0, 0, 1});
    ConstraintSpec c;
    c.id = 9;
    c.coords = {20, 21};
    c.terms = Locks({0, 1, 2, 3, 5});
    c.outputs = {"thetay", "force.z"};
    m->Constraint(c);
}

// Small-angle period 2 pi sqrt((I + m l^2) / (m g l)) = 2.007412 s; with the amplitude's
// first correction (1 + a^2 / 16) for the integrators that resolve it.
TEST(Pendulum, PeriodAndAmplitude) {
    struct Case { const char* name; int integrator, variable; double tolerance; };
    const Case cases[] = {{"Kutta-Merson", 3, 0, 1e-5}, {"Kutta-Merson variable", 3, 1, 1e-5}, {"Euler", 0, 0, 1e-4}};
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        Settings s = Fixed(0.005, 4, kG);
        s.integrator = cs.integrator;
        s.variable = cs.variable;
        auto m = std::make_unique<Mechanism>(s);
        AddPendulum(m.get(), 0.02);
        ASSERT_EQ(m->Start(), 0);
        std::vector<double> th;
        double peak = 0.0;
        for (int f = 0; f <= 250; ++f) {
            ASSERT_EQ(m->Run(), 0) << f;
            th.push_back(m->Out(f, 9, 0));
            peak = std::max(peak, std::fabs(th.back()));
        }
        EXPECT_NEAR(th[0], 0.02, 1e-12);
        EXPECT_NEAR(peak, 0.02, 1e-5);
        // Downward zero crossings, interpolated.
        std::vector<double> cross;
        for (size_t f = 1; f < th.size(); ++f)
            if (th[f - 1] > 0 && th[f] <= 0) cross.push_back(0.02 * (double(f - 1) + th[f - 1] / (th[f - 1] - th[f])));
        ASSERT_GE(cross.size(), 2u);
        double period = (cross.back() - cross.front()) / double(cross.size() - 1);
        const double small = 2 * kPi * std::sqrt(1.001 / kG);
        EXPECT_NEAR(small, 2.007412, 1e-6);
        EXPECT_NEAR(period, small, small * 0.005);
        EXPECT_NEAR(period, small * (1 + 0.02 * 0.02 / 16), small * cs.tolerance);
    }
}

// Reactions on a body of 2 kg hanging at rest from a spherical joint; swapped coords
// give the load on the ground in the body coord's axes.
TEST(Reactions, SphericalJointAtRest) {
    for (bool swapped : {false, true}) {
        SCOPED_TRACE(swapped);
        Mechanism m(Fixed(0.005, 4, kG));
        m.Body(Ball(1, 2.0, 0.01, {0, 0, -1}));
        m.Coord(20, 0, {0, 0, 0});
        m.Coord(21, 1, {0, 0, 1});
        ConstraintSpec c;
        c.id = 9;
        c.coords = swapped ? std::vector<int32_t>{21, 20} : std::vector<int32_t>{20, 21};
        c.terms = Locks({0, 1, 2});
        c.outputs = {"force.x", "force.y", "force.z", "torque.x", "torque.y", "torque.z"};
        m.Constraint(c);
        ASSERT_EQ(m.Start(), 0);
        for (int f = 0; f <= 10; ++f) {
            ASSERT_EQ(m.Run(), 0);
            const double expect[6] = {0, 0, swapped ? -19.6133 : 19.6133, 0, 0, 0};
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(m.Out(f, 9, k), expect[k], 1e-6) << f << " " << k;
        }
        EXPECT_NEAR(m.BodyValue(10, 0, 2), -1.0, 1e-9);
    }
}

// A measurable rigid joint holding a body whose centre of mass is 0.5 m off the coord.
TEST(Reactions, RigidJointCarriesTheMoment) {
    Mechanism m(Fixed(0.005, 4, kG));
    BodySpec b = Ball(1, 2.0, 0.01, {0, 0, 0});
    b.com[0] = 0.5;
    m.Body(b);
    m.Coord(20, 0, {0, 0, 0});
    m.Coord(21, 1, {0, 0, 0});
    ConstraintSpec c;
    c.id = 9;
    c.coords = {20, 21};
    c.optimized = 0;
    c.terms = Locks({0, 1, 2, 3, 4, 5});
    c.outputs = {"force.x", "force.y", "force.z", "torque.x", "torque.y", "torque.z"};
    m.Constraint(c);
    ASSERT_EQ(m.Start(), 0);
    for (int f = 0; f <= 25; ++f) {
        ASSERT_EQ(m.Run(), 0);
        const double expect[6] = {0, 0, 19.6133, 0, -9.80665, 0};
        for (int k = 0; k < 6; ++k) EXPECT_NEAR(m.Out(f, 9, k), expect[k], 1e-6) << f << " " << k;
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(m.BodyValue(f, 0, k), 0.0, 1e-9);
    }
}

// An optimised rigid joint between two free bodies: they fall together, nothing is measured.
TEST(Reactions, OptimisedRigidJointReadsZero) {
    Mechanism m(Fixed(0.005, 4, kG));
    BodySpec a = Ball(1, 1.0, 0.01, {0, 0, 0});
    a.outputs = true;
    BodySpec b = Ball(2, 3.0, 0.02, {1, 0, 0});
    b.outputs = true;
    m.Body(a);
    m.Body(b);
    m.Coord(21, 1, {0.5, 0, 0});
    m.Coord(22, 2, {-0.5, 0, 0});
    ConstraintSpec c;
    c.id = 9;
    c.coords = {21, 22};
    c.optimized = 1;
    c.terms = Locks({0, 1, 2, 3, 4, 5});
    c.outputs = {"force.x", "force.y", "force.z", "torque.x", "torque.y", "torque.z"};
    m.Constraint(c);
    ASSERT_EQ(m.Start(), 0);
    for (int f = 0; f <= 25; ++f) {
        ASSERT_EQ(m.Run(), 0);
        double t = 0.02 * f;
        for (int k = 0; k < 6; ++k) EXPECT_EQ(m.Out(f, 9, k), 0.0);
        EXPECT_NEAR(m.Out(f, 1, 2), -kG, 1e-9);   // body[1].a.z
        EXPECT_NEAR(m.Out(f, 2, 2), -kG, 1e-9);
        EXPECT_NEAR(m.BodyValue(f, 0, 2), -0.5 * kG * t * t, 1e-9);
        EXPECT_NEAR(m.BodyValue(f, 1, 0) - m.BodyValue(f, 0, 0), 1.0, 1e-9);
        EXPECT_NEAR(m.BodyValue(f, 1, 2) - m.BodyValue(f, 0, 2), 0.0, 1e-9);
    }
}

// Motors about z in velocity, angle and torque mode; the angle counts past pi.
TEST(Motor, Modes) {
    struct Case { const char* name; TermSpec drive; int frames; double angleAt; double rate; double alf; };
    const Case cases[] = {
        {"velocity", Num(2, 5, 0, 1.5707963267948966), 250, 7.853982, kPi / 2, 0.0},
        {"angle", Txt(1, 5, 0, "2*time"), 500, 20.0, 2.0, 0.0},
        {"torque", Num(0, 5, 0, 0.1), 100, 10.0 * 2.0 * 2.0 / 2.0, 20.0, 10.0},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        Mechanism m(Fixed(0.005, 4, 0.0));
        m.Body(Ball(1, 1.0, 0.01, {0, 0, 0}));
        m.Coord(20, 0, {0, 0, 0});
        m.Coord(21, 1, {0, 0, 0});
        ConstraintSpec c;
        c.id = 9;
        c.coords = {20, 21};
        c.element = "Motr";
        c.terms = Plus(Locks({0, 1, 2, 3, 4}), {cs.drive});
        c.outputs = {"thetaz", "w.z", "alf.z"};
        m.Constraint(c);
        ASSERT_EQ(m.Start(), 0);
        for (int f = 0; f <= cs.frames; ++f) ASSERT_EQ(m.Run(), 0) << f;
        EXPECT_NEAR(m.Out(cs.frames, 9, 0), cs.angleAt, 1e-6);
        EXPECT_NEAR(m.Out(cs.frames, 9, 1), cs.rate, 1e-6);
        EXPECT_NEAR(m.Out(cs.frames, 9, 2), cs.alf, 1e-6);
        EXPECT_NEAR(m.BodyValue(cs.frames, 0, 12), cs.rate, 1e-6);
    }
}

// The same angle drive with coord 1 on the moving body: the hinge is reversed on the tree,
// the body turns the other way, and the angle still counts past pi, Euler and Kutta-Merson.
TEST(Motor, AngleDriveFromTheMovingSide) {
    for (const bool euler : {true, false}) {
        SCOPED_TRACE(euler ? "Euler" : "Kutta-Merson");
        Settings e = Fixed(0.005, 4, 0.0);
        if (euler) e.integrator = 0;
        Mechanism m(e);
        m.Body(Ball(1, 1.0, 0.01, {0, 0, 0}));
        m.Coord(20, 0, {0, 0, 0});
        m.Coord(21, 1, {0, 0, 0});
        ConstraintSpec c;
        c.id = 9;
        c.coords = {21, 20};
        c.element = "Motr";
        c.terms = Plus(Locks({0, 1, 2, 3, 4}), {Txt(1, 5, 0, "2*time")});
        c.outputs = {"thetaz", "w.z"};
        m.Constraint(c);
        ASSERT_EQ(m.Start(), 0);
        for (int f = 0; f <= 500; ++f) ASSERT_EQ(m.Run(), 0) << f;
        EXPECT_NEAR(m.Out(500, 9, 0), 20.0, 1e-6);
        EXPECT_NEAR(m.Out(500, 9, 1), 2.0, 1e-6);
        EXPECT_NEAR(m.BodyValue(500, 0, 12), -2.0, 1e-6);
    }
}

// Motor terms of time and frame: an angle of sin(3t) against its closed-form rate and
// acceleration, and a torque of frame(), which must take each frame's own value from the
// frame's first step on (that step shares its instant with the last step of the frame before).
TEST(Motor, TermsOfTimeAndFrame) {
    for (const bool euler : {true, false}) {
        SCOPED_TRACE(euler ? "Euler" : "Kutta-Merson");
        Settings e = Fixed(0.005, 4, 0.0);
        if (euler) e.integrator = 0;
        for (const bool angle : {true, false}) {
            SCOPED_TRACE(angle ? "angle 0.5 sin 3t" : "torque 0.01 frame()");
            Mechanism m(e);
            m.Body(Ball(1, 1.0, 0.01, {0, 0, 0}));
            m.Coord(20, 0, {0, 0, 0});
            m.Coord(21, 1, {0, 0, 0});
            ConstraintSpec c;
            c.id = 9;
            c.coords = {20, 21};
            c.element = "Motr";
            c.terms = Plus(Locks({0, 1, 2, 3, 4}),
                           {angle ? Txt(1, 5, 0, "0.5*sin(3*time)") : Txt(0, 5, 0, "0.01*frame()")});
            c.outputs = {"thetaz", "w.z", "alf.z"};
            m.Constraint(c);
            ASSERT_EQ(m.Start(), 0);
            for (int f = 0; f <= 60; ++f) {
                ASSERT_EQ(m.Run(), 0) << f;
                if (f == 0) continue;
                const double t = 0.02 * f;
                if (angle) {
                    EXPECT_NEAR(m.Out(f, 9, 0), 0.5 * std::sin(3 * t), 1e-9) << f;
                    EXPECT_NEAR(m.Out(f, 9, 1), 1.5 * std::cos(3 * t), 1e-9) << f;
                    EXPECT_NEAR(m.Out(f, 9, 2), -4.5 * std::sin(3 * t), 1e-6) << f;
                } else {
                    // Izz 0.01: frame k turns it at k rad/s² for 0.02 s.
                    EXPECT_NEAR(m.Out(f, 9, 1), 0.01 * f * (f + 1), 1e-9) << f;
                    EXPECT_NEAR(m.Out(f, 9, 2), double(f), 1e-9) << f;
                }
            }
        }
    }
}

// Activation "1-time": held until t = 1, then free fall with the outputs at 0.
TEST(Activation, JointLetsGoWhenTheFormulaDropsToZero) {
    Mechanism m(Fixed(0.005, 4, kG));
    m.Body(Ball(1, 1.0, 0.01, {0, 0, -1}));
    m.Coord(20, 0, {0, 0, 0});
    m.Coord(21, 1, {0, 0, 1});
    ConstraintSpec c;
    c.id = 9;
    c.coords = {20, 21};
    c.terms = Locks({0, 1, 2});
    c.activationText = "1-time";
    c.outputs = {"force.z"};
    m.Constraint(c);
    ASSERT_EQ(m.Start(), 0);
    for (int f = 0; f <= 75; ++f) {
        ASSERT_EQ(m.Run(), 0);
        double t = 0.02 * f;
        if (f < 50) {
            EXPECT_NEAR(m.Out(f, 9, 0), kG, 1e-6) << f;
            EXPECT_NEAR(m.BodyValue(f, 0, 2), -1.0, 1e-9) << f;
        } else {
            EXPECT_EQ(m.Out(f, 9, 0), 0.0) << f;
            EXPECT_NEAR(m.BodyValue(f, 0, 2), -1.0 - 0.5 * kG * (t - 1) * (t - 1), 1e-9) << f;
        }
    }
}

// A rigid joint between an anchored body and a ground coord has nothing to move.
TEST(Checks, JointOnFixedBodiesStops) {
    Mechanism m(Fixed(0.005, 4, kG));
    BodySpec b = Ball(1, 1.0, 0.01, {0, 0, 0});
    b.anchored = true;
    m.Body(b);
    m.Coord(20, 0, {0, 0, 0});
    m.Coord(21, 1, {0, 0, 0});
    ConstraintSpec c;
    c.id = 9;
    c.coords = {20, 21};
    c.terms = Locks({0, 1, 2, 3, 4, 5});
    m.Constraint(c);
    ASSERT_EQ(m.Start(), 0);
    for (int call = 0; call < 3; ++call) {
        EXPECT_EQ(m.Run(), 2136);
        EXPECT_EQ(m.h.errors.object1, 9);
        EXPECT_EQ(m.h.Count(), 0);
    }
}

// A world seeded from the record of frame 10 goes on exactly as the first run did.
TEST(Seeding, ContinuesFromARecordedFrame) {
    auto first = std::make_unique<Mechanism>(Fixed(0.005, 4, kG));
    AddPendulum(first.get(), 0.3);
    ASSERT_EQ(first->Start(), 0);
    std::vector<std::vector<double>> frames;
    std::vector<double> record10;
    const size_t doubles = 13 + 14 + 2;
    for (int f = 0; f <= 20; ++f) {
        ASSERT_EQ(first->Run(), 0);
        double* r = first->h.Record(f);
        frames.emplace_back(r, r + doubles);
    }
    auto second = std::make_unique<Mechanism>(Fixed(0.005, 4, kG));
    AddPendulum(second.get(), 0.3);
    ASSERT_EQ(second->Start(), 0);
    std::memcpy(second->h.Record(10), frames[10].data(), doubles * sizeof(double));
    second->h.SetCount(11);
    for (int f = 11; f <= 20; ++f) {
        ASSERT_EQ(second->Run(), 0) << f;
        double* r = second->h.Record(f);
        for (size_t k = 0; k < doubles; ++k)
            EXPECT_NEAR(r[k], frames[size_t(f)][k], 1e-12 * (1.0 + std::fabs(frames[size_t(f)][k]))) << f << " " << k;
    }
}

}  // namespace
}  // namespace enginetest::joints_test_cpp
