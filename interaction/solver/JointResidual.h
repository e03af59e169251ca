#pragma once
// The equations the geometric solver closes: one scalar residual per locked
// freedom of a relation between two frames, and the residuals that put a
// grab point onto a ray. Each comes with its gradient with respect to the
// twists of the two rigid sets that carry the frames.
//
// Freedoms are those of a joint, all in the first frame a: 0, 1, 2 the
// translations along its x, y, z axes, 3, 4, 5 the rotations about them. A
// relation's locked mask has bit i set for each locked freedom i.
//
// The residuals follow the joints' own test of whether they hold:
// - translation i: component i of R_a^T (o_b - o_a);
// - three rotations locked: the rotation vector of R_rel = R_a^T R_b;
// - two locked, free axis k: the two off-axis entries of row k of R_rel
//   (row k must stay the unit axis k);
// - one locked, about axis k: Euler angle k of R_rel with R = Rx Ry Rz.
//
// A twist (dp, dw) of a set, in world axes, moves its origin by dp and turns
// it by dw about that origin: a point x of the set moves by
// dp + dw x (x - centre), where the centre is the set's origin.

#include <vector>

#include <Eigen/Core>

#include "interaction/solver/RigidPose.h"

namespace solver {

inline constexpr unsigned kLockTranslationX = 1u;
inline constexpr unsigned kLockTranslations = 7u;
inline constexpr unsigned kLockRotationX = 8u;
inline constexpr unsigned kLockRotations = 56u;
inline constexpr unsigned kLockAll = 63u;

using TwistGradient = Eigen::Matrix<double, 1, 6>;

struct ResidualRow {
    double value = 0.0;
    // An angle (checked against the angle tolerance) rather than a length.
    bool angular = false;
    // d value / d twist of the set carrying the first frame (or the grab
    // point) and of the set carrying the second frame.
    TwistGradient first = TwistGradient::Zero();
    TwistGradient second = TwistGradient::Zero();
};

// The number of rows a locked mask gives.
int LockedRowCount(unsigned locked);

// Appends the rows of a relation between frames a and b (world poses), in
// freedom order; centreA and centreB are the origins of the sets that carry
// them.
void AppendRelationRows(const RigidPose& a, const RigidPose& b, const Eigen::Vector3d& centreA,
                        const Eigen::Vector3d& centreB, unsigned locked, std::vector<ResidualRow>& out);

// The residual values alone, in the same order.
std::vector<double> RelationResiduals(const RigidPose& a, const RigidPose& b, unsigned locked);

// Appends the rows that put `point` (of the set whose origin is `centre`)
// onto the line through `target` along `direction`: the point's offset from
// the target along two axes square to the direction. A direction shorter
// than `smallestLength` gives three rows: the point onto the target itself.
void AppendPointOnRayRows(const Eigen::Vector3d& point, const Eigen::Vector3d& centre, const Eigen::Vector3d& target,
                          const Eigen::Vector3d& direction, double smallestLength, std::vector<ResidualRow>& out);

}  // namespace solver
