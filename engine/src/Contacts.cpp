#include "Contacts.h"

#include <algorithm>
#include <cmath>

#include <Eigen/Core>

namespace pdeng {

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

ConstraintRow ContactRow(const ContactPoint& c, const Vec3& d) {
    ConstraintRow r;
    r.constraint = -1;
    r.level = 2;
    r.e[0] = RowBody{c.a, d, Cross(c.ra, d)};
    r.e[1] = RowBody{c.b, -d, -Cross(c.rb, d)};
    return r;
}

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

// Compliance given to the contact rows, relative to their diagonal: several points on
// one face make a dependent set, and a little give makes its solution unique without
// changing any answer beyond this fraction.
constexpr double kContactCompliance = 1e-9;

struct RowSolution {
    std::vector<double> x;   // per row, 0 for rows left out
    bool converged = true;
};

// Multipliers of the selected rows so that each reaches its target rate (velocity or
// acceleration level) from lin/ang, which are updated by them.
RowSolution SolveRows(const std::vector<ConstraintRow>& rows, const std::vector<int>& sel,
                      const std::vector<MassInverse>& minv, bool velocityLevel, std::vector<Vec3>& lin,
                      std::vector<Vec3>& ang) {
    RowSolution out;
    out.x.assign(rows.size(), 0.0);
    RowOperator op(rows, sel, minv);
    const int m = op.size();
    if (m == 0) return out;
    Eigen::MatrixXd A = op.Matrix();
    double mean = A.trace() / m;
    Eigen::VectorXd give = Eigen::VectorXd::Zero(m);
    for (int i = 0; i < m; ++i)
        if (rows[size_t(sel[size_t(i)])].constraint < 0) give(i) = kContactCompliance * std::max(A(i, i), mean);
    A.diagonal() += give;
    Eigen::VectorXd b(m), x = Eigen::VectorXd::Zero(m);
    std::vector<char> uni(size_t(m), 0);
    for (int i = 0; i < m; ++i) {
        const ConstraintRow& r = rows[size_t(sel[size_t(i)])];
        b(i) = (velocityLevel ? r.velTarget : r.accTarget) - op.Rate(i, lin, ang);
        uni[size_t(i)] = r.unilateral;
    }
    out.converged = SolveBounded(A, b, uni, x).converged;
    op.Apply(x, lin, ang);
    for (int i = 0; i < m; ++i) out.x[size_t(sel[size_t(i)])] = x(i);
    return out;
}

double RowRate(const ConstraintRow& r, const std::vector<Vec3>& lin, const std::vector<Vec3>& ang) {
    double s = 0.0;
    auto add = [&](const RowBody& e) {
        if (e.body >= 0) s += Dot(e.jv, lin[size_t(e.body)]) + Dot(e.jw, ang[size_t(e.body)]);
    };
    for (const auto& e : r.e) add(e);
    for (const auto& e : r.extra) add(e);
    return s;
}

// Accelerations: every equality, and unilateral rows touching and not separating.
RowSolution Accelerate(const std::vector<ConstraintRow>& rows, const std::vector<MassInverse>& minv,
                       const std::vector<BodyMotion>& bodies, const std::vector<BodyLoad>& loads,
                       const ContactTolerance& tol, std::vector<BodyAccel>& accels) {
    const size_t nb = bodies.size();
    std::vector<Vec3> v(nb), w(nb), a(nb), alf(nb);
    for (size_t k = 0; k < nb; ++k) {
        v[k] = bodies[k].v;
        w[k] = bodies[k].w;
        a[k] = minv[k].invMass * loads[k].force;
        alf[k] = minv[k].invInertia * loads[k].torque;
    }
    std::vector<int> sel;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ConstraintRow& r = rows[i];
        if (r.unilateral) {
            double rate = RowRate(r, v, w) - r.velTarget;
            if (r.level == 1 && (r.err > tol.position || rate > tol.velocity)) continue;
            if (r.level == 2 && rate > tol.velocity) continue;
        }
        sel.push_back(int(i));
    }
    RowSolution out = SolveRows(rows, sel, minv, false, a, alf);
    accels.resize(nb);
    for (size_t k = 0; k < nb; ++k) accels[k] = {a[k], alf[k]};
    return out;
}

// Velocities: every position or velocity row, unilateral ones only where they touch.
RowSolution Project(const std::vector<ConstraintRow>& rows, const std::vector<MassInverse>& minv,
                    const ContactTolerance& tol, std::vector<BodyMotion>& bodies) {
    std::vector<int> sel;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ConstraintRow& r = rows[i];
        if (r.level == 3) continue;
        if (r.unilateral && r.level == 1 && r.err > tol.position) continue;
        sel.push_back(int(i));
    }
    std::vector<Vec3> v(bodies.size()), w(bodies.size());
    for (size_t k = 0; k < bodies.size(); ++k) {
        v[k] = bodies[k].v;
        w[k] = bodies[k].w;
    }
    RowSolution out = SolveRows(rows, sel, minv, true, v, w);
    for (size_t k = 0; k < bodies.size(); ++k) {
        bodies[k].v = v[k];
        bodies[k].w = w[k];
    }
    return out;
}

void Velocities(const std::vector<BodyMotion>& bodies, std::vector<Vec3>& lin, std::vector<Vec3>& ang) {
    lin.resize(bodies.size());
    ang.resize(bodies.size());
    for (size_t k = 0; k < bodies.size(); ++k) {
        lin[k] = bodies[k].v;
        ang[k] = bodies[k].w;
    }
}

// Points touching, and whether each slips at the given velocities.
std::vector<FrictionPlan> Plan(const std::vector<ContactPoint>& contacts, const std::vector<BodyMotion>& bodies,
                               const ContactTolerance& tol, const ContactTolerances& ctol) {
    std::vector<Vec3> lin, ang;
    Velocities(bodies, lin, ang);
    std::vector<FrictionPlan> plans(contacts.size());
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
    return plans;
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
    for (size_t i = 0; i < contacts.size(); ++i) {
        FrictionPlan& p = plans[i];
        p.normalRow = p.t1Row = p.t2Row = p.torsionRow = -1;
        if (!p.touching) continue;
        ConstraintRow n = ContactRow(contacts[i], contacts[i].n);
        n.level = 1;
        n.unilateral = true;
        n.err = contacts[i].gap;
        p.normalRow = int(all.size());
        all.push_back(n);
    }
    for (size_t i = 0; i < contacts.size(); ++i) {
        FrictionPlan& p = plans[i];
        if (p.owner != int(i)) continue;
        ContactPoint centre = contacts[i];
        centre.ra = p.fa;
        centre.rb = p.fb;
        p.t1Row = int(all.size());
        all.push_back(ContactRow(centre, p.t1));
        p.t2Row = int(all.size());
        all.push_back(ContactRow(centre, p.t2));
        if (p.radius > 0.0) {
            ConstraintRow t;
            t.constraint = -1;
            t.level = 2;
            t.e[0] = RowBody{contacts[i].a, Vec3{}, contacts[i].n};
            t.e[1] = RowBody{contacts[i].b, Vec3{}, -contacts[i].n};
            p.torsionRow = int(all.size());
            all.push_back(t);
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

}  // namespace

ContactSolution SolveContactForces(const std::vector<ConstraintRow>& rows, std::vector<ContactPoint>& contacts,
                                   const std::vector<MassInverse>& minv, const std::vector<BodyMotion>& bodies,
                                   const std::vector<BodyLoad>& loads, const ContactTolerance& tol,
                                   const ContactTolerances& ctol, std::vector<BodyAccel>& accels) {
    std::vector<FrictionPlan> plans = Plan(contacts, bodies, tol, ctol);
    ContactSolution sol;
    RowSolution res;
    std::vector<ConstraintRow> all;
    for (int iter = 0;; ++iter) {
        all = rows;
        AppendRows(contacts, plans, all);
        std::vector<Vec3> f(bodies.size()), t(bodies.size());
        for (size_t k = 0; k < bodies.size() && k < loads.size(); ++k) { f[k] = loads[k].force; t[k] = loads[k].torque; }
        AddSliding(contacts, plans, f, t);
        std::vector<BodyLoad> withFriction(bodies.size());
        for (size_t k = 0; k < bodies.size(); ++k) withFriction[k] = {f[k], t[k]};
        res = Accelerate(all, minv, bodies, withFriction, tol, accels);
        bool again = Revise(contacts, plans, res.x, ctol.relative);
        if (!again) break;
        if (iter + 1 >= ctol.maxIterations) { sol.converged = false; break; }
    }
    Fill(contacts, plans, res.x);
    sol.converged = sol.converged && res.converged;
    sol.rowValues.assign(res.x.begin(), res.x.begin() + std::ptrdiff_t(rows.size()));
    return sol;
}

ContactSolution SolveContactImpulses(const std::vector<ConstraintRow>& rows, std::vector<ContactPoint>& contacts,
                                     const std::vector<MassInverse>& minv, const ContactTolerance& tol,
                                     const ContactTolerances& ctol, std::vector<BodyMotion>& bodies) {
    std::vector<FrictionPlan> plans = Plan(contacts, bodies, tol, ctol);
    std::vector<Vec3> lin, ang;
    Velocities(bodies, lin, ang);
    // Newton's rule on the approach speeds before the impact.
    std::vector<double> targets(contacts.size(), 0.0);
    for (size_t i = 0; i < contacts.size(); ++i) {
        if (!plans[i].touching) continue;
        double vn = Dot(contacts[i].n, RelativeVelocity(contacts[i], lin, ang));
        if (vn < -std::max(ctol.restingSpeed, contacts[i].restingSpeed))
            targets[i] = -contacts[i].material.restitution * vn;
    }
    ContactSolution sol;
    RowSolution res;
    std::vector<ConstraintRow> all;
    std::vector<BodyMotion> after;
    for (int iter = 0;; ++iter) {
        all = rows;
        AppendRows(contacts, plans, all);
        for (size_t i = 0; i < contacts.size(); ++i)
            if (plans[i].normalRow >= 0) all[size_t(plans[i].normalRow)].velTarget = targets[i];
        // Sliding impulses of the last pass first, then the rows settle the rest.
        std::vector<Vec3> p(bodies.size()), q(bodies.size());
        AddSliding(contacts, plans, p, q);
        after = bodies;
        for (size_t k = 0; k < after.size(); ++k) {
            after[k].v += minv[k].invMass * p[k];
            after[k].w += minv[k].invInertia * q[k];
        }
        res = Project(all, minv, tol, after);
        bool again = Revise(contacts, plans, res.x, ctol.relative);
        // A sliding point whose slip the friction impulse would reverse sticks instead.
        std::vector<Vec3> l2, a2;
        Velocities(after, l2, a2);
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

}  // namespace pdeng
