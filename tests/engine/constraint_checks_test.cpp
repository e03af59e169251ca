// Conditions the engine reports about joints and lines at frame 0: redundant sets,
// assemblies that cannot close, coincident line coords under a load, mass ratios,
// coords missing from the description; and drives or motions that come to no number.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ConstraintWriter.h"

namespace enginetest::constraint_checks_test_cpp {
namespace {

constexpr double kG = 9.80665;

FullSettings Base() {
    FullSettings f;
    f.base.integrator = 3;
    f.base.variable = 0;
    f.base.spf = 4;
    f.base.h = 0.005;
    f.base.g = kG;
    return f;
}

BodySpec Ball(int32_t id, double mass, std::initializer_list<double> pos) {
    BodySpec b;
    b.id = id;
    b.mass = mass;
    b.inertia[0] = b.inertia[3] = b.inertia[5] = 0.01 * mass;
    std::vector<double> p(pos);
    for (int k = 0; k < 3; ++k) b.pos[k] = p[size_t(k)];
    b.outputs = false;
    return b;
}

ConstraintSpec Spherical(int32_t id, int32_t c1, int32_t c2) {
    ConstraintSpec c;
    c.id = id;
    c.coords = {c1, c2};
    c.terms = Locks({0, 1, 2});
    c.outputs = {"force.z"};
    return c;
}

// The same spherical joint twice: a dependent set, reported only with its warning on;
// the body hangs still either way and the two reactions carry m g together.
TEST(ConstraintChecks, RedundantSet) {
    for (int warn : {1, 0}) {
        SCOPED_TRACE(warn);
        FullSettings s = Base();
        s.warnRedundant = warn;
        Mechanism m(s);
        m.Body(Ball(1, 2.0, {0, 0, -1}));
        m.Coord(20, 0, {0, 0, 0});
        m.Coord(21, 1, {0, 0, 1});
        m.Constraint(Spherical(30, 20, 21));
        m.Constraint(Spherical(31, 20, 21));
        ASSERT_EQ(m.Start(), 0);
        int32_t first = m.Run();
        if (warn) {
            EXPECT_EQ(first, 2107);
            EXPECT_TRUE(m.h.errors.object1 == 30 || m.h.errors.object1 == 31);
        } else {
            EXPECT_EQ(first, 0);
        }
        EXPECT_EQ(m.h.Count(), 1);   // an ask code: the frame is written and counted
        for (int f = 1; f <= 10; ++f) EXPECT_EQ(m.Run(), 0);
        EXPECT_NEAR(m.BodyValue(10, 0, 2), -1.0, 1e-9);
        EXPECT_LE(m.h.errors.position_error, 1e-9);   // what the projection left
        EXPECT_LE(m.h.errors.angle_error, 1e-9);
        EXPECT_NEAR(m.Out(10, 30, 0) + m.Out(10, 31, 0), 2.0 * kG, 1e-6);
    }
}

// Two 1 m rods from ground points 3 m apart cannot both hold: 2130 names one, with the
// frame still written; off when the warning is off.
TEST(ConstraintChecks, AssemblyThatCannotClose) {
    for (int warn : {1, 0}) {
        SCOPED_TRACE(warn);
        FullSettings s = Base();
        s.warnInconsistent = warn;
        Mechanism m(s);
        m.Body(Ball(1, 1.0, {1.5, 0, -0.5}));
        m.Coord(20, 0, {0, 0, 0});
        m.Coord(21, 0, {3, 0, 0});
        m.Coord(22, 1, {0, 0, 0});
        for (int32_t id : {30, 31}) {
            ConstraintSpec c;
            c.id = id;
            c.cls = 2;
            c.element = "Rod_";
            c.coords = {id == 30 ? 20 : 21, 22};
            c.terms = {Num(1, 0, 0, 1.0)};
            m.Constraint(c);
        }
        ASSERT_EQ(m.Start(), 0);
        int32_t r = m.Run();
        EXPECT_EQ(m.h.Count(), 1);
        // The two rods cover at most 2 m of the 3: one is off by half a metre at least.
        EXPECT_GE(m.h.errors.position_error, 0.5 - 1e-9);
        if (warn) {
            EXPECT_EQ(r, 2130);
            EXPECT_TRUE(m.h.errors.object1 == 30 || m.h.errors.object1 == 31);
            EXPECT_GT(m.h.errors.event_value, 0.001);
        } else {
            EXPECT_EQ(r, 0);
        }
    }
}

// A spring whose coords coincide has no direction to push along.
TEST(ConstraintChecks, CoincidentSpringCoords) {
    Mechanism m(Base());
    m.Body(Ball(1, 1.0, {0, 0, 0}));
    m.Coord(20, 0, {0, 0, 0});
    m.Coord(21, 1, {0, 0, 0});
    ConstraintSpec c;
    c.id = 30;
    c.cls = 2;
    c.element = "Spng";
    c.coords = {20, 21};
    c.terms = {Txt(0, 0, 0, "-(100)*(constraint[30].length-(1))")};
    m.Constraint(c);
    ASSERT_EQ(m.Start(), 0);
    EXPECT_EQ(m.Run(), 2105);
    EXPECT_EQ(m.h.errors.object1, 30);
    EXPECT_EQ(m.h.Count(), 1);
    EXPECT_EQ(m.Run(), 0);   // reported once
}

// Free bodies joined directly whose masses differ by more than 1e6.
TEST(ConstraintChecks, MassRatio) {
    for (double heavy : {2e6, 5e5}) {
        SCOPED_TRACE(heavy);
        Mechanism m(Base());
        m.Body(Ball(1, 1.0, {0, 0, 0}));
        m.Body(Ball(2, heavy, {1, 0, 0}));
        m.Coord(21, 1, {0.5, 0, 0});
        m.Coord(22, 2, {-0.5, 0, 0});
        m.Constraint(Spherical(30, 21, 22));
        ASSERT_EQ(m.Start(), 0);
        int32_t r = m.Run();
        if (heavy > 1e6) {
            EXPECT_EQ(r, 2110);
            EXPECT_EQ(m.h.errors.object1, 1);
            EXPECT_EQ(m.h.errors.object2, 2);
        } else {
            EXPECT_EQ(r, 0);
        }
    }
}

// A joint naming a coord the description lacks is reported and left out: the body falls.
TEST(ConstraintChecks, MissingCoord) {
    Mechanism m(Base());
    m.Body(Ball(1, 1.0, {0, 0, -1}));
    m.Coord(20, 0, {0, 0, 0});
    m.Constraint(Spherical(30, 20, 77));
    ASSERT_EQ(m.Start(), 0);
    EXPECT_EQ(m.Run(), 2141);
    EXPECT_EQ(m.h.errors.object1, 30);
    for (int f = 1; f <= 10; ++f) EXPECT_EQ(m.Run(), 0);
    EXPECT_NEAR(m.BodyValue(10, 0, 2), -1.0 - 0.5 * kG * 0.2 * 0.2, 1e-9);
    EXPECT_EQ(m.Out(10, 30, 0), 0.0);
}

// A motor drive or a body's motion that comes to no number stops the run naming the
// element (2405): the frame is not counted, and the next call stops again rather than
// driving with 0 or recording a motion that is no number. A load that is no number acts
// as 0 and is reported (2104, a question: the frame is complete).
TEST(ConstraintChecks, NoNumberStopsTheRunNamingTheElement) {
    const struct Case {
        const char* name;
        int32_t variable;
        const char* element;
        TermSpec value;
        int32_t code, named, counted;
        const char* activation = "";
    } cases[] = {
        // 1 rad/s at t = 0, infinite from then on.
        {"motor drive, fixed steps", 0, "Motr", Txt(2, 5, 0, "1+time*1e308*1e308"), 2405, 30, 1},
        {"motor drive, variable steps", 1, "Motr", Txt(2, 5, 0, "1+time*1e308*1e308"), 2405, 30, 1},
        // A finite turning rate that moves the body, 1.5 m off the axis, faster than any number.
        {"body speed", 0, "Motr", Num(2, 5, 0, 1.5e308), 2405, 1, 1},
        {"spring force", 0, "Spng", Txt(0, 0, 0, "-(1e999)*(constraint[30].length-(1))"), 2104, 30, 1},
        // Switched off by its activation, the motor drives nothing: its drive may be what it likes.
        {"motor switched off", 0, "Motr", Txt(2, 5, 0, "1+time*1e308*1e308"), 0, 0, 4, "time<0"},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        FullSettings f = Base();
        f.base.variable = cs.variable;
        f.base.g = 0.0;
        Mechanism m(f);
        m.Body(Ball(1, 1.0, {1.5, 0, 0}));
        const bool motor = std::string(cs.element) == "Motr";
        m.Coord(20, 0, {0, 0, 0});
        // The motor's axis through the origin; the spring from the origin to the body.
        m.Coord(21, 1, {motor ? -1.5 : 0.0, 0, 0});
        ConstraintSpec c;
        c.id = 30;
        c.coords = {20, 21};
        c.element = cs.element;
        if (motor) {
            c.terms = Locks({0, 1, 2, 3, 4});
        } else {
            c.cls = 2;
        }
        c.terms.push_back(cs.value);
        c.activationText = cs.activation;
        m.Constraint(c);
        // Every frame keeps its own record, to be read back.
        ASSERT_EQ(m.Start(8), 0);
        int32_t r = 0;
        for (int call = 0; call < 4 && r == 0; ++call) r = m.Run();
        ASSERT_EQ(r, cs.code);
        EXPECT_EQ(m.h.errors.object1, cs.named);
        EXPECT_EQ(m.h.Count(), cs.counted);
        for (int32_t frame = 0; frame < m.h.Count(); ++frame)
            for (int k = 0; k < 13; ++k) EXPECT_TRUE(std::isfinite(m.BodyValue(frame, 0, k))) << frame << " " << k;
        if (cs.code != 2405) continue;
        EXPECT_EQ(m.Run(), 2405);
        EXPECT_EQ(m.h.Count(), cs.counted);
    }
}

}  // namespace
}  // namespace enginetest::constraint_checks_test_cpp
