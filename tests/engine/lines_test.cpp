// Point-to-point constraints through the C API: spring-damper, rope, rod,
// separator and actuator modes.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "support/ConstraintWriter.h"

namespace enginetest::lines_test_cpp {
namespace {

constexpr double kG = 9.80665;

BodySpec Point(double mass, std::initializer_list<double> pos) {
    BodySpec b;
    b.id = 1;
    b.mass = mass;
    b.inertia[0] = b.inertia[3] = b.inertia[5] = 1e-3;
    std::vector<double> p(pos);
    for (int k = 0; k < 3; ++k) b.pos[k] = p[size_t(k)];
    b.outputs = false;
    return b;
}

// A body on a line to a ground coord; coord 20 on the ground at `anchor`, 21 at the body's origin.
void Line(Mechanism& m, const BodySpec& b, std::initializer_list<double> anchor, const char* element,
          std::vector<TermSpec> terms, std::vector<std::string> outputs) {
    m.Body(b);
    m.Coord(20, 0, anchor);
    m.Coord(21, 1, {0, 0, 0});
    ConstraintSpec c;
    c.id = 9;
    c.cls = 2;
    c.coords = {20, 21};
    c.element = element;
    c.terms = std::move(terms);
    c.outputs = std::move(outputs);
    m.Constraint(c);
}

// Spring k 100 (rest 1) with damper c 2 on 1 kg: zeta 0.1, envelope e^-t; without the damper
// a 0.6283185 s period. Tension = 100 (L - 1) + c dL/dt.
TEST(SpringDamper, MatchesTheDampedOscillator) {
    for (bool damped : {true, false}) {
        SCOPED_TRACE(damped);
        Mechanism m(Fixed(0.002, 10, 0.0));
        std::string text = "-(100)*(constraint[9].length-(1))";
        if (damped) text += "-(2)*constraint[9].dv.x";
        Line(m, Point(1.0, {1.1, 0, 0}), {0, 0, 0}, "SpDm", {Txt(0, 0, 0, text)}, {"tension", "length", "dv.x"});
        ASSERT_EQ(m.Start(), 0);
        const double wd = damped ? 10.0 * std::sqrt(1.0 - 0.01) : 10.0;
        const double sigma = damped ? 1.0 : 0.0;
        for (int f = 0; f <= 100; ++f) {
            ASSERT_EQ(m.Run(), 0);
            double t = 0.02 * f;
            double x = 1.0 + 0.1 * std::exp(-sigma * t) * (std::cos(wd * t) + sigma / wd * std::sin(wd * t));
            EXPECT_NEAR(m.BodyValue(f, 0, 0), x, 1e-6) << f;
            double L = m.Out(f, 9, 1), dL = m.Out(f, 9, 2);
            EXPECT_NEAR(L, x, 1e-6) << f;
            EXPECT_NEAR(dL, m.BodyValue(f, 0, 7), 1e-12) << f;
            EXPECT_NEAR(m.Out(f, 9, 0), 100 * (L - 1) + (damped ? 2 * dL : 0.0), 1e-9) << f;
        }
    }
}

// A rope of 1 m from (0,0,2) to a 1 kg body released at (0,0,1.5): slack, taut at 0.319330 s
// with an impulse of m sqrt(2 g 0.5), then hanging with tension m g.
TEST(Rope, SlackTautAndHanging) {
    Mechanism m(Fixed(0.002, 10, kG));
    Line(m, Point(1.0, {0, 0, 1.5}), {0, 0, 2}, "Rope", {Num(1, 0, 2, 1.0)}, {"tension", "tensionimpulse", "length"});
    ASSERT_EQ(m.Start(), 0);
    const double tTaut = std::sqrt(2 * 0.5 / kG);
    EXPECT_NEAR(tTaut, 0.319330, 1e-6);
    double impulseSum = 0.0;
    for (int f = 0; f <= 100; ++f) {
        ASSERT_EQ(m.Run(), 0);
        double t = 0.02 * f;
        double tension = m.Out(f, 9, 0), impulse = m.Out(f, 9, 1), L = m.Out(f, 9, 2);
        EXPECT_LE(L, 1.0 + 1e-9) << f;
        if (t < tTaut) {
            EXPECT_EQ(tension, 0.0) << f;
            EXPECT_EQ(impulse, 0.0) << f;
            EXPECT_NEAR(m.BodyValue(f, 0, 2), 1.5 - 0.5 * kG * t * t, 1e-9) << f;
        } else if (t - 0.02 < tTaut) {
            EXPECT_NEAR(impulse, 3.131557, 3.131557 * 1e-3) << f;
        }
        if (t > tTaut + 0.1) {
            EXPECT_NEAR(tension, kG, 1e-6) << f;
            EXPECT_NEAR(L, 1.0, 1e-8) << f;
            EXPECT_NEAR(m.BodyValue(f, 0, 9), 0.0, 1e-9) << f;
        }
        impulseSum += impulse;
    }
    EXPECT_NEAR(impulseSum, 3.131557, 3.131557 * 1e-3);
}

// A point mass on a 1 m rod released horizontally: the rod keeps its length and, at a drop
// angle a below the horizontal, pulls with 3 m g sin(a), 3 m g at the bottom.
TEST(Rod, TensionFollowsTheSwing) {
    Mechanism m(Fixed(0.001, 20, kG));
    Line(m, Point(1.0, {1, 0, 0}), {0, 0, 0}, "Rod_", {Num(1, 0, 0, 1.0)}, {"tension", "length"});
    ASSERT_EQ(m.Start(), 0);
    double most = 0.0;
    for (int f = 0; f <= 60; ++f) {
        ASSERT_EQ(m.Run(), 0);
        double z = m.BodyValue(f, 0, 2);
        EXPECT_NEAR(m.Out(f, 9, 1), 1.0, 1e-9) << f;
        EXPECT_NEAR(m.Out(f, 9, 0), 3 * kG * (-z), 1e-5 * 3 * kG) << f;
        most = std::max(most, m.Out(f, 9, 0));
    }
    EXPECT_NEAR(most, 3 * kG, 3 * kG * 2e-3);   // the bottom lies between two frames
}

// A separator of 0.5 m: a body dropped from 1 m above a ground coord stops at 0.5 m and
// rests there pushed up with m g.
TEST(Separator, StopsAndCarries) {
    Mechanism m(Fixed(0.002, 10, kG));
    Line(m, Point(2.0, {0, 0, 1}), {0, 0, 0}, "Sep_", {Num(1, 0, 1, 0.5)}, {"tension", "length"});
    ASSERT_EQ(m.Start(), 0);
    for (int f = 0; f <= 100; ++f) {
        ASSERT_EQ(m.Run(), 0);
        double t = 0.02 * f;
        EXPECT_GE(m.Out(f, 9, 1), 0.5 - 0.01) << f;
        if (t > 0.5) {
            EXPECT_NEAR(m.Out(f, 9, 0), -2.0 * kG, 1e-6) << f;
            EXPECT_NEAR(m.Out(f, 9, 1), 0.5, 1e-8) << f;
        }
    }
}

// A rod along a path of three coords (a line over a fixed middle point): one length for the
// whole path, one tension. 2 m from (-1,0,0) over the origin to a 1 kg body: it hangs 1 m
// below the origin pulled up with m g.
TEST(Path, ThreeCoordsShareOneLength) {
    Mechanism m(Fixed(0.002, 10, kG));
    m.Body(Point(1.0, {0, 0, -1}));
    m.Coord(20, 0, {-1, 0, 0});
    m.Coord(21, 0, {0, 0, 0});
    m.Coord(22, 1, {0, 0, 0});
    ConstraintSpec c;
    c.id = 9;
    c.cls = 2;
    c.element = "Rod_";
    c.coords = {20, 21, 22};
    c.terms = {Num(1, 0, 0, 2.0)};
    c.outputs = {"tension", "length"};
    m.Constraint(c);
    ASSERT_EQ(m.Start(), 0);
    for (int f = 0; f <= 20; ++f) {
        ASSERT_EQ(m.Run(), 0);
        EXPECT_NEAR(m.Out(f, 9, 0), kG, 1e-6) << f;
        EXPECT_NEAR(m.Out(f, 9, 1), 2.0, 1e-9) << f;
        EXPECT_NEAR(m.BodyValue(f, 0, 2), -1.0, 1e-9) << f;
    }
}

// Actuator modes on 2 kg with no gravity: force 1 pushes away, length and velocity drives.
TEST(Actuator, Modes) {
    struct Case { const char* name; TermSpec term; };
    const Case cases[] = {
        {"force", Num(0, 0, 0, 1.0)},
        {"length", Txt(1, 0, 0, "1+0.1*sin(time)")},
        {"velocity", Num(2, 0, 0, 0.3)},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        Mechanism m(Fixed(0.002, 10, 0.0));
        Line(m, Point(2.0, {1, 0, 0}), {0, 0, 0}, "Actr", {cs.term}, {"length", "dv.x", "tension"});
        ASSERT_EQ(m.Start(), 0);
        for (int f = 0; f <= 100; ++f) {
            ASSERT_EQ(m.Run(), 0) << f;
            double t = 0.02 * f;
            double x = m.BodyValue(f, 0, 0);
            if (cs.term.group == 0) {
                EXPECT_NEAR(x, 1.0 + 0.25 * t * t, 1e-9) << f;
                EXPECT_NEAR(m.Out(f, 9, 2), -1.0, 1e-12) << f;
            } else if (cs.term.group == 1) {
                EXPECT_NEAR(m.Out(f, 9, 0), 1.0 + 0.1 * std::sin(t), 1e-9) << f;
                EXPECT_NEAR(m.Out(f, 9, 1), 0.1 * std::cos(t), 1e-6) << f;
                EXPECT_NEAR(m.Out(f, 9, 2), 2.0 * 0.1 * std::sin(t), 1e-5) << f;   // -F = -m a
            } else {
                EXPECT_NEAR(m.Out(f, 9, 1), 0.3, 1e-9) << f;
                EXPECT_NEAR(x, 1.0 + 0.3 * t, 1e-9) << f;
            }
        }
    }
}

// An actuator term of group 4 cannot be interpreted.
TEST(Actuator, GroupFourStops) {
    Mechanism m(Fixed(0.002, 10, 0.0));
    Line(m, Point(2.0, {1, 0, 0}), {0, 0, 0}, "Actr", {Num(4, 0, 0, 1.0)}, {});
    ASSERT_EQ(m.Start(), 0);
    EXPECT_EQ(m.Run(), 2402);
    EXPECT_EQ(m.h.errors.object1, 9);
    EXPECT_EQ(m.h.Count(), 0);
}

}  // namespace
}  // namespace enginetest::lines_test_cpp
