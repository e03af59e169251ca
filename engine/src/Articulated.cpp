#include "Articulated.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Eigen/Cholesky>

namespace pdeng {

namespace {

// Trees with at most this many freedoms keep a dense mass matrix beside the articulated passes.
constexpr int kDenseDofs = 16;
// Trees of more joints than this skip, in M^-1 of constraint rows, the joints a row does not load.
constexpr size_t kSparseRowJoints = 16;

// Two doubles in one vector register (SSE2 on x86-64, NEON elsewhere).
typedef double V2 __attribute__((vector_size(16)));
inline V2 Load2(const double* p) {
    V2 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void Store2(double* p, V2 v) { std::memcpy(p, &v, sizeof v); }

Mat3 RotAbout(int axis, double angle) {
    return axis == 0 ? RotX(angle) : axis == 1 ? RotY(angle) : RotZ(angle);
}

Quat QuatAbout(int axis, double angle) {
    Quat q{std::cos(0.5 * angle), 0.0, 0.0, 0.0};
    double s = std::sin(0.5 * angle);
    if (axis == 0) q.x = s; else if (axis == 1) q.y = s; else q.z = s;
    return q;
}

Quat Conj(const Quat& q) { return {q.w, -q.x, -q.y, -q.z}; }

// exp of a rotation vector as a unit quaternion.
Quat Turn(const Vec3& phi) {
    double angle = Norm(phi);
    if (!(angle > 0.0)) return Quat{};
    double k = std::sin(0.5 * angle) / angle;
    return {std::cos(0.5 * angle), phi.x * k, phi.y * k, phi.z * k};
}

bool IsIdentity(const Mat3& m) {
    static const Mat3 identity;
    return std::memcmp(&m, &identity, sizeof(Mat3)) == 0;
}

int Translations(const TreeJoint& j) {
    return ((j.freeAxes & 1) != 0) + ((j.freeAxes & 2) != 0) + ((j.freeAxes & 4) != 0);
}


double ColDot(const double* col, const Twist& t) {
    return col[0] * t.w.x + col[1] * t.w.y + col[2] * t.w.z + col[3] * t.v.x + col[4] * t.v.y + col[5] * t.v.z;
}
double ColDot(const double* col, const Wrench& f) {
    return col[0] * f.n.x + col[1] * f.n.y + col[2] * f.n.z + col[3] * f.f.x + col[4] * f.f.y + col[5] * f.f.z;
}
void AddCol(Twist& t, const double* col, double s) {
    t.w.x += s * col[0]; t.w.y += s * col[1]; t.w.z += s * col[2];
    t.v.x += s * col[3]; t.v.y += s * col[4]; t.v.z += s * col[5];
}
void AddCol(Wrench& f, const double* col, double s) {
    f.n.x += s * col[0]; f.n.y += s * col[1]; f.n.z += s * col[2];
    f.f.x += s * col[3]; f.f.y += s * col[4]; f.f.z += s * col[5];
}
void SetTwist(double* col, const Vec3& w, const Vec3& v) {
    col[0] = w.x; col[1] = w.y; col[2] = w.z; col[3] = v.x; col[4] = v.y; col[5] = v.z;
}

}  // namespace

void Articulation::InvertSmall(const double D[6][6], int n, double* out) {
    if (n == 1) {
        out[0] = D[0][0] > 0.0 ? 1.0 / D[0][0] : 0.0;
        return;
    }
    // At most 6 x 6: on the stack, never on the heap.
    typedef Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, 6, 6> Small;
    Small m(n, n);
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) m(i, k) = D[i][k];
    Eigen::LDLT<Small> ldlt(m);
    Small inv = ldlt.solve(Small::Identity(n, n));
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < n; ++k) out[i * n + k] = std::isfinite(inv(i, k)) ? inv(i, k) : 0.0;
}

Articulation::Articulation(const Model& model, const TreeModel& tree) : model_(model), tree_(tree) {
    const size_t nb = model.bodies.size();
    joints_.resize(tree.joints.size());
    point_.resize(tree.joints.size());
    bodies_.resize(nb);
    origins_.resize(nb);
    packed_.assign(nb * kBodyStateSize, 0.0);
    mass_.assign(nb, 1.0);
    inertiaBody_.assign(nb, Mat3{});
    invInertiaBody_.assign(nb, Mat3{});
    accel_.assign(nb, BodyAccel{});
    qdd_.assign(size_t(tree.dofs), 0.0);
    mountQuats_.resize(2 * tree.joints.size());
    plain_.resize(tree.joints.size());
    for (size_t k = 0; k < tree.joints.size(); ++k) {
        const TreeJoint& j = tree.joints[k];
        plain_[k] = {IsIdentity(j.parentRot), IsIdentity(j.childRot), IsIdentity(j.P), IsIdentity(j.Q),
                     j.locked.x == 0.0 && j.locked.y == 0.0 && j.locked.z == 0.0 && j.freeAxes == 0};
        mountQuats_[2 * k] = QuatFromMat(tree.joints[k].parentRot);
        mountQuats_[2 * k + 1] = QuatFromMat(tree.joints[k].childRot);
    }
    // Each joint's block of the pool: S (6 nv), U (6 nv), D^-1 (nv nv), u (nv).
    size_t poolSize = 0;
    for (const TreeJoint& j : tree.joints) poolSize += size_t(13 * j.nv + j.nv * j.nv);
    columnPool_.assign(poolSize, 0.0);
    double* block = columnPool_.data();
    for (size_t k = 0; k < tree.joints.size(); ++k) {
        const int nv = tree.joints[k].nv;
        Joint& r = joints_[k];
        r.S.p = block;
        r.U.p = block + 6 * nv;
        r.Dinv = {block + 12 * nv, nv};
        r.u = block + 12 * nv + nv * nv;
        block += 13 * nv + nv * nv;
    }
    transmitted_.resize(tree.joints.size());
    links_.resize(tree.joints.size());
    for (size_t k = 0; k < tree.joints.size(); ++k) {
        const TreeJoint& j = tree.joints[k];
        Link& l = links_[k];
        l.up = j.parent >= 0 ? tree.jointOf[size_t(j.parent)] : -1;
        l.body = j.body;
        l.dof = j.dof;
        l.q = j.q;
        l.nv = int8_t(j.nv);
        l.nq = int8_t(j.nq);
        l.translations = int8_t(Translations(j));
        l.rotation = j.rotation;
        l.loose = j.loose;
        l.free = j.free;
        l.reversed = j.reversed;
        l.leaf = j.children == 0;
    }
    for (const TreeJoint& j : tree.joints) poseSize_ += j.nq;
    inDense_.assign(tree.joints.size(), 0);
    composite_.resize(tree.joints.size());
    for (size_t k = 0; k < tree.joints.size();) {
        const TreeJoint& root = tree.joints[k];
        size_t end = k + 1;
        while (end < tree.joints.size() && tree.joints[end].root == int(k)) ++end;
        int dofs = 0;
        for (size_t i = k; i < end; ++i) dofs += tree.joints[i].nv;
        if (!root.loose && dofs <= kDenseDofs) {
            DenseTree& d = dense_.emplace_back();
            d.first = k;
            d.end = end;
            d.dof = root.dof;
            d.dofs = dofs;
            d.L.assign(size_t(dofs * dofs), 0.0);
            for (size_t i = k; i < end; ++i) d.multi = d.multi || tree.joints[i].nv > 1;
            for (size_t i = k; i < end; ++i) inDense_[i] = 1;
        }
        k = end;
    }
    for (size_t k = 0; k < tree.joints.size(); ++k)
        if (tree.joints[k].loose) looseJoints_.push_back(k);
    simple_.assign(model.constraints.size(), SimpleJoint{false, 0, Vec3{}, -1, 0});
    for (size_t k = 0; k < tree.joints.size(); ++k) {
        const TreeJoint& j = tree.joints[k];
        if (j.free || j.constraint < 0 || size_t(j.constraint) >= simple_.size() || j.nv != 1) continue;
        if (!plain_[k].P || !plain_[k].Q) continue;
        SimpleJoint sj;
        sj.q = j.q;
        sj.nq = j.nq;
        if (j.rotation == JointRotation::Hinge && j.freeAxes == 0 && plain_[k].locked) {
            sj.hinge = true;
            sj.axis = j.axis;
        } else if (j.rotation == JointRotation::Weld && Translations(j) == 1) {
            sj.axis = (j.freeAxes & 1) ? 0 : (j.freeAxes & 2) ? 1 : 2;
            sj.locked = j.locked;
        } else {
            continue;
        }
        simple_[size_t(j.constraint)] = sj;
    }
    // Anchored bodies stay where the model puts them.
    for (size_t i = 0; i < nb; ++i) {
        const BodyModel& b = model.bodies[i];
        bodies_[i].R = b.rotation;
        origins_[i] = b.origin;
        bodies_[i].x = b.origin + b.rotation * b.com;
    }
}

namespace {

// X R_axis(angle) from the angle's cosine and sine: two columns of X turn.
Mat3 TurnColumns(const Mat3& X, int axis, double c, double s) {
    const int i1 = (axis + 1) % 3, i2 = (axis + 2) % 3;
    Mat3 r = X;
    for (int row = 0; row < 3; ++row) {
        const double a = X.m[row][i1], b = X.m[row][i2];
        r.m[row][i1] = c * a + s * b;
        r.m[row][i2] = -s * a + c * b;
    }
    return r;
}

}  // namespace

void Articulation::JointFrames(const TreeJoint& j, const double* s, const Mat3& Rp, const Vec3& op, Mat3& C1,
                               Vec3& o1, Mat3& C2, Vec3& o2, Mat3& Rchild, Vec3& originChild, Vec3* pOut,
                               Mat3* RrelOut) const {
    const Plain& pl = plain_[size_t(&j - tree_.joints.data())];
    Mat3 Rfp = j.parent < 0 || pl.parent ? (j.parent < 0 ? j.parentRot : Rp) : Rp * j.parentRot;
    Vec3 ofp = j.parent < 0 ? j.parentOffset : op + Rp * j.parentOffset;
    Vec3 p = j.locked;
    int r = 0;
    for (int i = 0; i < 3; ++i)
        if (j.freeAxes & (1u << i)) p[i] = s[r++];
    Mat3 Cc;
    Vec3 oc;
    if (j.rotation == JointRotation::Hinge && !RrelOut) {
        // The usual joint: turn two columns instead of multiplying rotations.
        const double c = std::cos(s[r]), sn = std::sin(s[r]);
        if (!j.reversed) {
            C1 = Rfp;
            o1 = ofp;
            Mat3 X = pl.P ? C1 : C1 * j.P;
            X = TurnColumns(X, j.axis, c, sn);
            C2 = pl.Q ? X : X * j.Q;
            o2 = pl.locked ? o1 : o1 + C1 * p;
            Cc = C2;
            oc = o2;
        } else {
            C2 = Rfp;
            o2 = ofp;
            Mat3 X = pl.Q ? C2 : TimesTranspose(C2, j.Q);
            X = TurnColumns(X, j.axis, c, -sn);
            C1 = pl.P ? X : TimesTranspose(X, j.P);
            o1 = pl.locked ? o2 : o2 - C1 * p;
            Cc = C1;
            oc = o1;
        }
    } else {
        Mat3 Rrel;
        switch (j.rotation) {
            case JointRotation::Weld: Rrel = j.P; break;
            case JointRotation::Hinge: {
                Rrel = RotAbout(j.axis, s[r]);
                if (!pl.P) Rrel = j.P * Rrel;
                if (!pl.Q) Rrel = Rrel * j.Q;
                break;
            }
            case JointRotation::Universal: {
                double a[3];
                int k = r;
                for (int i = 0; i < 3; ++i) a[i] = i == j.axis ? j.held : s[k++];
                Rrel = MatFromEuler({a[0], a[1], a[2]});
                break;
            }
            case JointRotation::Ball: Rrel = MatFromQuat(Normalized(Quat{s[r], s[r + 1], s[r + 2], s[r + 3]})); break;
        }
        if (!j.reversed) {
            C1 = Rfp;
            o1 = ofp;
            C2 = C1 * Rrel;
            o2 = o1 + C1 * p;
            Cc = C2;
            oc = o2;
        } else {
            C2 = Rfp;
            o2 = ofp;
            C1 = TimesTranspose(C2, Rrel);
            o1 = o2 - C1 * p;
            Cc = C1;
            oc = o1;
        }
        if (RrelOut) *RrelOut = Rrel;
    }
    Rchild = pl.child ? Cc : TimesTranspose(Cc, j.childRot);
    originChild = oc - Rchild * j.childOffset;
    if (pOut) *pOut = p;
}

void Articulation::Columns(const TreeJoint& j, const Joint& r, Vec3 O, const double* s, double cols[6][6]) const {
    int k = 0;
    const int t = Translations(j);
    for (int i = 0; i < 3; ++i)
        if (j.freeAxes & (1u << i)) SetTwist(cols[k++], Vec3{}, r.C1.Col(i));
    const Vec3 arm = O - r.o2;
    switch (j.rotation) {
        case JointRotation::Weld: break;
        case JointRotation::Hinge: {
            Vec3 u = plain_[size_t(&j - tree_.joints.data())].P ? r.C1.Col(j.axis) : r.C1 * j.P.Col(j.axis);
            SetTwist(cols[k++], u, Cross(u, arm));
            break;
        }
        case JointRotation::Universal: {
            Mat3 F = r.C1;
            int q = t;
            for (int i = 0; i < 3; ++i) {
                double angle = i == j.axis ? j.held : s[q++];
                if (i != j.axis) {
                    Vec3 u = F.Col(i);
                    SetTwist(cols[k++], u, Cross(u, arm));
                }
                if (i < 2) F = F * RotAbout(i, angle);
            }
            break;
        }
        case JointRotation::Ball:
            for (int i = 0; i < 3; ++i) {
                Vec3 u = r.C1.Col(i);
                SetTwist(cols[k++], u, Cross(u, arm));
            }
            break;
    }
}

void Articulation::Kinematics(const double* y, bool velocities) {
    // A new pose (any coordinate changed) makes the poses, factorisations and prepared rows
    // stale; an unchanged one keeps them.
    size_t at = 0;
    bool same = posesValid_ && poseKey_.size() == size_t(poseSize_);
    poseKey_.resize(size_t(poseSize_));
    for (const Link& j : links_)
        for (int c = 0; c < j.nq; ++c, ++at) {
            same = same && poseKey_[at] == y[j.q + c];
            poseKey_[at] = y[j.q + c];
        }
    if (!same) {
        ++poseVersion_;
        Poses(y);
        posesValid_ = true;
    }
    if (velocities) {
        // The same velocities at the same pose as the step's end left (an evaluation right
        // after it) leave the motions as they are.
        bool sameVelocities = velocityVersion_ == poseVersion_ && velocityKey_.size() == size_t(tree_.dofs);
        for (size_t k = 0; k < tree_.joints.size() && sameVelocities; ++k) {
            const Link& j = links_[k];
            for (int c = 0; c < j.nv; ++c)
                sameVelocities = sameVelocities && velocityKey_[size_t(j.dof + c)] == y[j.q + j.nq + c];
        }
        if (!sameVelocities) Velocities(y);
    }
    lastState_ = y;
    packedReady_ = false;
}

void Articulation::Poses(const double* y) {
    const size_t nb = model_.bodies.size();
    for (size_t k = 0; k < tree_.joints.size(); ++k) {
        const TreeJoint& j = tree_.joints[k];
        Joint& r = joints_[k];
        const size_t b = size_t(j.body);
        const double* s = y + j.q;
        const Vec3& com = model_.centres[b];
        BodyMotion& m = bodies_[b];
        if (j.free) {
            Quat q = Normalized(Quat{s[3], s[4], s[5], s[6]});
            m.R = MatFromQuat(q);
            m.x = {s[0], s[1], s[2]};
            origins_[b] = m.x - m.R * com;
            if (j.loose) continue;
            point_[k] = m.x;
            for (int i = 0; i < 3; ++i) {
                SetTwist(r.S[i], Vec3{}, Vec3{i == 0 ? 1.0 : 0.0, i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0});
                SetTwist(r.S[3 + i], m.R.Col(i), Vec3{});
            }
            continue;
        }
        Mat3 Rp;
        Vec3 op;
        if (j.parent >= 0) {
            Rp = bodies_[size_t(j.parent)].R;
            op = origins_[size_t(j.parent)];
        }
        Mat3 C2;
        Vec3 o1;
        JointFrames(j, s, Rp, op, r.C1, o1, C2, r.o2, m.R, origins_[b]);
        m.x = origins_[b] + m.R * com;
        if (size_t(j.root) == k) point_[k] = j.reversed ? r.o2 : o1;
        else point_[k] = point_[size_t(j.root)];
        const Vec3 O = point_[k];
        if (j.nv == 1) {
            // One freedom: its axis directly.
            Twist col;
            if (j.rotation == JointRotation::Hinge) {
                Vec3 u = plain_[k].P ? r.C1.Col(j.axis) : r.C1 * j.P.Col(j.axis);
                col = {u, Cross(u, O - r.o2)};
            } else {
                int axis = (j.freeAxes & 1) ? 0 : (j.freeAxes & 2) ? 1 : 2;
                col = {Vec3{}, r.C1.Col(axis)};
            }
            if (j.reversed) col = Twist{-col.w, -col.v};
            ToArray(col, r.S[0]);
            continue;
        }
        double cols[6][6];
        Columns(j, r, O, s, cols);
        const double sign = j.reversed ? -1.0 : 1.0;
        for (int c = 0; c < j.nv; ++c)
            for (int e = 0; e < 6; ++e) r.S[c][e] = sign * cols[c][e];
    }
    // Anchored bodies read their block as it stands.
    for (size_t i = 0; i < nb; ++i) {
        if (tree_.jointOf[i] >= 0) continue;
        const double* s = y + tree_.stateStart[i];
        BodyMotion& m = bodies_[i];
        m.x = {s[0], s[1], s[2]};
        m.R = MatFromQuat(Normalized(Quat{s[3], s[4], s[5], s[6]}));
        m.v = m.w = Vec3{};
        origins_[i] = m.x - m.R * model_.centres[i];
    }
}

void Articulation::RememberVelocities(const double* y) {
    velocityVersion_ = poseVersion_;
    velocityKey_.resize(size_t(tree_.dofs));
    for (const Link& j : links_)
        for (int c = 0; c < j.nv; ++c) velocityKey_[size_t(j.dof + c)] = y[j.q + j.nq + c];
}

void Articulation::Velocities(const double* y) {
    velocityVersion_ = 0;
    for (size_t k = 0; k < tree_.joints.size(); ++k) {
        const Link& j = links_[k];
        Joint& r = joints_[k];
        const double* s = y + j.q;
        BodyMotion& m = bodies_[size_t(j.body)];
        if (j.free) {
            m.v = {s[7], s[8], s[9]};
            m.w = m.R * Vec3{s[10], s[11], s[12]};
            if (j.loose) continue;
            r.V = {m.w, m.v};
            r.c = {Vec3{}, Cross(m.v, m.w)};
            continue;
        }
        const Vec3 O = point_[k];
        const Twist Vp = j.up >= 0 ? joints_[size_t(j.up)].V : Twist{};
        const double* qd = s + j.nq;
        if (j.nv == 1) {
            const Twist rel = qd[0] * TwistFromArray(r.S[0]);
            r.V = Vp + rel;
            r.c = CrossM(Vp, rel);
            m.w = r.V.w;
            m.v = r.V.v + Cross(m.w, m.x - O);
            continue;
        }
        // The joint's own columns (coord 1 to coord 2) give the velocity products: each
        // axis turns with the frame it is fixed in.
        const double sign = j.reversed ? -1.0 : 1.0;
        double cols[6][6];
        for (int c = 0; c < j.nv; ++c)
            for (int e = 0; e < 6; ++e) cols[c][e] = sign * r.S[c][e];
        Twist rel;
        for (int c = 0; c < j.nv; ++c) AddCol(rel, cols[c], qd[c]);
        r.V = j.reversed ? Vp - rel : Vp + rel;
        Twist cur = j.reversed ? r.V : Vp, cc;
        const int t = j.translations;
        Twist step;
        for (int c = 0; c < t; ++c) AddCol(step, cols[c], qd[c]);
        cc += CrossM(cur, step);
        cur += step;
        if (j.rotation == JointRotation::Universal) {
            Twist s1, s2;
            AddCol(s1, cols[t], qd[t]);
            AddCol(s2, cols[t + 1], qd[t + 1]);
            cc += CrossM(cur, s1);
            cur += s1;
            cc += CrossM(cur, s2);
        } else if (j.nv > t) {
            Twist rot;
            for (int c = t; c < j.nv; ++c) AddCol(rot, cols[c], qd[c]);
            cc += CrossM(cur, rot);
        }
        r.c = j.reversed ? Twist{-cc.w, -cc.v} : cc;
        m.w = r.V.w;
        m.v = r.V.v + Cross(m.w, m.x - O);
    }
}

const double* Articulation::BodyStates() {
    if (packedReady_) return packed_.data();
    const size_t nb = model_.bodies.size();
    for (size_t i = 0; i < nb; ++i) {
        double* p = &packed_[i * kBodyStateSize];
        const int jk = tree_.jointOf[i];
        if (jk < 0 || tree_.joints[size_t(jk)].free) {
            std::memcpy(p, lastState_ + tree_.stateStart[i], sizeof(double) * kBodyStateSize);
            continue;
        }
        const BodyMotion& m = bodies_[i];
        Quat q = QuatFromMat(m.R);
        Vec3 wb = TransposeTimes(m.R, m.w);
        const double v[13] = {m.x.x, m.x.y, m.x.z, q.w, q.x, q.y, q.z, m.v.x, m.v.y, m.v.z, wb.x, wb.y, wb.z};
        std::memcpy(p, v, sizeof v);
    }
    packedReady_ = true;
    return packed_.data();
}

void Articulation::Extract(const double* in, double* y, bool keepTurns) {
    posesValid_ = false;
    auto near = [&](double raw, double previous) {
        if (!keepTurns || !std::isfinite(previous)) return raw;
        const double turn = 2.0 * 3.14159265358979323846;
        return raw + turn * std::round((previous - raw) / turn);
    };
    const size_t nb = model_.bodies.size();
    for (size_t i = 0; i < nb; ++i)
        if (tree_.jointOf[i] < 0) std::memcpy(y + tree_.stateStart[i], in + i * kBodyStateSize, sizeof(double) * kBodyStateSize);
    for (size_t k = 0; k < tree_.joints.size(); ++k) {
        const TreeJoint& j = tree_.joints[k];
        const size_t b = size_t(j.body);
        const double* g = in + b * kBodyStateSize;
        double* s = y + j.q;
        const BodyModel& bm = model_.bodies[b];
        if (j.free) {
            std::memcpy(s, g, sizeof(double) * kBodyStateSize);
            BodyMotion& m = bodies_[b];
            m.R = MatFromQuat(Normalized(Quat{s[3], s[4], s[5], s[6]}));
            m.x = {s[0], s[1], s[2]};
            m.v = {s[7], s[8], s[9]};
            m.w = m.R * Vec3{s[10], s[11], s[12]};
            origins_[b] = m.x - m.R * bm.com;
            point_[k] = m.x;
            continue;
        }
        // Where the given pose puts the child's coord, against the parent's as the tree has it.
        Mat3 Rg = MatFromQuat(Normalized(Quat{g[3], g[4], g[5], g[6]}));
        Vec3 xg{g[0], g[1], g[2]};
        Vec3 originG = xg - Rg * bm.com;
        Mat3 Cc = Rg * j.childRot;
        Vec3 oc = originG + Rg * j.childOffset;
        Mat3 Rp;
        Vec3 op;
        if (j.parent >= 0) {
            Rp = bodies_[size_t(j.parent)].R;
            op = origins_[size_t(j.parent)];
        }
        Mat3 Rfp = j.parent < 0 ? j.parentRot : Rp * j.parentRot;
        Vec3 ofp = j.parent < 0 ? j.parentOffset : op + Rp * j.parentOffset;
        const Mat3& C1 = j.reversed ? Cc : Rfp;
        const Mat3& C2 = j.reversed ? Rfp : Cc;
        const Vec3& o1 = j.reversed ? oc : ofp;
        const Vec3& o2 = j.reversed ? ofp : oc;
        Vec3 p = TransposeTimes(C1, o2 - o1);
        Mat3 Rrel = Transpose(C1) * C2;
        int r = 0;
        for (int i = 0; i < 3; ++i)
            if (j.freeAxes & (1u << i)) s[r++] = p[i];
        switch (j.rotation) {
            case JointRotation::Weld: break;
            case JointRotation::Hinge: {
                Mat3 M = Transpose(j.P) * Rrel * Transpose(j.Q);
                int a = j.axis, i1 = (a + 1) % 3, i2 = (a + 2) % 3;
                s[r] = near(std::atan2(M.m[i2][i1] - M.m[i1][i2], M.m[i1][i1] + M.m[i2][i2]), s[r]);
                break;
            }
            case JointRotation::Universal: {
                Mat3 E = Rrel;
                if (j.axis == 0) E = Transpose(RotX(j.held)) * Rrel;
                if (j.axis == 2) E = Rrel * Transpose(RotZ(j.held));
                Vec3 a = EulerFromMat(E);
                int k2 = r;
                for (int i = 0; i < 3; ++i)
                    if (i != j.axis) { s[k2] = near(a[i], s[k2]); ++k2; }
                break;
            }
            case JointRotation::Ball: {
                Quat q = QuatFromMat(Rrel);
                if (keepTurns && q.w * s[r] + q.x * s[r + 1] + q.y * s[r + 2] + q.z * s[r + 3] < 0.0)
                    q = {-q.w, -q.x, -q.y, -q.z};
                s[r] = q.w; s[r + 1] = q.x; s[r + 2] = q.y; s[r + 3] = q.z;
                break;
            }
        }
        // The tree's own pose of the child, then the velocities that come closest to the given ones.
        Joint& jr = joints_[k];
        BodyMotion& m = bodies_[b];
        Mat3 C2t;
        Vec3 o1t;
        JointFrames(j, s, Rp, op, jr.C1, o1t, C2t, jr.o2, m.R, origins_[b]);
        m.x = origins_[b] + m.R * bm.com;
        if (size_t(j.root) == k) point_[k] = j.reversed ? jr.o2 : o1t;
        else point_[k] = point_[size_t(j.root)];
        const Vec3 O = point_[k];
        double cols[6][6];
        Columns(j, jr, O, s, cols);
        const Twist Vp = j.parent >= 0 ? Twist{bodies_[size_t(j.parent)].w,
                                               bodies_[size_t(j.parent)].v +
                                                   Cross(bodies_[size_t(j.parent)].w, O - bodies_[size_t(j.parent)].x)}
                                       : Twist{};
        Vec3 wg = Rg * Vec3{g[10], g[11], g[12]};
        Twist Vg{wg, Vec3{g[7], g[8], g[9]} + Cross(wg, O - m.x)};
        Twist d = j.reversed ? Vp - Vg : Vg - Vp;
        double* qd = s + j.nq;
        if (j.nv > 0) {
            Eigen::MatrixXd N(j.nv, j.nv);
            Eigen::VectorXd rhs(j.nv);
            for (int a = 0; a < j.nv; ++a) {
                rhs(a) = ColDot(cols[a], d);
                for (int c = 0; c < j.nv; ++c) {
                    double v = 0.0;
                    for (int e = 0; e < 6; ++e) v += cols[a][e] * cols[c][e];
                    N(a, c) = v;
                }
            }
            Eigen::VectorXd sol = N.ldlt().solve(rhs);
            for (int a = 0; a < j.nv; ++a) qd[a] = std::isfinite(sol(a)) ? sol(a) : 0.0;
        }
        Twist rel;
        for (int c = 0; c < j.nv; ++c) AddCol(rel, cols[c], qd[c]);
        Twist V = j.reversed ? Vp - rel : Vp + rel;
        m.w = V.w;
        m.v = V.v + Cross(V.w, m.x - O);
    }
}

void Articulation::TakeVelocities(const std::vector<BodyMotion>& given, double* y) {
    for (size_t k = 0; k < tree_.joints.size(); ++k) {
        const TreeJoint& j = tree_.joints[k];
        const size_t b = size_t(j.body);
        const BodyMotion& g = given[b];
        BodyMotion& m = bodies_[b];
        double* s = y + j.q;
        if (j.free) {
            const Vec3 wb = TransposeTimes(m.R, g.w);
            s[7] = g.v.x; s[8] = g.v.y; s[9] = g.v.z;
            s[10] = wb.x; s[11] = wb.y; s[12] = wb.z;
            m.v = g.v;
            m.w = g.w;
            continue;
        }
        const Joint& r = joints_[k];
        const Vec3 O = point_[k];
        Twist Vp;
        if (j.parent >= 0) {
            const BodyMotion& p = bodies_[size_t(j.parent)];
            Vp = Twist{p.w, p.v + Cross(p.w, O - p.x)};
        }
        // The columns already carry the joint's sense: V = Vp + S qd either way round.
        const Twist d = Twist{g.w, g.v + Cross(g.w, O - m.x)} - Vp;
        double* qd = s + j.nq;
        if (j.nv == 1) {
            double n = 0.0;
            for (int e = 0; e < 6; ++e) n += r.S[0][e] * r.S[0][e];
            qd[0] = n > 0.0 ? ColDot(r.S[0], d) / n : 0.0;
        } else if (j.nv > 1) {
            Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, 0, 6, 6> N(j.nv, j.nv);
            Eigen::Matrix<double, Eigen::Dynamic, 1, 0, 6, 1> rhs(j.nv);
            for (int a = 0; a < j.nv; ++a) {
                rhs(a) = ColDot(r.S[a], d);
                for (int c = 0; c < j.nv; ++c) {
                    double v = 0.0;
                    for (int e = 0; e < 6; ++e) v += r.S[a][e] * r.S[c][e];
                    N(a, c) = v;
                }
            }
            const Eigen::Matrix<double, Eigen::Dynamic, 1, 0, 6, 1> sol = N.ldlt().solve(rhs);
            for (int a = 0; a < j.nv; ++a) qd[a] = std::isfinite(sol(a)) ? sol(a) : 0.0;
        }
        Twist V = Vp;
        for (int c = 0; c < j.nv; ++c) AddCol(V, r.S[c], qd[c]);
        m.w = V.w;
        m.v = V.v + Cross(V.w, m.x - O);
    }
    velocityVersion_ = 0;
    packedReady_ = false;
}

namespace {

// Body orientation quaternions composed along the tree: continuous in the coordinates.
void ComposeQuats(const TreeModel& tree, const std::vector<Quat>& mounts, const double* y, size_t bodies,
                  std::vector<Quat>& out) {
    out.assign(bodies, Quat{});
    for (size_t i = 0; i < bodies; ++i)
        if (tree.jointOf[i] < 0) {
            const double* s = y + tree.stateStart[i];
            out[i] = Normalized(Quat{s[3], s[4], s[5], s[6]});
        }
    for (size_t k = 0; k < tree.joints.size(); ++k) {
        const TreeJoint& j = tree.joints[k];
        const double* s = y + j.q;
        if (j.free) {
            out[size_t(j.body)] = Normalized(Quat{s[3], s[4], s[5], s[6]});
            continue;
        }
        Quat base = j.parent >= 0 ? out[size_t(j.parent)] * mounts[2 * k] : mounts[2 * k];
        const int r = Translations(j);
        Quat rel;
        switch (j.rotation) {
            case JointRotation::Weld: rel = QuatFromMat(j.P); break;
            case JointRotation::Hinge: rel = QuatFromMat(j.P) * QuatAbout(j.axis, s[r]) * QuatFromMat(j.Q); break;
            case JointRotation::Universal: {
                int q = r;
                for (int i = 0; i < 3; ++i) rel = rel * QuatAbout(i, i == j.axis ? j.held : s[q++]);
                break;
            }
            case JointRotation::Ball: rel = Normalized(Quat{s[r], s[r + 1], s[r + 2], s[r + 3]}); break;
        }
        Quat side = j.reversed ? base * Conj(rel) : base * rel;
        out[size_t(j.body)] = Normalized(side * Conj(mounts[2 * k + 1]));
    }
}

}  // namespace

void Articulation::MatchSigns(const double* bodies, const double* y, std::vector<int8_t>& signs) const {
    std::vector<Quat> q;
    ComposeQuats(tree_, mountQuats_, y, model_.bodies.size(), q);
    signs.assign(model_.bodies.size(), 1);
    for (size_t i = 0; i < q.size(); ++i) {
        const double* g = bodies + i * kBodyStateSize;
        double dot = q[i].w * g[3] + q[i].x * g[4] + q[i].y * g[5] + q[i].z * g[6];
        if (dot < 0.0) signs[i] = -1;
    }
}

void Articulation::BodyStatesOf(const double* y, const std::vector<int8_t>& signs, std::vector<BodyState>& out) {
    Kinematics(y, true);
    std::vector<Quat> q;
    ComposeQuats(tree_, mountQuats_, y, model_.bodies.size(), q);
    out.resize(model_.bodies.size());
    for (size_t i = 0; i < out.size(); ++i) {
        const BodyMotion& m = bodies_[i];
        double sgn = i < signs.size() && signs[i] < 0 ? -1.0 : 1.0;
        BodyState& s = out[i];
        s.com = m.x;
        s.q = {sgn * q[i].w, sgn * q[i].x, sgn * q[i].y, sgn * q[i].z};
        s.comVelocity = m.v;
        s.omega = TransposeTimes(m.R, m.w);
        if (tree_.jointOf[i] >= 0 && tree_.joints[size_t(tree_.jointOf[i])].free) {
            const double* b = y + tree_.stateStart[i];
            s.q = {b[3], b[4], b[5], b[6]};
            s.omega = {b[10], b[11], b[12]};
        }
    }
}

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

Mat3 Articulation::InertiaAt(size_t k) const {
    // The factorisation standing at this pose has it already.
    if (!massesChanged_ && factoredVersion_ == poseVersion_) return joints_[k].Ic;
    const size_t b = size_t(tree_.joints[k].body);
    return RotateSymmetric(bodies_[b].R, inertiaBody_[b]);
}

Wrench Articulation::AtPoint(int body, const Vec3& f, const Vec3& tau) const {
    const size_t b = size_t(body);
    const int k = tree_.jointOf[b];
    Vec3 r = bodies_[b].x - point_[size_t(k)];
    return {tau + Cross(r, f), f};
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

void Articulation::Respond(const std::vector<double>& tau, std::vector<double>& qdd) {
    respIn_.resize(tree_.dofs, 1);
    for (int c = 0; c < tree_.dofs; ++c) respIn_(c, 0) = tau[size_t(c)];
    RespondMany(respIn_, respOut_);
    qdd.resize(size_t(tree_.dofs));
    for (int c = 0; c < tree_.dofs; ++c) qdd[size_t(c)] = respOut_(c, 0);
}

void Articulation::DenseMass() {
    if (denseReady_) return;
    denseReady_ = true;
    // Small trees: the mass matrix by composite inertias, M(a, k) = S_a^T I_k S_k for a
    // joint a on the way from k to the root.
    for (DenseTree& d : dense_) {
        std::fill(d.L.begin(), d.L.end(), 0.0);
        for (size_t k = d.first; k < d.end; ++k) {
            const TreeJoint& j = tree_.joints[k];
            composite_[k] = BodyInertia(mass_[size_t(j.body)], bodies_[size_t(j.body)].x - point_[k], joints_[k].Ic);
        }
        for (size_t k = d.end; k-- > d.first;) {
            const TreeJoint& j = tree_.joints[k];
            const Joint& r = joints_[k];
            for (int c = 0; c < j.nv; ++c) {
                double F[6];
                ToArray(composite_[k] * TwistFromArray(r.S[c]), F);
                for (size_t a = k;;) {
                    const TreeJoint& ja = tree_.joints[a];
                    for (int e = 0; e < ja.nv; ++e) {
                        double v = 0.0;
                        for (int i = 0; i < 6; ++i) v += joints_[a].S[e][i] * F[i];
                        // Lower part only (a comes no later than k).
                        d.L[size_t((j.dof - d.dof + c) * d.dofs + (ja.dof - d.dof + e))] = v;
                    }
                    if (ja.parent < 0) break;
                    a = size_t(tree_.jointOf[size_t(ja.parent)]);
                }
            }
            if (j.parent >= 0) {
                SpatialMatrix& P = composite_[size_t(tree_.jointOf[size_t(j.parent)])];
                for (int e = 0; e < 6; ++e)
                    for (int f = 0; f < 6; ++f) P.m[e][f] += composite_[k].m[e][f];
            }
        }
        // In place: L L^T = M (rows and columns in joint order, so a parent's come first).
        const int n = d.dofs;
        double* L = d.L.data();
        for (int i = 0; i < n; ++i) {
            for (int k = 0; k <= i; ++k) {
                double v = L[i * n + k];
                for (int e = 0; e < k; ++e) v -= L[i * n + e] * L[k * n + e];
                if (k < i) {
                    L[i * n + k] = L[k * n + k] > 0.0 ? v / L[k * n + k] : 0.0;
                } else {
                    L[i * n + i] = v > 0.0 ? std::sqrt(v) : 0.0;
                }
            }
        }
    }
}

void Articulation::RespondRowColumn(const double* tau, double* y) {
    const size_t nj = links_.size();
    const Link* links = links_.data();
    const Joint* joints = joints_.data();
    const uint8_t* dense = denseNow_.data();
    char* loadedFlags = respLoaded_.data();
    double* P = respP_.data();
    double* uAll = y;   // each joint's u, until the outward pass puts its acceleration there
    // A joint's bias force is written by the first child that passes one in and added to by
    // the others (respLoaded_ says which); a joint no child reached has none. Each flag is
    // cleared as its joint is passed, ready for the next column.
    const double none[6] = {0, 0, 0, 0, 0, 0};
    auto pass = [&](size_t parentJoint, const double* out) {
        double* pp = P + 6 * parentJoint;
        if (loadedFlags[parentJoint]) {
            for (int e = 0; e < 6; ++e) pp[e] += out[e];
        } else {
            for (int e = 0; e < 6; ++e) pp[e] = out[e];
            loadedFlags[parentJoint] = 1;
        }
    };
    for (size_t k = nj; k-- > 0;) {
        const Link& j = links[k];
        if (dense[k] || j.loose) continue;
        const Joint& r = joints[k];
        double* u = uAll + j.dof;
        const bool reached = loadedFlags[k] != 0;
        loadedFlags[k] = 0;
        bool loaded = reached;
        for (int d = 0; d < j.nv && !loaded; ++d) loaded = tau[j.dof + d] != 0.0;
        if (!loaded) {
            // A hinge or slider clears its one entry in place: a loop over nv would be a call
            // to memset for each joint a column leaves out.
            if (j.nv == 1) u[0] = 0.0;
            else
                for (int d = 0; d < j.nv; ++d) u[d] = 0.0;
            continue;
        }
        const double* pA = reached ? P + 6 * k : none;
        if (j.nv == 1) {
            const double p0 = pA[0], p1 = pA[1], p2 = pA[2], p3 = pA[3], p4 = pA[4], p5 = pA[5];
            const double* S = r.S[0];
            const double u0 = tau[j.dof] - (S[0] * p0 + S[1] * p1 + S[2] * p2 + S[3] * p3 + S[4] * p4 + S[5] * p5);
            u[0] = u0;
            if (j.up < 0) continue;
            const double coef = r.Dinv[0][0] * u0;
            const double* U = r.U[0];
            const double out[6] = {p0 + U[0] * coef, p1 + U[1] * coef, p2 + U[2] * coef,
                                   p3 + U[3] * coef, p4 + U[4] * coef, p5 + U[5] * coef};
            pass(size_t(j.up), out);
            continue;
        }
        for (int d = 0; d < j.nv; ++d) {
            const double* S = r.S[d];
            double v = tau[j.dof + d];
            for (int e = 0; e < 6; ++e) v -= S[e] * pA[e];
            u[d] = v;
        }
        if (j.up < 0) continue;
        double coef[6];
        for (int d = 0; d < j.nv; ++d) {
            double v = 0.0;
            for (int a = 0; a < j.nv; ++a) v += r.Dinv[d][a] * u[a];
            coef[d] = v;
        }
        double out[6];
        for (int e = 0; e < 6; ++e) {
            double v = pA[e];
            for (int d = 0; d < j.nv; ++d) v += r.U[d][e] * coef[d];
            out[e] = v;
        }
        pass(size_t(j.up), out);
    }
}

// The outward pass of M^-1: each joint's acceleration from its parent's and its own bias
// force (u, which the inward pass left in Y), written to Y. Joint by joint, every column:
// a joint's columns, D^-1 and link are taken once for all of them.
void Articulation::RespondOutwardColumns(double* Y, int m) {
    // Columns in blocks: the joints' accelerations of one block (6 values per joint and
    // column) stay a few kilobytes, where all columns at once would push the rest of the
    // step's data out of the first-level cache.
    constexpr int kBlock = 8;
    const size_t nj = links_.size();
    const size_t n = size_t(tree_.dofs);
    const size_t stride = 6 * size_t(kBlock);
    if (respA_.size() < nj * stride) respA_.resize(nj * stride);
    const Link* links = links_.data();
    const Joint* joints = joints_.data();
    const uint8_t* dense = denseNow_.data();
    double* A = respA_.data();
    const double none[6] = {0, 0, 0, 0, 0, 0};
    for (int first = 0; first < m; first += kBlock) {
        const int cols = std::min(kBlock, m - first);
        double* const Yb = Y + size_t(first) * n;
        for (size_t k = 0; k < nj; ++k) {
            const Link& j = links[k];
            if (dense[k] || j.loose) continue;
            const Joint& r = joints[k];
            const double* AP = j.up >= 0 ? A + stride * size_t(j.up) : nullptr;
            double* Ak = A + stride * k;
            double* yk = Yb + j.dof;
            if (j.nv == 1) {
                const double* U = r.U[0];
                const double* S = r.S[0];
                const double dinv = r.Dinv[0][0];
                const double U0 = U[0], U1 = U[1], U2 = U[2], U3 = U[3], U4 = U[4], U5 = U[5];
                const double S0 = S[0], S1 = S[1], S2 = S[2], S3 = S[3], S4 = S[4], S5 = S[5];
                for (int c = 0; c < cols; ++c, yk += n, Ak += 6) {
                    const double* ap = AP ? AP + 6 * c : none;
                    const double a0 = ap[0], a1 = ap[1], a2 = ap[2], a3 = ap[3], a4 = ap[4], a5 = ap[5];
                    const double q = dinv * (yk[0] - (U0 * a0 + U1 * a1 + U2 * a2 + U3 * a3 + U4 * a4 + U5 * a5));
                    yk[0] = q;
                    if (j.leaf) continue;   // no child reads its acceleration
                    Ak[0] = a0 + S0 * q;
                    Ak[1] = a1 + S1 * q;
                    Ak[2] = a2 + S2 * q;
                    Ak[3] = a3 + S3 * q;
                    Ak[4] = a4 + S4 * q;
                    Ak[5] = a5 + S5 * q;
                }
                continue;
            }
            for (int c = 0; c < cols; ++c, yk += n, Ak += 6) {
                const double* ap = AP ? AP + 6 * c : none;
                double av[6];
                for (int e = 0; e < 6; ++e) av[e] = ap[e];
                double rhs[6];
                for (int d = 0; d < j.nv; ++d) {
                    double v = yk[d];
                    for (int e = 0; e < 6; ++e) v -= r.U[d][e] * av[e];
                    rhs[d] = v;
                }
                for (int d = 0; d < j.nv; ++d) {
                    double v = 0.0;
                    for (int e = 0; e < j.nv; ++e) v += r.Dinv[d][e] * rhs[e];
                    yk[d] = v;
                    for (int e = 0; e < 6; ++e) av[e] += r.S[d][e] * v;
                }
                if (!j.leaf)
                    for (int e = 0; e < 6; ++e) Ak[e] = av[e];
            }
        }
    }
}

// Bodies on their own: their mass and inertia, for every column.
void Articulation::RespondLoose(const Eigen::MatrixXd& T, Eigen::MatrixXd& Y) const {
    const int m = int(T.cols());
    for (size_t k : looseJoints_) {
        const TreeJoint& j = tree_.joints[k];
        const double im = 1.0 / mass_[size_t(j.body)];
        const Mat3& Ii = invInertiaBody_[size_t(j.body)];
        for (int c = 0; c < m; ++c) {
            for (int i = 0; i < 3; ++i) Y(j.dof + i, c) = T(j.dof + i, c) * im;
            Vec3 t{T(j.dof + 3, c), T(j.dof + 4, c), T(j.dof + 5, c)};
            Vec3 al = Ii * t;
            for (int i = 0; i < 3; ++i) Y(j.dof + 3 + i, c) = al[i];
        }
    }
}

void Articulation::RespondRows(const Eigen::MatrixXd& T, Eigen::MatrixXd& Y) {
    const size_t nj = tree_.joints.size();
    const int m = int(T.cols());
    Y.resize(tree_.dofs, m);
    denseNow_.assign(nj, 0);
    RespondLoose(T, Y);
    respP_.resize(nj * 6);
    respLoaded_.resize(nj);
    // Bias forces inwards column by column (each loads a few joints), then the accelerations
    // outwards for all columns at once.
    for (int c = 0; c < m; ++c) RespondRowColumn(T.col(c).data(), Y.col(c).data());
    RespondOutwardColumns(Y.data(), m);
}

void Articulation::RespondMany(const Eigen::MatrixXd& T, Eigen::MatrixXd& Y) {
    const size_t nj = tree_.joints.size();
    const int m = int(T.cols());
    Y.resize(tree_.dofs, m);
    // The articulated passes cost a few dozen operations per joint and column; a dense
    // matrix pays for its making only when many columns share it, or when joints of
    // several freedoms make the passes dear.
    bool anyDense = false;
    denseNow_.assign(nj, 0);
    for (const DenseTree& d : dense_) {
        const bool use = m > 6 || d.multi;
        anyDense = anyDense || use;
        if (!use) continue;
        for (size_t k = d.first; k < d.end; ++k) denseNow_[k] = 1;
    }
    if (anyDense) DenseMass();
    for (const DenseTree& d : dense_) {
        if (!denseNow_[d.first]) continue;
        const int n = d.dofs;
        const double* L = d.L.data();
        for (int c = 0; c < m; ++c) {
            double* y = &Y(d.dof, c);
            const double* t = &T(d.dof, c);
            for (int i = 0; i < n; ++i) {
                double v = t[i];
                for (int e = 0; e < i; ++e) v -= L[i * n + e] * y[e];
                y[i] = L[i * n + i] > 0.0 ? v / L[i * n + i] : 0.0;
            }
            for (int i = n; i-- > 0;) {
                double v = y[i];
                for (int e = i + 1; e < n; ++e) v -= L[e * n + i] * y[e];
                y[i] = L[i * n + i] > 0.0 ? v / L[i * n + i] : 0.0;
            }
        }
    }
    RespondLoose(T, Y);
    // The rest column by column: bias forces inwards, accelerations outwards.
    respP_.resize(nj * 6);
    for (int c = 0; c < m; ++c) {
        const double* tau = T.col(c).data();
        double* y = Y.col(c).data();
        std::fill(respP_.begin(), respP_.end(), 0.0);
        for (size_t k = nj; k-- > 0;) {
            const Link& j = links_[k];
            if (denseNow_[k] || j.loose) continue;
            const Joint& r = joints_[k];
            const double* pA = &respP_[6 * k];
            double* u = y + j.dof;   // until the outward pass puts the acceleration there
            if (j.nv == 1) {
                const double* S = r.S[0];
                u[0] = tau[j.dof] - (S[0] * pA[0] + S[1] * pA[1] + S[2] * pA[2] + S[3] * pA[3] + S[4] * pA[4] + S[5] * pA[5]);
                if (j.up < 0) continue;
                double* pp = &respP_[6 * size_t(j.up)];
                const double coef = r.Dinv[0][0] * u[0];
                const double* U = r.U[0];
                for (int e = 0; e < 6; ++e) pp[e] += pA[e] + U[e] * coef;
                continue;
            }
            for (int d = 0; d < j.nv; ++d) {
                const double* S = r.S[d];
                double v = tau[j.dof + d];
                for (int e = 0; e < 6; ++e) v -= S[e] * pA[e];
                u[d] = v;
            }
            if (j.up < 0) continue;
            double* pp = &respP_[6 * size_t(j.up)];
            double coef[6];
            for (int d = 0; d < j.nv; ++d) {
                double v = 0.0;
                for (int a = 0; a < j.nv; ++a) v += r.Dinv[d][a] * u[a];
                coef[d] = v;
            }
            for (int e = 0; e < 6; ++e) {
                double v = pA[e];
                for (int d = 0; d < j.nv; ++d) v += r.U[d][e] * coef[d];
                pp[e] += v;
            }
        }
        RespondOutwardColumns(y, 1);
    }
}

void Articulation::RowJacobian(const ConstraintRow& row, double* out) const {
    auto add = [&](const RowBody& e) {
        if (e.body < 0) return;
        int k = tree_.jointOf[size_t(e.body)];
        if (k < 0) return;
        const Link& j0 = links_[size_t(k)];
        if (j0.loose) {
            const Mat3& R = bodies_[size_t(e.body)].R;
            Vec3 wb = TransposeTimes(R, e.jw);
            for (int i = 0; i < 3; ++i) {
                out[j0.dof + i] += e.jv[i];
                out[j0.dof + 3 + i] += wb[i];
            }
            return;
        }
        Wrench W = AtPoint(e.body, e.jv, e.jw);
        while (k >= 0) {
            const Link& j = links_[size_t(k)];
            const Joint& r = joints_[size_t(k)];
            for (int c = 0; c < j.nv; ++c) out[j.dof + c] += ColDot(r.S[c], W);
            k = j.up;
        }
    };
    for (const RowBody& e : row.e) add(e);
    for (const RowBody& e : row.extra) add(e);
}

const Articulation::SimpleJoint* Articulation::SimpleJointOf(int constraint) const {
    if (constraint < 0 || size_t(constraint) >= simple_.size() || simple_[size_t(constraint)].q < 0) return nullptr;
    return &simple_[size_t(constraint)];
}

bool Articulation::Planar() const {
    Vec3 n;
    bool turns = false;
    for (size_t k = 0; k < tree_.joints.size(); ++k) {
        const TreeJoint& j = tree_.joints[k];
        if (j.free || j.loose || j.nv != 1) return false;
        const double* S = joints_[k].S[0];
        const Vec3 w{S[0], S[1], S[2]};
        const double len = Norm(w);
        if (len == 0.0) continue;
        const Vec3 u = (1.0 / len) * w;
        if (!turns) {
            n = u;
            turns = true;
        } else if (Norm(Cross(n, u)) > 1e-12) {
            return false;
        }
    }
    if (!turns) return false;
    // A hinge's column moves its body square to its axis; a slider must as well.
    for (size_t k = 0; k < tree_.joints.size(); ++k) {
        const double* S = joints_[k].S[0];
        if (S[0] != 0.0 || S[1] != 0.0 || S[2] != 0.0) continue;
        const Vec3 v{S[3], S[4], S[5]};
        if (std::fabs(Dot(v, n)) > 1e-12 * Norm(v)) return false;
    }
    return true;
}

bool Articulation::Moves(const ConstraintRow& row) {
    std::vector<double>& J = movesScratch_;
    J.assign(size_t(tree_.dofs), 0.0);
    RowJacobian(row, J.data());
    double scale = 0.0;
    for (const RowBody& e : row.e)
        if (e.body >= 0) scale = std::max({scale, Norm(e.jv), Norm(e.jw)});
    for (const RowBody& e : row.extra) scale = std::max({scale, Norm(e.jv), Norm(e.jw)});
    double largest = 0.0;
    for (double v : J) largest = std::max(largest, std::fabs(v));
    return largest > 1e-15 * scale;
}

int Articulation::Prepare(const std::vector<ConstraintRow>& rows, std::vector<int>& sel, bool keep) {
    const int all = int(sel.size());
    const int n = tree_.dofs;
    // The rows' Jacobians at the factorised pose: when they are those a kept preparation
    // was made for, so is everything made from them.
    // Each row's entries (body, then the six Jacobian values) and an end mark: written out
    // for a preparation that is kept, compared value by value with the kept one otherwise.
    auto write = [&](std::vector<double>& out) {
        size_t size = 0;
        for (int i = 0; i < all; ++i) size += 7 * (2 + rows[size_t(sel[size_t(i)])].extra.size()) + 1;
        out.resize(size);
        double* o = out.data();
        auto add = [&](const RowBody& e) {
            o[0] = double(e.body);
            o[1] = e.jv.x; o[2] = e.jv.y; o[3] = e.jv.z;
            o[4] = e.jw.x; o[5] = e.jw.y; o[6] = e.jw.z;
            o += 7;
        };
        for (int i = 0; i < all; ++i) {
            const ConstraintRow& r = rows[size_t(sel[size_t(i)])];
            for (const RowBody& e : r.e) add(e);
            for (const RowBody& e : r.extra) add(e);
            *o++ = -2.0;
        }
    };
    auto same = [&]() {
        const std::vector<double>& kept = preparedSignature_;
        const double* k = kept.data();
        const double* const end = k + kept.size();
        auto differs = [&](const RowBody& e) {
            if (end - k < 7) return true;
            const bool d = k[0] != double(e.body) || k[1] != e.jv.x || k[2] != e.jv.y || k[3] != e.jv.z ||
                           k[4] != e.jw.x || k[5] != e.jw.y || k[6] != e.jw.z;
            k += 7;
            return d;
        };
        for (int i = 0; i < all; ++i) {
            const ConstraintRow& r = rows[size_t(sel[size_t(i)])];
            for (const RowBody& e : r.e)
                if (differs(e)) return false;
            for (const RowBody& e : r.extra)
                if (differs(e)) return false;
            if (k == end || *k != -2.0) return false;
            ++k;
        }
        return k == end;
    };
    const bool prepared = rowsArePrepared_;
    rowsArePrepared_ = false;
    if (preparedVersion_ == factoredVersion_ && !preparedSignature_.empty()) {
        if ((prepared || same()) && SameRows(rows, sel)) return int(sel.size());
    }
    preparedSignature_.clear();
    if (keep) write(signature_);
    // Jacobians of every selected row first; the kept ones then go to JT_, whose size stays
    // from call to call (no storage is made anew).
    Eigen::MatrixXd& J = JTall_;
    J.setZero(n, all);
    for (int i = 0; i < all; ++i) RowJacobian(rows[size_t(sel[size_t(i)])], J.col(i).data());
    // A row no motion of the tree can change (a lock the tree keeps anyway, as the planar
    // locks of a planar loop) carries nothing: it is left out of the solve.
    preparedIds_.clear();
    keep_.assign(size_t(all), 1);
    int m = 0;
    for (int i = 0; i < all; ++i) {
        const ConstraintRow& r = rows[size_t(sel[size_t(i)])];
        preparedIds_.emplace_back(r.constraint, r.term);
        double scale = 0.0;
        for (const RowBody& e : r.e)
            if (e.body >= 0) scale = std::max({scale, Norm(e.jv), Norm(e.jw)});
        for (const RowBody& e : r.extra) scale = std::max({scale, Norm(e.jv), Norm(e.jw)});
        const double largest = J.col(i).cwiseAbs().maxCoeff();
        if (!(largest > 1e-15 * scale)) {
            keep_[size_t(i)] = 0;
            continue;
        }
        sel[size_t(m++)] = sel[size_t(i)];
    }
    sel.resize(size_t(m));
    JT_.resize(n, m);
    for (int i = 0, k = 0; i < all; ++i)
        if (keep_[size_t(i)]) JT_.col(k++) = J.col(i);
    // A row reaching one branch of a large tree (a wheel's contact) loads a few joints of it:
    // the others pass nothing inwards. Small trees gain too little to pay for the check.
    const bool sparse = dense_.empty() && tree_.joints.size() > kSparseRowJoints;
    if (sparse) RespondRows(JT_, Y_);
    else RespondMany(JT_, Y_);
    A_.resize(m, m);
    ++preparations_;
    if (sparse) {
        // Each row's J_q is zero off the joints on its way to the root: the products run over
        // its other entries alone (in the same order, so the sums are those of the full rows).
        nzStart_.assign(size_t(m) + 1, 0);
        nzIndex_.clear();
        for (int i = 0; i < m; ++i) {
            const double* ji = JT_.col(i).data();
            for (int c = 0; c < n; ++c)
                if (ji[c] != 0.0) nzIndex_.push_back(c);
            nzStart_[size_t(i) + 1] = int(nzIndex_.size());
        }
        for (int i = 0; i < m; ++i) {
            const double* ji = JT_.col(i).data();
            const int* first = nzIndex_.data() + nzStart_[size_t(i)];
            const int* last = nzIndex_.data() + nzStart_[size_t(i) + 1];
            for (int k = i; k < m; ++k) {
                const double* yk = Y_.col(k).data();
                double v = 0.0;
                for (const int* c = first; c != last; ++c) v += ji[*c] * yk[*c];
                A_(i, k) = v;
                A_(k, i) = v;
            }
        }
        preparedVersion_ = factoredVersion_;
        if (keep) preparedSignature_.swap(signature_);
        return m;
    }
    for (int i = 0; i < m; ++i) {
        const double* ji = JT_.col(i).data();
        for (int k = i; k < m; ++k) {
            const double* yk = Y_.col(k).data();
            double v = 0.0;
            for (int c = 0; c < n; ++c) v += ji[c] * yk[c];
            A_(i, k) = v;
            A_(k, i) = v;
        }
    }
    preparedVersion_ = factoredVersion_;
    if (keep) preparedSignature_.swap(signature_);
    return m;
}

void Articulation::MultiplyY() {
    const int n = tree_.dofs, m = int(x_.size());
    dq_.setZero(n);
    for (int i = 0; i < m; ++i) {
        const double xi = x_(i);
        if (xi == 0.0) continue;
        const double* y = Y_.col(i).data();
        for (int c = 0; c < n; ++c) dq_(c) += xi * y[c];
    }
}

bool Articulation::SameRows(const std::vector<ConstraintRow>& rows, std::vector<int>& sel) const {
    if (preparedIds_.size() != sel.size()) return false;
    for (size_t i = 0; i < sel.size(); ++i) {
        const ConstraintRow& r = rows[size_t(sel[i])];
        if (preparedIds_[i] != std::make_pair(r.constraint, r.term)) return false;
    }
    // The rows the preparation left out are left out again.
    size_t m = 0;
    for (size_t i = 0; i < sel.size(); ++i)
        if (keep_[i]) sel[m++] = sel[i];
    sel.resize(m);
    return A_.rows() == int(m);
}

const AccelerationResult& Articulation::SolveRows(const std::vector<ConstraintRow>& rows, std::vector<Vec3>& forces,
                                                 std::vector<Vec3>& torques, double tolerance) {
    (void)tolerance;
    AccelerationResult& res = rowsResult_;
    static_cast<BoundedResult&>(res) = BoundedResult{};
    res.lambda.assign(rows.size(), 0.0);
    Solve(forces, torques, wantBodies_ || !rows.empty());
    if (rows.empty()) return res;
    std::vector<int>& sel = rowSel_;
    sel.resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) sel[i] = int(i);
    static_cast<BoundedResult&>(res) = AddRowAccelerations(rows, sel, 0.0, res.lambda);
    return res;
}

BoundedResult Articulation::SolveSelected(const std::vector<ConstraintRow>& rows, const std::vector<int>& sel,
                                          const std::vector<Vec3>& forces, const std::vector<Vec3>& torques,
                                          double compliance, std::vector<double>& x) {
    x.assign(rows.size(), 0.0);
    Solve(forces, torques, true);
    if (sel.empty()) return {};
    rowSel_ = sel;
    return AddRowAccelerations(rows, rowSel_, compliance, x);
}

BoundedResult Articulation::AddRowAccelerations(const std::vector<ConstraintRow>& rows, std::vector<int>& sel,
                                                double compliance, std::vector<double>& x) {
    sel_ = sel;
    const int m = Prepare(rows, sel_);
    b_.resize(m);
    uni_.resize(size_t(m));
    for (int i = 0; i < m; ++i) {
        const ConstraintRow& r = rows[size_t(sel_[size_t(i)])];
        double rate = 0.0;
        for (const RowBody& e : r.e)
            if (e.body >= 0) rate += Dot(e.jv, accel_[size_t(e.body)].a) + Dot(e.jw, accel_[size_t(e.body)].alf);
        for (const RowBody& e : r.extra) rate += Dot(e.jv, accel_[size_t(e.body)].a) + Dot(e.jw, accel_[size_t(e.body)].alf);
        b_(i) = r.accTarget - rate;
        uni_[size_t(i)] = r.unilateral;
    }
    x_.setZero(m);
    BoundedResult res = SolveMultipliers(Compliant(rows, compliance));
    MultiplyY();
    const Eigen::VectorXd& dq = dq_;
    for (int c = 0; c < tree_.dofs; ++c) qdd_[size_t(c)] += dq(c);
    for (int i = 0; i < m; ++i) x[size_t(sel_[size_t(i)])] = x_(i);
    // Body accelerations of the joint accelerations found.
    for (size_t k = 0; k < tree_.joints.size(); ++k) {
        const TreeJoint& j = tree_.joints[k];
        const size_t b = size_t(j.body);
        const BodyMotion& m2 = bodies_[b];
        if (j.loose) {
            Vec3 a{qdd_[size_t(j.dof)], qdd_[size_t(j.dof + 1)], qdd_[size_t(j.dof + 2)]};
            Vec3 al{qdd_[size_t(j.dof + 3)], qdd_[size_t(j.dof + 4)], qdd_[size_t(j.dof + 5)]};
            accel_[b] = {a, m2.R * al};
            continue;
        }
        Joint& r = joints_[k];
        Twist a = j.parent >= 0 ? joints_[size_t(tree_.jointOf[size_t(j.parent)])].a : Twist{};
        if (!velocityLevel_) a += r.c;
        for (int c = 0; c < j.nv; ++c) AddCol(a, r.S[c], qdd_[size_t(j.dof + c)]);
        r.a = a;
        SetBodyAcceleration(k);
    }
    return res;
}

BoundedResult Articulation::SolveMultipliers(const Eigen::MatrixXd& A) {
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

const Eigen::MatrixXd& Articulation::Compliant(const std::vector<ConstraintRow>& rows, double compliance) {
    if (compliance <= 0.0) return A_;
    // A_ may serve a later preparation of the same rows: the give goes on a copy.
    const Eigen::Index m = A_.rows();
    Ac_ = A_;
    const double mean = m > 0 ? A_.trace() / double(m) : 0.0;
    for (Eigen::Index i = 0; i < m; ++i)
        if (rows[size_t(sel_[size_t(i)])].constraint < 0) Ac_(i, i) += compliance * std::max(Ac_(i, i), mean);
    return Ac_;
}

void Articulation::BodyVelocityChange(const double* dqd, std::vector<BodyMotion>& bodies) const {
    std::vector<Twist>& t = twistScratch_;
    t.resize(tree_.joints.size());
    for (size_t k = 0; k < tree_.joints.size(); ++k) {
        const Link& j = links_[k];
        const size_t b = size_t(j.body);
        if (j.loose) {
            bodies[b].v += Vec3{dqd[j.dof], dqd[j.dof + 1], dqd[j.dof + 2]};
            bodies[b].w += bodies_[b].R * Vec3{dqd[j.dof + 3], dqd[j.dof + 4], dqd[j.dof + 5]};
            continue;
        }
        Twist d = j.up >= 0 ? t[size_t(j.up)] : Twist{};
        for (int c = 0; c < j.nv; ++c) AddCol(d, joints_[k].S[c], dqd[j.dof + c]);
        t[k] = d;
        bodies[b].v += d.v + Cross(d.w, bodies_[b].x - point_[k]);
        bodies[b].w += d.w;
    }
}

BoundedResult Articulation::VelocityChange(const std::vector<ConstraintRow>& rows, const std::vector<int>& sel,
                                           double compliance, std::vector<BodyMotion>& bodies, std::vector<double>& x) {
    x.assign(rows.size(), 0.0);
    if (sel.empty()) return {};
    sel_ = sel;
    Refactor();
    // Kept: the next step's evaluation starts from this pose, and while the contacts and
    // their friction states stay it solves the same rows with the same preparation.
    const int m = Prepare(rows, sel_, true);
    b_.resize(m);
    uni_.resize(size_t(m));
    for (int i = 0; i < m; ++i) {
        const ConstraintRow& r = rows[size_t(sel_[size_t(i)])];
        b_(i) = r.velTarget - RowRate(r, bodies);
        uni_[size_t(i)] = r.unilateral;
    }
    x_.setZero(m);
    BoundedResult res = SolveMultipliers(Compliant(rows, compliance));
    for (int i = 0; i < m; ++i) x[size_t(sel_[size_t(i)])] = x_(i);
    MultiplyY();
    BodyVelocityChange(dq_.data(), bodies);
    return res;
}

void Articulation::ApplyBodyImpulses(const std::vector<Vec3>& force, const std::vector<Vec3>& moment,
                                     std::vector<BodyMotion>& bodies) {
    Refactor();
    tau_.assign(size_t(tree_.dofs), 0.0);
    ConstraintRow row;
    for (size_t b = 0; b < force.size() && b < moment.size(); ++b) {
        if (Dot(force[b], force[b]) == 0.0 && Dot(moment[b], moment[b]) == 0.0) continue;
        row.e[0] = RowBody{int(b), force[b], moment[b]};
        RowJacobian(row, tau_.data());
    }
    Respond(tau_, resp_);
    BodyVelocityChange(resp_.data(), bodies);
}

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
    for (size_t k = 0; k < tree_.joints.size(); ++k) {
        const TreeJoint& j = tree_.joints[k];
        if (j.constraint != constraint) continue;
        const Wrench& passed = transmitted_[k].*what;
        Wrench w = j.reversed ? Wrench{-passed.n, -passed.f} : passed;
        return {w.n + Cross(point_[k] - joints_[k].o2, w.f), w.f};
    }
    return {};
}

void Articulation::ApplyVelocityChange(const std::vector<double>& dqd, double* y) {
    for (const Link& j : links_) {
        double* v = y + j.q + j.nq;
        for (int c = 0; c < j.nv; ++c) v[c] += dqd[size_t(j.dof + c)];
    }
}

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

void Articulation::Derivative(const double* y, double* dy) const {
    const size_t nb = model_.bodies.size();
    for (size_t i = 0; i < nb; ++i) {
        const int k = tree_.jointOf[i];
        double* d = dy + tree_.stateStart[i];
        const double* s = y + tree_.stateStart[i];
        if (k < 0) {
            for (int e = 0; e < kBodyStateSize; ++e) d[e] = 0.0;
            continue;
        }
        const Link& j = links_[size_t(k)];
        const double* a = qdd_.data() + j.dof;  // a fixed joint has no entries
        if (j.free) {
            Quat q{s[3], s[4], s[5], s[6]};
            Quat dq = q * Quat{0.0, s[10], s[11], s[12]};
            d[0] = s[7]; d[1] = s[8]; d[2] = s[9];
            d[3] = 0.5 * dq.w; d[4] = 0.5 * dq.x; d[5] = 0.5 * dq.y; d[6] = 0.5 * dq.z;
            for (int e = 0; e < 6; ++e) d[7 + e] = a[e];
            continue;
        }
        const int t = j.translations;
        const double* v = s + j.nq;
        for (int c = 0; c < t; ++c) d[c] = v[c];
        if (j.rotation == JointRotation::Hinge) d[t] = v[t];
        if (j.rotation == JointRotation::Universal) { d[t] = v[t]; d[t + 1] = v[t + 1]; }
        if (j.rotation == JointRotation::Ball) {
            Quat q{s[t], s[t + 1], s[t + 2], s[t + 3]};
            Quat dq = Quat{0.0, v[t], v[t + 1], v[t + 2]} * q;
            d[t] = 0.5 * dq.w; d[t + 1] = 0.5 * dq.x; d[t + 2] = 0.5 * dq.y; d[t + 3] = 0.5 * dq.z;
        }
        for (int c = 0; c < j.nv; ++c) d[j.nq + c] = a[c];
    }
}

void Articulation::AdvancePositions(double* y, double h) const {
    for (const TreeJoint& j : tree_.joints) {
        double* s = y + j.q;
        if (j.free) {
            s[0] += h * s[7]; s[1] += h * s[8]; s[2] += h * s[9];
            Quat q = Quat{s[3], s[4], s[5], s[6]} * Turn(h * Vec3{s[10], s[11], s[12]});
            s[3] = q.w; s[4] = q.x; s[5] = q.y; s[6] = q.z;
            continue;
        }
        const double* v = s + j.nq;
        const int t = Translations(j);
        for (int c = 0; c < t; ++c) s[c] += h * v[c];
        if (j.rotation == JointRotation::Hinge) s[t] += h * v[t];
        if (j.rotation == JointRotation::Universal) { s[t] += h * v[t]; s[t + 1] += h * v[t + 1]; }
        if (j.rotation == JointRotation::Ball) {
            Quat q = Turn(h * Vec3{v[t], v[t + 1], v[t + 2]}) * Quat{s[t], s[t + 1], s[t + 2], s[t + 3]};
            s[t] = q.w; s[t + 1] = q.x; s[t + 2] = q.y; s[t + 3] = q.z;
        }
    }
}

void Articulation::Normalize(double* y) const {
    const size_t nb = model_.bodies.size();
    for (size_t i = 0; i < nb; ++i) {
        const int k = tree_.jointOf[i];
        double* s = y + tree_.stateStart[i];
        int at = -1;
        if (k < 0 || tree_.joints[size_t(k)].free) at = 3;
        else if (tree_.joints[size_t(k)].rotation == JointRotation::Ball) at = Translations(tree_.joints[size_t(k)]);
        if (at < 0) continue;
        Quat q = Normalized(Quat{s[at], s[at + 1], s[at + 2], s[at + 3]});
        s[at] = q.w; s[at + 1] = q.x; s[at + 2] = q.y; s[at + 3] = q.z;
    }
}

}  // namespace pdeng
