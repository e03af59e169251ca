#include "interaction/solver/JointResidual.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace solver {

namespace joint_residual_cpp {

Eigen::Vector3d UnitAxis(int i) { return Eigen::Vector3d::Unit(i); }

// d r_ij, for the rotation r turned by a small w on its left ([w]x r), is
// w . (column j of r  x  e_i).
Eigen::Vector3d EntryGradient(const Eigen::Matrix3d& r, int i, int j) { return r.col(j).cross(UnitAxis(i)); }

// The inverse of the left Jacobian of the rotation vector phi: a rotation
// exp(phi) turned by w on its left has the rotation vector phi + J^-1 w.
Eigen::Matrix3d InverseLeftJacobian(const Eigen::Vector3d& phi) {
    const double angle = phi.norm();
    Eigen::Matrix3d hat;
    hat << 0, -phi.z(), phi.y(), phi.z(), 0, -phi.x(), -phi.y(), phi.x(), 0;
    double c;
    if (angle < 1e-4)
        c = 1.0 / 12.0 + angle * angle / 720.0;
    else
        c = 1.0 / (angle * angle) - 1.0 / (2.0 * angle * std::tan(0.5 * angle));
    return Eigen::Matrix3d::Identity() - 0.5 * hat + c * hat * hat;
}

// Euler angle k of r = Rx(a1) Ry(a2) Rz(a3), the way the world's frames
// take their angles from a matrix, and its gradient with respect to a turn
// on the left of r.
double EulerAngle(const Eigen::Matrix3d& r, int k, Eigen::Vector3d* gradient) {
    switch (k) {
        case 0: {
            const double y = -r(1, 2), x = r(2, 2);
            const double n = x * x + y * y;
            if (gradient)
                *gradient = n > 0.0 ? Eigen::Vector3d((x * -EntryGradient(r, 1, 2) - y * EntryGradient(r, 2, 2)) / n)
                                    : Eigen::Vector3d::Zero();
            return std::atan2(y, x);
        }
        case 1: {
            const double s = std::clamp(r(0, 2), -1.0, 1.0);
            const double c = std::sqrt(std::max(1.0 - s * s, 0.0));
            if (gradient) *gradient = c > 0.0 ? Eigen::Vector3d(EntryGradient(r, 0, 2) / c) : Eigen::Vector3d::Zero();
            return std::asin(s);
        }
        default: {
            const double y = -r(0, 1), x = r(0, 0);
            const double n = x * x + y * y;
            if (gradient)
                *gradient = n > 0.0 ? Eigen::Vector3d((x * -EntryGradient(r, 0, 1) - y * EntryGradient(r, 0, 0)) / n)
                                    : Eigen::Vector3d::Zero();
            return std::atan2(y, x);
        }
    }
}

// A rotation row: its value and its gradient g with respect to the turn w of
// b relative to a, in a's axes. Since w = R_a^T (dw_b - dw_a), the set of b
// sees R_a g and the set of a its negative.
void AppendAngularRow(double value, const Eigen::Vector3d& g, const Eigen::Matrix3d& ra, std::vector<ResidualRow>& out) {
    ResidualRow row;
    row.value = value;
    row.angular = true;
    const Eigen::Vector3d world = ra * g;
    row.first.tail<3>() = -world.transpose();
    row.second.tail<3>() = world.transpose();
    out.push_back(row);
}

}  // namespace joint_residual_cpp

int LockedRowCount(unsigned locked) { return std::popcount(locked & kLockAll); }

void AppendRelationRows(const RigidPose& a, const RigidPose& b, const Eigen::Vector3d& centreA,
                        const Eigen::Vector3d& centreB, unsigned locked, std::vector<ResidualRow>& out) {
    using namespace joint_residual_cpp;
    const Eigen::Vector3d offset = b.origin - a.origin;
    for (int i = 0; i < 3; ++i) {
        if (!(locked & (kLockTranslationX << i))) continue;
        const Eigen::Vector3d axis = a.rotation.col(i);
        ResidualRow row;
        row.value = axis.dot(offset);
        row.first.head<3>() = -axis.transpose();
        row.first.tail<3>() = -(b.origin - centreA).cross(axis).transpose();
        row.second.head<3>() = axis.transpose();
        row.second.tail<3>() = (b.origin - centreB).cross(axis).transpose();
        out.push_back(row);
    }

    const unsigned rotations = (locked & kLockRotations) >> 3;
    if (rotations == 0) return;
    const Eigen::Matrix3d rel = a.rotation.transpose() * b.rotation;
    const int count = std::popcount(rotations);
    if (count == 3) {
        const Eigen::Vector3d phi = RotationVectorOf(rel);
        const Eigen::Matrix3d inverse = InverseLeftJacobian(phi);
        for (int i = 0; i < 3; ++i) AppendAngularRow(phi[i], inverse.row(i).transpose(), a.rotation, out);
    } else if (count == 2) {
        // The free axis k: row k of the relative rotation must stay e_k.
        const int k = std::countr_zero(~rotations & 7u);
        for (int j = 0; j < 3; ++j)
            if (j != k) AppendAngularRow(rel(k, j), EntryGradient(rel, k, j), a.rotation, out);
    } else {
        const int k = std::countr_zero(rotations);
        Eigen::Vector3d g;
        const double angle = EulerAngle(rel, k, &g);
        AppendAngularRow(angle, g, a.rotation, out);
    }
}

std::vector<double> RelationResiduals(const RigidPose& a, const RigidPose& b, unsigned locked) {
    std::vector<ResidualRow> rows;
    AppendRelationRows(a, b, a.origin, b.origin, locked, rows);
    std::vector<double> values;
    values.reserve(rows.size());
    for (const ResidualRow& row : rows) values.push_back(row.value);
    return values;
}

void AppendPointOnRayRows(const Eigen::Vector3d& point, const Eigen::Vector3d& centre, const Eigen::Vector3d& target,
                          const Eigen::Vector3d& direction, double smallestLength, std::vector<ResidualRow>& out) {
    Eigen::Vector3d axes[3];
    int count = 0;
    const double length = direction.norm();
    if (!(length >= smallestLength)) {
        for (int i = 0; i < 3; ++i) axes[count++] = Eigen::Vector3d::Unit(i);
    } else {
        const Eigen::Vector3d d = direction / length;
        // The world axis least along d gives the first square axis.
        int least = 0;
        for (int i = 1; i < 3; ++i)
            if (std::fabs(d[i]) < std::fabs(d[least])) least = i;
        axes[0] = d.cross(Eigen::Vector3d::Unit(least)).normalized();
        axes[1] = d.cross(axes[0]);
        count = 2;
    }
    const Eigen::Vector3d offset = point - target;
    const Eigen::Vector3d arm = point - centre;
    for (int i = 0; i < count; ++i) {
        ResidualRow row;
        row.value = axes[i].dot(offset);
        row.first.head<3>() = axes[i].transpose();
        row.first.tail<3>() = arm.cross(axes[i]).transpose();
        out.push_back(row);
    }
}

}  // namespace solver
