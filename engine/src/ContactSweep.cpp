#include "ContactSweep.h"

#include <algorithm>
#include <cmath>

namespace pdeng {

// ---------------------------------------------------------------------------
// Rows and contact blocks as the sweeps take them
// ---------------------------------------------------------------------------

namespace {

// One scalar direction at a contact point: its row J on bodies a and b, and M^-1 J^T.
struct Axis {
    Vec3 jva, jwa, jvb, jwb;
    Vec3 mva, mwa, mvb, mwb;
    double diag = 0.0;
};

// A touching point: its normal and two tangential values.
struct Block {
    int contact = 0;
    int a = -1, b = -1;
    Vec3 t1, t2;
    Axis n, s1, s2;
    // What a unit normal value does to the bodies: M^-1 J_n^T, plus the friction it
    // drags along while the point slides.
    Vec3 pva, pwa, pvb, pwb;
    double nDiag = 0.0;
    double mu = 0.0;
    bool hold = false;    // the tangential values keep the point from slipping, within mu N
    bool slide = false;   // the friction is mu N along dir on a
    Vec3 dir;
    double target = 0.0;  // wanted normal rate
    double ln = 0.0, l1 = 0.0, l2 = 0.0;
};

struct Entry {
    int body;
    Vec3 jv, jw, mv, mw;
};

// A row passed in by the caller (a joint or a limit).
struct Row {
    int index;
    int first, last;  // its entries
    double target, diag;
    bool unilateral;
    double lambda = 0.0;
};

struct Work {
    std::vector<Vec3> lin, ang, lin0, ang0;
    std::vector<Block> blocks;
    std::vector<Entry> entries;
    std::vector<Row> rows;
    std::vector<int> slidingPairs;
};

// Buffers reused from call to call; each thread has its own, so that worlds may run
// side by side.
thread_local Work tWork;

Axis MakeAxis(const ContactPoint& c, const Vec3& d, const std::vector<MassInverse>& minv) {
    Axis x;
    if (c.a >= 0) {
        const MassInverse& m = minv[size_t(c.a)];
        x.jva = d;
        x.jwa = Cross(c.ra, d);
        x.mva = m.invMass * x.jva;
        x.mwa = m.invInertia * x.jwa;
        x.diag += Dot(x.jva, x.mva) + Dot(x.jwa, x.mwa);
    }
    if (c.b >= 0) {
        const MassInverse& m = minv[size_t(c.b)];
        x.jvb = -d;
        x.jwb = -Cross(c.rb, d);
        x.mvb = m.invMass * x.jvb;
        x.mwb = m.invInertia * x.jwb;
        x.diag += Dot(x.jvb, x.mvb) + Dot(x.jwb, x.mwb);
    }
    return x;
}

[[gnu::always_inline]] inline double Rate(const Block& k, const Axis& x, const std::vector<Vec3>& lin,
                                          const std::vector<Vec3>& ang) {
    double s = 0.0;
    if (k.a >= 0) s += Dot(x.jva, lin[size_t(k.a)]) + Dot(x.jwa, ang[size_t(k.a)]);
    if (k.b >= 0) s += Dot(x.jvb, lin[size_t(k.b)]) + Dot(x.jwb, ang[size_t(k.b)]);
    return s;
}

[[gnu::always_inline]] inline void Push(const Block& k, const Vec3& va, const Vec3& wa, const Vec3& vb,
                                        const Vec3& wb, double d, std::vector<Vec3>& lin, std::vector<Vec3>& ang) {
    if (k.a >= 0) {
        lin[size_t(k.a)] += d * va;
        ang[size_t(k.a)] += d * wa;
    }
    if (k.b >= 0) {
        lin[size_t(k.b)] += d * vb;
        ang[size_t(k.b)] += d * wb;
    }
}

[[gnu::always_inline]] inline void PushAxis(const Block& k, const Axis& x, double d, std::vector<Vec3>& lin,
                                            std::vector<Vec3>& ang) {
    Push(k, x.mva, x.mwa, x.mvb, x.mwb, d, lin, ang);
}

[[gnu::always_inline]] inline double RowRate(const Work& w, const Row& r, const std::vector<Vec3>& lin,
                                             const std::vector<Vec3>& ang) {
    double s = 0.0;
    for (int i = r.first; i < r.last; ++i) {
        const Entry& e = w.entries[size_t(i)];
        s += Dot(e.jv, lin[size_t(e.body)]) + Dot(e.jw, ang[size_t(e.body)]);
    }
    return s;
}

[[gnu::always_inline]] inline void PushRow(Work& w, const Row& r, double d, std::vector<Vec3>& lin,
                                           std::vector<Vec3>& ang) {
    for (int i = r.first; i < r.last; ++i) {
        const Entry& e = w.entries[size_t(i)];
        lin[size_t(e.body)] += d * e.mv;
        ang[size_t(e.body)] += d * e.mw;
    }
}

// Rows of the caller, with the entries of one body merged.
void AddRow(Work& w, const std::vector<ConstraintRow>& rows, size_t i, const std::vector<MassInverse>& minv,
            double target) {
    const ConstraintRow& cr = rows[i];
    Row r;
    r.index = int(i);
    r.first = int(w.entries.size());
    auto add = [&](const RowBody& e) {
        if (e.body < 0) return;
        for (size_t k = size_t(r.first); k < w.entries.size(); ++k)
            if (w.entries[k].body == e.body) {
                w.entries[k].jv += e.jv;
                w.entries[k].jw += e.jw;
                return;
            }
        w.entries.push_back({e.body, e.jv, e.jw, Vec3{}, Vec3{}});
    };
    for (const auto& e : cr.e) add(e);
    for (const auto& e : cr.extra) add(e);
    r.last = int(w.entries.size());
    r.diag = 0.0;
    for (int k = r.first; k < r.last; ++k) {
        Entry& e = w.entries[size_t(k)];
        const MassInverse& m = minv[size_t(e.body)];
        e.mv = m.invMass * e.jv;
        e.mw = m.invInertia * e.jw;
        r.diag += Dot(e.jv, e.mv) + Dot(e.jw, e.mw);
    }
    r.target = target;
    r.unilateral = cr.unilateral;
    w.rows.push_back(r);
}

Vec3 PointVelocity(const ContactPoint& c, const std::vector<Vec3>& lin, const std::vector<Vec3>& ang) {
    return RelativeVelocity(c, lin, ang);
}

// A touching point's block with its axes; the friction law is set by the caller.
Block MakeBlock(const std::vector<ContactPoint>& contacts, size_t i, const std::vector<MassInverse>& minv) {
    const ContactPoint& c = contacts[i];
    Block k;
    k.contact = int(i);
    k.a = c.a;
    k.b = c.b;
    Tangents(c.n, k.t1, k.t2);
    k.n = MakeAxis(c, c.n, minv);
    k.s1 = MakeAxis(c, k.t1, minv);
    k.s2 = MakeAxis(c, k.t2, minv);
    k.mu = c.material.friction;
    return k;
}

// The normal's push: with sliding friction, each unit of normal force brings mu along dir.
void SetNormalPush(Block& k, const ContactPoint& c, const std::vector<MassInverse>& minv) {
    k.pva = k.n.mva;
    k.pwa = k.n.mwa;
    k.pvb = k.n.mvb;
    k.pwb = k.n.mwb;
    k.nDiag = k.n.diag;
    if (!k.slide || !(k.mu > 0.0) || Norm(k.dir) == 0.0) return;
    Axis d = MakeAxis(c, k.dir, minv);
    k.pva += k.mu * d.mva;
    k.pwa += k.mu * d.mwa;
    k.pvb += k.mu * d.mvb;
    k.pwb += k.mu * d.mwb;
    double coupled = 0.0;
    if (k.a >= 0) coupled += Dot(k.n.jva, k.pva) + Dot(k.n.jwa, k.pwa);
    if (k.b >= 0) coupled += Dot(k.n.jvb, k.pvb) + Dot(k.n.jwb, k.pwb);
    // Friction that pulls the point into the surface makes the step smaller; never let
    // it turn the step round.
    k.nDiag = std::max(coupled, 0.25 * k.n.diag);
}

struct SweepResult {
    bool converged = false;
    int sweeps = 0;
};

// ---------------------------------------------------------------------------
// The sweeps: Gauss-Seidel over the rows, a block a point
// ---------------------------------------------------------------------------

// Gauss-Seidel over the rows and blocks from the values they hold, which have already
// been applied to lin/ang, forward and backward in turn, until no value changes its
// own rate by more than floor in a sweep.
SweepResult Sweep(Work& w, const ContactTolerances& ctol, bool friction, double floor) {
    SweepResult res;
    std::vector<Vec3>& lin = w.lin;
    std::vector<Vec3>& ang = w.ang;
    const int nk = int(w.blocks.size());
    for (int s = 0; s < std::max(1, ctol.maxSweeps); ++s) {
        double change = 0.0;
        for (Row& r : w.rows) {
            if (!(r.diag > 0.0)) continue;
            double nl = r.lambda + (r.target - RowRate(w, r, lin, ang)) / r.diag;
            if (r.unilateral) nl = std::max(0.0, nl);
            double d = nl - r.lambda;
            if (d != 0.0) PushRow(w, r, d, lin, ang);
            r.lambda = nl;
            change = std::max(change, std::fabs(d) * r.diag);
        }
        for (int j = 0; j < nk; ++j) {
            Block& k = w.blocks[size_t(s % 2 == 0 ? j : nk - 1 - j)];
            if (k.nDiag > 0.0) {
                double nl = std::max(0.0, k.ln + (k.target - Rate(k, k.n, lin, ang)) / k.nDiag);
                double d = nl - k.ln;
                if (d != 0.0) Push(k, k.pva, k.pwa, k.pvb, k.pwb, d, lin, ang);
                k.ln = nl;
                change = std::max(change, std::fabs(d) * k.nDiag);
            }
            if (!friction || !k.hold) continue;
            double l1 = k.s1.diag > 0.0 ? k.l1 - Rate(k, k.s1, lin, ang) / k.s1.diag : 0.0;
            double l2 = k.s2.diag > 0.0 ? k.l2 - Rate(k, k.s2, lin, ang) / k.s2.diag : 0.0;
            double cap = k.mu * k.ln, size = std::sqrt(l1 * l1 + l2 * l2);
            if (size > cap) {
                double f = cap > 0.0 ? cap / size : 0.0;
                l1 *= f;
                l2 *= f;
            }
            double d1 = l1 - k.l1, d2 = l2 - k.l2;
            if (d1 != 0.0) PushAxis(k, k.s1, d1, lin, ang);
            if (d2 != 0.0) PushAxis(k, k.s2, d2, lin, ang);
            k.l1 = l1;
            k.l2 = l2;
            change = std::max({change, std::fabs(d1) * k.s1.diag, std::fabs(d2) * k.s2.diag});
        }
        res.sweeps = s + 1;
        if (change <= floor) {
            res.converged = true;
            break;
        }
    }
    return res;
}

// The largest distance of a rate from its target before any value is applied.
double RateScale(const Work& w) {
    double s = 0.0;
    for (const Row& r : w.rows) s = std::max(s, std::fabs(r.target - RowRate(w, r, w.lin, w.ang)));
    for (const Block& k : w.blocks) {
        s = std::max(s, std::fabs(k.target - Rate(k, k.n, w.lin, w.ang)));
        s = std::max({s, std::fabs(Rate(k, k.s1, w.lin, w.ang)), std::fabs(Rate(k, k.s2, w.lin, w.ang))});
    }
    return s;
}

// A held point at the edge of its cone slides when it still slips (faster than floor).
void FillPoints(const Work& w, std::vector<ContactPoint>& contacts, bool friction, double floor) {
    ClearContactResults(contacts);
    for (const Block& k : w.blocks) {
        ContactPoint& c = contacts[size_t(k.contact)];
        c.normal = k.ln;
        if (friction && k.hold) {
            c.friction = k.l1 * k.t1 + k.l2 * k.t2;
            c.sliding = k.ln > 0.0 && std::sqrt(k.l1 * k.l1 + k.l2 * k.l2) >= k.mu * k.ln * (1.0 - 1e-6) &&
                        std::hypot(Rate(k, k.s1, w.lin, w.ang), Rate(k, k.s2, w.lin, w.ang)) > floor;
        } else if (k.slide && k.mu > 0.0) {
            c.friction = (k.mu * k.ln) * k.dir;
            c.sliding = true;
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------
// Forces at an evaluation
// ---------------------------------------------------------------------------

// Kept as one function of about a hundred lines: it reads as the method in its order (the
// bodies' free accelerations, the rows and the points' blocks set up, the sweeps, sticking
// and sliding settled, the results written), every part working on the same work buffers
// and the sweeps' hot loops inlined into it.
ContactSolution SweepContactForces(const std::vector<ConstraintRow>& rows, std::vector<ContactPoint>& contacts,
                                   const std::vector<MassInverse>& minv, const std::vector<BodyMotion>& bodies,
                                   const std::vector<BodyLoad>& loads, const ContactTolerance& tol,
                                   const ContactTolerances& ctol, std::vector<BodyAccel>& accels,
                                   const std::vector<char>* rowMask, const std::vector<char>* pointMask) {
    Work& w = tWork;
    const size_t nb = bodies.size();
    BodyVelocities(bodies, w.lin0, w.ang0);
    const std::vector<Vec3>&v = w.lin0, &om = w.ang0;
    w.lin.assign(nb, Vec3{});
    w.ang.assign(nb, Vec3{});
    for (size_t k = 0; k < nb && k < loads.size(); ++k) {
        w.lin[k] = minv[k].invMass * loads[k].force;
        w.ang[k] = minv[k].invInertia * loads[k].torque;
    }
    // Rows as the exact solve takes them: every equality, limits touching and not separating.
    w.rows.clear();
    w.entries.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
        const ConstraintRow& r = rows[i];
        if (rowMask && !(*rowMask)[i]) continue;
        if (r.unilateral) {
            double rate = pdeng::RowRate(r, v, om) - r.velTarget;
            if (r.level == 1 && (r.err > tol.position || rate > tol.velocity)) continue;
            if (r.level == 2 && rate > tol.velocity) continue;
        }
        AddRow(w, rows, i, minv, r.accTarget);
    }
    w.blocks.clear();
    w.slidingPairs.clear();
    for (size_t i = 0; i < contacts.size(); ++i) {
        const ContactPoint& c = contacts[i];
        if (pointMask && !(*pointMask)[i]) continue;
        if (!(c.gap <= tol.position) || (c.a < 0 && c.b < 0)) continue;
        Vec3 u = PointVelocity(c, v, om);
        double vn = Dot(c.n, u);
        if (vn > tol.velocity) continue;
        Block k = MakeBlock(contacts, i, minv);
        Vec3 vt = u - vn * c.n;
        double slip = Norm(vt);
        // Slips slower than the sweeps resolve are what is left of a stick: held.
        const double slow = std::max(ctol.slip, 10.0 * ctol.sweepSpeed);
        switch (c.start) {
        case ContactPoint::Friction::Stick: k.hold = k.mu > 0.0; break;
        case ContactPoint::Friction::Slide:
            k.hold = k.mu > 0.0 && slip <= slow;
            k.slide = k.mu > 0.0 && !k.hold;
            k.dir = c.slideDir;
            break;
        case ContactPoint::Friction::Auto:
            k.hold = k.mu > 0.0 && slip <= slow;
            k.slide = k.mu > 0.0 && !k.hold;
            k.dir = slip > 0.0 ? vt * (-1.0 / slip) : Vec3{};
            if (k.slide && c.pair >= 0) w.slidingPairs.push_back(c.pair);
            break;
        }
        w.blocks.push_back(k);
    }
    // The points of one pair slide together when any of them slips.
    if (!w.slidingPairs.empty()) {
        std::sort(w.slidingPairs.begin(), w.slidingPairs.end());
        for (Block& k : w.blocks) {
            const ContactPoint& c = contacts[size_t(k.contact)];
            if (k.hold && c.start == ContactPoint::Friction::Auto &&
                std::binary_search(w.slidingPairs.begin(), w.slidingPairs.end(), c.pair)) {
                k.hold = false;
                k.slide = true;
            }
        }
    }
    const double floor = std::max(ctol.sweepRelative * RateScale(w), 1e-12);
    // Start from the forces of the last solve.
    for (Block& k : w.blocks) {
        const ContactPoint& c = contacts[size_t(k.contact)];
        SetNormalPush(k, c, minv);
        k.ln = std::isfinite(c.warmNormal) ? std::max(0.0, c.warmNormal) : 0.0;
        if (k.ln > 0.0) Push(k, k.pva, k.pwa, k.pvb, k.pwb, k.ln, w.lin, w.ang);
        if (!k.hold || !IsFinite(c.warmFriction)) continue;
        double l1 = Dot(c.warmFriction, k.t1), l2 = Dot(c.warmFriction, k.t2);
        double cap = k.mu * k.ln, size = std::sqrt(l1 * l1 + l2 * l2);
        if (size > cap) {
            double f = cap > 0.0 ? cap / size : 0.0;
            l1 *= f;
            l2 *= f;
        }
        k.l1 = l1;
        k.l2 = l2;
        PushAxis(k, k.s1, l1, w.lin, w.ang);
        PushAxis(k, k.s2, l2, w.lin, w.ang);
    }
    SweepResult sr = Sweep(w, ctol, true, floor);
    FillPoints(w, contacts, true, floor);
    ContactSolution sol;
    sol.converged = sr.converged;
    sol.rowValues.assign(rows.size(), 0.0);
    for (const Row& r : w.rows) sol.rowValues[size_t(r.index)] = r.lambda;
    accels.resize(nb);
    for (size_t k = 0; k < nb; ++k) accels[k] = {w.lin[k], w.ang[k]};
    return sol;
}

// ---------------------------------------------------------------------------
// Impulses after a step
// ---------------------------------------------------------------------------

ContactSolution SweepContactImpulses(const std::vector<ConstraintRow>& rows, std::vector<ContactPoint>& contacts,
                                     const std::vector<MassInverse>& minv, const ContactTolerance& tol,
                                     const ContactTolerances& ctol, std::vector<BodyMotion>& bodies,
                                     const std::vector<char>* rowMask, const std::vector<char>* pointMask) {
    Work& w = tWork;
    const size_t nb = bodies.size();
    BodyVelocities(bodies, w.lin0, w.ang0);
    w.rows.clear();
    w.entries.clear();
    bool driven = false;
    for (size_t i = 0; i < rows.size(); ++i) {
        const ConstraintRow& r = rows[i];
        if (rowMask && !(*rowMask)[i]) continue;
        if (r.level == 3) continue;
        if (r.unilateral && r.level == 1 && r.err > tol.position) continue;
        driven = driven || r.velTarget != 0.0;
        AddRow(w, rows, i, minv, r.velTarget);
    }
    w.blocks.clear();
    for (size_t i = 0; i < contacts.size(); ++i) {
        const ContactPoint& c = contacts[i];
        if (pointMask && !(*pointMask)[i]) continue;
        if (!(c.gap <= tol.position) || (c.a < 0 && c.b < 0)) continue;
        Block k = MakeBlock(contacts, i, minv);
        k.hold = k.mu > 0.0;
        SetNormalPush(k, c, minv);
        // Newton's rule on the approach speed before the impact.
        double vn = Dot(c.n, PointVelocity(c, w.lin0, w.ang0));
        if (vn < -std::max(ctol.restingSpeed, c.restingSpeed)) k.target = -c.material.restitution * vn;
        w.blocks.push_back(k);
    }
    // Attempts: as asked; without restitution; without friction. An impact with
    // restitution at most 1 loses energy, and so does every step of the last two, but a
    // sweep cut short or a friction step that is not a least-energy projection need not:
    // a result that gains is not taken.
    w.lin = w.lin0;
    w.ang = w.ang0;
    // Rates slower than a tenth of the slip threshold do not matter here.
    const double floor = std::max(ctol.sweepRelative * RateScale(w), ctol.sweepSpeed);
    ContactSolution sol;
    for (int attempt = 0; attempt < 3; ++attempt) {
        const bool friction = attempt < 2;
        w.lin = w.lin0;
        w.ang = w.ang0;
        for (Row& r : w.rows) r.lambda = 0.0;
        for (Block& k : w.blocks) {
            k.ln = k.l1 = k.l2 = 0.0;
            if (attempt > 0) k.target = 0.0;
        }
        SweepResult sr = Sweep(w, ctol, friction, floor);
        sol.converged = sr.converged;
        if (driven) break;
        // The change of kinetic energy, lambda . J (u0 + u1) / 2 summed over the rows.
        double gain = 0.0, scale = 0.0;
        auto term = [&](double lambda, double r0, double r1) {
            double t = 0.5 * lambda * (r0 + r1);
            gain += t;
            scale += std::fabs(lambda * r0) + std::fabs(lambda * r1);
        };
        for (const Row& r : w.rows)
            if (r.lambda != 0.0) term(r.lambda, RowRate(w, r, w.lin0, w.ang0), RowRate(w, r, w.lin, w.ang));
        for (const Block& k : w.blocks) {
            if (k.ln != 0.0) term(k.ln, Rate(k, k.n, w.lin0, w.ang0), Rate(k, k.n, w.lin, w.ang));
            if (k.l1 != 0.0) term(k.l1, Rate(k, k.s1, w.lin0, w.ang0), Rate(k, k.s1, w.lin, w.ang));
            if (k.l2 != 0.0) term(k.l2, Rate(k, k.s2, w.lin0, w.ang0), Rate(k, k.s2, w.lin, w.ang));
        }
        if (gain <= 1e-9 * scale) break;
        if (attempt == 2) sol.converged = false;
    }
    const bool friction = true;
    FillPoints(w, contacts, friction, floor);
    sol.rowValues.assign(rows.size(), 0.0);
    for (const Row& r : w.rows) sol.rowValues[size_t(r.index)] = r.lambda;
    for (size_t k = 0; k < nb; ++k) {
        bodies[k].v = w.lin[k];
        bodies[k].w = w.ang[k];
    }
    return sol;
}

}  // namespace pdeng
