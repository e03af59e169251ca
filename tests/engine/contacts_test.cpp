// Contact forces and impulses on hand-built bodies and contact points, against the
// answers of elementary mechanics: bounce speeds, friction cones, rolling, and loads
// passing through a constraint row.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "../../engine/src/ContactSweep.h"

namespace pdeng::contacts_test_cpp {
namespace {

constexpr double kG = 9.80665;

Mat3 Diag(double a) {
    Mat3 m = Mat3::Zero();
    m.m[0][0] = m.m[1][1] = m.m[2][2] = a;
    return m;
}

struct Scene {
    std::vector<BodyMotion> bodies;
    std::vector<MassInverse> minv;
    std::vector<BodyLoad> loads;
    std::vector<double> mass;
    int Add(double m, double inertia, Vec3 x = {}, Vec3 v = {}, Vec3 w = {}) {
        BodyMotion b;
        b.x = x;
        b.v = v;
        b.w = w;
        bodies.push_back(b);
        minv.push_back({1.0 / m, Diag(1.0 / inertia)});
        loads.push_back({Vec3{0, 0, -m * kG}, Vec3{}});
        mass.push_back(m);
        return int(bodies.size()) - 1;
    }
};

ContactPoint Point(int a, int b, Vec3 n, Vec3 ra, Vec3 rb, double mu, double e) {
    ContactPoint c;
    c.a = a;
    c.b = b;
    c.n = n;
    c.ra = ra;
    c.rb = rb;
    c.gap = 0.0;
    c.material = MixMaterials(mu, e, mu, e);
    return c;
}

// The contact rows carry a compliance of 1e-9 of their stiffness, which answers show
// at that relative size.
constexpr double kTight = 1e-7;
const ContactTolerance kTol{};
const ContactTolerances kCtol{};

// Every group solved by sweeps, run until they settle far below the answers' tolerance.
ContactTolerances Swept() {
    ContactTolerances t;
    t.exactRows = 0;
    t.maxSweeps = 100000;
    t.sweepRelative = 1e-12;
    t.sweepSpeed = 1e-13;
    return t;
}

// Both ways of solving a group must give the answers of mechanics.
struct Mode {
    const char* name;
    ContactTolerances ctol;
};
const Mode kModes[] = {{"exact", kCtol}, {"swept", Swept()}};

TEST(ContactMaterials, PairValuesAreMeans) {
    PairMaterial m = MixMaterials(0.2, 0.4, 0.6, 0.8);
    EXPECT_DOUBLE_EQ(m.friction, 0.4);
    EXPECT_DOUBLE_EQ(m.restitution, 0.6);
    Vec3 t1, t2;
    for (Vec3 n : {Vec3{0, 0, 1}, Vec3{1, 0, 0}, Vec3{0.6, 0, 0.8}}) {
        Tangents(n, t1, t2);
        EXPECT_NEAR(Dot(t1, n), 0.0, 1e-15);
        EXPECT_NEAR(Dot(t2, n), 0.0, 1e-15);
        EXPECT_NEAR(Dot(t1, t2), 0.0, 1e-15);
        EXPECT_NEAR(Norm(t1), 1.0, 1e-15);
        EXPECT_NEAR(Norm(t2), 1.0, 1e-15);
    }
}

TEST(ContactImpulses, BounceFollowsNewtonsRule) {
    struct Case { const char* what; double vz, e, after; };
    const double v = std::sqrt(2 * kG * 1.0);  // a fall of one metre
    const Case cases[] = {
        {"half restitution", -v, 0.5, 0.5 * v},
        {"plastic", -v, 0.0, 0.0},
        {"elastic", -v, 1.0, v},
        {"below the resting speed", -5e-4, 0.5, 0.0},
        {"already separating", 0.3, 0.5, 0.3},
    };
    for (const Mode& mode : kModes)
        for (const Case& c : cases) {
            Scene s;
            s.Add(1.0, 0.004, {}, {0, 0, c.vz});
            std::vector<ContactPoint> pts{Point(0, -1, {0, 0, 1}, {0, 0, -0.1}, {}, 0.0, c.e)};
            ContactSolution sol = SolveContactImpulses({}, pts, s.minv, kTol, mode.ctol, s.bodies);
            EXPECT_TRUE(sol.converged) << mode.name;
            EXPECT_NEAR(s.bodies[0].v.z, c.after, kTight) << c.what << ", " << mode.name;
            EXPECT_NEAR(pts[0].normal, c.after - c.vz > 0 ? c.after - c.vz : 0.0, kTight)
                << c.what << ", " << mode.name;
        }
    // The falling-sphere numbers: 4.428691 m/s in, 2.214345 out, 6.643036 N s.
    EXPECT_NEAR(v, 4.428691, 1e-6);
}

TEST(ContactImpulses, ObliqueImpactSlidesOrRolls) {
    // Solid sphere m 1, r 0.1, I = 2/5 m r^2; arrives at (1, 0, -2), no spin, e = 0.
    struct Case { const char* what; double mu, vx, wy; bool sliding; };
    const Case cases[] = {
        // Sticking needs a tangential impulse of 1/3.5; the cone allows mu * 2.
        {"slides through the impact", 0.1, 1.0 - 0.2, 0.2 * 0.1 / 0.004, true},
        {"leaves rolling at 5/7 of its speed", 0.5, 5.0 / 7.0, (2.0 / 7.0) * 0.1 / 0.004, false},
    };
    for (const Mode& mode : kModes)
        for (const Case& c : cases) {
            Scene s;
            s.Add(1.0, 0.004, {}, {1, 0, -2});
            std::vector<ContactPoint> pts{Point(0, -1, {0, 0, 1}, {0, 0, -0.1}, {}, c.mu, 0.0)};
            SolveContactImpulses({}, pts, s.minv, kTol, mode.ctol, s.bodies);
            EXPECT_NEAR(s.bodies[0].v.z, 0.0, kTight) << c.what << ", " << mode.name;
            EXPECT_NEAR(s.bodies[0].v.x, c.vx, kTight) << c.what << ", " << mode.name;
            EXPECT_NEAR(s.bodies[0].w.y, c.wy, kTight) << c.what << ", " << mode.name;
            EXPECT_NEAR(pts[0].normal, 2.0, kTight) << c.what << ", " << mode.name;
            EXPECT_EQ(pts[0].sliding, c.sliding) << c.what << ", " << mode.name;
            EXPECT_NEAR(pts[0].friction.x, c.vx - 1.0, kTight) << c.what << ", " << mode.name;
        }
}

TEST(ContactImpulses, PassThroughAConstraintRow) {
    // A (1 kg) and B (3 kg) held to the same x velocity; B runs into a wall.
    for (const Mode& mode : kModes)
    for (double e : {0.0, 1.0}) {
        SCOPED_TRACE(mode.name);
        Scene s;
        s.Add(1.0, 1.0, {}, {2, 0, 0});
        s.Add(3.0, 1.0, {}, {2, 0, 0});
        ConstraintRow tie;
        tie.level = 2;
        tie.e[0] = RowBody{0, {1, 0, 0}, {}};
        tie.e[1] = RowBody{1, {-1, 0, 0}, {}};
        std::vector<ContactPoint> pts{Point(1, -1, {-1, 0, 0}, {0.5, 0, 0}, {}, 0.0, e)};
        ContactSolution sol = SolveContactImpulses({tie}, pts, s.minv, kTol, mode.ctol, s.bodies);
        double after = -2.0 * e;
        EXPECT_NEAR(s.bodies[0].v.x, after, kTight);
        EXPECT_NEAR(s.bodies[1].v.x, after, kTight);
        EXPECT_NEAR(pts[0].normal, 4.0 * (2.0 - after), kTight);       // both bodies' momentum
        ASSERT_EQ(sol.rowValues.size(), 1u);
        EXPECT_NEAR(std::fabs(sol.rowValues[0]), 1.0 * (2.0 - after), kTight);  // A's share
    }
}

std::vector<ContactPoint> BoxOnFloor(double mu, double half = 0.25) {
    std::vector<ContactPoint> pts;
    for (double sx : {-half, half})
        for (double sy : {-half, half}) {
            pts.push_back(Point(0, -1, {0, 0, 1}, {sx, sy, -half}, {}, mu, 0.5));
            pts.back().pair = 0;
        }
    return pts;
}

Vec3 Sum(const std::vector<ContactPoint>& pts, bool normal) {
    Vec3 s;
    for (const ContactPoint& c : pts) s += normal ? c.normal * c.n : c.friction;
    return s;
}

TEST(ContactForces, BoxRestsSticksAndSlides) {
    const double m = 2.0, mu = 0.3;
    struct Case { const char* what; double vx, fx, ax, frictionX; bool sliding; };
    const Case cases[] = {
        {"at rest", 0.0, 0.0, 0.0, 0.0, false},
        {"pushed inside the cone", 0.0, 0.2 * m * kG, 0.0, -0.2 * m * kG, false},
        {"pushed beyond the cone", 0.0, 0.5 * m * kG, 0.2 * kG, -mu * m * kG, true},
        {"sliding, no push", 2.0, 0.0, -mu * kG, -mu * m * kG, true},
    };
    for (const Mode& mode : kModes)
    for (const Case& c : cases) {
        SCOPED_TRACE(mode.name);
        Scene s;
        s.Add(m, m * 0.5 * 0.5 / 6.0, {}, {c.vx, 0, 0});
        s.loads[0].force.x = c.fx;
        auto pts = BoxOnFloor(mu);
        std::vector<BodyAccel> acc;
        ContactSolution sol = SolveContactForces({}, pts, s.minv, s.bodies, s.loads, kTol, mode.ctol, acc);
        EXPECT_TRUE(sol.converged) << c.what;
        EXPECT_NEAR(acc[0].a.x, c.ax, kTight) << c.what;
        EXPECT_NEAR(acc[0].a.z, 0.0, kTight) << c.what;
        Vec3 n = Sum(pts, true), f = Sum(pts, false);
        EXPECT_NEAR(n.z, m * kG, kTight) << c.what;
        EXPECT_NEAR(f.x, c.frictionX, kTight) << c.what;
        EXPECT_NEAR(f.y, 0.0, kTight) << c.what;
        bool anySliding = false;
        for (const ContactPoint& p : pts) anySliding = anySliding || p.sliding;
        EXPECT_EQ(anySliding, c.sliding) << c.what;
    }
    // Lifted clear of the floor (gap above the tolerance) nothing holds it.
    Scene s;
    s.Add(m, 0.1);
    auto pts = BoxOnFloor(mu);
    for (auto& p : pts) p.gap = 0.01;
    std::vector<BodyAccel> acc;
    SolveContactForces({}, pts, s.minv, s.bodies, s.loads, kTol, kCtol, acc);
    EXPECT_NEAR(acc[0].a.z, -kG, 1e-12);
    EXPECT_EQ(Sum(pts, true).z, 0.0);
}

TEST(ContactForces, SphereOnASlopeRollsOrSlides) {
    // Solid sphere m 1, r 0.1 on a 30 degree slope rising towards -x.
    const double th = M_PI / 6, r = 0.1, m = 1.0, I = 0.4 * m * r * r;
    const Vec3 n{std::sin(th), 0, std::cos(th)}, down{std::cos(th), 0, -std::sin(th)};
    struct Case { const char* what; double mu, along; bool sliding; };
    const Case cases[] = {
        {"rolls", 0.5, 5.0 / 7.0 * kG * std::sin(th), false},
        {"slides", 0.1, kG * (std::sin(th) - 0.1 * std::cos(th)), true},
    };
    for (const Mode& mode : kModes)
    for (const Case& c : cases) {
        SCOPED_TRACE(mode.name);
        Scene s;
        s.Add(m, I);
        std::vector<ContactPoint> pts{Point(0, -1, n, -r * n, {}, c.mu, 0.5)};
        std::vector<BodyAccel> acc;
        SolveContactForces({}, pts, s.minv, s.bodies, s.loads, kTol, mode.ctol, acc);
        EXPECT_NEAR(Dot(acc[0].a, down), c.along, kTight) << c.what;
        EXPECT_NEAR(Dot(acc[0].a, n), 0.0, kTight) << c.what;
        EXPECT_NEAR(pts[0].normal, m * kG * std::cos(th), kTight) << c.what;
        EXPECT_EQ(pts[0].sliding, c.sliding) << c.what;
        if (!c.sliding) {
            // Rolling: the contact point does not accelerate along the slope.
            Vec3 pointAcc = acc[0].a + Cross(acc[0].alf, -r * n);
            EXPECT_NEAR(Dot(pointAcc, down), 0.0, kTight);
        }
    }
}

TEST(ContactForces, LoadPassesThroughAConstraintRow) {
    // A (1 kg) tied in z to B (3 kg), which rests on the floor.
    for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    Scene s;
    s.Add(1.0, 1.0);
    s.Add(3.0, 1.0);
    ConstraintRow tie;
    tie.level = 2;
    tie.e[0] = RowBody{0, {0, 0, 1}, {}};
    tie.e[1] = RowBody{1, {0, 0, -1}, {}};
    std::vector<ContactPoint> pts{Point(1, -1, {0, 0, 1}, {0, 0, -0.5}, {}, 0.0, 0.5)};
    std::vector<BodyAccel> acc;
    ContactSolution sol = SolveContactForces({tie}, pts, s.minv, s.bodies, s.loads, kTol, mode.ctol, acc);
    EXPECT_NEAR(acc[0].a.z, 0.0, kTight);
    EXPECT_NEAR(acc[1].a.z, 0.0, kTight);
    EXPECT_NEAR(pts[0].normal, 4.0 * kG, kTight * 4.0 * kG);
    ASSERT_EQ(sol.rowValues.size(), 1u);
    EXPECT_NEAR(std::fabs(sol.rowValues[0]), kG, kTight);
    }
}


// A column of spheres (r 0.03, 0.1 kg, friction 0.3) standing on the floor: the
// contact under the k-th sphere from the top carries the weight of k spheres. From
// nothing, the sweeps need many passes for a tall column; started from the last
// answer, as in a run, the default settings keep it.
TEST(ContactGroups, SweptColumnCarriesTheWeightAbove) {
    const int count = 25;
    const double r = 0.03, m = 0.1;
    Scene s;
    std::vector<ContactPoint> pts;
    for (int k = 0; k < count; ++k) {
        s.Add(m, 0.4 * m * r * r, {0, 0, r + 2 * r * k});
        pts.push_back(Point(k, k - 1, {0, 0, 1}, {0, 0, -r}, {0, 0, r}, 0.3, 0.5));
    }
    std::vector<BodyAccel> acc;
    ContactSolution sol = SolveContactForces({}, pts, s.minv, s.bodies, s.loads, kTol, Swept(), acc);
    EXPECT_TRUE(sol.converged);
    for (int k = 0; k < count; ++k) {
        const double weight = (count - k) * m * kG;
        EXPECT_NEAR(pts[size_t(k)].normal, weight, 1e-9 * weight) << "under sphere " << k;
        EXPECT_NEAR(Norm(pts[size_t(k)].friction), 0.0, 1e-9) << "under sphere " << k;
        EXPECT_NEAR(acc[size_t(k)].a.z, 0.0, 1e-9) << "sphere " << k;
    }
    // The default settings sweep a group this large; started from the answer (the
    // last step's forces at rest) they keep it.
    for (ContactPoint& p : pts) p.normal = 0.0;
    for (int k = 0; k < count; ++k) pts[size_t(k)].warmNormal = (count - k) * m * kG;
    sol = SolveContactForces({}, pts, s.minv, s.bodies, s.loads, kTol, kCtol, acc);
    EXPECT_TRUE(sol.converged);
    for (int k = 0; k < count; ++k) {
        EXPECT_NEAR(pts[size_t(k)].normal, (count - k) * m * kG, 1e-9) << "under sphere " << k;
        EXPECT_NEAR(acc[size_t(k)].a.z, 0.0, 1e-9) << "sphere " << k;
    }
}

// Bodies that touch nothing in common are solved apart, each exactly: in one call a
// sphere resting on the floor, one rolling down a slope, a sphere on a sphere, and a
// free body.
TEST(ContactGroups, IndependentGroupsKeepTheirOwnAnswers) {
    const double th = M_PI / 6, r = 0.1, m = 1.0, I = 0.4 * m * r * r;
    const Vec3 n{std::sin(th), 0, std::cos(th)}, down{std::cos(th), 0, -std::sin(th)};
    Scene s;
    s.Add(m, I);                 // 0 on the floor
    s.Add(m, I);                 // 1 on the slope
    s.Add(2.0, I);               // 2 on 3
    s.Add(3.0, I);               // 3 on the floor
    s.Add(m, I);                 // 4 free
    std::vector<ContactPoint> pts{Point(0, -1, {0, 0, 1}, {0, 0, -r}, {}, 0.5, 0.5),
                                  Point(1, -1, n, -r * n, {}, 0.5, 0.5),
                                  Point(2, 3, {0, 0, 1}, {0, 0, -r}, {0, 0, r}, 0.5, 0.5),
                                  Point(3, -1, {0, 0, 1}, {0, 0, -r}, {}, 0.5, 0.5)};
    std::vector<BodyAccel> acc;
    ContactSolution sol = SolveContactForces({}, pts, s.minv, s.bodies, s.loads, kTol, kCtol, acc);
    EXPECT_TRUE(sol.converged);
    ASSERT_EQ(acc.size(), 5u);
    EXPECT_NEAR(pts[0].normal, m * kG, kTight * m * kG);
    EXPECT_NEAR(Norm(acc[0].a), 0.0, kTight);
    EXPECT_NEAR(Dot(acc[1].a, down), 5.0 / 7.0 * kG * std::sin(th), kTight);
    EXPECT_NEAR(pts[1].normal, m * kG * std::cos(th), kTight);
    EXPECT_NEAR(pts[2].normal, 2.0 * kG, kTight * 2.0 * kG);
    EXPECT_NEAR(pts[3].normal, 5.0 * kG, kTight * 5.0 * kG);
    EXPECT_NEAR(Norm(acc[2].a) + Norm(acc[3].a), 0.0, kTight * 5.0 * kG);
    EXPECT_NEAR(acc[4].a.z, -kG, 1e-12);
}

// A long chain of joint rows is no heap: beside a sphere resting on the floor (so that
// the call has two groups), the chain's rows are solved exactly however many they are.
TEST(ContactGroups, LongChainBesideAContactStaysExact) {
    const int links = 25;   // 75 rows, more than a group solved exactly may have contact rows
    Scene s;
    std::vector<ConstraintRow> rows;
    for (int k = 0; k < links; ++k) {
        s.Add(1.0, 0.01, {0, 0, -0.1 * k});
        for (int i = 0; i < 3; ++i) {
            Vec3 e;
            e[i] = 1.0;
            ConstraintRow r;
            r.constraint = k;
            r.term = i;
            r.e[0] = RowBody{k, e, {}};
            r.e[1] = RowBody{k - 1, -1.0 * e, {}};
            rows.push_back(r);
        }
    }
    const int ball = s.Add(2.0, 0.01, {1, 0, 0.1});
    std::vector<ContactPoint> pts{Point(ball, -1, {0, 0, 1}, {0, 0, -0.1}, {}, 0.5, 0.5)};
    std::vector<BodyAccel> acc;
    ContactSolution sol = SolveContactForces(rows, pts, s.minv, s.bodies, s.loads, kTol, kCtol, acc);
    EXPECT_TRUE(sol.converged);
    for (int k = 0; k < links; ++k) {
        EXPECT_NEAR(Norm(acc[size_t(k)].a), 0.0, 1e-9) << k;
        // Each link's vertical row carries the weight of the links below it.
        EXPECT_NEAR(sol.rowValues[size_t(3 * k + 2)], (links - k) * kG, 1e-9 * links * kG) << k;
    }
    EXPECT_NEAR(pts[0].normal, 2.0 * kG, kTight * 2.0 * kG);
}

// Impacts inside a cluster of touching spheres: no fixed body takes part, so the
// momentum of the cluster is kept exactly, and the kinetic energy never grows,
// whatever the restitution and friction. (Newton's rule at all points at once, with
// friction, would give this cluster 1 % more energy than it had.)
TEST(ContactGroups, ImpactsKeepMomentumAndNeverGainEnergy) {
    const double r = 0.05, m = 0.2, I = 0.4 * m * r * r;
    ContactTolerances quick = kCtol;
    quick.exactRows = 0;
    quick.maxSweeps = 3;  // cut short on purpose: the guard must still hold
    struct Case { double e, mu; const ContactTolerances* ctol; };
    const ContactTolerances swept = Swept();
    const Case cases[] = {{1.0, 0.0, &kCtol}, {1.0, 0.5, &kCtol}, {0.5, 0.3, &kCtol},
                          {1.0, 0.0, &swept}, {1.0, 0.5, &swept}, {0.5, 0.3, &swept},
                          {1.0, 0.0, &quick}, {1.0, 0.5, &quick}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "e " << c.e << " mu " << c.mu << " sweeps " << c.ctol->maxSweeps);
        // A triangle of spheres touching each other, and one more touching two of them,
        // all moving with made-up velocities and spins.
        Scene s;
        const Vec3 at[4] = {{0, 0, 0}, {2 * r, 0, 0}, {r, std::sqrt(3.0) * r, 0},
                            {r, std::sqrt(3.0) * r / 3, 2 * r * std::sqrt(2.0 / 3.0)}};
        const Vec3 v[4] = {{1.0, 0.5, 0.2}, {-0.8, 0.1, 0}, {0.3, -1.2, 0.4}, {0.1, 0.2, -1.5}};
        const Vec3 w[4] = {{3, 0, 1}, {0, -5, 2}, {1, 1, 0}, {0, 4, -3}};
        for (int k = 0; k < 4; ++k) s.Add(m, I, at[k], v[k], w[k]);
        std::vector<ContactPoint> pts;
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b) {
                Vec3 d = at[a] - at[b];
                Vec3 nrm = d * (1.0 / Norm(d));
                pts.push_back(Point(a, b, nrm, -r * nrm, r * nrm, c.mu, c.e));
            }
        auto totals = [&](Vec3& p, double& ke) {
            p = Vec3{};
            ke = 0.0;
            for (const BodyMotion& b : s.bodies) {
                p += m * b.v;
                ke += 0.5 * m * Dot(b.v, b.v) + 0.5 * I * Dot(b.w, b.w);
            }
        };
        Vec3 p0, p1;
        double ke0, ke1;
        totals(p0, ke0);
        const std::vector<BodyMotion> before = s.bodies;
        SolveContactImpulses({}, pts, s.minv, kTol, *c.ctol, s.bodies);
        totals(p1, ke1);
        EXPECT_NEAR(Norm(p1 - p0), 0.0, 1e-12);
        EXPECT_LE(ke1, ke0 * (1.0 + 1e-9));
        // Something happened: the spheres approach each other to begin with.
        double changed = 0.0;
        for (size_t k = 0; k < before.size(); ++k) changed += Norm(s.bodies[k].v - before[k].v);
        EXPECT_GT(changed, 0.1);
        if (c.ctol == &quick) continue;
        std::vector<Vec3> lin, ang;
        for (const BodyMotion& b : s.bodies) {
            lin.push_back(b.v);
            ang.push_back(b.w);
        }
        for (const ContactPoint& pt : pts)  // no point still approaching
            EXPECT_GE(Dot(pt.n, RelativeVelocity(pt, lin, ang)), -kTight);
    }
}

}  // namespace
}  // namespace pdeng::contacts_test_cpp
