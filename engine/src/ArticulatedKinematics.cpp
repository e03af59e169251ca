// Kinematics of the tree, the first pass of every evaluation: each joint's frames from its
// coordinates, then from the roots out each body's pose (Poses) and velocity (Velocities),
// the composite of its parent's and its joint's. Also the way back from body states to
// joint coordinates (Extract, TakeVelocities), the state's rates (Derivative) and the
// Euler step's move of the coordinates.
#include "Articulated.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Eigen/Cholesky>

#include "ArticulatedDetail.h"

namespace pdeng {

namespace {

// ---------------------------------------------------------------------------
// Joint frames and columns
// ---------------------------------------------------------------------------

// X R_axis(angle) from the angle's cosine and sine: two columns of X turn.
Mat3 TurnColumns(const Mat3& X, int axis, double c, double s) {
    // The two columns are taken in cyclic order so that one sign pattern serves all three axes:
    // for axis 1, i1 is 2 and i2 is 0. The axis column itself does not turn and comes over with
    // the copy of X.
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

// Goes from the parent's frame to the parent-side coord, across the joint, and from the child-side
// coord back to the child's own frame. Coord 1 is on the parent side unless the joint is reversed,
// when coord 2 is. For a root (parent below 0) Rp and op are not read.
void Articulation::JointFrames(const TreeJoint& j, const double* s, const Mat3& Rp, const Vec3& op, Mat3& C1,
                               Vec3& o1, Mat3& C2, Vec3& o2, Mat3& Rchild, Vec3& originChild, Vec3* pOut,
                               Mat3* RrelOut) const {
    // The index comes from the address of j, so j has to be an element of tree_.joints itself; a
    // copy of one would index plain_ with garbage.
    const Plain& pl = plain_[size_t(&j - tree_.joints.data())];
    Mat3 Rfp = j.parent < 0 || pl.parent ? (j.parent < 0 ? j.parentRot : Rp) : Rp * j.parentRot;
    Vec3 ofp = j.parent < 0 ? j.parentOffset : op + Rp * j.parentOffset;
    // Locked axes keep their fixed offset and free axes take the coordinates in order. With
    // freeAxes 5 (axes 0 and 2), p[0] = s[0], p[2] = s[1] and p[1] stays locked. Afterwards r is
    // the number of translations, which is where the rotation's coordinates begin.
    Vec3 p = j.locked;
    int r = 0;
    for (int i = 0; i < 3; ++i)
        if (j.freeAxes & (1u << i)) p[i] = s[r++];
    Mat3 Cc;
    Vec3 oc;
    // A caller that wants the relative rotation goes through the general branch, because the short
    // path never forms that matrix.
    if (j.rotation == JointRotation::Hinge && !RrelOut) {
        // The usual joint: turn two columns instead of multiplying rotations.
        const double c = std::cos(s[r]), sn = std::sin(s[r]);
        if (!j.reversed) {
            C1 = Rfp;
            o1 = ofp;
            // Builds C2 = C1 P R(angle) Q from left to right. The plain_ flags skip a factor
            // altogether, so they may be set only where leaving it out changes nothing.
            Mat3 X = pl.P ? C1 : C1 * j.P;
            X = TurnColumns(X, j.axis, c, sn);
            C2 = pl.Q ? X : X * j.Q;
            o2 = pl.locked ? o1 : o1 + C1 * p;
            Cc = C2;
            oc = o2;
        } else {
            C2 = Rfp;
            o2 = ofp;
            // From coord 2 back to coord 1 the product is inverted: C1 = C2 Q^T R(-angle) P^T. The
            // turn by the negated angle keeps the cosine and flips only the sine.
            Mat3 X = pl.Q ? C2 : TimesTranspose(C2, j.Q);
            X = TurnColumns(X, j.axis, c, -sn);
            C1 = pl.P ? X : TimesTranspose(X, j.P);
            // The offset p is measured along coord 1's axes, so C1 has to be finished before o1
            // can be found from o2.
            o1 = pl.locked ? o2 : o2 - C1 * p;
            Cc = C1;
            oc = o1;
        }
    } else {
        Mat3 Rrel;
        switch (j.rotation) {
            // A weld has no rotation coordinate; P alone holds its whole relative rotation.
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
                // The held angle fills its own slot and the two free ones fill the rest in order:
                // with axis 1, a = {s[r], held, s[r + 1]}.
                for (int i = 0; i < 3; ++i) a[i] = i == j.axis ? j.held : s[k++];
                Rrel = MatFromEuler({a[0], a[1], a[2]});
                break;
            }
            // The four coordinates may have drifted from unit length; without normalising, the
            // matrix would not be a pure rotation and the error would pass to every body further
            // out.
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
    // Undoes the child's mounting: Cc = Rchild childRot, so the transpose takes it off. The origin
    // needs the finished Rchild, since childOffset is in the child's axes.
    Rchild = pl.child ? Cc : TimesTranspose(Cc, j.childRot);
    originChild = oc - Rchild * j.childOffset;
    if (pOut) *pOut = p;
}

void Articulation::Columns(const TreeJoint& j, const Joint& r, Vec3 O, const double* s, double cols[6][6]) const {
    // Fills one column per freedom, translations first and then rotations, in the order of the
    // joint's rates. Each is the motion of coord 2 against coord 1, angular part first, with the
    // linear part taken at O. A reversed joint gets no sign change here; callers see to that. C1
    // and o2 in r must already come from JointFrames.
    int k = 0;
    const int t = Translations(j);
    for (int i = 0; i < 3; ++i)
        if (j.freeAxes & (1u << i)) SetTwist(cols[k++], Vec3{}, r.C1.Col(i));
    // The rotation axes pass through o2, so a unit turn about u moves the point at O with velocity
    // u x (O - o2).
    const Vec3 arm = O - r.o2;
    switch (j.rotation) {
        case JointRotation::Weld: break;
        case JointRotation::Hinge: {
            // The hinge axis is a column of C1 P. Turning about it leaves it in place, so the
            // angle is not needed.
            Vec3 u = plain_[size_t(&j - tree_.joints.data())].P ? r.C1.Col(j.axis) : r.C1 * j.P.Col(j.axis);
            SetTwist(cols[k++], u, Cross(u, arm));
            break;
        }
        case JointRotation::Universal: {
            // F follows the successive turns, so each axis is read in the frame the earlier angles
            // have produced. The held angle gives no column but still turns F: with axis 1, the
            // column for axis 2 is read after both s[t] and held have been applied.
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
            // A ball has four coordinates but three rates, the angular velocity along coord 1's
            // axes, so nq is one more than nv.
            for (int i = 0; i < 3; ++i) {
                Vec3 u = r.C1.Col(i);
                SetTwist(cols[k++], u, Cross(u, arm));
            }
            break;
    }
}

// ---------------------------------------------------------------------------
// Poses and velocities from the joint coordinates, from the roots out
// ---------------------------------------------------------------------------

void Articulation::Kinematics(const double* y, bool velocities) {
    // A new pose (any coordinate changed) makes the poses, factorisations and prepared rows
    // stale; an unchanged one keeps them.
    size_t at = 0;
    // The size is tested before the resize below, so a key of another length cannot pass as a
    // match.
    bool same = posesValid_ && poseKey_.size() == size_t(poseSize_);
    poseKey_.resize(size_t(poseSize_));
    for (const Link& j : links_)
        for (int c = 0; c < j.nq; ++c, ++at) {
            // The comparison is exact, and a NaN differs even from itself, so such a state is
            // computed anew each time. The key is still copied in full after the first difference,
            // or it would mix two poses.
            same = same && poseKey_[at] == y[j.q + c];
            poseKey_[at] = y[j.q + c];
        }
    if (!same) {
        // Refactor and the velocity test compare their own stored version with this one, so
        // raising it is what makes their results stale.
        ++poseVersion_;
        Poses(y);
        posesValid_ = true;
    }
    if (velocities) {
        // The same velocities at the same pose as the step's end left (an evaluation right
        // after it) leave the motions as they are.
        bool sameVelocities = velocityVersion_ == poseVersion_ && velocityKey_.size() == size_t(tree_.dofs);
        // A match is possible only after RememberVelocities has stored a key for this pose
        // version; Velocities and TakeVelocities both reset the version to 0.
        for (size_t k = 0; k < tree_.joints.size() && sameVelocities; ++k) {
            const Link& j = links_[k];
            for (int c = 0; c < j.nv; ++c)
                sameVelocities = sameVelocities && velocityKey_[size_t(j.dof + c)] == y[j.q + j.nq + c];
        }
        if (!sameVelocities) Velocities(y);
    }
    // Only the pointer is kept. BodyStates later copies free and anchored bodies through it, so y
    // has to stay alive and unchanged until then.
    lastState_ = y;
    packedReady_ = false;
}

void Articulation::Poses(const double* y) {
    const size_t nb = model_.bodies.size();
    // Parents have to come before their children in tree_.joints: each joint reads the rotation,
    // origin and reference point written earlier in this same loop.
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
            // The state holds the centre of mass, while joints are mounted relative to the body's
            // origin, so the origin is worked out here for the children.
            origins_[b] = m.x - m.R * com;
            // A loose body needs no columns or reference point, since Refactor skips it and Solve
            // treats it on its own.
            if (j.loose) continue;
            point_[k] = m.x;
            // The first three columns are world axes and the last three are the body's axes,
            // matching a free state's world linear velocity and body angular velocity.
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
        // All joints of one tree share the root's point, so the twists, wrenches and inertias of
        // parent and child can be added without shifting. The root takes the coord on its parent
        // side.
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
                // With one freedom and no hinge, the joint is a slider along its single free axis:
                // freeAxes 4 gives axis 2.
                int axis = (j.freeAxes & 1) ? 0 : (j.freeAxes & 2) ? 1 : 2;
                col = {Vec3{}, r.C1.Col(axis)};
            }
            // On a reversed joint the child carries coord 1, so its motion against the parent is
            // the opposite of coord 2's against coord 1. After this, V = Vp + S qd holds for both
            // senses.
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
        // A body without a joint has zero velocity here, whatever the velocity entries of its
        // block say.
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
    // Vouches that the motions now held belong to y at the current pose, so a following Kinematics
    // can keep them. Nothing is checked here; the caller has to have brought them into agreement.
    velocityVersion_ = poseVersion_;
    velocityKey_.resize(size_t(tree_.dofs));
    for (const Link& j : links_)
        for (int c = 0; c < j.nv; ++c) velocityKey_[size_t(j.dof + c)] = y[j.q + j.nq + c];
}

void Articulation::Velocities(const double* y) {
    // The motions are about to change, so the stored key no longer describes them.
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
            // The term v x w cancels the w x v that SetBodyAcceleration adds, which leaves the
            // first three accelerations equal to those of the centre of mass.
            r.c = {Vec3{}, Cross(m.v, m.w)};
            continue;
        }
        const Vec3 O = point_[k];
        const Twist Vp = j.up >= 0 ? joints_[size_t(j.up)].V : Twist{};
        const double* qd = s + j.nq;
        if (j.nv == 1) {
            const Twist rel = qd[0] * TwistFromArray(r.S[0]);
            r.V = Vp + rel;
            // Using Vp rather than the joint's own V makes no difference, because the product of
            // rel with itself is zero. That also makes the line right for reversed joints.
            r.c = CrossM(Vp, rel);
            m.w = r.V.w;
            // V is the velocity at the shared point O; moving it to the centre of mass adds w x (x
            // - O).
            m.v = r.V.v + Cross(m.w, m.x - O);
            continue;
        }
        // The joint's own columns (coord 1 to coord 2) give the velocity products: each
        // axis turns with the frame it is fixed in.
        const double sign = j.reversed ? -1.0 : 1.0;
        // Takes the sign back out of S, so that the steps below can go from coord 1 to coord 2
        // whichever of them the child carries.
        double cols[6][6];
        for (int c = 0; c < j.nv; ++c)
            for (int e = 0; e < 6; ++e) cols[c][e] = sign * r.S[c][e];
        Twist rel;
        for (int c = 0; c < j.nv; ++c) AddCol(rel, cols[c], qd[c]);
        r.V = j.reversed ? Vp - rel : Vp + rel;
        // cur starts as coord 1's velocity. On a reversed joint that is the child's, so r.V has to
        // be known before this line.
        Twist cur = j.reversed ? r.V : Vp, cc;
        const int t = j.translations;
        Twist step;
        // The sliding axes are all fixed in coord 1 and do not turn one another, so they go in as
        // a single step.
        for (int c = 0; c < t; ++c) AddCol(step, cols[c], qd[c]);
        cc += CrossM(cur, step);
        cur += step;
        if (j.rotation == JointRotation::Universal) {
            // The second free axis is carried round by the first, so s1 joins cur before the
            // product for s2 is taken. Lumping the two together would lose the term s1 x s2.
            Twist s1, s2;
            AddCol(s1, cols[t], qd[t]);
            AddCol(s2, cols[t + 1], qd[t + 1]);
            cc += CrossM(cur, s1);
            cur += s1;
            cc += CrossM(cur, s2);
        } else if (j.nv > t) {
            // A ball's three axes are all fixed in coord 1 and a hinge has just one, so a single
            // product covers the rotation once the translation is in cur.
            Twist rot;
            for (int c = t; c < j.nv; ++c) AddCol(rot, cols[c], qd[c]);
            cc += CrossM(cur, rot);
        }
        // A reversed joint subtracts its relative motion, so its velocity products change sign
        // too.
        r.c = j.reversed ? Twist{-cc.w, -cc.v} : cc;
        m.w = r.V.w;
        m.v = r.V.v + Cross(m.w, m.x - O);
    }
}

// ---------------------------------------------------------------------------
// Body states of the tree's pose
// ---------------------------------------------------------------------------

const double* Articulation::BodyStates() {
    // Packs at most once after each Kinematics or TakeVelocities, both of which clear the flag.
    if (packedReady_) return packed_.data();
    const size_t nb = model_.bodies.size();
    for (size_t i = 0; i < nb; ++i) {
        double* p = &packed_[i * kBodyStateSize];
        const int jk = tree_.jointOf[i];
        if (jk < 0 || tree_.joints[size_t(jk)].free) {
            // These blocks are already body states, and copying them keeps the quaternion's sign
            // and digits. The other bodies get theirs from the matrix, where the sign is whatever
            // QuatFromMat picks.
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

// ---------------------------------------------------------------------------
// Joint coordinates from body states
// ---------------------------------------------------------------------------

// The given poses and velocities need not be ones the tree can take (after an assembly,
// or states written by hand): each joint takes the coordinates that put its child's coord
// where the given pose does, against its parent as the tree has it, and the rates closest
// to the given velocities.

namespace {

// An angle raw moved by whole turns to the one nearest previous (when asked, and known).
double NearTurn(double raw, double previous, bool keepTurns) {
    // For example raw 0.1 with previous 12.5: 12.4 / 6.283 rounds to 2 turns, giving 12.67, so a
    // joint wound up twice stays wound. A previous value that is not finite cannot guide the
    // choice, and raw is returned.
    if (!keepTurns || !std::isfinite(previous)) return raw;
    const double turn = 2.0 * 3.14159265358979323846;
    return raw + turn * std::round((previous - raw) / turn);
}

}  // namespace

// The coordinates (s) of joint j putting its child's coord where the given body state g
// (pose Rg) puts it, the parent at (Rp, op): its translations, then its rotation read
// from the relative rotation of its two coords.
void Articulation::JointCoordinatesFrom(const TreeJoint& j, const double* g, const Mat3& Rg, const Mat3& Rp,
                                        const Vec3& op, double* s, bool keepTurns) const {
    const BodyModel& bm = model_.bodies[size_t(j.body)];
    Vec3 xg{g[0], g[1], g[2]};
    Vec3 originG = xg - Rg * bm.com;
    // Runs the end of JointFrames backwards: from the given body pose to the coord mounted on the
    // child.
    Mat3 Cc = Rg * j.childRot;
    Vec3 oc = originG + Rg * j.childOffset;
    Mat3 Rfp = j.parent < 0 ? j.parentRot : Rp * j.parentRot;
    Vec3 ofp = j.parent < 0 ? j.parentOffset : op + Rp * j.parentOffset;
    const Mat3& C1 = j.reversed ? Cc : Rfp;
    const Mat3& C2 = j.reversed ? Rfp : Cc;
    const Vec3& o1 = j.reversed ? oc : ofp;
    const Vec3& o2 = j.reversed ? ofp : oc;
    Vec3 p = TransposeTimes(C1, o2 - o1);
    Mat3 Rrel = Transpose(C1) * C2;
    int r = 0;
    // Only the free axes are stored. Any offset the given pose has along a locked axis is dropped,
    // and JointFrames puts the locked value back.
    for (int i = 0; i < 3; ++i)
        if (j.freeAxes & (1u << i)) s[r++] = p[i];
    switch (j.rotation) {
        case JointRotation::Weld: break;
        case JointRotation::Hinge: {
            // With P and Q taken off, a pose the hinge can take leaves a pure turn, and the two
            // atan2 arguments are 2 sin and 2 cos of its angle: at 30 degrees, atan2(1, 1.732).
            // For other poses this gives the turn about the axis closest to M.
            Mat3 M = Transpose(j.P) * Rrel * Transpose(j.Q);
            int a = j.axis, i1 = (a + 1) % 3, i2 = (a + 2) % 3;
            s[r] = NearTurn(std::atan2(M.m[i2][i1] - M.m[i1][i2], M.m[i1][i1] + M.m[i2][i2]), s[r], keepTurns);
            break;
        }
        case JointRotation::Universal: {
            Mat3 E = Rrel;
            // A held first or last angle can be stripped from its end of the product before the
            // angles are read. A held middle one lies between the other two, so the rotation is
            // then read whole.
            if (j.axis == 0) E = Transpose(RotX(j.held)) * Rrel;
            if (j.axis == 2) E = Rrel * Transpose(RotZ(j.held));
            Vec3 a = EulerFromMat(E);
            int k2 = r;
            for (int i = 0; i < 3; ++i)
                if (i != j.axis) { s[k2] = NearTurn(a[i], s[k2], keepTurns); ++k2; }
            break;
        }
        case JointRotation::Ball: {
            Quat q = QuatFromMat(Rrel);
            // q and -q are the same rotation; taking the one on the previous value's side keeps
            // the coordinates from jumping.
            if (keepTurns && q.w * s[r] + q.x * s[r + 1] + q.y * s[r + 2] + q.z * s[r + 3] < 0.0)
                q = {-q.w, -q.x, -q.y, -q.z};
            s[r] = q.w; s[r + 1] = q.x; s[r + 2] = q.y; s[r + 3] = q.z;
            break;
        }
    }
}

// Joint k's child at the pose its coordinates s give, and the joint rates whose motion
// comes closest (least squares over the joint's columns, S^T S qd = S^T dV) to the given
// velocities of g against the parent's.
void Articulation::JointMotionFrom(size_t k, const double* g, const Mat3& Rg, const Mat3& Rp, const Vec3& op,
                                   double* s) {
    const TreeJoint& j = tree_.joints[k];
    const size_t b = size_t(j.body);
    const BodyModel& bm = model_.bodies[b];
    Joint& jr = joints_[k];
    BodyMotion& m = bodies_[b];
    Mat3 C2t;
    Vec3 o1t;
    // The frames are made again from the coordinates just found, not from the given pose, so the
    // children attach to a pose the tree can really take.
    JointFrames(j, s, Rp, op, jr.C1, o1t, C2t, jr.o2, m.R, origins_[b]);
    m.x = origins_[b] + m.R * bm.com;
    if (size_t(j.root) == k) point_[k] = j.reversed ? jr.o2 : o1t;
    else point_[k] = point_[size_t(j.root)];
    const Vec3 O = point_[k];
    double cols[6][6];
    Columns(j, jr, O, s, cols);
    // Extract does not set the joints' V, so the parent's motion is read from its body and moved
    // from its centre of mass to O.
    const Twist Vp = j.parent >= 0 ? Twist{bodies_[size_t(j.parent)].w,
                                           bodies_[size_t(j.parent)].v +
                                               Cross(bodies_[size_t(j.parent)].w, O - bodies_[size_t(j.parent)].x)}
                                   : Twist{};
    Vec3 wg = Rg * Vec3{g[10], g[11], g[12]};
    Twist Vg{wg, Vec3{g[7], g[8], g[9]} + Cross(wg, O - m.x)};
    // Columns gives the motion of coord 2 against coord 1, so the difference is taken in that same
    // sense.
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
        // A rate that comes out not finite becomes zero, so it cannot spread to the bodies further
        // out.
        for (int a = 0; a < j.nv; ++a) qd[a] = std::isfinite(sol(a)) ? sol(a) : 0.0;
    }
    // The body's motion is rebuilt from the rates kept, so the children measure theirs against
    // what this joint really does and not against the given velocity.
    Twist rel;
    for (int c = 0; c < j.nv; ++c) AddCol(rel, cols[c], qd[c]);
    Twist V = j.reversed ? Vp - rel : Vp + rel;
    m.w = V.w;
    m.v = V.v + Cross(V.w, m.x - O);
}

void Articulation::Extract(const double* in, double* y, bool keepTurns) {
    // This pass overwrites the bodies' poses but not the joint columns S, so the next Kinematics
    // has to run Poses even if the coordinates match its key.
    posesValid_ = false;
    const size_t nb = model_.bodies.size();
    for (size_t i = 0; i < nb; ++i)
        if (tree_.jointOf[i] < 0) std::memcpy(y + tree_.stateStart[i], in + i * kBodyStateSize, sizeof(double) * kBodyStateSize);
    // From the roots out: each joint reads its parent's pose and motion as just made.
    for (size_t k = 0; k < tree_.joints.size(); ++k) {
        const TreeJoint& j = tree_.joints[k];
        const size_t b = size_t(j.body);
        const double* g = in + b * kBodyStateSize;
        double* s = y + j.q;
        if (j.free) {
            // The block goes over unchanged, quaternion length included; only the matrix below
            // uses a normalised copy.
            std::memcpy(s, g, sizeof(double) * kBodyStateSize);
            BodyMotion& m = bodies_[b];
            m.R = MatFromQuat(Normalized(Quat{s[3], s[4], s[5], s[6]}));
            m.x = {s[0], s[1], s[2]};
            m.v = {s[7], s[8], s[9]};
            m.w = m.R * Vec3{s[10], s[11], s[12]};
            origins_[b] = m.x - m.R * model_.bodies[b].com;
            point_[k] = m.x;
            continue;
        }
        const Mat3 Rg = MatFromQuat(Normalized(Quat{g[3], g[4], g[5], g[6]}));
        Mat3 Rp;
        Vec3 op;
        if (j.parent >= 0) {
            Rp = bodies_[size_t(j.parent)].R;
            op = origins_[size_t(j.parent)];
        }
        JointCoordinatesFrom(j, g, Rg, Rp, op, s, keepTurns);
        JointMotionFrom(k, g, Rg, Rp, op, s);
    }
}

void Articulation::TakeVelocities(const std::vector<BodyMotion>& given, double* y) {
    // Leaves the pose alone and replaces the rates, working outward so that each joint sees its
    // parent's motion as already taken. The columns and reference points have to belong to the
    // current pose.
    for (size_t k = 0; k < tree_.joints.size(); ++k) {
        const TreeJoint& j = tree_.joints[k];
        const size_t b = size_t(j.body);
        const BodyMotion& g = given[b];
        BodyMotion& m = bodies_[b];
        double* s = y + j.q;
        if (j.free) {
            // The given angular velocity is in world axes, the free state's in the body's, hence
            // the turn by R^T.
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
            // With a single column the least squares are one division, S.d / S.S; a zero column
            // gives a zero rate.
            double n = 0.0;
            for (int e = 0; e < 6; ++e) n += r.S[0][e] * r.S[0][e];
            qd[0] = n > 0.0 ? ColDot(r.S[0], d) / n : 0.0;
        } else if (j.nv > 1) {
            // The 6 by 6 maximum lets Eigen keep these matrices on the stack, so no memory is
            // allocated per joint.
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
    // Only the bodies' motions were updated, not the joints' V and c, so the next Kinematics that
    // wants velocities has to run Velocities.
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
        // mounts holds two quaternions per joint, the parent side's at 2k and the child side's at
        // 2k + 1. A root has no parent orientation to put in front.
        Quat base = j.parent >= 0 ? out[size_t(j.parent)] * mounts[2 * k] : mounts[2 * k];
        const int r = Translations(j);
        Quat rel;
        switch (j.rotation) {
            case JointRotation::Weld: rel = QuatFromMat(j.P); break;
            case JointRotation::Hinge: rel = QuatFromMat(j.P) * QuatAbout(j.axis, s[r]) * QuatFromMat(j.Q); break;
            case JointRotation::Universal: {
                int q = r;
                // Multiplies the turns up in the order x, y, z, the held one included, so the
                // default Quat has to be the identity.
                for (int i = 0; i < 3; ++i) rel = rel * QuatAbout(i, i == j.axis ? j.held : s[q++]);
                break;
            }
            case JointRotation::Ball: rel = Normalized(Quat{s[r], s[r + 1], s[r + 2], s[r + 3]}); break;
        }
        // For a unit quaternion the conjugate is the inverse, so this is the same step back from
        // coord 2 to coord 1 as in JointFrames.
        Quat side = j.reversed ? base * Conj(rel) : base * rel;
        out[size_t(j.body)] = Normalized(side * Conj(mounts[2 * k + 1]));
    }
}

}  // namespace

void Articulation::MatchSigns(const double* bodies, const double* y, std::vector<int8_t>& signs) const {
    std::vector<Quat> q;
    ComposeQuats(tree_, mountQuats_, y, model_.bodies.size(), q);
    // Records for each body whether its composed quaternion points away from the given one.
    // BodyStatesOf applies these signs later, so its output goes on from the given states without
    // a flip. A dot product of exactly zero keeps +1.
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
        // Bodies beyond the end of signs count as positive, so an empty vector means no flips.
        double sgn = i < signs.size() && signs[i] < 0 ? -1.0 : 1.0;
        BodyState& s = out[i];
        s.com = m.x;
        s.q = {sgn * q[i].w, sgn * q[i].x, sgn * q[i].y, sgn * q[i].z};
        s.comVelocity = m.v;
        s.omega = TransposeTimes(m.R, m.w);
        // A free body reports the quaternion and angular velocity straight from y, with neither
        // sign nor normalising applied.
        if (tree_.jointOf[i] >= 0 && tree_.joints[size_t(tree_.jointOf[i])].free) {
            const double* b = y + tree_.stateStart[i];
            s.q = {b[3], b[4], b[5], b[6]};
            s.omega = {b[10], b[11], b[12]};
        }
    }
}


// ---------------------------------------------------------------------------
// The state's rate, and the integrator's moves on the state
// ---------------------------------------------------------------------------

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
        // The accelerations are those of the last Solve, so it has to have run for this same y.
        const double* a = qdd_.data() + j.dof;  // a fixed joint has no entries
        if (j.free) {
            Quat q{s[3], s[4], s[5], s[6]};
            // The angular velocity is in body axes, so it multiplies on the right. The rate is
            // perpendicular to q and so does not change its length to first order.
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
            // A ball's rates are along coord 1's axes, the outer frame, so here they multiply on
            // the left. Swapping the order would read them in coord 2's axes.
            Quat dq = Quat{0.0, v[t], v[t + 1], v[t + 2]} * q;
            d[t] = 0.5 * dq.w; d[t + 1] = 0.5 * dq.x; d[t + 2] = 0.5 * dq.y; d[t + 3] = 0.5 * dq.z;
        }
        // The block holds nq coordinates and then nv rates, so the accelerations start at nq: at
        // entry 7 for a ball with three translations.
        for (int c = 0; c < j.nv; ++c) d[j.nq + c] = a[c];
    }
}

void Articulation::AdvancePositions(double* y, double h) const {
    // Moves the coordinates by h times the rates y holds at the time of the call, so whether those
    // are old or updated is up to the caller. Bodies without a joint are not visited and stay put.
    for (const TreeJoint& j : tree_.joints) {
        double* s = y + j.q;
        if (j.free) {
            s[0] += h * s[7]; s[1] += h * s[8]; s[2] += h * s[9];
            // The turn multiplies on the right for body-axis rates and, for a ball further down,
            // on the left, the same sides as in Derivative.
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
        // Finds where the block's quaternion starts: after the centre of mass for free and
        // anchored bodies, after the translations for a ball, so a ball with two of them has it at
        // entries 2 to 5. Other joints have none and are skipped.
        int at = -1;
        if (k < 0 || tree_.joints[size_t(k)].free) at = 3;
        else if (tree_.joints[size_t(k)].rotation == JointRotation::Ball) at = Translations(tree_.joints[size_t(k)]);
        if (at < 0) continue;
        Quat q = Normalized(Quat{s[at], s[at + 1], s[at + 2], s[at + 3]});
        // Even a last-digit change to a joint's quaternion counts as a new pose in the exact
        // comparison Kinematics makes, so normalising after it can cost a full recomputation.
        s[at] = q.w; s[at + 1] = q.x; s[at + 2] = q.y; s[at + 3] = q.z;
    }
}

}  // namespace pdeng
