// Small helpers the articulated passes share: the tree's size thresholds, two-double
// vector loads, rotations about a coordinate axis and the columns of a joint's motion
// subspace (6 values: angular part, then linear).
#pragma once

#include <cstring>

#include "Articulated.h"

namespace pdeng {
namespace {

// Trees with at most this many freedoms keep a dense mass matrix beside the articulated passes.
constexpr int kDenseDofs = 16;
// Trees of more joints than this skip, in M^-1 of constraint rows, the joints a row does not load.
constexpr size_t kSparseRowJoints = 16;

// Two doubles in one vector register (SSE2 on x86-64, NEON elsewhere).
typedef double V2 __attribute__((vector_size(16)));
// Two doubles from memory of any alignment, and back.
inline V2 Load2(const double* p) {
    V2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store2(double* p, V2 v) { std::memcpy(p, &v, sizeof v); }

// The rotation, as a matrix and as a quaternion, by angle about coordinate axis 0, 1 or 2.
inline Mat3 RotAbout(int axis, double angle) {
    return axis == 0 ? RotX(angle) : axis == 1 ? RotY(angle) : RotZ(angle);
}

inline Quat QuatAbout(int axis, double angle) {
    Quat q{std::cos(0.5 * angle), 0.0, 0.0, 0.0};
    double s = std::sin(0.5 * angle);
    if (axis == 0) q.x = s; else if (axis == 1) q.y = s; else q.z = s;
    return q;
}

// The inverse rotation of a unit quaternion.
inline Quat Conj(const Quat& q) { return {q.w, -q.x, -q.y, -q.z}; }

// exp of a rotation vector as a unit quaternion.
inline Quat Turn(const Vec3& phi) {
    double angle = Norm(phi);
    if (!(angle > 0.0)) return Quat{};
    double k = std::sin(0.5 * angle) / angle;
    return {std::cos(0.5 * angle), phi.x * k, phi.y * k, phi.z * k};
}

// Exactly the identity: the fixed rotations a plain joint leaves out.
inline bool IsIdentity(const Mat3& m) {
    static const Mat3 identity;
    return std::memcmp(&m, &identity, sizeof(Mat3)) == 0;
}

// The number of a joint's free translations (its first freedoms).
inline int Translations(const TreeJoint& j) {
    return ((j.freeAxes & 1) != 0) + ((j.freeAxes & 2) != 0) + ((j.freeAxes & 4) != 0);
}


// A six-value column (angular part first) dotted with a twist or a wrench: the power
// of a unit joint rate, the generalised force of a wrench.
inline double ColDot(const double* col, const Twist& t) {
    return col[0] * t.w.x + col[1] * t.w.y + col[2] * t.w.z + col[3] * t.v.x + col[4] * t.v.y + col[5] * t.v.z;
}
inline double ColDot(const double* col, const Wrench& f) {
    return col[0] * f.n.x + col[1] * f.n.y + col[2] * f.n.z + col[3] * f.f.x + col[4] * f.f.y + col[5] * f.f.z;
}
// A column times s added to a twist or a wrench.
inline void AddCol(Twist& t, const double* col, double s) {
    t.w.x += s * col[0]; t.w.y += s * col[1]; t.w.z += s * col[2];
    t.v.x += s * col[3]; t.v.y += s * col[4]; t.v.z += s * col[5];
}
inline void AddCol(Wrench& f, const double* col, double s) {
    f.n.x += s * col[0]; f.n.y += s * col[1]; f.n.z += s * col[2];
    f.f.x += s * col[3]; f.f.y += s * col[4]; f.f.z += s * col[5];
}
// A twist written as a six-value column, angular part first.
inline void SetTwist(double* col, const Vec3& w, const Vec3& v) {
    col[0] = w.x; col[1] = w.y; col[2] = w.z; col[3] = v.x; col[4] = v.y; col[5] = v.z;
}

}  // namespace

// Members that passes in several files call in their inner loops, defined here so that
// each of those files can inline them.
inline Mat3 Articulation::InertiaAt(size_t k) const {
    // The factorisation standing at this pose has it already.
    if (!massesChanged_ && factoredVersion_ == poseVersion_) return joints_[k].Ic;
    const size_t b = size_t(tree_.joints[k].body);
    return RotateSymmetric(bodies_[b].R, inertiaBody_[b]);
}

inline Wrench Articulation::AtPoint(int body, const Vec3& f, const Vec3& tau) const {
    const size_t b = size_t(body);
    const int k = tree_.jointOf[b];
    Vec3 r = bodies_[b].x - point_[size_t(k)];
    return {tau + Cross(r, f), f};
}

inline BoundedResult Articulation::SolveMultipliers(const Eigen::MatrixXd& A) {
    bool equalities = &A == &A_;
    for (char u : uni_) equalities = equalities && !u;
    if (!equalities) return SolveBounded(A, b_, uni_, x_);
    // Equalities alone: the prepared matrix's factorisation serves every solve with it
    // (the projection's iterations, the velocities, the next evaluation).
    if (factoredPreparation_ != preparations_) {
        FactorDense(A_, rowFactor_);
        factoredPreparation_ = preparations_;
    }
    BoundedResult res;
    res.rankDeficient = SolveDense(rowFactor_, b_, x_);
    return res;
}

}  // namespace pdeng
