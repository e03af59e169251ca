// After a step's move, in this order: the velocities of an Euler step carried onto the
// tree at its final pose (TransferVelocities), the joint coordinates moved along M^-1 J^T
// until the rows' drift is within the tolerance (ProjectPositions), then the velocity
// projection and the impulses it passes through the tree joints (ProjectVelocities,
// RecordJointImpulses). The joints' loads for the outputs (ComputeJointLoads, JointLoad)
// come from the last solve's accelerations.
#include "Articulated.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Eigen/Cholesky>

#include "ArticulatedDetail.h"

namespace pdeng {

// ---------------------------------------------------------------------------
// A first-order step: the bodies moved, their momenta carried onto the tree's new pose
// ---------------------------------------------------------------------------

void Articulation::EulerStep(double* y, const double* dy, double h) {
    TransferVelocities(y);
    const size_t nb = model_.bodies.size();
    stepV_.resize(nb);
    stepW_.resize(nb);
    // The body velocities the step reaches, at the poses it starts from (angular in body axes).
    for (const Link& j : links_) {
        if (j.loose) continue;
        const size_t b = size_t(j.body);
        stepV_[b] = bodies_[b].v + h * accel_[b].a;
        stepW_[b] = TransposeTimes(bodies_[b].R, bodies_[b].w + h * accel_[b].alf);
    }
    for (const Link& j : links_)
        for (int c = 0; c < j.nv; ++c) y[j.q + j.nq + c] += h * dy[j.q + j.nq + c];
    AdvancePositions(y, h);
    Normalize(y);
    // The velocities are carried onto the tree once its pose is final (TransferVelocities).
    transferPending_ = tree_.articulated;
}

bool Articulation::TransferVelocities(double* y) {
    if (!transferPending_) return false;
    transferPending_ = false;
    Kinematics(y, false);
    Refactor();
    // Their momenta on the tree at its new pose, and the joint velocities that carry them.
    const size_t nj = tree_.joints.size();
    momentum_.assign(nj, Wrench{});
    for (size_t k = 0; k < nj; ++k) {
        const Link& j = links_[k];
        if (j.loose) continue;
        const size_t b = size_t(j.body);
        const BodyMotion& m = bodies_[b];
        Vec3 w = m.R * stepW_[b];
        Vec3 p = mass_[b] * stepV_[b];
        momentum_[k] = {joints_[k].Ic * w + Cross(m.x - point_[k], p), p};
    }
    tau_.assign(size_t(tree_.dofs), 0.0);
    for (size_t k = nj; k-- > 0;) {
        const Link& j = links_[k];
        if (j.loose) continue;
        for (int c = 0; c < j.nv; ++c) tau_[size_t(j.dof + c)] = ColDot(joints_[k].S[c], momentum_[k]);
        if (j.up >= 0) momentum_[size_t(j.up)] += momentum_[k];
    }
    Respond(tau_, resp_);
    for (const Link& j : links_) {
        if (j.loose) continue;
        for (int c = 0; c < j.nv; ++c) y[j.q + j.nq + c] = resp_[size_t(j.dof + c)];
    }
    return true;
}


void Articulation::ApplyVelocityChange(const std::vector<double>& dqd, double* y) {
    for (const Link& j : links_) {
        double* v = y + j.q + j.nq;
        for (int c = 0; c < j.nv; ++c) v[c] += dqd[size_t(j.dof + c)];
    }
}

// ---------------------------------------------------------------------------
// After a step: velocities projected onto the rows
// ---------------------------------------------------------------------------

const ImpulseResult& Articulation::ProjectVelocities(const std::vector<ConstraintRow>& rows, double* y,
                                                    const ContactTolerance& tol, bool jointImpulses) {
    ImpulseResult& res = impulseResult_;
    static_cast<BoundedResult&>(res) = BoundedResult{};
    res.impulse.assign(rows.size(), 0.0);
    for (Transmitted& t : transmitted_) t.impulse = Wrench{};
    sel_.clear();
    for (size_t i = 0; i < rows.size(); ++i) {
        const ConstraintRow& r = rows[i];
        if (r.level == 3) continue;
        if (r.unilateral && r.level == 1 && r.err > tol.position) continue;
        sel_.push_back(int(i));
    }
    if (sel_.empty()) {
        Kinematics(y, true);
        return res;
    }
    Refactor();
    // The next evaluation starts from these poses: it finds this preparation standing.
    const int m = Prepare(rows, sel_, true);
    // The rows' rates from the joint rates (J_q qd): the bodies' velocities need not be
    // worked out for the velocities about to change.
    velocityScratch_.resize(size_t(tree_.dofs));
    for (const TreeJoint& j : tree_.joints)
        for (int c = 0; c < j.nv; ++c) velocityScratch_[size_t(j.dof + c)] = y[j.q + j.nq + c];
    b_.resize(m);
    uni_.resize(size_t(m));
    for (int i = 0; i < m; ++i) {
        const ConstraintRow& r = rows[size_t(sel_[size_t(i)])];
        const double* ji = JT_.col(i).data();
        double rate = 0.0;
        for (int c = 0; c < tree_.dofs; ++c) rate += ji[c] * velocityScratch_[size_t(c)];
        b_(i) = r.velTarget - rate;
        uni_[size_t(i)] = r.unilateral;
    }
    x_.setZero(m);
    static_cast<BoundedResult&>(res) = SolveMultipliers(A_);
    for (int i = 0; i < m; ++i) res.impulse[size_t(sel_[size_t(i)])] = x_(i);
    MultiplyY();
    const Eigen::VectorXd& dq = dq_;
    for (int c = 0; c < tree_.dofs; ++c) velocityScratch_[size_t(c)] = dq(c);
    if (!jointImpulses) {
        ApplyVelocityChange(velocityScratch_, y);
        Velocities(y);
        RememberVelocities(y);
        return res;
    }
    // Impulses through the tree joints: the momentum each subtree gained less the row
    // impulses on it.
    Kinematics(y, true);
    before_ = bodies_;
    ApplyVelocityChange(velocityScratch_, y);
    Kinematics(y, true);
    RememberVelocities(y);
    std::vector<Wrench>& ext = ext_;
    ext.assign(model_.bodies.size(), Wrench{});
    for (int i = 0; i < m; ++i) {
        const ConstraintRow& r = rows[size_t(sel_[size_t(i)])];
        auto add = [&](const RowBody& e) {
            if (e.body >= 0) { ext[size_t(e.body)].f += x_(i) * e.jv; ext[size_t(e.body)].n += x_(i) * e.jw; }
        };
        for (const RowBody& e : r.e) add(e);
        for (const RowBody& e : r.extra) add(e);
    }
    RecordJointImpulses(before_, ext);
    return res;
}

void Articulation::RecordJointImpulses(const std::vector<BodyMotion>& before, const std::vector<Wrench>& ext) {
    for (Transmitted& t : transmitted_) t.impulse = Wrench{};
    const size_t nj = tree_.joints.size();
    for (size_t k = 0; k < nj; ++k) {
        const TreeJoint& j = tree_.joints[k];
        if (j.loose) continue;
        const size_t b = size_t(j.body);
        const BodyMotion& m1 = bodies_[b];
        const Mat3 Ic = InertiaAt(k);
        Vec3 dv = m1.v - before[b].v, dw = m1.w - before[b].w;
        Vec3 r = m1.x - point_[k];
        Vec3 f = mass_[b] * dv;
        transmitted_[k].impulse = Wrench{Ic * dw + Cross(r, f), f} - AtPoint(j.body, ext[b].f, ext[b].n);
    }
    for (size_t k = nj; k-- > 0;) {
        const TreeJoint& j = tree_.joints[k];
        if (j.loose || j.parent < 0) continue;
        transmitted_[size_t(tree_.jointOf[size_t(j.parent)])].impulse += transmitted_[k].impulse;
    }
}

// ---------------------------------------------------------------------------
// After a step: positions projected onto the rows
// ---------------------------------------------------------------------------

void Articulation::MoveCoordinates(double* y, const double* dq) const {
    for (const TreeJoint& j : tree_.joints) {
        double* s = y + j.q;
        const double* d = dq + j.dof;
        if (j.free) {
            for (int i = 0; i < 3; ++i) s[i] += d[i];
            Quat q = Quat{s[3], s[4], s[5], s[6]} * Turn({d[3], d[4], d[5]});
            q = Normalized(q);
            s[3] = q.w; s[4] = q.x; s[5] = q.y; s[6] = q.z;
            continue;
        }
        const int t = Translations(j);
        for (int i = 0; i < t; ++i) s[i] += d[i];
        if (j.rotation == JointRotation::Hinge) s[t] += d[t];
        if (j.rotation == JointRotation::Universal) { s[t] += d[t]; s[t + 1] += d[t + 1]; }
        if (j.rotation == JointRotation::Ball) {
            Quat q = Turn({d[t], d[t + 1], d[t + 2]}) * Quat{s[t], s[t + 1], s[t + 2], s[t + 3]};
            q = Normalized(q);
            s[t] = q.w; s[t + 1] = q.x; s[t + 2] = q.y; s[t + 3] = q.z;
        }
    }
}

std::vector<std::pair<int, int>> Articulation::RowsHeldAtSecondOrder(const RowBuilder& build, const double* y) {
    // Rows no motion of the tree changes at first order, at the pose of y.
    std::vector<ConstraintRow> rows;
    build(bodies_, false, rows);
    sel_.clear();
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].unilateral && rows[i].level == 1) sel_.push_back(int(i));
    std::vector<std::pair<int, int>> out;
    if (sel_.empty()) return out;
    const std::vector<int> all = sel_;
    Refactor();
    Prepare(rows, sel_);
    std::vector<std::pair<int, int>> flat;
    std::vector<double> base;
    for (size_t i = 0; i < all.size(); ++i) {
        if (keep_[i]) continue;
        flat.emplace_back(rows[size_t(all[i])].constraint, rows[size_t(all[i])].term);
        base.push_back(rows[size_t(all[i])].err);
    }
    if (flat.empty()) return out;
    // A row the tree keeps anyway stays at its value whichever way the tree moves; one that
    // only bends (a line square to every motion of its ends) changes at second order, and no
    // finite force along it can hold it. Each freedom is moved both ways.
    constexpr double kStep = 1e-3;
    constexpr double kBend = 1e-3 * kStep * kStep;
    std::vector<double> moved(y, y + tree_.stateSize), dq(size_t(tree_.dofs), 0.0);
    std::vector<char> bends(flat.size(), 0);
    std::vector<double> sum(flat.size());
    for (int k = 0; k < tree_.dofs; ++k) {
        std::fill(sum.begin(), sum.end(), 0.0);
        for (double step : {kStep, -kStep}) {
            std::copy(y, y + tree_.stateSize, moved.begin());
            dq[size_t(k)] = step;
            MoveCoordinates(moved.data(), dq.data());
            dq[size_t(k)] = 0.0;
            Kinematics(moved.data(), false);
            rows.clear();
            build(bodies_, false, rows);
            for (size_t f = 0; f < flat.size(); ++f)
                for (const ConstraintRow& r : rows)
                    if (r.constraint == flat[f].first && r.term == flat[f].second) sum[f] += r.err - base[f];
        }
        for (size_t f = 0; f < flat.size(); ++f)
            if (std::fabs(sum[f]) > kBend) bends[f] = 1;
    }
    Kinematics(y, true);
    for (size_t f = 0; f < flat.size(); ++f)
        if (bends[f]) out.push_back(flat[f]);
    return out;
}

ProjectionResult Articulation::ProjectPositions(const RowBuilder& build, double* y, double tolerance,
                                                int maxIterations, bool velocities) {
    // While each iteration gains at least kChordGain, the matrix the last solve prepared
    // (the step's last evaluation, a pose close by) serves as it is: a chord method.
    constexpr double kChordGain = 0.1;
    std::vector<ConstraintRow>& rows = projectionRows_;
    ProjectionResult res;
    double before = -1.0;   // the violation before a chord iteration
    bool chord = true;
    bool firstPresent = false;   // the first iteration took the present Jacobians
    for (int iter = 0;; ++iter) {
        // Whole rows as a rule: the last measure's rows then serve the velocity projection
        // at the final pose, and a fresh preparation needs no second build. The measure
        // after the step's move, when a chord iteration is expected to follow from it, needs
        // the violations alone: a chord keeps the prepared matrix and the next measure
        // builds whole rows. Should it find the pose within the tolerance or ask for a new
        // preparation after all, its rows are built whole then; so it is lean only while the
        // last projections started with a chord iteration, two in a row.
        bool lean = iter == 0 && chordFirst_ >= 2 && !presentJacobians_ && preparedVersion_ != 0;
        rows.clear();
        build(bodies_, lean, rows);
        auto whole = [&]() {
            if (!lean) return;
            lean = false;
            rows.clear();
            build(bodies_, false, rows);
        };
        ProjectionResult now = MeasureViolation(rows);
        now.iterations = iter;
        now.rankDeficient = res.rankDeficient;
        now.converged = now.positionError <= tolerance && now.angleError <= tolerance;
        res = now;
        if (res.converged || iter >= maxIterations) {
            whole();
            if (iter == 0) chordFirst_ = 0;
            // The corrections moved the poses alone; the velocities follow them here, unless a
            // pending transfer of an Euler step sets them anew anyway.
            if (iter > 0 && !transferPending_ && velocities) Velocities(y);
            return res;
        }
        const double violation = std::max(res.positionError, res.angleError);
        if (before >= 0.0 && violation > kChordGain * before) chord = false;
        auto select = [&]() {
            sel_.clear();
            for (size_t i = 0; i < rows.size(); ++i) {
                const ConstraintRow& r = rows[i];
                if (r.level != 1) continue;
                if (r.unilateral && r.err > tolerance) continue;
                sel_.push_back(int(i));
            }
        };
        // A chord iteration keeps the prepared matrix; a new factorisation needs their Jacobians.
        select();
        int m;
        bool kept = false;
        if (chord && SameRows(rows, sel_)) {
            m = int(sel_.size());
            before = violation;
            kept = true;
        } else {
            if (lean) {
                whole();
                select();
            }
            Refactor();
            m = Prepare(rows, sel_);
            before = -1.0;
        }
        if (iter == 0) chordFirst_ = kept ? std::min(chordFirst_ + 1, 2) : 0;
        b_.resize(m);
        uni_.resize(size_t(m));
        for (int i = 0; i < m; ++i) {
            b_(i) = -rows[size_t(sel_[size_t(i)])].err;
            uni_[size_t(i)] = rows[size_t(sel_[size_t(i)])].unilateral;
        }
        x_.setZero(m);
        BoundedResult br = SolveMultipliers(A_);
        res.rankDeficient = res.rankDeficient || br.rankDeficient;
        // The first iteration goes the chord's way unless the last projection found that it
        // would not reach the tolerance; later ones (the chord fell short) never do.
        if (iter == 1 && !firstPresent) presentJacobians_ = true;
        if (kept && !br.rankDeficient && (iter > 0 || presentJacobians_)) {
            double miss = 0.0;
            const bool taken = AlongKeptDirections(rows, m, miss);
            if (iter == 0 && taken) {
                firstPresent = true;
                // Whether a chord iteration would have reached the tolerance.
                presentJacobians_ = miss > 0.1 * tolerance;
            }
        }
        MultiplyY();
        // Move the coordinates along the velocity-space correction.
        MoveCoordinates(y, dq_.data());
        Kinematics(y, false);
    }
}

bool Articulation::AlongKeptDirections(const std::vector<ConstraintRow>& rows, int m, double& chordMiss) {
    // The correction moves along the kept directions Y (M^-1 J^T of a pose close by), as the
    // chord does; what changes is the matrix the multipliers solve with: the rows' Jacobians
    // at the present pose times Y, the exact derivative of the violations along them. The
    // point reached is the chord's (the one where the rows hold along those directions), in
    // fewer iterations. Only equalities, and only when that matrix is safely regular.
    for (char u : uni_)
        if (u) return false;
    const int n = tree_.dofs;
    const size_t mm = size_t(m);
    newtonJ_.assign(size_t(n), 0.0);
    newtonB_.resize(mm * mm);
    newtonX_.resize(mm);
    double* B = newtonB_.data();   // row-major
    double largest = 0.0;
    for (int i = 0; i < m; ++i) {
        double* ji = newtonJ_.data();
        std::fill(ji, ji + n, 0.0);
        RowJacobian(rows[size_t(sel_[size_t(i)])], ji);
        for (int k = 0; k < m; ++k) {
            const double* yk = Y_.col(k).data();
            double v = 0.0;
            for (int c = 0; c < n; ++c) v += ji[c] * yk[c];
            B[i * m + k] = v;
            largest = std::max(largest, std::fabs(v));
        }
    }
    chordMiss = 0.0;
    for (int i = 0; i < m; ++i) {
        double v = -b_(i);
        for (int k = 0; k < m; ++k) v += B[i * m + k] * x_(k);
        chordMiss = std::max(chordMiss, std::fabs(v));
    }
    // Gaussian elimination with partial pivoting on B x = b.
    double* x = newtonX_.data();
    for (int i = 0; i < m; ++i) x[i] = b_(i);
    for (int k = 0; k < m; ++k) {
        int p = k;
        for (int i = k + 1; i < m; ++i)
            if (std::fabs(B[i * m + k]) > std::fabs(B[p * m + k])) p = i;
        if (!(std::fabs(B[p * m + k]) > 1e-10 * largest)) return false;
        if (p != k) {
            std::swap_ranges(B + p * m, B + p * m + m, B + k * m);
            std::swap(x[p], x[k]);
        }
        const double* bk = B + k * m;
        for (int i = k + 1; i < m; ++i) {
            double* bi = B + i * m;
            const double f = bi[k] / bk[k];
            if (f == 0.0) continue;
            for (int c = k + 1; c < m; ++c) bi[c] -= f * bk[c];
            x[i] -= f * x[k];
        }
    }
    for (int k = m; k-- > 0;) {
        const double* bk = B + k * m;
        double v = x[k];
        for (int c = k + 1; c < m; ++c) v -= bk[c] * x[c];
        x[k] = v / bk[k];
    }
    for (int k = 0; k < m; ++k)
        if (!std::isfinite(x[k])) return false;
    for (int k = 0; k < m; ++k) x_(k) = x[k];
    return true;
}

int Articulation::RedundantRow(const std::vector<ConstraintRow>& rows) {
    sel_.clear();
    for (size_t i = 0; i < rows.size(); ++i)
        if (!rows[i].unilateral) sel_.push_back(int(i));
    if (sel_.empty()) return -1;
    const std::vector<int> all = sel_;
    Refactor();
    Prepare(rows, sel_);
    // A row the tree holds by itself depends on the tree's joints.
    for (size_t i = 0; i < all.size(); ++i)
        if (!keep_[i]) return all[i];
    int dep = FindRedundantRow(A_);
    return dep < 0 ? -1 : sel_[size_t(dep)];
}


// ---------------------------------------------------------------------------
// What the joints pass: loads and impulses
// ---------------------------------------------------------------------------

void Articulation::ComputeJointLoads(const std::vector<Vec3>& forces, const std::vector<Vec3>& torques) {
    const size_t nj = tree_.joints.size();
    for (size_t k = 0; k < nj; ++k) {
        const TreeJoint& j = tree_.joints[k];
        if (j.loose) continue;
        const size_t b = size_t(j.body);
        const BodyMotion& m = bodies_[b];
        const Mat3 Ic = InertiaAt(k);
        Vec3 r = m.x - point_[k];
        Vec3 f = mass_[b] * accel_[b].a;
        Vec3 n = Ic * accel_[b].alf + Cross(m.w, Ic * m.w) + Cross(r, f);
        transmitted_[k].load = Wrench{n, f} - AtPoint(j.body, forces[b], torques[b]);
    }
    for (size_t k = nj; k-- > 0;) {
        const TreeJoint& j = tree_.joints[k];
        if (j.loose || j.parent < 0) continue;
        transmitted_[size_t(tree_.jointOf[size_t(j.parent)])].load += transmitted_[k].load;
    }
}

Wrench Articulation::JointLoad(int constraint) const { return Transmission(constraint, &Transmitted::load); }

Wrench Articulation::JointImpulse(int constraint) const { return Transmission(constraint, &Transmitted::impulse); }

// What a tree joint passes (its load or its impulse), turned to the sense coord 1 -> coord 2
// of its constraint and taken about coord 2's point.
Wrench Articulation::Transmission(int constraint, Wrench Transmitted::*what) const {
    if (constraint < 0 || size_t(constraint) >= jointOfConstraint_.size()) return {};
    const int joint = jointOfConstraint_[size_t(constraint)];
    if (joint < 0) return {};
    const size_t k = size_t(joint);
    const TreeJoint& j = tree_.joints[k];
    const Wrench& passed = transmitted_[k].*what;
    Wrench w = j.reversed ? Wrench{-passed.n, -passed.f} : passed;
    return {w.n + Cross(point_[k] - joints_[k].o2, w.f), w.f};
}


}  // namespace pdeng
