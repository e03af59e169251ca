// Loops that close between two branches of the joint tree: two chains hanging from
// their own pivots, their middle links held apart by a rod. The rod closes a loop
// through the ground, as any linkage does; it must hold its length and the pair its
// energy, and a rod that cannot be met must be named.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/ConstraintWriter.h"

namespace enginetest::closed_loops_test_cpp {
namespace {

constexpr double kG = 9.80665;
constexpr int kLinks = 5;
constexpr double kLink = 1.0;    // m, pivot to pivot
constexpr double kMass = 1.0;    // kg a link
constexpr double kGap = 3.0;     // m between the chains' planes
constexpr int32_t kRodId = 700;
// A 0.4 x 0.3 x 0.2 m box of 1 kg at the middle of each link.
constexpr double kIxx = kMass * (0.09 + 0.04) / 12, kIyy = kMass * (0.16 + 0.04) / 12,
                 kIzz = kMass * (0.16 + 0.09) / 12;

struct P3 {
    double x, y, z;
};

struct TwoChains {
    double tilt[2] = {0.2, 0.3};   // rad from hanging straight down, about y
    int middle = kLinks / 2;       // the link of each chain the rod holds
    double rodLength = -1.0;       // < 0: the distance the rod's ends start at
    double secondMass = kMass;     // kg a link of the second chain
    bool withinOneLink = false;    // both ends of the rod on the first chain's middle link
};

// Link i of chain c: body 1 + 10 c + i, its frame at the link's middle, unturned.
int32_t LinkId(int c, int i) { return 1 + 10 * c + i; }
P3 PivotAt(const TwoChains& t, int c, int i) {
    return {i * kLink * std::sin(t.tilt[c]), kGap * c, -i * kLink * std::cos(t.tilt[c])};
}
P3 LinkAt(const TwoChains& t, int c, int i) {
    P3 a = PivotAt(t, c, i), b = PivotAt(t, c, i + 1);
    return {0.5 * (a.x + b.x), 0.5 * (a.y + b.y), 0.5 * (a.z + b.z)};
}

// Both chains on revolute joints about y, joint i on link i - 1 (or the ground) and
// link i; the rod from the middle of one chain's middle link to the other's.
void Build(Mechanism& m, const TwoChains& t) {
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kLinks; ++i) {
            BodySpec b;
            b.id = LinkId(c, i);
            b.mass = c == 0 ? kMass : t.secondMass;
            b.inertia[0] = kIxx;
            b.inertia[3] = kIyy;
            b.inertia[5] = kIzz;
            P3 p = LinkAt(t, c, i);
            b.pos[0] = p.x;
            b.pos[1] = p.y;
            b.pos[2] = p.z;
            b.outputs = false;
            m.Body(b);
        }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < kLinks; ++i) {
            P3 pivot = PivotAt(t, c, i), on = LinkAt(t, c, i);
            const int32_t above = 100 + 20 * c + 2 * i, below = above + 1;
            if (i == 0) {
                m.Coord(above, 0, {pivot.x, pivot.y, pivot.z});
            } else {
                P3 prev = LinkAt(t, c, i - 1);
                m.Coord(above, LinkId(c, i - 1), {pivot.x - prev.x, pivot.y - prev.y, pivot.z - prev.z});
            }
            m.Coord(below, LinkId(c, i), {pivot.x - on.x, pivot.y - on.y, pivot.z - on.z});
            ConstraintSpec j;
            j.id = 500 + 10 * c + i;
            j.coords = {above, below};
            j.terms = Locks({0, 1, 2, 3, 5});
            m.Constraint(j);
        }
    m.Coord(600, LinkId(0, t.middle), {0, 0, 0});
    if (t.withinOneLink)
        m.Coord(601, LinkId(0, t.middle), {0.1, 0, 0});
    else
        m.Coord(601, LinkId(1, t.middle), {0, 0, 0});
    P3 a = LinkAt(t, 0, t.middle), b = t.withinOneLink ? P3{a.x + 0.1, a.y, a.z} : LinkAt(t, 1, t.middle);
    ConstraintSpec rod;
    rod.id = kRodId;
    rod.cls = 2;
    rod.coords = {600, 601};
    rod.terms = {Num(1, 0, 0, t.rodLength >= 0 ? t.rodLength : std::hypot(a.x - b.x, a.y - b.y, a.z - b.z))};
    rod.element = "Rod_";
    m.Constraint(rod);
}

P3 Pos(Mechanism& m, int f, int body) { return {m.BodyValue(f, body, 0), m.BodyValue(f, body, 1), m.BodyValue(f, body, 2)}; }

// Links stay unturned about x and z (every joint turns about y), so the energy needs
// only the y rate.
double Energy(Mechanism& m, int f, const TwoChains& t) {
    double e = 0.0;
    for (int k = 0; k < 2 * kLinks; ++k) {
        const double mass = k < kLinks ? kMass : t.secondMass;
        double v2 = 0.0;
        for (int c = 7; c < 10; ++c) v2 += m.BodyValue(f, k, c) * m.BodyValue(f, k, c);
        const double wx = m.BodyValue(f, k, 10), wy = m.BodyValue(f, k, 11), wz = m.BodyValue(f, k, 12);
        e += 0.5 * mass * v2 + 0.5 * (kIxx * wx * wx + kIyy * wy * wy + kIzz * wz * wz) + mass * kG * m.BodyValue(f, k, 2);
    }
    return e;
}

struct RunCase {
    const char* name;
    Settings settings;
};

Settings VariableKM() {
    Settings s;            // the program's defaults: Kutta-Merson, variable step, h 10 ms, 2 steps a frame
    s.variable = 1;
    s.g = kG;
    return s;
}
Settings FixedKM() { return Fixed(0.001, 10, kG); }

class RodBetweenChains : public ::testing::TestWithParam<RunCase> {};

INSTANTIATE_TEST_SUITE_P(Steps, RodBetweenChains,
                         ::testing::Values(RunCase{"VariableStep", VariableKM()}, RunCase{"FixedStep", FixedKM()}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RodBetweenChains, RunsTenSecondsHoldingItsLengthAndTheEnergy) {
    const TwoChains t;
    Mechanism m(GetParam().settings);
    Build(m, t);
    ASSERT_EQ(m.Start(), 0);
    const Settings& s = GetParam().settings;
    const double frameTime = s.h * std::max(1, s.spf);
    const int frames = int(std::lround(10.0 / frameTime));
    const int a = t.middle, b = kLinks + t.middle;
    P3 pa = LinkAt(t, 0, t.middle), pb = LinkAt(t, 1, t.middle);
    const double length = std::hypot(pa.x - pb.x, pa.y - pb.y, pa.z - pb.z);
    ASSERT_EQ(m.Run(), 0);
    const double e0 = Energy(m, 0, t);
    double worstLength = 0.0, worstEnergy = 0.0, swing = 0.0;
    for (int f = 1; f <= frames; ++f) {
        ASSERT_EQ(m.Run(), 0) << "frame " << f << ", objects " << m.h.errors.object1 << ", " << m.h.errors.object2;
        P3 p = Pos(m, f, a), q = Pos(m, f, b);
        worstLength = std::max(worstLength, std::fabs(std::hypot(p.x - q.x, p.y - q.y, p.z - q.z) - length));
        worstEnergy = std::max(worstEnergy, std::fabs(Energy(m, f, t) - e0));
        swing = std::max(swing, std::fabs(p.x - pa.x));
    }
    EXPECT_LE(worstLength, 1e-9);
    EXPECT_LE(worstEnergy, 1e-6 * kMass * kG * kLink);
    // The chains did swing (the rod holds a loop in motion, not at rest).
    EXPECT_GT(swing, 0.1);
}

// Chains hanging at the same angle put the rod square to both planes of motion, its length
// their distance: no motion of its ends lengthens it at first order, every motion that
// parts them sideways does at second. No finite tension can hold the chains together
// there (the engine's rows would tear at the first steps once the chains swing apart), so
// the run names the rod as inconsistent at frame 0. A rod the tree keeps by itself (both
// ends on one link) is merely redundant, and that warning is off by default.
struct ModelCase {
    const char* name;
    TwoChains chains;
    int32_t code, object;
};

TwoChains SquareRod() {
    TwoChains t;
    t.tilt[0] = t.tilt[1] = 0.3;
    t.secondMass = 2.0;   // the chains would swing apart
    return t;
}
TwoChains RodWithinOneLink() {
    TwoChains t;
    t.withinOneLink = true;
    return t;
}

class RodModel : public ::testing::TestWithParam<ModelCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, RodModel,
                         ::testing::Values(ModelCase{"SquareToBothChains", SquareRod(), 2130, kRodId},
                                           ModelCase{"WithinOneLink", RodWithinOneLink(), 0, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(RodModel, FrameZeroNamesARodNoTensionCanHold) {
    const ModelCase& mc = GetParam();
    Mechanism m(VariableKM());
    Build(m, mc.chains);
    ASSERT_EQ(m.Start(), 0);
    EXPECT_EQ(m.Run(), mc.code);
    EXPECT_EQ(m.h.errors.object1, mc.object);
    EXPECT_EQ(m.h.Count(), 1);
}

}  // namespace
}  // namespace enginetest::closed_loops_test_cpp
