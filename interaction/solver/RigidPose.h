#pragma once
// The placement of a rigid thing in the world: a rotation R (local to world
// axes) and an origin o, mapping a local point p to R p + o. Plain math for
// the geometric solver, independent of the world model's frame classes.

#include <Eigen/Core>
#include <Eigen/Geometry>

namespace solver {

struct RigidPose {
    Eigen::Matrix3d rotation = Eigen::Matrix3d::Identity();
    Eigen::Vector3d origin = Eigen::Vector3d::Zero();

    RigidPose() = default;
    RigidPose(const Eigen::Matrix3d& r, const Eigen::Vector3d& o) : rotation(r), origin(o) {}

    Eigen::Vector3d TransformPoint(const Eigen::Vector3d& p) const { return rotation * p + origin; }
    // this * other: other's placement taken in this pose's axes.
    RigidPose operator*(const RigidPose& other) const {
        return RigidPose(rotation * other.rotation, rotation * other.origin + origin);
    }
    RigidPose Inverse() const {
        const Eigen::Matrix3d rt = rotation.transpose();
        return RigidPose(rt, -(rt * origin));
    }
    bool IsFinite() const { return rotation.allFinite() && origin.allFinite(); }
};

// exp([w]x): the rotation by |w| about w (Rodrigues).
inline Eigen::Matrix3d RotationFromVector(const Eigen::Vector3d& w) {
    const double angle = w.norm();
    if (angle == 0.0) return Eigen::Matrix3d::Identity();
    return Eigen::AngleAxisd(angle, w / angle).toRotationMatrix();
}

// The rotation vector of a rotation matrix (angle in [0, pi] times the axis).
inline Eigen::Vector3d RotationVectorOf(const Eigen::Matrix3d& r) {
    const Eigen::AngleAxisd aa(r);
    return aa.angle() * aa.axis();
}

}  // namespace solver
