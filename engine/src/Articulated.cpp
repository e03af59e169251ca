// The articulation's set-up: the tree's links, joints and buffers laid out once from the
// model. The passes of a step are in files of their own, in the order a step runs them:
// ArticulatedKinematics.cpp (joint frames, body poses and velocities from the joint
// coordinates), ArticulatedMass.cpp (the articulated-body factorisation at a pose and the
// solve for the joint accelerations), ArticulatedRows.cpp (the response M^-1 of loads, the
// rows' Jacobians on the tree, their preparation J M^-1 J^T and the solve of their
// multipliers) and ArticulatedProjection.cpp (after the move: velocities carried onto the
// tree, drift projected out of the positions, the impulses and the joints' loads).
#include "Articulated.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <Eigen/Cholesky>

#include "ArticulatedDetail.h"

namespace pdeng {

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

// Set-up, once per model: about a hundred lines of sizing and filling the passes' storage
// (the joints' plain flags and mount rotations, the column pool, the packed links, the
// dense parts, the simple joints, the anchored bodies' poses), each part a few lines.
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
    // The first joint of each constraint, for the loads a constraint reports.
    jointOfConstraint_.assign(model.constraints.size(), -1);
    for (size_t k = 0; k < tree.joints.size(); ++k) {
        const int c = tree.joints[k].constraint;
        if (c >= 0 && size_t(c) < jointOfConstraint_.size() && jointOfConstraint_[size_t(c)] < 0)
            jointOfConstraint_[size_t(c)] = int(k);
    }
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

}  // namespace pdeng
