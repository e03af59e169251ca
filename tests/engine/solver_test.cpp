// The constraint solver on small hand-built systems with analytic answers:
// bounded problems, a pendulum's reactions and accelerations, a rope going taut,
// drift projection and assembly.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "../../engine/src/Assembly.h"
#include "../../engine/src/Solver.h"

namespace pdeng::solver_test_cpp {
namespace {

constexpr double kG = 9.80665;

ConstraintTermDef T(int g, int i, int k, bool constant = true) { return {g, i, k, constant}; }

Mat3 Diag(double a, double b, double c) {
    Mat3 m = Mat3::Zero();
    m.m[0][0] = a; m.m[1][1] = b; m.m[2][2] = c;
    return m;
}

MassInverse Sphere(double m, double I) { return {1.0 / m, Diag(1 / I, 1 / I, 1 / I)}; }

// ---- bounded problems -------------------------------------------------------------

TEST(SolveBounded, EqualitiesAndLimits) {
    struct Case {
        const char* name;
        std::vector<double> A;   // row-major
        std::vector<double> b;
        std::vector<char> uni;
        std::vector<double> x;   // expected
        bool deficient;
    };
    const Case cases[] = {
        {"equalities", {4, 1, 1, 3}, {1, 2}, {0, 0}, {1.0 / 11, 7.0 / 11}, false},
        {"limit not needed", {2, 0, 0, 2}, {2, -4}, {0, 1}, {1, 0}, false},
        {"limit holding", {2, 0, 0, 2}, {2, 4}, {0, 1}, {1, 2}, false},
        // Coupled: with both active x = (1, -1); the second must let go, then x1 = 3/2.
        {"limit released", {2, 1, 1, 2}, {3, -0.0}, {1, 1}, {1.5, 0}, false},
        // The same row twice: any split is a solution; the sum is fixed.
        {"redundant pair", {1, 1, 1, 1}, {2, 2}, {0, 0}, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int n = int(c.b.size());
        Eigen::MatrixXd A(n, n);
        Eigen::VectorXd b(n), x;
        for (int i = 0; i < n; ++i) {
            b(i) = c.b[i];
            for (int j = 0; j < n; ++j) A(i, j) = c.A[i * n + j];
        }
        BoundedResult r = SolveBounded(A, b, c.uni, x);
        EXPECT_TRUE(r.converged);
        EXPECT_EQ(r.rankDeficient, c.deficient);
        Eigen::VectorXd w = A * x - b;
        for (int i = 0; i < n; ++i) {
            if (c.uni[i]) {
                EXPECT_GE(x(i), -1e-12);
                EXPECT_GE(w(i), -1e-12);
                EXPECT_NEAR(x(i) * w(i), 0.0, 1e-12);
            } else {
                EXPECT_NEAR(w(i), 0.0, 1e-12);
            }
            if (!c.x.empty()) {
                EXPECT_NEAR(x(i), c.x[i], 1e-12);
            }
        }
        if (c.x.empty()) {
            EXPECT_NEAR(x(0) + x(1), 2.0, 1e-12);
        }
    }
}

// A row set with one row the sum of two others: that dependence is found.
TEST(SolveBounded, RedundantRowFound) {
    Eigen::MatrixXd J(3, 4);
    J << 1, 0, 2, 0,
         0, 1, 0, 3,
         1, 1, 2, 3;
    EXPECT_GE(FindRedundantRow(J * J.transpose()), 0);
    Eigen::MatrixXd K = J.topRows(2);
    EXPECT_EQ(FindRedundantRow(K * K.transpose()), -1);
}

// ---- the envelope factorisation ----------------------------------------------------

// Rows of a chain of bodies: row r acts on bodies r/3 - 1 and r/3 (the first three on one
// body only), with made-up Jacobians; `order` reorders the rows. From row `skipFrom` on,
// rows reach back two bodies instead of one.
std::vector<ConstraintRow> ChainRows(int bodies, unsigned seed, const std::vector<int>& order = {},
                                     int skipFrom = -1) {
    auto next = [&]() {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) % 2001) / 1000.0 - 1.0;
    };
    std::vector<ConstraintRow> rows(size_t(3 * bodies));
    for (int r = 0; r < 3 * bodies; ++r) {
        ConstraintRow& row = rows[size_t(order.empty() ? r : order[size_t(r)])];
        int b = r / 3;
        row.constraint = r;
        row.e[0] = RowBody{b, {next(), next(), next()}, {next(), next(), next()}};
        const int back = skipFrom >= 0 && r >= skipFrom ? 2 : 1;
        row.e[1] = RowBody{b - back, {next(), next(), next()}, {next(), next(), next()}};
    }
    return rows;
}

std::vector<MassInverse> Masses(int bodies) {
    std::vector<MassInverse> minv;
    for (int b = 0; b < bodies; ++b) minv.push_back({1.0 / (1.0 + b), Diag(2.0, 3.0 + b, 4.0)});
    return minv;
}

TEST(EnvelopeFactor, SolvesWhatTheDenseMatrixSolves) {
    EnvelopeFactor f;
    // One factor object through changing selections: its remembered structure must follow.
    int pass = 0;
    for (int bodies : {1, 12, 12, 5, 40}) {
        // The second chain of twelve has as many rows on as many bodies, but its second
        // half reaches two bodies back: a different envelope.
        const int skipFrom = ++pass == 3 ? 18 : -1;
        std::vector<ConstraintRow> rows = ChainRows(bodies, unsigned(7 + bodies), {}, skipFrom);
        std::vector<int> sel(rows.size());
        for (size_t i = 0; i < sel.size(); ++i) sel[i] = int(i);
        RowOperator op(rows, sel, Masses(bodies));
        ASSERT_TRUE(f.Factor(op)) << bodies;
        EXPECT_FALSE(f.RankDeficient());
        Eigen::MatrixXd A = op.Matrix();
        Eigen::VectorXd b = Eigen::VectorXd::LinSpaced(op.size(), -1.0, 2.0), x;
        f.Solve(b, x);
        EXPECT_LE((A * x - b).cwiseAbs().maxCoeff(), 1e-10 * (1.0 + b.cwiseAbs().maxCoeff())) << bodies;
    }
}

// A factorisation stands for the next selection only while that is the very same
// matrix: a change of one Jacobian entry or one mass, or a selection in between, must
// be factored anew.
TEST(EnvelopeFactor, KeptOnlyForTheSameMatrix) {
    const int bodies = 8;
    std::vector<ConstraintRow> rows = ChainRows(bodies, 5);
    std::vector<int> sel(rows.size());
    for (size_t i = 0; i < sel.size(); ++i) sel[i] = int(i);
    std::vector<MassInverse> minv = Masses(bodies);
    RowOperator op(rows, sel, minv);
    EnvelopeFactor f;
    auto solvesNow = [&](const char* what) {
        ASSERT_TRUE(f.Factor(op)) << what;
        Eigen::MatrixXd A = op.Matrix();
        Eigen::VectorXd b = Eigen::VectorXd::LinSpaced(op.size(), 1.0, -2.0), x;
        f.Solve(b, x);
        EXPECT_LE((A * x - b).cwiseAbs().maxCoeff(), 1e-10) << what;
    };
    solvesNow("first");
    op.Reset(rows, sel, minv);
    solvesNow("the same again");
    rows[7].e[0].jw.y += 0.25;
    op.Reset(rows, sel, minv);
    solvesNow("one entry changed");
    minv[3].invMass *= 3.0;
    op.Reset(rows, sel, minv);
    solvesNow("one mass changed");
    // The same matrix as the factored one, but with another selection made in between.
    RowOperator other(rows, sel, minv);
    std::vector<MassInverse> heavy = minv;
    heavy[0].invMass *= 0.5;
    op.Reset(rows, sel, heavy);
    ASSERT_TRUE(f.Factor(op));
    op.Reset(rows, sel, minv);
    op.Reset(rows, sel, minv);
    solvesNow("after a selection that was not factored");
}

TEST(EnvelopeFactor, DependentRowIsLeftOutAndTheRestSolved) {
    std::vector<ConstraintRow> rows = ChainRows(6, 3);
    // Row 9 = row 4 + row 5 (both act on bodies 0 and 1 only).
    ConstraintRow dup = rows[4];
    dup.e[0].jv += rows[5].e[0].jv; dup.e[0].jw += rows[5].e[0].jw;
    dup.e[1].jv += rows[5].e[1].jv; dup.e[1].jw += rows[5].e[1].jw;
    rows.insert(rows.begin() + 6, 1, dup);
    std::vector<int> sel(rows.size());
    for (size_t i = 0; i < sel.size(); ++i) sel[i] = int(i);
    RowOperator op(rows, sel, Masses(6));
    EnvelopeFactor f;
    ASSERT_TRUE(f.Factor(op));
    EXPECT_TRUE(f.RankDeficient());
    // A right-hand side the rows can meet: the rates of some velocity change.
    Eigen::MatrixXd A = op.Matrix();
    Eigen::VectorXd y = Eigen::VectorXd::LinSpaced(op.size(), 0.5, -1.5);
    Eigen::VectorXd b = A * y, x;
    f.Solve(b, x);
    EXPECT_LE((A * x - b).cwiseAbs().maxCoeff(), 1e-9 * b.cwiseAbs().maxCoeff());
    EXPECT_EQ(x(6), 0.0);
}

TEST(EnvelopeFactor, RowsInNoOrderAreLeftToTheDenseSolve) {
    // Interleaving the rows of far-apart bodies fills every envelope.
    const int bodies = 12, n = 3 * bodies;
    std::vector<int> order(static_cast<size_t>(n));
    for (int r = 0; r < n; ++r) order[size_t(r)] = (r % 2 == 0) ? r / 2 : n - 1 - r / 2;
    std::vector<ConstraintRow> rows = ChainRows(bodies, 11, order);
    std::vector<int> sel(rows.size());
    for (size_t i = 0; i < sel.size(); ++i) sel[i] = int(i);
    RowOperator op(rows, sel, Masses(bodies));
    EnvelopeFactor f;
    EXPECT_FALSE(f.Factor(op));
    // The solver still answers for such rows, through its dense path.
    std::vector<BodyMotion> motions(static_cast<size_t>(bodies));
    std::vector<BodyLoad> loads(static_cast<size_t>(bodies));
    for (auto& l : loads) l.force = {0, 0, -kG};
    for (auto& r : rows) r.accTarget = 0.1 * r.constraint;
    std::vector<BodyAccel> acc;
    AccelerationResult res = SolveAccelerations(rows, Masses(bodies), motions, loads, ContactTolerance{}, acc);
    for (const ConstraintRow& r : rows) {
        double rate = 0.0;
        for (const RowBody& e : r.e)
            if (e.body >= 0) rate += Dot(e.jv, acc[size_t(e.body)].a) + Dot(e.jw, acc[size_t(e.body)].alf);
        EXPECT_NEAR(rate, r.accTarget, 1e-9) << r.constraint;
    }
    EXPECT_FALSE(res.rankDeficient);
}

// ---- a body on a ground coord ------------------------------------------------------

struct Hanging {
    std::vector<CoordMount> mounts;
    std::vector<BodyMotion> bodies;
    std::vector<MassInverse> minv;
    std::vector<char> active{1};
    std::vector<ConstraintMemory> memory;
};

// Body 0 of mass m hanging with its centre of mass `down` below a ground coord at the origin.
Hanging MakeHanging(double m, double I, double down) {
    Hanging h;
    h.mounts = {CoordMount{-1, {}, Mat3{}}, CoordMount{0, {0, 0, down}, Mat3{}}};
    h.bodies.resize(1);
    h.bodies[0].x = {0, 0, -down};
    h.minv = {Sphere(m, I)};
    return h;
}

Vec3 ReactionForce(const std::vector<ConstraintRow>& rows, const std::vector<double>& lambda) {
    Vec3 f;
    for (size_t i = 0; i < rows.size(); ++i) f += lambda[i] * rows[i].f2;
    return f;
}

TEST(Dynamics, SphericalJointHoldsABodyAtRest) {
    Hanging h = MakeHanging(2.0, 0.1, 1.0);
    ConstraintDef d;
    d.cls = 3;
    d.coords = {0, 1};
    d.terms = {T(1, 0, 0), T(1, 1, 0), T(1, 2, 0)};
    ConstraintSet set(h.mounts, {d});
    std::vector<std::vector<DriveValue>> values(1, std::vector<DriveValue>(3));
    set.UpdateMemory(h.bodies, values, h.memory, true);
    std::vector<ConstraintRow> rows;
    set.BuildRows(h.bodies, h.active, values, h.memory, 3, rows);
    std::vector<BodyLoad> loads{{{0, 0, -2.0 * kG}, {}}};
    std::vector<BodyAccel> acc;
    AccelerationResult r = SolveAccelerations(rows, h.minv, h.bodies, loads, ContactTolerance{}, acc);
    EXPECT_FALSE(r.rankDeficient);
    EXPECT_NEAR(Norm(acc[0].a), 0.0, 1e-12);
    Vec3 f = ReactionForce(rows, r.lambda);
    EXPECT_NEAR(f.x, 0.0, 1e-12);
    EXPECT_NEAR(f.z, 2.0 * kG, 1e-12);
}

// Revolute pendulum about y: angular acceleration -m g l sin(th) / (I + m l^2); the pin
// force has the centripetal part m l w^2 along the rod.
TEST(Dynamics, RevolutePendulumAccelerationAndPinForce) {
    const double m = 1.5, I = 0.02, l = 0.8, th = 0.6, w = 2.0;
    Hanging h = MakeHanging(m, I, l);
    // Rotate the body about y by th around the pin, spinning at w.
    Mat3 R = RotY(th);
    h.bodies[0].R = R;
    h.bodies[0].x = R * Vec3{0, 0, -l};
    h.bodies[0].w = {0, w, 0};
    h.bodies[0].v = Cross(h.bodies[0].w, h.bodies[0].x);
    ConstraintDef d;
    d.cls = 3;
    d.coords = {0, 1};
    d.terms = {T(1, 0, 0), T(1, 1, 0), T(1, 2, 0), T(1, 3, 0), T(1, 5, 0)};
    ConstraintSet set(h.mounts, {d});
    ASSERT_EQ(set.plan(0).mode, RotationMode::FreeAxis);
    std::vector<std::vector<DriveValue>> values(1, std::vector<DriveValue>(5));
    set.UpdateMemory(h.bodies, values, h.memory, true);
    EXPECT_NEAR(h.memory[0].theta, th, 1e-12);
    std::vector<ConstraintRow> rows;
    set.BuildRows(h.bodies, h.active, values, h.memory, 3, rows);
    std::vector<BodyLoad> loads{{{0, 0, -m * kG}, {}}};
    std::vector<BodyAccel> acc;
    AccelerationResult r = SolveAccelerations(rows, h.minv, h.bodies, loads, ContactTolerance{}, acc);
    double alpha = -m * kG * l * std::sin(th) / (I + m * l * l);
    EXPECT_NEAR(acc[0].alf.y, alpha, 1e-10);
    EXPECT_NEAR(acc[0].alf.x, 0.0, 1e-10);
    EXPECT_NEAR(acc[0].alf.z, 0.0, 1e-10);
    // Pin force on the body: m (a_com) - gravity.
    Vec3 rvec = h.bodies[0].x;
    Vec3 acom = Cross(acc[0].alf, rvec) + Cross(h.bodies[0].w, Cross(h.bodies[0].w, rvec));
    Vec3 f = ReactionForce(rows, r.lambda);
    EXPECT_NEAR(f.x, m * acom.x, 1e-9);
    EXPECT_NEAR(f.z, m * acom.z + m * kG, 1e-9);
    // Along the rod (towards the pin): m l w^2 + m g cos(th).
    Vec3 toPin = -(1.0 / l) * rvec;
    EXPECT_NEAR(Dot(f, toPin), m * l * w * w + m * kG * std::cos(th), 1e-9);
}

// A point mass on a rod at the bottom of its swing after falling from horizontal:
// v^2 = 2 g L, tension 3 m g.
TEST(Dynamics, RodTensionAtTheBottomOfTheSwing) {
    const double m = 1.0, L = 1.0;
    Hanging h = MakeHanging(m, 1e-6, L);
    h.mounts[1].offset = {};
    h.bodies[0].v = {std::sqrt(2 * kG * L), 0, 0};
    ConstraintDef d;
    d.cls = 2;
    d.coords = {0, 1};
    d.terms = {T(1, 0, 0)};
    ConstraintSet set(h.mounts, {d});
    std::vector<std::vector<DriveValue>> values{{{L}}};
    std::vector<ConstraintRow> rows;
    set.BuildRows(h.bodies, h.active, values, h.memory, 3, rows);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0].err, 0.0, 1e-15);
    std::vector<BodyLoad> loads{{{0, 0, -m * kG}, {}}};
    std::vector<BodyAccel> acc;
    AccelerationResult r = SolveAccelerations(rows, h.minv, h.bodies, loads, ContactTolerance{}, acc);
    // Line force along the line (positive pushes apart): tension = -F = 3 m g.
    EXPECT_NEAR(-r.lambda[0] * rows[0].tensionPerUnit, 3 * m * kG, 1e-9);
    EXPECT_NEAR(acc[0].a.z, 2 * kG, 1e-9);
}

// ---- ropes -------------------------------------------------------------------------

struct RopeWorld {
    Hanging h = MakeHanging(1.0, 1e-3, 1.0);
    ConstraintSet set;
    std::vector<std::vector<DriveValue>> values{{{1.0}}};
    RopeWorld() : set(MakeSet()) { h.mounts[1].offset = {}; set = MakeSet(); }
    ConstraintSet MakeSet() {
        ConstraintDef d;
        d.cls = 2;
        d.coords = {0, 1};
        d.terms = {T(1, 0, 2)};   // at most 1 m
        return ConstraintSet(h.mounts, {d});
    }
    std::vector<ConstraintRow> Rows() {
        std::vector<ConstraintRow> rows;
        set.BuildRows(h.bodies, h.active, values, h.memory, 3, rows);
        return rows;
    }
};

TEST(Rope, SlackRopeDoesNothing) {
    RopeWorld w;
    w.h.bodies[0].x = {0, 0, -0.5};
    w.h.bodies[0].v = {0, 0, -1.0};
    auto rows = w.Rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0].err, 0.5, 1e-15);
    std::vector<BodyLoad> loads{{{0, 0, -kG}, {}}};
    std::vector<BodyAccel> acc;
    AccelerationResult r = SolveAccelerations(rows, w.h.minv, w.h.bodies, loads, ContactTolerance{}, acc);
    EXPECT_EQ(r.lambda[0], 0.0);
    EXPECT_NEAR(acc[0].a.z, -kG, 1e-12);
    ImpulseResult ir = ProjectVelocities(rows, w.h.minv, ContactTolerance{}, w.h.bodies);
    EXPECT_EQ(ir.impulse[0], 0.0);
    EXPECT_NEAR(w.h.bodies[0].v.z, -1.0, 1e-15);
}

// Reaching its length while falling at v, the rope stops the body: impulse m v, inelastic.
TEST(Rope, GoingTautTakesAnInelasticImpulse) {
    RopeWorld w;
    const double v = std::sqrt(2 * kG * 0.5);
    w.h.bodies[0].x = {0, 0, -1.0};
    w.h.bodies[0].v = {0.3, 0, -v};
    auto rows = w.Rows();
    ImpulseResult ir = ProjectVelocities(rows, w.h.minv, ContactTolerance{}, w.h.bodies);
    // Tension impulse = -(line impulse): positive when the rope pulls.
    EXPECT_NEAR(-ir.impulse[0] * rows[0].tensionPerUnit, v, 1e-12);
    EXPECT_NEAR(w.h.bodies[0].v.z, 0.0, 1e-12);
    EXPECT_NEAR(w.h.bodies[0].v.x, 0.3, 1e-12);   // the sideways motion is kept
    // Now taut and at rest under gravity: tension m g.
    w.h.bodies[0].v = {};
    rows = w.Rows();
    std::vector<BodyLoad> loads{{{0, 0, -kG}, {}}};
    std::vector<BodyAccel> acc;
    AccelerationResult r = SolveAccelerations(rows, w.h.minv, w.h.bodies, loads, ContactTolerance{}, acc);
    EXPECT_NEAR(-r.lambda[0] * rows[0].tensionPerUnit, kG, 1e-12);
    EXPECT_NEAR(acc[0].a.z, 0.0, 1e-12);
    // Pushed up, the rope goes slack: no compression.
    loads[0].force = {0, 0, 5.0};
    r = SolveAccelerations(rows, w.h.minv, w.h.bodies, loads, ContactTolerance{}, acc);
    EXPECT_EQ(r.lambda[0], 0.0);
    EXPECT_NEAR(acc[0].a.z, 5.0, 1e-12);
}

// ---- drift projection --------------------------------------------------------------

TEST(Projection, RodDriftRemovedAlongTheLine) {
    RopeWorld w;
    ConstraintDef d;
    d.cls = 2;
    d.coords = {0, 1};
    d.terms = {T(1, 0, 0)};
    ConstraintSet set(w.h.mounts, {d});
    w.h.bodies[0].x = {0.6, 0, -0.9};   // length 1.0817...
    RowBuilder build = [&](const std::vector<BodyMotion>& b, bool, std::vector<ConstraintRow>& rows) {
        set.BuildRows(b, w.h.active, w.values, w.h.memory, 1, rows);
    };
    ProjectionResult pr = ProjectPositions(build, w.h.minv, 1e-12, 1e-12, 20, w.h.bodies);
    EXPECT_TRUE(pr.converged);
    EXPECT_LE(pr.iterations, 4);
    double len = Norm(w.h.bodies[0].x);
    EXPECT_NEAR(len, 1.0, 1e-12);
    // Least motion keeps the direction.
    EXPECT_NEAR(w.h.bodies[0].x.x / w.h.bodies[0].x.z, 0.6 / -0.9, 1e-12);
}

// Mass-weighted: two bodies joined by a rod too long by 0.3 move in inverse proportion to their masses.
TEST(Projection, HeavierBodyMovesLess) {
    std::vector<CoordMount> mounts{{0, {}, Mat3{}}, {1, {}, Mat3{}}};
    std::vector<BodyMotion> b(2);
    b[1].x = {1.3, 0, 0};
    std::vector<MassInverse> minv{Sphere(3.0, 1.0), Sphere(1.0, 1.0)};
    ConstraintDef d;
    d.cls = 2;
    d.coords = {0, 1};
    d.terms = {T(1, 0, 0)};
    ConstraintSet set(mounts, {d});
    std::vector<std::vector<DriveValue>> values{{{1.0}}};
    std::vector<ConstraintMemory> mem;
    std::vector<char> active{1};
    RowBuilder build = [&](const std::vector<BodyMotion>& bb, bool, std::vector<ConstraintRow>& rows) {
        set.BuildRows(bb, active, values, mem, 1, rows);
    };
    ProjectionResult pr = ProjectPositions(build, minv, 1e-12, 1e-12, 20, b);
    EXPECT_TRUE(pr.converged);
    EXPECT_NEAR(b[0].x.x, 0.075, 1e-12);
    EXPECT_NEAR(b[1].x.x, 1.075, 1e-12);
}

// ---- drives ------------------------------------------------------------------------

// A motor in angle mode: the unwrapped angle follows the drive and its rate sets the spin.
TEST(Drives, AngleDriveSetsTheRateAndHoldsBeyondPi) {
    Hanging h = MakeHanging(1.0, 0.01, 0.0);
    ConstraintDef d;
    d.cls = 3;
    d.coords = {0, 1};
    d.terms = {T(1, 0, 0), T(1, 1, 0), T(1, 2, 0), T(1, 3, 0), T(1, 4, 0), T(1, 5, 0, false)};
    ConstraintSet set(h.mounts, {d});
    std::vector<std::vector<DriveValue>> values(1, std::vector<DriveValue>(6));
    // At t = 2: angle 2t = 4 rad (past pi), rate 2.
    h.bodies[0].R = RotZ(3.9);
    set.UpdateMemory(h.bodies, values, h.memory, true);   // principal value -2.38...
    h.memory[0].theta = 3.9;                               // as reached continuously
    values[0][5] = {4.0, 2.0, 0.0};
    RowBuilder build = [&](const std::vector<BodyMotion>& b, bool, std::vector<ConstraintRow>& rows) {
        set.BuildRows(b, h.active, values, h.memory, 1, rows);
    };
    ProjectionResult pr = ProjectPositions(build, h.minv, 1e-12, 1e-12, 20, h.bodies);
    EXPECT_TRUE(pr.converged);
    EXPECT_NEAR(set.FreeAxisAngle(0, h.bodies, values[0], h.memory[0]), 4.0, 1e-12);
    std::vector<ConstraintRow> rows;
    set.BuildRows(h.bodies, h.active, values, h.memory, 2, rows);
    ProjectVelocities(rows, h.minv, ContactTolerance{}, h.bodies);
    EXPECT_NEAR(h.bodies[0].w.z, 2.0, 1e-12);
    EXPECT_NEAR(h.bodies[0].w.x, 0.0, 1e-12);
}

// A velocity drive about z and a torque drive: group 2 holds the spin, group 3 the rate.
TEST(Drives, VelocityAndAccelerationDrives) {
    Hanging h = MakeHanging(2.0, 0.01, 0.0);
    ConstraintDef d;
    d.cls = 3;
    d.coords = {0, 1};
    d.terms = {T(1, 0, 0), T(1, 1, 0), T(1, 2, 0), T(1, 3, 0), T(1, 4, 0), T(3, 5, 0)};
    ConstraintSet set(h.mounts, {d});
    std::vector<std::vector<DriveValue>> values(1, std::vector<DriveValue>(6));
    values[0][5] = {10.0};
    set.UpdateMemory(h.bodies, values, h.memory, true);
    h.bodies[0].w = {0, 0, 3.0};
    std::vector<ConstraintRow> rows;
    set.BuildRows(h.bodies, h.active, values, h.memory, 3, rows);
    std::vector<BodyLoad> loads{{{}, {0, 0, 0.05}}};
    std::vector<BodyAccel> acc;
    AccelerationResult r = SolveAccelerations(rows, h.minv, h.bodies, loads, ContactTolerance{}, acc);
    EXPECT_NEAR(acc[0].alf.z, 10.0, 1e-12);
    // Drive torque = I alpha - applied = 0.1 - 0.05.
    Vec3 tau;
    for (size_t i = 0; i < rows.size(); ++i) tau += r.lambda[i] * rows[i].tau2;
    EXPECT_NEAR(tau.z, 0.05, 1e-12);
}

// ---- assembly ----------------------------------------------------------------------

TEST(AssemblySolve, IterationsCloseARevoluteJoint) {
    // A anchored (a fixed coord at the origin), B free with its coord 0.05 off in x and turned 0.1 rad.
    std::vector<CoordMount> mounts{{-1, {}, Mat3{}}, {0, {}, Mat3{}}};
    std::vector<BodyMotion> b(1);
    b[0].x = {0.05, 0, 0};
    b[0].R = RotX(0.1);
    std::vector<MassInverse> unit{{1.0, Mat3{}}};
    ConstraintDef d;
    d.id = 77;
    d.cls = 3;
    d.coords = {0, 1};
    d.terms = {T(1, 0, 0), T(1, 1, 0), T(1, 2, 0), T(1, 3, 0), T(1, 4, 0), T(2, 5, 0)};
    ConstraintSet set(mounts, {d});
    std::vector<std::vector<DriveValue>> values(1, std::vector<DriveValue>(6));
    std::vector<ConstraintMemory> mem;
    std::vector<char> active{1};
    double last = 1e9;
    bool done = false;
    for (int call = 0; call < 20 && !done; ++call) {
        AssemblyReport rep = AssemblyIterate(set, active, values, unit, 0.001, 1, 0.02, mem, b);
        double sum = rep.positionError + rep.angleError;
        EXPECT_LT(sum, last);
        if (call == 0) {
            EXPECT_EQ(rep.positionId, 77);
            EXPECT_EQ(rep.angleId, 77);
        }
        last = sum;
        done = rep.done;
        EXPECT_EQ(b[0].v.x, 0.0);
    }
    EXPECT_TRUE(done);
    EXPECT_LE(last, 0.001);
}

// Frame 0: a pendulum bob placed off its rod length is pulled onto it; the initial
// velocity loses its component along the rod.
TEST(AssemblySolve, InitialStateOnTheConstraints) {
    std::vector<CoordMount> mounts{{-1, {}, Mat3{}}, {0, {}, Mat3{}}};
    std::vector<BodyMotion> b(1);
    b[0].x = {0, 0, -1.0005};
    b[0].v = {1.0, 0, 0.5};
    std::vector<MassInverse> minv{Sphere(1.0, 0.1)};
    ConstraintDef d;
    d.cls = 2;
    d.coords = {0, 1};
    d.terms = {T(1, 0, 0)};
    ConstraintSet set(mounts, {d});
    std::vector<std::vector<DriveValue>> values{{{1.0}}};
    std::vector<ConstraintMemory> mem;
    InitialAssembly ia = AssembleInitialState(set, {1}, values, minv, 0.001, mem, b);
    EXPECT_TRUE(ia.ok);
    EXPECT_NEAR(b[0].x.z, -1.0, 1e-12);
    EXPECT_NEAR(b[0].v.x, 1.0, 1e-12);
    EXPECT_NEAR(b[0].v.z, 0.0, 1e-12);
    // Too far to reach within the assembly error: reported, best state kept.
    std::vector<CoordMount> m2{{-1, {}, Mat3{}}, {-1, {0, 0, -2}, Mat3{}}};
    ConstraintSet fixedSet(m2, {d});
    std::vector<BodyMotion> none;
    InitialAssembly bad = AssembleInitialState(fixedSet, {1}, values, {}, 0.001, mem, none);
    EXPECT_FALSE(bad.ok);
    EXPECT_NEAR(bad.positions.positionError, 1.0, 1e-12);
}

// ---- set-up checks -----------------------------------------------------------------

TEST(Checks, GroundedCoincidentAndMassRatio) {
    std::vector<CoordMount> mounts{{-1, {}, Mat3{}}, {-1, {1, 0, 0}, Mat3{}}, {0, {}, Mat3{}}, {1, {}, Mat3{}}};
    ConstraintDef rigid;
    rigid.cls = 3;
    rigid.coords = {0, 1};
    rigid.terms = {T(1, 0, 0)};
    ConstraintDef spring;   // a load-only line between fixed coords is allowed
    spring.cls = 2;
    spring.coords = {0, 1};
    spring.terms = {T(0, 0, 0)};
    ConstraintDef line;     // between two bodies
    line.cls = 2;
    line.coords = {2, 3};
    line.terms = {T(0, 0, 0)};
    {
        ConstraintSet set(mounts, {spring, rigid});
        EXPECT_EQ(FindGroundedConstraint(set), 1);
        ConstraintSet ok(mounts, {spring, line});
        EXPECT_EQ(FindGroundedConstraint(ok), -1);
    }
    ConstraintSet set(mounts, {spring, line});
    std::vector<BodyMotion> b(2);
    EXPECT_EQ(FindCoincidentLine(set, b, {}), 1);   // both bodies at the origin
    b[1].x = {0, 1e-9, 0};
    EXPECT_EQ(FindCoincidentLine(set, b, {}), -1);
    BodyPair p = FindMassRatio(set, {1.0, 2e6});
    EXPECT_EQ(p.a, 0);
    EXPECT_EQ(p.b, 1);
    EXPECT_EQ(FindMassRatio(set, {1.0, 0.9e6}).a, -1);
}

}  // namespace
}  // namespace pdeng::solver_test_cpp
