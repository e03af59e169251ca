// The articulated-body method, run after the kinematics: Refactor sweeps the tree from
// the leaves in, forming each joint's articulated inertia and its factor D = S^T I^A S
// at the pose (no mass matrix is formed); Solve then sweeps in with the bias forces and
// loads, and out again from the roots to the joint accelerations, each body's following
// from its parent's. Factor and SetMasses hand the bodies' masses over first.
#include "Articulated.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Eigen/Cholesky>

#include "ArticulatedDetail.h"

namespace pdeng {

void Articulation::Factor(const std::vector<double>& mass, const std::vector<Mat3>& inertia,
                          const std::vector<uint8_t>& valid) {
    SetMasses(mass, inertia, valid);
    Refactor();
}

void Articulation::SetMasses(const std::vector<double>& mass, const std::vector<Mat3>& inertia,
                             const std::vector<uint8_t>& valid) {
    massesChanged_ = true;
    const size_t nb = model_.bodies.size();
    for (size_t i = 0; i < nb; ++i) {
        if (!valid[i]) continue;
        mass_[i] = mass[i];
        if (std::memcmp(&inertiaBody_[i], &inertia[i], sizeof(Mat3)) != 0) {
            inertiaBody_[i] = inertia[i];
            if (!Invert(inertia[i], invInertiaBody_[i])) invInertiaBody_[i] = Mat3::Zero();
        }
    }
}

void Articulation::Refactor() {
    // The same pose and masses as the factorisation standing: it stands.
    if (!massesChanged_ && factoredVersion_ == poseVersion_) return;
    massesChanged_ = false;
    factoredVersion_ = poseVersion_;
    const size_t nj = tree_.joints.size();
    for (size_t k = 0; k < nj; ++k) {
        const Link& j = links_[k];
        if (j.loose) continue;
        const BodyMotion& m = bodies_[size_t(j.body)];
        joints_[k].Ic = RotateSymmetric(m.R, inertiaBody_[size_t(j.body)]);
        joints_[k].IA = BodyInertia(mass_[size_t(j.body)], m.x - point_[k], joints_[k].Ic);
    }
    denseReady_ = false;
    for (size_t k = nj; k-- > 0;) {
        const Link& j = links_[k];
        if (j.loose) continue;
        Joint& r = joints_[k];
        const int n = j.nv;
        if (n == 1) {
            // One freedom (hinges, sliders): the articulated inertia loses a rank-one part.
            Wrench u = r.IA * TwistFromArray(r.S[0]);
            ToArray(u, r.U[0]);
            const double D = ColDot(r.S[0], u);
            const double dinv = D > 0.0 ? 1.0 / D : 0.0;
            r.Dinv[0][0] = dinv;
            if (j.up < 0) continue;
            double* P = &joints_[size_t(j.up)].IA.m[0][0];
            const double* A = &r.IA.m[0][0];
            const double* U = r.U[0];
            const V2 u01 = Load2(U), u23 = Load2(U + 2), u45 = Load2(U + 4);
            for (int e = 0; e < 6; ++e) {
                const double ued = U[e] * dinv;
                const V2 ue = {ued, ued};
                double* pr = P + 6 * e;
                const double* ar = A + 6 * e;
                Store2(pr, Load2(pr) + Load2(ar) - ue * u01);
                Store2(pr + 2, Load2(pr + 2) + Load2(ar + 2) - ue * u23);
                Store2(pr + 4, Load2(pr + 4) + Load2(ar + 4) - ue * u45);
            }
            continue;
        }
        double D[6][6];
        for (int c = 0; c < n; ++c) {
            Wrench u = r.IA * TwistFromArray(r.S[c]);
            ToArray(u, r.U[c]);
        }
        for (int a = 0; a < n; ++a)
            for (int c = 0; c < n; ++c) {
                double v = 0.0;
                for (int e = 0; e < 6; ++e) v += r.S[a][e] * r.U[c][e];
                D[a][c] = v;
            }
        InvertSmall(D, n, r.Dinv.p);
        if (j.up < 0) continue;
        // The articulated inertia handed to the parent: IA - U D^-1 U^T.
        SpatialMatrix& P = joints_[size_t(j.up)].IA;
        double W[6][6];   // U D^-1, column k
        for (int c = 0; c < n; ++c)
            for (int e = 0; e < 6; ++e) {
                double v = 0.0;
                for (int a = 0; a < n; ++a) v += r.U[a][e] * r.Dinv[a][c];
                W[c][e] = v;
            }
        for (int e = 0; e < 6; ++e)
            for (int f = 0; f < 6; ++f) {
                double v = r.IA.m[e][f];
                for (int c = 0; c < n; ++c) v -= W[c][e] * r.U[c][f];
                P.m[e][f] += v;
            }
    }
}

void Articulation::Solve(const std::vector<Vec3>& forces, const std::vector<Vec3>& torques, bool bodies) {
    const size_t nj = tree_.joints.size();
    for (size_t k = 0; k < nj; ++k) {
        const Link& j = links_[k];
        const size_t b = size_t(j.body);
        const BodyMotion& m = bodies_[b];
        if (j.loose) {
            // Newton-Euler of a body on its own, as a free body always was.
            Vec3 wb = TransposeTimes(m.R, m.w);
            Vec3 tb = TransposeTimes(m.R, torques[b]);
            Vec3 alpha = invInertiaBody_[b] * (tb - Cross(wb, inertiaBody_[b] * wb));
            Vec3 a = (1.0 / mass_[b]) * forces[b];
            for (int i = 0; i < 3; ++i) {
                qdd_[size_t(j.dof + i)] = a[i];
                qdd_[size_t(j.dof + 3 + i)] = alpha[i];
            }
            accel_[b] = {a, m.R * alpha};
            continue;
        }
        // Bias: rate of momentum at the body's velocity, less the applied loads.
        const Vec3 r = m.x - point_[k];
        const Mat3& Ic = joints_[k].Ic;
        const Vec3& f = forces[b];
        const Wrench applied{torques[b] + Cross(r, f), f};
        if (velocityLevel_) {
            // Only the body's own gyroscopic moment, as a free body's velocity step has it.
            joints_[k].pA = Wrench{Cross(m.w, Ic * m.w), Vec3{}} - applied;
            continue;
        }
        Vec3 L = Ic * m.w + mass_[b] * Cross(r, m.v);
        Vec3 p = mass_[b] * m.v;
        const Twist& V = joints_[k].V;
        Wrench h{Cross(V.w, L) + Cross(V.v, p), Cross(V.w, p)};
        joints_[k].pA = h - applied;
    }
    for (size_t k = nj; k-- > 0;) {
        const Link& j = links_[k];
        if (j.loose) continue;
        Joint& r = joints_[k];
        for (int c = 0; c < j.nv; ++c) r.u[c] = -ColDot(r.S[c], r.pA);
        if (j.up < 0) continue;
        if (j.nv == 1) {
            const Twist cj = velocityLevel_ ? Twist{} : r.c;
            Wrench pa = r.pA + r.IA * cj;
            AddCol(pa, r.U[0], r.Dinv[0][0] * (r.u[0] - ColDot(r.U[0], cj)));
            joints_[size_t(j.up)].pA += pa;
            continue;
        }
        // pa = pA + Ia c + U D^-1 u with Ia c = IA c - U D^-1 U^T c.
        const Twist cj = velocityLevel_ ? Twist{} : r.c;
        Wrench pa = r.pA + r.IA * cj;
        double Utc[6], coef[6];
        for (int c = 0; c < j.nv; ++c) Utc[c] = ColDot(r.U[c], cj);
        for (int c = 0; c < j.nv; ++c) {
            double v = 0.0;
            for (int a = 0; a < j.nv; ++a) v += r.Dinv[c][a] * (r.u[a] - Utc[a]);
            coef[c] = v;
        }
        for (int c = 0; c < j.nv; ++c) AddCol(pa, r.U[c], coef[c]);
        joints_[size_t(j.up)].pA += pa;
    }
    for (size_t k = 0; k < nj; ++k) {
        const Link& j = links_[k];
        if (j.loose) continue;
        Joint& r = joints_[k];
        Twist a = j.up >= 0 ? joints_[size_t(j.up)].a : Twist{};
        if (!velocityLevel_) a += r.c;
        double rhs[6];
        for (int c = 0; c < j.nv; ++c) rhs[c] = r.u[c] - ColDot(r.U[c], a);
        for (int c = 0; c < j.nv; ++c) {
            double v = 0.0;
            for (int e = 0; e < j.nv; ++e) v += r.Dinv[c][e] * rhs[e];
            qdd_[size_t(j.dof + c)] = v;
            AddCol(a, r.S[c], v);
        }
        r.a = a;
        if (bodies) SetBodyAcceleration(k);
    }
}

void Articulation::SetBodyAcceleration(size_t k) {
    const Link& j = links_[k];
    const BodyMotion& m = bodies_[size_t(j.body)];
    const Twist& a = joints_[k].a;
    // Classical acceleration of the centre of mass; at the velocity level, the change of
    // its velocity per unit time the step makes (no velocity products).
    Vec3 acom = a.v + Cross(a.w, m.x - point_[k]);
    if (!velocityLevel_) acom += Cross(m.w, m.v);
    accel_[size_t(j.body)] = {acom, a.w};
}

}  // namespace pdeng
