#include "Contacts.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Core>

#include "ContactSweep.h"

namespace pdeng {

// ---------------------------------------------------------------------------
// Materials and a contact point's rows
// ---------------------------------------------------------------------------

PairMaterial MixMaterials(double frictionA, double restitutionA, double frictionB, double restitutionB) {
    PairMaterial m;
    m.friction = std::max(0.0, 0.5 * (frictionA + frictionB));
    m.restitution = std::clamp(0.5 * (restitutionA + restitutionB), 0.0, 1.0);
    if (!std::isfinite(m.friction)) m.friction = 0.0;
    if (!std::isfinite(m.restitution)) m.restitution = 0.0;
    return m;
}

void Tangents(const Vec3& n, Vec3& t1, Vec3& t2) {
    // Cross with the axis least aligned with n.
    Vec3 axis = std::fabs(n.x) <= std::fabs(n.y) && std::fabs(n.x) <= std::fabs(n.z) ? Vec3{1, 0, 0}
                : std::fabs(n.y) <= std::fabs(n.z)                                  ? Vec3{0, 1, 0}
                                                                                     : Vec3{0, 0, 1};
    t1 = Cross(n, axis);
    t1 = t1 * (1.0 / Norm(t1));
    t2 = Cross(n, t1);
}

Vec3 RelativeVelocity(const ContactPoint& c, const std::vector<Vec3>& lin, const std::vector<Vec3>& ang) {
    Vec3 v;
    if (c.a >= 0) v += lin[size_t(c.a)] + Cross(ang[size_t(c.a)], c.ra);
    if (c.b >= 0) v -= lin[size_t(c.b)] + Cross(ang[size_t(c.b)], c.rb);
    return v;
}

namespace {

// Fills a fresh row along d between a point on body a at arm ra and one on b at arm rb.
void FillContactRow(ConstraintRow& r, int a, const Vec3& ra, int b, const Vec3& rb, const Vec3& d) {
    r.constraint = -1;
    r.level = 2;
    r.e[0] = RowBody{a, d, Cross(ra, d)};
    r.e[1] = RowBody{b, -d, -Cross(rb, d)};
}

}  // namespace

ConstraintRow ContactRow(const ContactPoint& c, const Vec3& d) {
    ConstraintRow r;
    FillContactRow(r, c.a, c.ra, c.b, c.rb, d);
    return r;
}

// ---------------------------------------------------------------------------
// The exact solve of a touching group: friction plans, sticking and sliding
// ---------------------------------------------------------------------------

namespace {

// How one point's friction is treated in a solve.
struct FrictionPlan {
    bool touching = false;
    bool stick = false;   // tangential rows hold it; else a force mu N along dir
    Vec3 dir;             // unit direction of the sliding friction on a
    Vec3 t1, t2;
    int normalRow = -1, t1Row = -1, t2Row = -1, torsionRow = -1;
    int owner = -1;       // the point carrying the pair's friction rows (itself when alone)
    Vec3 fa, fb;          // owner: arms of the pair's centroid
    double radius = 0.0;  // owner: mean distance of the pair's points from their centroid
    double prevNormal = 0.0;
};

struct RowSolution {
    std::vector<double> x;   // per row, 0 for rows left out
    bool converged = true;
};

// Storage the solves of one thread reuse from call to call: the groups of a heap are
// solved one by one, thousands of times a second.
struct Work {
    RowOperator op;
    Eigen::MatrixXd A;
    Eigen::VectorXd b, x;
    std::vector<char> uni;
    std::vector<int> sel;
    std::vector<Vec3> v, w, a, alf;          // Accelerate, Project
    std::vector<Vec3> lin, ang, l2, a2;      // Plan, ExactImpulses
    std::vector<Vec3> f, t;                  // loads and impulses of sliding friction
    std::vector<FrictionPlan> plans;
    std::vector<ConstraintRow> all;
    std::vector<BodyLoad> withFriction;
    std::vector<BodyMotion> after;
    std::vector<double> targets;
    RowSolution res;
};
thread_local Work tWork;

// Multipliers of the selected rows so that each reaches its target rate (velocity or
// acceleration level) from lin/ang, which are updated by them.
void SolveRows(const std::vector<ConstraintRow>& rows, const std::vector<int>& sel,
               const std::vector<MassInverse>& minv, bool velocityLevel, std::vector<Vec3>& lin,
               std::vector<Vec3>& ang, RowSolution& out) {
    Work& k = tWork;
    out.converged = true;
    out.x.assign(rows.size(), 0.0);
    RowOperator& op = k.op;
    op.Reset(rows, sel, minv);
    const int m = op.size();
    if (m == 0) return;
    Eigen::MatrixXd& A = k.A;
    op.MatrixInto(A);
    double mean = A.trace() / m;
    for (int i = 0; i < m; ++i)
        if (rows[size_t(sel[size_t(i)])].constraint < 0) A(i, i) += kContactCompliance * std::max(A(i, i), mean);
    k.b.resize(m);
    k.x.setZero(m);
    k.uni.assign(size_t(m), 0);
    for (int i = 0; i < m; ++i) {
        const ConstraintRow& r = rows[size_t(sel[size_t(i)])];
        k.b(i) = (velocityLevel ? r.velTarget : r.accTarget) - op.Rate(i, lin, ang);
        k.uni[size_t(i)] = r.unilateral;
    }
    out.converged = SolveBounded(A, k.b, k.uni, k.x).converged;
    op.Apply(k.x, lin, ang);
    for (int i = 0; i < m; ++i) out.x[size_t(sel[size_t(i)])] = k.x(i);
}

// Accelerations: every equality, and unilateral rows touching and not separating.
void Accelerate(const std::vector<ConstraintRow>& rows, const std::vector<MassInverse>& minv,
                const std::vector<BodyMotion>& bodies, const std::vector<BodyLoad>& loads,
                const ContactTolerance& tol, std::vector<BodyAccel>& accels, RowSolution& out,
                RowSystem* system) {
    const size_t nb = bodies.size();
    Work& wk = tWork;
    std::vector<Vec3>& v = wk.v;
    std::vector<Vec3>& w = wk.w;
    std::vector<Vec3>& a = wk.a;
    std::vector<Vec3>& alf = wk.alf;
    BodyVelocities(bodies, v, w);
    a.resize(nb);
    alf.resize(nb);
    for (size_t k = 0; k < nb; ++k) {
        a[k] = minv[k].invMass * loads[k].force;
        alf[k] = minv[k].invInertia * loads[k].torque;
    }
    std::vector<int>& sel = wk.sel;
    sel.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
        const ConstraintRow& r = rows[i];
        if (r.unilateral) {
            double rate = RowRate(r, v, w) - r.velTarget;
            if (r.level == 1 && (r.err > tol.position || rate > tol.velocity)) continue;
            if (r.level == 2 && rate > tol.velocity) continue;
        }
        sel.push_back(int(i));
    }
    if (system) {
        out.converged = system->Accelerations(rows, sel, loads, accels, out.x);
        return;
    }
    SolveRows(rows, sel, minv, false, a, alf, out);
    accels.resize(nb);
    for (size_t k = 0; k < nb; ++k) accels[k] = {a[k], alf[k]};
}

// Velocities: every position or velocity row, unilateral ones only where they touch.
void Project(const std::vector<ConstraintRow>& rows, const std::vector<MassInverse>& minv,
             const ContactTolerance& tol, std::vector<BodyMotion>& bodies, RowSolution& out, RowSystem* system) {
    Work& wk = tWork;
    std::vector<int>& sel = wk.sel;
    sel.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
        const ConstraintRow& r = rows[i];
        if (r.level == 3) continue;
        if (r.unilateral && r.level == 1 && r.err > tol.position) continue;
        sel.push_back(int(i));
    }
    if (system) {
        out.converged = system->Velocities(rows, sel, bodies, out.x);
        return;
    }
    std::vector<Vec3>& v = wk.v;
    std::vector<Vec3>& w = wk.w;
    BodyVelocities(bodies, v, w);
    SolveRows(rows, sel, minv, true, v, w, out);
    for (size_t k = 0; k < bodies.size(); ++k) {
        bodies[k].v = v[k];
        bodies[k].w = w[k];
    }
}

// Points touching, and whether each slips at the given velocities.
void Plan(const std::vector<ContactPoint>& contacts, const std::vector<BodyMotion>& bodies,
          const ContactTolerance& tol, const ContactTolerances& ctol, std::vector<FrictionPlan>& plans) {
    std::vector<Vec3>& lin = tWork.lin;
    std::vector<Vec3>& ang = tWork.ang;
    BodyVelocities(bodies, lin, ang);
    plans.assign(contacts.size(), FrictionPlan{});
    for (size_t i = 0; i < contacts.size(); ++i) {
        const ContactPoint& c = contacts[i];
        FrictionPlan& p = plans[i];
        p.touching = c.gap <= tol.position && (c.a >= 0 || c.b >= 0);
        if (!p.touching) continue;
        Tangents(c.n, p.t1, p.t2);
        Vec3 v = RelativeVelocity(c, lin, ang);
        Vec3 vt = v - Dot(c.n, v) * c.n;
        double slip = Norm(vt);
        p.stick = c.material.friction > 0.0 && slip <= ctol.slip;
        p.dir = slip > 0.0 ? vt * (-1.0 / slip) : Vec3{};
        if (c.start == ContactPoint::Friction::Stick) p.stick = c.material.friction > 0.0;
        if (c.start == ContactPoint::Friction::Slide) {
            p.stick = false;
            p.dir = c.slideDir;
        }
    }
    // The points of one pair slide together when any of them slips.
    for (size_t i = 0; i < contacts.size(); ++i) {
        if (!plans[i].touching || plans[i].stick || contacts[i].pair < 0 || contacts[i].material.friction <= 0.0)
            continue;
        for (size_t j = 0; j < contacts.size(); ++j)
            if (plans[j].touching && contacts[j].pair == contacts[i].pair) plans[j].stick = false;
    }
}

// Sticking points of one pair share their friction: two tangential rows at the
// centroid of the points and one about the normal. Per-point rows would make a
// heavily dependent set (a face has four points but three tangential freedoms).
void Group(const std::vector<ContactPoint>& contacts, std::vector<FrictionPlan>& plans) {
    for (size_t i = 0; i < contacts.size(); ++i) {
        FrictionPlan& p = plans[i];
        p.owner = -1;
        if (!p.touching || !p.stick) continue;
        for (size_t j = 0; j < i && p.owner < 0; ++j)
            if (plans[j].touching && plans[j].stick && contacts[i].pair >= 0 && contacts[j].pair == contacts[i].pair)
                p.owner = plans[j].owner;
        if (p.owner < 0) p.owner = int(i);
    }
    for (size_t i = 0; i < contacts.size(); ++i) {
        FrictionPlan& p = plans[i];
        if (p.owner != int(i)) continue;
        Vec3 ca, cb;
        int n = 0;
        for (size_t j = i; j < contacts.size(); ++j)
            if (plans[j].owner == int(i)) { ca += contacts[j].ra; cb += contacts[j].rb; ++n; }
        p.fa = ca * (1.0 / n);
        p.fb = cb * (1.0 / n);
        double r = 0.0;
        for (size_t j = i; j < contacts.size(); ++j)
            if (plans[j].owner == int(i)) r += Norm(contacts[j].ra - p.fa);
        p.radius = r / n;
    }
}

// Appends the rows of the touching points: the normal (unilateral, at the gap) and,
// for sticking pairs, the shared friction rows.
void AppendRows(const std::vector<ContactPoint>& contacts, std::vector<FrictionPlan>& plans,
                std::vector<ConstraintRow>& all) {
    Group(contacts, plans);
    // The rows are built in place: a solve appends them at every pass.
    for (size_t i = 0; i < contacts.size(); ++i) {
        FrictionPlan& p = plans[i];
        p.normalRow = p.t1Row = p.t2Row = p.torsionRow = -1;
        if (!p.touching) continue;
        const ContactPoint& c = contacts[i];
        p.normalRow = int(all.size());
        ConstraintRow& n = all.emplace_back();
        FillContactRow(n, c.a, c.ra, c.b, c.rb, c.n);
        n.level = 1;
        n.unilateral = true;
        n.err = c.gap;
    }
    for (size_t i = 0; i < contacts.size(); ++i) {
        FrictionPlan& p = plans[i];
        if (p.owner != int(i)) continue;
        const ContactPoint& c = contacts[i];
        // The pair's friction acts at its centroid.
        p.t1Row = int(all.size());
        FillContactRow(all.emplace_back(), c.a, p.fa, c.b, p.fb, p.t1);
        p.t2Row = int(all.size());
        FillContactRow(all.emplace_back(), c.a, p.fa, c.b, p.fb, p.t2);
        if (p.radius > 0.0) {
            p.torsionRow = int(all.size());
            ConstraintRow& t = all.emplace_back();
            t.constraint = -1;
            t.level = 2;
            t.e[0] = RowBody{c.a, Vec3{}, c.n};
            t.e[1] = RowBody{c.b, Vec3{}, -c.n};
        }
    }
}

// Sliding friction of the last normal values, as a force (or impulse) pair on the bodies.
void AddSliding(const std::vector<ContactPoint>& contacts, const std::vector<FrictionPlan>& plans,
                std::vector<Vec3>& force, std::vector<Vec3>& torque) {
    for (size_t i = 0; i < contacts.size(); ++i) {
        const FrictionPlan& p = plans[i];
        if (!p.touching || p.stick) continue;
        const ContactPoint& c = contacts[i];
        Vec3 f = (c.material.friction * p.prevNormal) * p.dir;
        if (c.a >= 0) { force[size_t(c.a)] += f; torque[size_t(c.a)] += Cross(c.ra, f); }
        if (c.b >= 0) { force[size_t(c.b)] -= f; torque[size_t(c.b)] -= Cross(c.rb, f); }
    }
}

// Updates the plans from a solve's multipliers; true when another pass is needed.
bool Revise(const std::vector<ContactPoint>& contacts, std::vector<FrictionPlan>& plans,
            const std::vector<double>& x, double relative) {
    double scale = 0.0;
    for (const FrictionPlan& p : plans)
        if (p.normalRow >= 0) scale = std::max(scale, std::fabs(x[size_t(p.normalRow)]));
    bool again = false;
    // A sticking pair is judged as a whole: its friction and moment against the cone
    // its summed normal force allows.
    for (size_t i = 0; i < contacts.size(); ++i) {
        FrictionPlan& p = plans[i];
        if (p.owner != int(i) || p.t1Row < 0) continue;
        double n = 0.0;
        for (size_t j = i; j < contacts.size(); ++j)
            if (plans[j].owner == int(i) && plans[j].normalRow >= 0) n += std::max(0.0, x[size_t(plans[j].normalRow)]);
        double mu = contacts[i].material.friction;
        Vec3 f = x[size_t(p.t1Row)] * p.t1 + x[size_t(p.t2Row)] * p.t2;
        double need = Norm(f), twist = p.torsionRow >= 0 ? std::fabs(x[size_t(p.torsionRow)]) : 0.0;
        bool overForce = need > mu * n * (1.0 + 1e-9) + 1e-12 * scale;
        bool overTwist = twist > mu * n * p.radius * (1.0 + 1e-9) + 1e-12 * scale * std::max(p.radius, 1e-300);
        if (overForce || overTwist) {
            // More than the cone holds: the pair slides, the friction staying on the side it pulled.
            Vec3 dir = need > 0.0 ? f * (1.0 / need) : Vec3{};
            for (size_t j = i; j < contacts.size(); ++j)
                if (plans[j].owner == int(i)) {
                    plans[j].stick = false;
                    plans[j].dir = dir;
                }
            again = true;
        }
    }
    for (size_t i = 0; i < contacts.size(); ++i) {
        FrictionPlan& p = plans[i];
        if (p.normalRow < 0) continue;
        double n = std::max(0.0, x[size_t(p.normalRow)]);
        if (!p.stick && contacts[i].material.friction > 0.0 && std::fabs(n - p.prevNormal) > relative * scale + 1e-300)
            again = true;
        p.prevNormal = n;
    }
    return again;
}

void Fill(std::vector<ContactPoint>& contacts, const std::vector<FrictionPlan>& plans, const std::vector<double>& x) {
    for (size_t i = 0; i < contacts.size(); ++i) {
        ContactPoint& c = contacts[i];
        const FrictionPlan& p = plans[i];
        c.normal = 0.0;
        c.friction = c.torsion = Vec3{};
        c.fa = c.ra;
        c.fb = c.rb;
        c.sliding = false;
        if (p.normalRow < 0) continue;
        c.normal = std::max(0.0, x[size_t(p.normalRow)]);
        if (p.stick) {
            if (p.owner != int(i) || p.t1Row < 0) continue;
            c.friction = x[size_t(p.t1Row)] * p.t1 + x[size_t(p.t2Row)] * p.t2;
            c.fa = p.fa;
            c.fb = p.fb;
            if (p.torsionRow >= 0) c.torsion = x[size_t(p.torsionRow)] * c.n;
        } else {
            c.friction = (c.material.friction * p.prevNormal) * p.dir;
            c.sliding = c.material.friction > 0.0;
        }
    }
}

// The exact solve of one group: active-set solves of the dense rows, repeated while
// the friction states change.
ContactSolution ExactForces(const std::vector<ConstraintRow>& rows, std::vector<ContactPoint>& contacts,
                            const std::vector<MassInverse>& minv, const std::vector<BodyMotion>& bodies,
                            const std::vector<BodyLoad>& loads, const ContactTolerance& tol,
                            const ContactTolerances& ctol, std::vector<BodyAccel>& accels,
                            RowSystem* system = nullptr) {
    Work& wk = tWork;
    std::vector<FrictionPlan>& plans = wk.plans;
    Plan(contacts, bodies, tol, ctol, plans);
    ContactSolution sol;
    RowSolution& res = wk.res;
    std::vector<ConstraintRow>& all = wk.all;
    for (int iter = 0;; ++iter) {
        all = rows;
        AppendRows(contacts, plans, all);
        std::vector<Vec3>& f = wk.f;
        std::vector<Vec3>& t = wk.t;
        f.assign(bodies.size(), Vec3{});
        t.assign(bodies.size(), Vec3{});
        for (size_t k = 0; k < bodies.size() && k < loads.size(); ++k) { f[k] = loads[k].force; t[k] = loads[k].torque; }
        AddSliding(contacts, plans, f, t);
        std::vector<BodyLoad>& withFriction = wk.withFriction;
        withFriction.resize(bodies.size());
        for (size_t k = 0; k < bodies.size(); ++k) withFriction[k] = {f[k], t[k]};
        Accelerate(all, minv, bodies, withFriction, tol, accels, res, system);
        bool again = Revise(contacts, plans, res.x, ctol.relative);
        if (!again) break;
        if (iter + 1 >= ctol.maxIterations) { sol.converged = false; break; }
    }
    Fill(contacts, plans, res.x);
    sol.converged = sol.converged && res.converged;
    sol.rowValues.assign(res.x.begin(), res.x.begin() + std::ptrdiff_t(rows.size()));
    return sol;
}

ContactSolution ExactImpulses(const std::vector<ConstraintRow>& rows, std::vector<ContactPoint>& contacts,
                              const std::vector<MassInverse>& minv, const ContactTolerance& tol,
                              const ContactTolerances& ctol, std::vector<BodyMotion>& bodies,
                              RowSystem* system = nullptr) {
    Work& wk = tWork;
    std::vector<FrictionPlan>& plans = wk.plans;
    Plan(contacts, bodies, tol, ctol, plans);
    std::vector<Vec3>& lin = wk.lin;
    std::vector<Vec3>& ang = wk.ang;
    BodyVelocities(bodies, lin, ang);
    // Newton's rule on the approach speeds before the impact.
    std::vector<double>& targets = wk.targets;
    targets.assign(contacts.size(), 0.0);
    for (size_t i = 0; i < contacts.size(); ++i) {
        if (!plans[i].touching) continue;
        double vn = Dot(contacts[i].n, RelativeVelocity(contacts[i], lin, ang));
        if (vn < -std::max(ctol.restingSpeed, contacts[i].restingSpeed))
            targets[i] = -contacts[i].material.restitution * vn;
    }
    ContactSolution sol;
    RowSolution& res = wk.res;
    std::vector<ConstraintRow>& all = wk.all;
    std::vector<BodyMotion>& after = wk.after;
    for (int iter = 0;; ++iter) {
        all = rows;
        AppendRows(contacts, plans, all);
        for (size_t i = 0; i < contacts.size(); ++i)
            if (plans[i].normalRow >= 0) all[size_t(plans[i].normalRow)].velTarget = targets[i];
        // Sliding impulses of the last pass first, then the rows settle the rest.
        std::vector<Vec3>& p = wk.f;
        std::vector<Vec3>& q = wk.t;
        p.assign(bodies.size(), Vec3{});
        q.assign(bodies.size(), Vec3{});
        AddSliding(contacts, plans, p, q);
        after = bodies;
        if (system) {
            system->ApplyImpulses(p, q, after);
        } else {
            for (size_t k = 0; k < after.size(); ++k) {
                after[k].v += minv[k].invMass * p[k];
                after[k].w += minv[k].invInertia * q[k];
            }
        }
        Project(all, minv, tol, after, res, system);
        bool again = Revise(contacts, plans, res.x, ctol.relative);
        // A sliding point whose slip the friction impulse would reverse sticks instead.
        std::vector<Vec3>& l2 = wk.l2;
        std::vector<Vec3>& a2 = wk.a2;
        BodyVelocities(after, l2, a2);
        for (size_t i = 0; i < contacts.size(); ++i) {
            FrictionPlan& pl = plans[i];
            if (!pl.touching || pl.stick || contacts[i].material.friction <= 0.0) continue;
            Vec3 v = RelativeVelocity(contacts[i], l2, a2);
            Vec3 vt = v - Dot(contacts[i].n, v) * contacts[i].n;
            if (Dot(vt, pl.dir) > ctol.slip) {
                pl.stick = true;
                again = true;
            }
        }
        if (!again) break;
        if (iter + 1 >= ctol.maxIterations) { sol.converged = false; break; }
    }
    bodies = after;
    Fill(contacts, plans, res.x);
    sol.converged = sol.converged && res.converged;
    sol.rowValues.assign(res.x.begin(), res.x.begin() + std::ptrdiff_t(rows.size()));
    return sol;
}


// ---------------------------------------------------------------------------
// Touching groups: bodies joined by contacts or rows
// ---------------------------------------------------------------------------

bool Movable(const MassInverse& m) {
    if (m.invMass != 0.0) return true;
    for (const auto& r : m.invInertia.m)
        for (double v : r)
            if (v != 0.0) return true;
    return false;
}

// Bodies joined by touching points or rows acting on two movable bodies: each group
// is solved on its own. Fixed bodies (and bodies that must not move) join nothing.
struct Groups {
    int count = 0;
    std::vector<int> rowGroup, pointGroup;  // -1: in none
    std::vector<int> rowsIn;                // per group, the contact rows a solve of it has
    std::vector<char> large;
    // Union-find over the bodies.
    std::vector<int> parent;
    std::vector<int> id;
    std::vector<std::pair<int, int>> pairs;  // (group, pair) of the touching points
    // Per group, its rows and its points in their order: group k's rows are
    // rowList[rowStart[k] .. rowStart[k + 1]), and the same for points.
    std::vector<int> rowStart, rowList, pointStart, pointList, fill;
    int Find(int x) {
        while (parent[size_t(x)] != x) {
            parent[size_t(x)] = parent[size_t(parent[size_t(x)])];
            x = parent[size_t(x)];
        }
        return x;
    }
    void Join(int a, int b) {
        a = Find(a);
        b = Find(b);
        if (a != b) parent[size_t(std::max(a, b))] = std::min(a, b);
    }
};

thread_local Groups tGroups;

bool Touches(const ContactPoint& c, const ContactTolerance& tol) {
    return c.gap <= tol.position && (c.a >= 0 || c.b >= 0);
}

Groups& FindGroups(const std::vector<ConstraintRow>& rows, const std::vector<ContactPoint>& contacts,
                   const std::vector<MassInverse>& minv, size_t nb, const ContactTolerance& tol,
                   const ContactTolerances& ctol) {
    Groups& g = tGroups;
    g.parent.resize(nb);
    for (size_t k = 0; k < nb; ++k) g.parent[k] = int(k);
    auto movable = [&](int b) { return b >= 0 && size_t(b) < nb && Movable(minv[size_t(b)]); };
    // The first movable body of a row or point, joined with the others.
    auto rowAnchor = [&](const ConstraintRow& r) {
        int first = -1;
        auto visit = [&](const RowBody& e) {
            if (!movable(e.body)) return;
            if (first < 0) first = e.body;
            else g.Join(first, e.body);
        };
        for (const auto& e : r.e) visit(e);
        for (const auto& e : r.extra) visit(e);
        return first;
    };
    g.rowGroup.assign(rows.size(), -1);
    g.pointGroup.assign(contacts.size(), -1);
    for (size_t i = 0; i < rows.size(); ++i) g.rowGroup[i] = rowAnchor(rows[i]);
    for (size_t i = 0; i < contacts.size(); ++i) {
        const ContactPoint& c = contacts[i];
        if (!Touches(c, tol)) continue;
        bool ma = movable(c.a), mb = movable(c.b);
        if (ma && mb) g.Join(c.a, c.b);
        g.pointGroup[i] = ma ? c.a : mb ? c.b : -1;
    }
    // Number the groups that have something to solve.
    g.id.assign(nb, -1);
    g.count = 0;
    g.rowsIn.clear();
    auto number = [&](int& slot, int rowsAdded) {
        if (slot < 0) return;
        int root = g.Find(slot);
        if (g.id[size_t(root)] < 0) {
            g.id[size_t(root)] = g.count++;
            g.rowsIn.push_back(0);
        }
        slot = g.id[size_t(root)];
        g.rowsIn[size_t(slot)] += rowsAdded;
    };
    // Joint rows do not make a group large: a long chain alone is banded and solved
    // exactly at little cost, and sweeps would leave its joints inexact.
    for (int& s : g.rowGroup) number(s, 0);
    // A point brings its normal row, a pair its three friction rows (points without a
    // pair their own two).
    g.pairs.clear();
    for (size_t i = 0; i < contacts.size(); ++i) {
        int& s = g.pointGroup[i];
        number(s, contacts[i].pair >= 0 ? 1 : 3);
        if (s >= 0 && contacts[i].pair >= 0) g.pairs.emplace_back(s, contacts[i].pair);
    }
    std::sort(g.pairs.begin(), g.pairs.end());
    g.pairs.erase(std::unique(g.pairs.begin(), g.pairs.end()), g.pairs.end());
    for (const auto& [group, pair] : g.pairs) g.rowsIn[size_t(group)] += 3;
    g.large.assign(size_t(g.count), 0);
    for (int k = 0; k < g.count; ++k) g.large[size_t(k)] = g.rowsIn[size_t(k)] > ctol.exactRows;
    // Members listed per group (a counting sort keeps their order).
    auto list = [&](const std::vector<int>& groupOf, std::vector<int>& start, std::vector<int>& members) {
        start.assign(size_t(g.count) + 1, 0);
        for (int k : groupOf)
            if (k >= 0) ++start[size_t(k) + 1];
        for (int k = 0; k < g.count; ++k) start[size_t(k) + 1] += start[size_t(k)];
        members.resize(size_t(start[size_t(g.count)]));
        std::vector<int>& fill = g.fill;
        fill.assign(start.begin(), start.end() - 1);
        for (size_t i = 0; i < groupOf.size(); ++i)
            if (groupOf[i] >= 0) members[size_t(fill[size_t(groupOf[i])]++)] = int(i);
    };
    list(g.rowGroup, g.rowStart, g.rowList);
    list(g.pointGroup, g.pointStart, g.pointList);
    return g;
}

// ---------------------------------------------------------------------------
// A group as a problem of its own
// ---------------------------------------------------------------------------

// One group as a problem of its own: its bodies renumbered from 0.
struct Local {
    std::vector<int> bodies;   // global index of each local body
    std::vector<int> localOf;  // per global body, -1 when not in the group
    std::vector<int> rowIndex, pointIndex;
    std::vector<ConstraintRow> rows;
    std::vector<ContactPoint> points;
    std::vector<MassInverse> minv;
    std::vector<BodyMotion> motion;
    std::vector<BodyLoad> loads;
    std::vector<BodyAccel> accels;

    int Map(int b) {
        if (b < 0) return -1;
        int& l = localOf[size_t(b)];
        if (l < 0) {
            l = int(bodies.size());
            bodies.push_back(b);
        }
        return l;
    }
    void Build(const Groups& g, int group, const std::vector<ConstraintRow>& allRows,
               const std::vector<ContactPoint>& allPoints, const std::vector<MassInverse>& allMinv,
               const std::vector<BodyMotion>& allMotion, const std::vector<BodyLoad>* allLoads) {
        for (int b : bodies) localOf[size_t(b)] = -1;
        bodies.clear();
        rows.clear();
        points.clear();
        rowIndex.clear();
        pointIndex.clear();
        localOf.resize(allMotion.size(), -1);
        for (int at = g.rowStart[size_t(group)]; at < g.rowStart[size_t(group) + 1]; ++at) {
            const size_t i = size_t(g.rowList[size_t(at)]);
            rowIndex.push_back(int(i));
            rows.push_back(allRows[i]);
            ConstraintRow& r = rows.back();
            for (auto& e : r.e) e.body = Map(e.body);
            for (auto& e : r.extra) e.body = Map(e.body);
        }
        for (int at = g.pointStart[size_t(group)]; at < g.pointStart[size_t(group) + 1]; ++at) {
            const size_t i = size_t(g.pointList[size_t(at)]);
            pointIndex.push_back(int(i));
            points.push_back(allPoints[i]);
            ContactPoint& c = points.back();
            c.a = Map(c.a);
            c.b = Map(c.b);
        }
        minv.resize(bodies.size());
        motion.resize(bodies.size());
        loads.assign(bodies.size(), BodyLoad{});
        for (size_t k = 0; k < bodies.size(); ++k) {
            size_t b = size_t(bodies[k]);
            minv[k] = allMinv[b];
            motion[k] = allMotion[b];
            if (allLoads && b < allLoads->size()) loads[k] = (*allLoads)[b];
        }
    }
    // Results back into the whole problem.
    void Return(std::vector<ContactPoint>& allPoints, const ContactSolution& part, ContactSolution& whole) const {
        for (size_t i = 0; i < pointIndex.size(); ++i) {
            ContactPoint& c = allPoints[size_t(pointIndex[i])];
            const ContactPoint& p = points[i];
            c.normal = p.normal;
            c.friction = p.friction;
            c.fa = p.fa;
            c.fb = p.fb;
            c.torsion = p.torsion;
            c.sliding = p.sliding;
        }
        for (size_t i = 0; i < rowIndex.size(); ++i) whole.rowValues[size_t(rowIndex[i])] = part.rowValues[i];
        whole.converged = whole.converged && part.converged;
        whole.rankDeficient = whole.rankDeficient || part.rankDeficient;
    }
};

thread_local Local tLocal;

// ---------------------------------------------------------------------------
// Impulses that add no energy
// ---------------------------------------------------------------------------

double KineticEnergy(const std::vector<BodyMotion>& bodies, const std::vector<MassInverse>& minv) {
    double e = 0.0;
    for (size_t k = 0; k < bodies.size() && k < minv.size(); ++k) {
        if (minv[k].invMass > 0.0) e += 0.5 * Dot(bodies[k].v, bodies[k].v) / minv[k].invMass;
        Mat3 inertia;
        if (Invert(minv[k].invInertia, inertia)) e += 0.5 * Dot(bodies[k].w, inertia * bodies[k].w);
    }
    return e;
}

// Newton's rule applied to several points at once can give back more energy than the
// impact had (a sphere struck while it touches two others, with friction, say). A
// result that gains is solved again without restitution, and then without friction,
// neither of which can gain. Rows that ask for a velocity of their own may add energy.
ContactSolution GuardedImpulses(const std::vector<ConstraintRow>& rows, std::vector<ContactPoint>& contacts,
                                const std::vector<MassInverse>& minv, const ContactTolerance& tol,
                                const ContactTolerances& ctol, std::vector<BodyMotion>& bodies,
                                RowSystem* system = nullptr) {
    bool driven = false;
    for (const ConstraintRow& r : rows) driven = driven || (r.level != 3 && r.velTarget != 0.0);
    if (driven) return ExactImpulses(rows, contacts, minv, tol, ctol, bodies, system);
    const std::vector<BodyMotion> before = bodies;
    const double e0 = KineticEnergy(before, minv);
    ContactSolution sol = ExactImpulses(rows, contacts, minv, tol, ctol, bodies, system);
    if (KineticEnergy(bodies, minv) <= e0 * (1.0 + 1e-9)) return sol;
    std::vector<PairMaterial> materials;
    for (const ContactPoint& c : contacts) materials.push_back(c.material);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        for (ContactPoint& c : contacts) {
            c.material.restitution = 0.0;
            if (attempt == 2) c.material.friction = 0.0;
        }
        bodies = before;
        sol = ExactImpulses(rows, contacts, minv, tol, ctol, bodies, system);
        if (KineticEnergy(bodies, minv) <= e0 * (1.0 + 1e-9)) break;
        if (attempt == 2) sol.converged = false;
    }
    for (size_t i = 0; i < contacts.size(); ++i) contacts[i].material = materials[i];
    return sol;
}
thread_local std::vector<char> tRowMask, tPointMask;

// Masks of the rows and points in large groups; false when there are none.
bool LargeMasks(const Groups& g) {
    bool any = false;
    tRowMask.assign(g.rowGroup.size(), 0);
    tPointMask.assign(g.pointGroup.size(), 0);
    for (size_t i = 0; i < g.rowGroup.size(); ++i)
        if (g.rowGroup[i] >= 0 && g.large[size_t(g.rowGroup[i])]) {
            tRowMask[i] = 1;
            any = true;
        }
    for (size_t i = 0; i < g.pointGroup.size(); ++i)
        if (g.pointGroup[i] >= 0 && g.large[size_t(g.pointGroup[i])]) {
            tPointMask[i] = 1;
            any = true;
        }
    return any;
}

}  // namespace

void ClearContactResults(std::vector<ContactPoint>& contacts) {
    for (ContactPoint& c : contacts) {
        c.normal = 0.0;
        c.friction = c.torsion = Vec3{};
        c.fa = c.ra;
        c.fb = c.rb;
        c.sliding = false;
    }
}

// ---------------------------------------------------------------------------
// Entry points: forces at an evaluation, impulses after a step
// ---------------------------------------------------------------------------

ContactSolution SolveContactForces(const std::vector<ConstraintRow>& rows, std::vector<ContactPoint>& contacts,
                                   const std::vector<MassInverse>& minv, const std::vector<BodyMotion>& bodies,
                                   const std::vector<BodyLoad>& loads, const ContactTolerance& tol,
                                   const ContactTolerances& ctol, std::vector<BodyAccel>& accels, RowSystem* system) {
    if (system) return ExactForces(rows, contacts, minv, bodies, loads, tol, ctol, accels, system);
    const size_t nb = bodies.size();
    Groups& g = FindGroups(rows, contacts, minv, nb, tol, ctol);
    if (g.count <= 1 && (g.count == 0 || !g.large[0]))
        return ExactForces(rows, contacts, minv, bodies, loads, tol, ctol, accels);
    ContactSolution whole;
    whole.rowValues.assign(rows.size(), 0.0);
    if (LargeMasks(g)) {
        whole = SweepContactForces(rows, contacts, minv, bodies, loads, tol, ctol, accels, &tRowMask, &tPointMask);
    } else {
        ClearContactResults(contacts);
        accels.resize(nb);
        for (size_t k = 0; k < nb; ++k)
            accels[k] = k < loads.size() ? BodyAccel{minv[k].invMass * loads[k].force,
                                                     minv[k].invInertia * loads[k].torque}
                                         : BodyAccel{};
    }
    Local& l = tLocal;
    for (int group = 0; group < g.count; ++group) {
        if (g.large[size_t(group)]) continue;
        l.Build(g, group, rows, contacts, minv, bodies, &loads);
        ContactSolution part = ExactForces(l.rows, l.points, l.minv, l.motion, l.loads, tol, ctol, l.accels);
        l.Return(contacts, part, whole);
        for (size_t k = 0; k < l.bodies.size(); ++k)
            if (Movable(l.minv[k])) accels[size_t(l.bodies[k])] = l.accels[k];
    }
    return whole;
}

ContactSolution SolveContactImpulses(const std::vector<ConstraintRow>& rows, std::vector<ContactPoint>& contacts,
                                     const std::vector<MassInverse>& minv, const ContactTolerance& tol,
                                     const ContactTolerances& ctol, std::vector<BodyMotion>& bodies,
                                     RowSystem* system) {
    if (system) return GuardedImpulses(rows, contacts, minv, tol, ctol, bodies, system);
    Groups& g = FindGroups(rows, contacts, minv, bodies.size(), tol, ctol);
    if (g.count <= 1 && (g.count == 0 || !g.large[0]))
        return GuardedImpulses(rows, contacts, minv, tol, ctol, bodies);
    ContactSolution whole;
    whole.rowValues.assign(rows.size(), 0.0);
    if (LargeMasks(g)) whole = SweepContactImpulses(rows, contacts, minv, tol, ctol, bodies, &tRowMask, &tPointMask);
    else ClearContactResults(contacts);
    Local& l = tLocal;
    for (int group = 0; group < g.count; ++group) {
        if (g.large[size_t(group)]) continue;
        l.Build(g, group, rows, contacts, minv, bodies, nullptr);
        ContactSolution part = GuardedImpulses(l.rows, l.points, l.minv, tol, ctol, l.motion);
        l.Return(contacts, part, whole);
        for (size_t k = 0; k < l.bodies.size(); ++k)
            if (Movable(l.minv[k])) {
                bodies[size_t(l.bodies[k])].v = l.motion[k].v;
                bodies[size_t(l.bodies[k])].w = l.motion[k].w;
            }
    }
    return whole;
}

}  // namespace pdeng
