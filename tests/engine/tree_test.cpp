// Mechanisms moved in joint coordinates, checked against what physics fixes in closed
// form: the quantities a mechanism conserves (energy, momenta), the relations its joints
// hold exactly, the period of a linearised double pendulum (whichever way its joints'
// coords are written), and a long closed chain.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include <gtest/gtest.h>

#include "support/ConstraintWriter.h"

namespace enginetest::tree_test_cpp {
namespace {

constexpr double kG = 9.80665;
constexpr double kPi = std::numbers::pi;

struct V3 {
    double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 operator*(double s, V3 a) { return {s * a.x, s * a.y, s * a.z}; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double Len(V3 a) { return std::sqrt(Dot(a, a)); }

// A body with its centre of mass at its frame origin, principal inertia along its axes.
BodySpec Body(int32_t id, double mass, V3 inertia, V3 pos, V3 v = {}, V3 wBody = {}) {
    BodySpec b;
    b.id = id;
    b.mass = mass;
    b.inertia[0] = inertia.x;
    b.inertia[3] = inertia.y;
    b.inertia[5] = inertia.z;
    b.pos[0] = pos.x;
    b.pos[1] = pos.y;
    b.pos[2] = pos.z;
    b.hasVelocity = true;
    const double vel[6] = {v.x, v.y, v.z, wBody.x, wBody.y, wBody.z};
    for (int k = 0; k < 6; ++k) b.velocity[k] = vel[k];
    b.outputs = false;
    return b;
}

ConstraintSpec Joint(int32_t id, int32_t c1, int32_t c2, std::initializer_list<int> locks) {
    ConstraintSpec c;
    c.id = id;
    c.coords = {c1, c2};
    c.terms = Locks(locks);
    return c;
}

// A body's state in a frame record: centre of mass (= reference point here), rotation,
// velocity and angular velocity in world axes.
struct BodyState {
    V3 x, v, w;
    double R[3][3];
};

BodyState Read(Mechanism& m, int frame, int i) {
    BodyState s;
    auto val = [&](int k) { return m.BodyValue(frame, i, k); };
    s.x = {val(0), val(1), val(2)};
    double q[4] = {val(3), val(4), val(5), val(6)};
    double w = q[0], x = q[1], y = q[2], z = q[3];
    const double R[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) s.R[r][c] = R[r][c];
    s.v = {val(7), val(8), val(9)};
    V3 wb{val(10), val(11), val(12)};
    s.w = {R[0][0] * wb.x + R[0][1] * wb.y + R[0][2] * wb.z, R[1][0] * wb.x + R[1][1] * wb.y + R[1][2] * wb.z,
           R[2][0] * wb.x + R[2][1] * wb.y + R[2][2] * wb.z};
    return s;
}

// World inertia times a world vector for principal inertia I along the body's axes.
V3 InertiaTimes(const BodyState& s, V3 I, V3 w) {
    V3 wb{s.R[0][0] * w.x + s.R[1][0] * w.y + s.R[2][0] * w.z, s.R[0][1] * w.x + s.R[1][1] * w.y + s.R[2][1] * w.z,
          s.R[0][2] * w.x + s.R[1][2] * w.y + s.R[2][2] * w.z};
    V3 hb{I.x * wb.x, I.y * wb.y, I.z * wb.z};
    return {s.R[0][0] * hb.x + s.R[0][1] * hb.y + s.R[0][2] * hb.z, s.R[1][0] * hb.x + s.R[1][1] * hb.y + s.R[1][2] * hb.z,
            s.R[2][0] * hb.x + s.R[2][1] * hb.y + s.R[2][2] * hb.z};
}

struct Part {
    double mass;
    V3 inertia;
};

double Energy(Mechanism& m, int frame, const std::vector<Part>& parts, double g) {
    double e = 0.0;
    for (size_t i = 0; i < parts.size(); ++i) {
        BodyState s = Read(m, frame, int(i));
        e += 0.5 * parts[i].mass * Dot(s.v, s.v) + 0.5 * Dot(s.w, InertiaTimes(s, parts[i].inertia, s.w)) +
             parts[i].mass * g * s.x.z;
    }
    return e;
}

// Angular momentum about the origin and linear momentum.
void Momenta(Mechanism& m, int frame, const std::vector<Part>& parts, V3& L, V3& P) {
    L = P = V3{};
    for (size_t i = 0; i < parts.size(); ++i) {
        BodyState s = Read(m, frame, int(i));
        V3 p = parts[i].mass * s.v;
        P = P + p;
        L = L + Cross(s.x, p) + InertiaTimes(s, parts[i].inertia, s.w);
    }
}

// A body hanging from the origin by a ball joint, turning about the vertical and swinging:
// energy and the vertical angular momentum about the pivot stay; so does its distance.
TEST(TreeJoints, BallJointKeepsEnergyAndVerticalMomentum) {
    Mechanism m(Fixed(0.001, 10, kG));
    const double L = 1.0, a = 0.5, spin = 1.5;
    const V3 I{0.01, 0.02, 0.015};
    V3 pos{L * std::sin(a), 0, -L * std::cos(a)};
    // The pivot point of the body stays still: v = w x (body - pivot) for w about z.
    m.Body(Body(1, 1.0, I, pos, Cross({0, 0, spin}, pos), {0.3, 0, spin}));
    m.Coord(20, 0, {0, 0, 0});
    m.Coord(21, 1, {-pos.x, -pos.y, -pos.z});
    m.Constraint(Joint(9, 20, 21, {0, 1, 2}));
    ASSERT_EQ(m.Start(), 0);
    const std::vector<Part> parts{{1.0, I}};
    ASSERT_EQ(m.Run(), 0);
    const double e0 = Energy(m, 0, parts, kG);
    V3 L0, P0;
    Momenta(m, 0, parts, L0, P0);
    for (int f = 1; f <= 200; ++f) {
        ASSERT_EQ(m.Run(), 0) << f;
        V3 L1, P1;
        Momenta(m, f, parts, L1, P1);
        EXPECT_NEAR(Energy(m, f, parts, kG), e0, 1e-8 * std::fabs(e0)) << f;
        EXPECT_NEAR(L1.z, L0.z, 1e-8) << f;
        BodyState s = Read(m, f, 0);
        // The coord on the body stays at the pivot.
        V3 coord = s.x - V3{s.R[0][0] * pos.x + s.R[0][1] * pos.y + s.R[0][2] * pos.z,
                            s.R[1][0] * pos.x + s.R[1][1] * pos.y + s.R[1][2] * pos.z,
                            s.R[2][0] * pos.x + s.R[2][1] * pos.y + s.R[2][2] * pos.z};
        EXPECT_LT(Len(coord), 1e-12) << f;
    }
}

// A universal joint (the twist about the coords' z axis held): the body swings both ways
// without turning about its own axis, and keeps its energy.
TEST(TreeJoints, UniversalJointHoldsItsTwistAndKeepsEnergy) {
    Mechanism m(Fixed(0.001, 10, kG));
    const V3 I{0.02, 0.03, 0.01};
    const V3 pos{0, 0, -0.8};
    m.Body(Body(1, 2.0, I, pos, Cross({1.0, 0.7, 0}, pos), {1.0, 0.7, 0}));
    m.Coord(20, 0, {0, 0, 0});
    m.Coord(21, 1, {0, 0, 0.8});
    m.Constraint(Joint(9, 20, 21, {0, 1, 2, 5}));
    ASSERT_EQ(m.Start(), 0);
    const std::vector<Part> parts{{2.0, I}};
    ASSERT_EQ(m.Run(), 0);
    const double e0 = Energy(m, 0, parts, kG);
    for (int f = 1; f <= 200; ++f) {
        ASSERT_EQ(m.Run(), 0) << f;
        EXPECT_NEAR(Energy(m, f, parts, kG), e0, 1e-8 * std::fabs(e0)) << f;
        // R_rel = Rx(a1) Ry(a2): the ground's x axis stays square to the body's y axis.
        EXPECT_NEAR(Read(m, f, 0).R[0][1], 0.0, 1e-12) << f;
    }
}

// A cart on a slider along x with a pendulum hinged to it: nothing pushes along x, so the
// horizontal momentum stays at 0, and so does the energy; the cart keeps to its line.
TEST(TreeJoints, CartAndPendulumKeepTheirMomentumAndEnergy) {
    Mechanism m(Fixed(0.001, 10, kG));
    const V3 Ic{0.1, 0.1, 0.1}, Ip{0.01, 0.02, 0.01};
    const double a = 0.7, L = 0.6;
    m.Body(Body(1, 3.0, Ic, {0, 0, 0}));
    m.Body(Body(2, 0.5, Ip, {L * std::sin(a), 0, -L * std::cos(a)}));
    m.Coord(20, 0, {0, 0, 0});
    m.Coord(21, 1, {0, 0, 0});
    m.Coord(22, 2, {-L * std::sin(a), 0, L * std::cos(a)});
    m.Constraint(Joint(8, 20, 21, {1, 2, 3, 4, 5}));
    m.Constraint(Joint(9, 21, 22, {0, 1, 2, 3, 5}));
    ASSERT_EQ(m.Start(), 0);
    const std::vector<Part> parts{{3.0, Ic}, {0.5, Ip}};
    ASSERT_EQ(m.Run(), 0);
    const double e0 = Energy(m, 0, parts, kG);
    double travel = 0.0;
    for (int f = 1; f <= 200; ++f) {
        ASSERT_EQ(m.Run(), 0) << f;
        V3 L1, P1;
        Momenta(m, f, parts, L1, P1);
        EXPECT_NEAR(P1.x, 0.0, 1e-9) << f;
        EXPECT_NEAR(Energy(m, f, parts, kG), e0, 1e-8 * std::fabs(e0)) << f;
        BodyState cart = Read(m, f, 0);
        EXPECT_LT(std::hypot(cart.x.y, cart.x.z), 1e-12) << f;
        travel = std::max(travel, std::fabs(cart.x.x));
    }
    EXPECT_GT(travel, 0.01);   // the cart did move
}

// Two links hinged about y, small swing in the lowest mode of the linearised system;
// written once with every coord 1 on the parent and once with every coord 1 on the child.
TEST(TreeJoints, DoublePendulumPeriodEitherWayRound) {
    const double m1 = 1.0, m2 = 0.6, l1 = 0.5, l2 = 0.7, I1 = 0.01, I2 = 0.02;
    // T = 1/2 th' M th', V = 1/2 g th' K th in absolute angles.
    const double M11 = (m1 + 4 * m2) * l1 * l1 / 4 + I1, M12 = m2 * l1 * l2 / 2, M22 = m2 * l2 * l2 / 4 + I2;
    const double K11 = kG * (m1 / 2 + m2) * l1, K22 = kG * m2 * l2 / 2;
    // det(K - w^2 M) = 0: the smaller root.
    const double qa = M11 * M22 - M12 * M12, qb = -(K11 * M22 + K22 * M11), qc = K11 * K22;
    const double w2 = (-qb - std::sqrt(qb * qb - 4 * qa * qc)) / (2 * qa);
    const double period = 2 * kPi / std::sqrt(w2);
    const double ratio = (K11 - w2 * M11) / (w2 * M12);   // theta2 / theta1 in the mode
    const double amp = 1e-3, t1 = amp, t2 = amp * ratio;
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "coord 1 on the child" : "coord 1 on the parent");
        Mechanism m(Fixed(0.001, 10, kG));
        // Link centres: l/2 down its own angle; the links hang along -z, hinges about y.
        V3 c1{l1 / 2 * std::sin(t1), 0, -l1 / 2 * std::cos(t1)};
        V3 tip{l1 * std::sin(t1), 0, -l1 * std::cos(t1)};
        V3 c2 = tip + V3{l2 / 2 * std::sin(t2), 0, -l2 / 2 * std::cos(t2)};
        BodySpec b1 = Body(1, m1, {I1, I1, I1}, c1), b2 = Body(2, m2, {I2, I2, I2}, c2);
        b1.angles[1] = -t1;   // Ry(-t) turns the link's -z axis down its length
        b2.angles[1] = -t2;
        m.Body(b1);
        m.Body(b2);
        // Coords on the bodies turn with them: the hinges start turned by the links' angles.
        m.Coord(20, 0, {0, 0, 0});
        m.Coord(21, 1, {0, 0, l1 / 2});
        m.Coord(22, 1, {0, 0, -l1 / 2});
        m.Coord(23, 2, {0, 0, l2 / 2});
        ConstraintSpec j1 = Joint(8, reversed ? 21 : 20, reversed ? 20 : 21, {0, 1, 2, 3, 5});
        ConstraintSpec j2 = Joint(9, reversed ? 23 : 22, reversed ? 22 : 23, {0, 1, 2, 3, 5});
        m.Constraint(j1);
        m.Constraint(j2);
        ASSERT_EQ(m.Start(), 0);
        std::vector<double> angle;
        const int frames = int(3.5 * period / 0.01);
        for (int f = 0; f <= frames; ++f) {
            ASSERT_EQ(m.Run(), 0) << f;
            BodyState s = Read(m, f, 0);
            angle.push_back(std::atan2(s.x.x, -s.x.z));
        }
        std::vector<double> up;
        for (size_t f = 1; f < angle.size(); ++f)
            if (angle[f - 1] < 0 && angle[f] >= 0) up.push_back(0.01 * (double(f - 1) + -angle[f - 1] / (angle[f] - angle[f - 1])));
        ASSERT_GE(up.size(), 2u);
        const double measured = (up.back() - up.front()) / double(up.size() - 1);
        EXPECT_NEAR(measured, period, 1e-5 * period);
    }
}

// Two bodies hinged together floating in space: linear and angular momentum and the
// energy stay as they were, whatever the hinge does.
TEST(TreeJoints, FloatingPairKeepsMomentaAndEnergy) {
    Mechanism m(Fixed(0.001, 10, 0.0));
    const V3 Ia{0.1, 0.2, 0.3}, Ib{0.05, 0.04, 0.06};
    m.Body(Body(1, 2.0, Ia, {0, 0, 0}, {0.1, 0.2, 0}, {0.3, -0.5, 1.0}));
    m.Body(Body(2, 1.0, Ib, {0.6, 0, 0}, {0, 0.5, 0.3}, {0.2, 0.4, -0.7}));
    m.Coord(21, 1, {0.3, 0, 0}, {std::cos(0.3), std::sin(0.3), 0, 0});
    m.Coord(22, 2, {-0.3, 0, 0}, {std::cos(0.3), std::sin(0.3), 0, 0});
    m.Constraint(Joint(9, 21, 22, {0, 1, 2, 3, 4}));
    ASSERT_EQ(m.Start(), 0);
    const std::vector<Part> parts{{2.0, Ia}, {1.0, Ib}};
    ASSERT_EQ(m.Run(), 0);
    const double e0 = Energy(m, 0, parts, 0.0);
    V3 L0, P0;
    Momenta(m, 0, parts, L0, P0);
    ASSERT_GT(Len(L0), 0.1);
    for (int f = 1; f <= 200; ++f) {
        ASSERT_EQ(m.Run(), 0) << f;
        V3 L1, P1;
        Momenta(m, f, parts, L1, P1);
        EXPECT_LT(Len(P1 - P0), 1e-10) << f;
        EXPECT_LT(Len(L1 - L0), 1e-8 * Len(L0)) << f;
        EXPECT_NEAR(Energy(m, f, parts, 0.0), e0, 1e-8 * e0) << f;
    }
}

// The long chains below: links of 0.1 m and 0.2 kg in the xz plane, link k (body 1 + k)
// turned by angle(k) about y and starting where the one before ends, with coords 100 + 2k
// and 101 + 2k at its ends, parallel to the ground. Bodies go in first, then the coords
// the test adds (between), then the links' coords. Returns each link's far end.
struct LinkChain {
    static constexpr double kLength = 0.1, kMass = 0.2;
    std::vector<Part> parts;
    std::vector<V3> ends;
};
template <class Angle, class Between>
LinkChain AddLinkChain(Mechanism& m, int n, Angle angle, Between between) {
    const double L = LinkChain::kLength, mass = LinkChain::kMass;
    const V3 I{1e-4, mass * L * L / 12, mass * L * L / 12 + 1e-4};
    LinkChain c;
    V3 at{};
    for (int k = 0; k < n; ++k) {
        const double ang = angle(k);
        V3 dir{std::cos(ang), 0, -std::sin(ang)};
        BodySpec b = Body(1 + k, mass, I, at + (L / 2) * dir);
        b.angles[1] = ang;   // Ry(ang) turns x into dir
        m.Body(b);
        c.parts.push_back({mass, I});
        at = at + L * dir;
        c.ends.push_back(at);
    }
    between(c);
    for (int k = 0; k < n; ++k) {
        // Coord frames parallel to the ground: the body's turn taken back.
        const double ang = angle(k);
        const double q[4] = {std::cos(-ang / 2), 0, std::sin(-ang / 2), 0};
        m.Coord(100 + 2 * k, 1 + k, {-L / 2, 0, 0}, {q[0], q[1], q[2], q[3]});
        m.Coord(101 + 2 * k, 1 + k, {L / 2, 0, 0}, {q[0], q[1], q[2], q[3]});
    }
    return c;
}

// Twenty links in a V pinned at both ends: one joint closes the loop on a tree too large
// for a dense mass matrix. The loop stays closed, the energy stays.
TEST(TreeJoints, LongChainPinnedAtBothEndsStaysClosed) {
    const int n = 20;
    const double th = 0.4;
    Mechanism m(Fixed(0.001, 10, kG));
    // Down the first half, up the second.
    auto angle = [&](int k) { return k < n / 2 ? th : -th; };
    const LinkChain chain = AddLinkChain(m, n, angle, [&](const LinkChain& c) {
        const V3 at = c.ends.back();
        m.Coord(500, 0, {0, 0, 0});
        m.Coord(501, 0, {at.x, at.y, at.z});
    });
    const std::vector<Part>& parts = chain.parts;
    for (int k = 0; k <= n; ++k) {
        int32_t a = k == 0 ? 500 : 99 + 2 * k, b = k == n ? 501 : 100 + 2 * k;
        m.Constraint(Joint(300 + k, a, b, {0, 1, 2, 3, 5}));
    }
    ASSERT_EQ(m.Start(), 0);
    ASSERT_EQ(m.Run(), 0);
    const double e0 = Energy(m, 0, parts, kG);
    const int coordBase = 13 * n;
    double worst = 0.0, swing = 0.0;
    for (int f = 1; f <= 100; ++f) {
        ASSERT_EQ(m.Run(), 0) << f;
        EXPECT_NEAR(Energy(m, f, parts, kG), e0, 1e-7 * std::fabs(e0)) << f;
        // The last link's end at the second pin (coords: 500, 501, then 100 + k in id order).
        const double* r = m.h.Record(f) + coordBase;
        const double* pin = r + 7;
        const double* end = r + 7 * (2 + 2 * (n - 1) + 1);
        worst = std::max(worst, std::hypot(end[0] - pin[0], end[1] - pin[1], end[2] - pin[2]));
        swing = std::max(swing, std::fabs(Read(m, f, n / 2).x.z - Read(m, 0, n / 2).x.z));
    }
    EXPECT_LE(worst, 1e-9);
    EXPECT_GT(swing, 1e-3);
}

// A chain of twenty links hanging from the origin, held at five of its joints by pins (two
// rows each, in the chain's plane): ten loop rows on a large tree, more than one block of
// the articulated passes' columns, and a last link nothing hangs from. Energy stays, every
// pinned joint stays on its pin, and the free stretches between the pins swing.
TEST(TreeJoints, LongChainHeldAtFivePinsStaysOnThem) {
    const int n = 20;
    const double L = LinkChain::kLength, th = 0.5;
    Mechanism m(Fixed(0.001, 10, kG));
    const std::vector<int> pinned{3, 7, 11, 15, 19};   // links whose far ends are pinned
    // A zigzag: each pinned stretch of four links leaves its pins able to swing.
    auto angle = [&](int k) { return (k / 2) % 2 == 0 ? th : -th; };
    const LinkChain chain = AddLinkChain(m, n, angle, [&](const LinkChain& c) {
        m.Coord(500, 0, {0, 0, 0});
        for (size_t p = 0; p < pinned.size(); ++p) {
            const V3 e = c.ends[size_t(pinned[p])];
            m.Coord(int32_t(600 + p), 0, {e.x, e.y, e.z});
        }
    });
    const std::vector<Part>& parts = chain.parts;
    const std::vector<V3>& ends = chain.ends;
    for (int k = 0; k < n; ++k) {
        int32_t a = k == 0 ? 500 : 99 + 2 * k, b = 100 + 2 * k;
        m.Constraint(Joint(300 + k, a, b, {0, 1, 2, 3, 5}));
    }
    for (size_t p = 0; p < pinned.size(); ++p)
        m.Constraint(Joint(int32_t(400 + p), int32_t(600 + p), 101 + 2 * pinned[p], {0, 2}));
    ASSERT_EQ(m.Start(), 0);
    ASSERT_EQ(m.Run(), 0);
    const double e0 = Energy(m, 0, parts, kG);
    double worst = 0.0, swing = 0.0;
    for (int f = 1; f <= 100; ++f) {
        ASSERT_EQ(m.Run(), 0) << f;
        EXPECT_NEAR(Energy(m, f, parts, kG), e0, 1e-7 * std::fabs(e0)) << f;
        for (size_t p = 0; p < pinned.size(); ++p) {
            const BodyState s = Read(m, f, pinned[p]);
            const V3 end = s.x + V3{s.R[0][0] * L / 2, s.R[1][0] * L / 2, s.R[2][0] * L / 2};
            worst = std::max(worst, Len(end - ends[size_t(pinned[p])]));
        }
        swing = std::max(swing, std::fabs(Read(m, f, 1).x.z - Read(m, 0, 1).x.z));
    }
    EXPECT_LE(worst, 1e-9);
    EXPECT_GT(swing, 1e-4);
}

// A pendulum and a free ball joined by a rod: a row between a tree's body and a body on
// its own. The rod keeps its length and the pair its energy, swinging out of the plane.
TEST(TreeJoints, RodFromAPendulumToAFreeBall) {
    Mechanism m(Fixed(0.001, 10, kG));
    const V3 I1{0.01, 0.01, 0.01}, I2{0.001, 0.001, 0.001};
    m.Body(Body(1, 1.0, I1, {0.6, 0, -0.8}));
    m.Body(Body(2, 0.3, I2, {0.6, 0, -1.3}, {0, 0.8, 0}));
    m.Coord(20, 0, {0, 0, 0});
    m.Coord(21, 1, {-0.6, 0, 0.8});
    m.Coord(22, 1, {0, 0, 0});
    m.Coord(23, 2, {0, 0, 0});
    m.Constraint(Joint(8, 20, 21, {0, 1, 2, 3, 5}));
    ConstraintSpec rod;
    rod.id = 9;
    rod.cls = 2;
    rod.coords = {22, 23};
    rod.terms = {Num(1, 0, 0, 0.5)};
    rod.element = "Rod_";
    m.Constraint(rod);
    ASSERT_EQ(m.Start(), 0);
    const std::vector<Part> parts{{1.0, I1}, {0.3, I2}};
    ASSERT_EQ(m.Run(), 0);
    const double e0 = Energy(m, 0, parts, kG);
    double outOfPlane = 0.0;
    for (int f = 1; f <= 150; ++f) {
        ASSERT_EQ(m.Run(), 0) << f;
        EXPECT_NEAR(Energy(m, f, parts, kG), e0, 1e-7 * std::fabs(e0)) << f;
        BodyState a = Read(m, f, 0), b = Read(m, f, 1);
        EXPECT_NEAR(Len(b.x - a.x), 0.5, 1e-9) << f;
        outOfPlane = std::max(outOfPlane, std::fabs(b.x.y));
    }
    EXPECT_GT(outOfPlane, 0.01);
}

}  // namespace
}  // namespace enginetest::tree_test_cpp
