/*
 * Holds a rotation as four components and derives its 3x3 matrix from them only when one is
 * needed. Set lowers the matrix flag, UpdateMatrix fills the matrix and raises the flag, and
 * GetMatrix34 runs that step before copying out. In the other direction, SetFromMatrix keeps the
 * given rotation as the cached matrix and solves the components from it.
 */
#include "core/Quaternion.h"

#include <cmath>

Quaternion::Quaternion() : w_(1.0), x_(0.0), y_(0.0), z_(0.0), matrixValid_(0) {}

Quaternion::Quaternion(double w, const Vector3& xyz) : w_(w), x_(xyz.x), y_(xyz.y), z_(xyz.z), matrixValid_(0) {}

Quaternion::Quaternion(const Matrix34& m) : w_(1.0), x_(0.0), y_(0.0), z_(0.0), matrixValid_(0) { SetFromMatrix(m); }

void Quaternion::Set(double w, double x, double y, double z) {
    ClearCaches();
    w_ = w;
    x_ = x;
    y_ = y;
    z_ = z;
}

void Quaternion::SetIdentity() { Set(1.0, 0.0, 0.0, 0.0); }

void Quaternion::ClearCaches() { matrixValid_ = 0; }

void Quaternion::Normalize() {
    if (w_ == 1.0) {
        x_ = y_ = z_ = 0.0;
        return;
    }
    const double n = SquaredNorm();
    // Written as a negation so that a NaN norm, which fails every comparison, also ends as the
    // identity.
    if (!(n >= 0.1)) {
        SetIdentity();
        return;
    }
    // A norm this close to 1 is left alone, so repeated calls do not keep disturbing the last
    // digits.
    if (0.99999999 <= n && n <= 1.00000001) return;
    const double f = 1.0 / std::sqrt(n);
    w_ *= f;
    x_ *= f;
    y_ *= f;
    z_ *= f;
}

void Quaternion::UpdateMatrix() const {
    if (matrixValid_) return;
    auto& r = matrix_.m;
    if (w_ == 1.0) {
        matrix_ = Matrix3();
    } else {
        const double w = w_, x = x_, y = y_, z = z_;
        r[0][0] = x * x - z * z - y * y + w * w;
        r[0][1] = 2 * x * y - 2 * w * z;
        r[0][2] = 2 * z * x + 2 * w * y;
        r[1][0] = 2 * x * y + 2 * w * z;
        r[1][1] = y * y - z * z - x * x + w * w;
        r[1][2] = 2 * z * y - 2 * w * x;
        r[2][0] = 2 * z * x - 2 * w * y;
        r[2][1] = 2 * z * y + 2 * w * x;
        r[2][2] = z * z - y * y - x * x + w * w;
    }
    matrixValid_ = 1;
}

void Quaternion::SetFromMatrix(const Matrix34& m) {
    matrix_ = m.Rotation();
    ClearCaches();
    // The input itself serves as the cached matrix, so the flag goes up again after ClearCaches;
    // Normalize at the end leaves it up.
    matrixValid_ = 1;
    const auto& r = matrix_.m;
    const double t = r[0][0] + r[1][1] + r[2][2];
    // For a rotation matrix 1 + t equals 4w², so here w² exceeds 0.2 and the division by 4w is
    // well conditioned.
    if (t > -0.2) {
        w_ = 0.5 * std::sqrt(1.0 + t);
        const double f = 1.0 / (4.0 * w_);
        x_ = (r[2][1] - r[1][2]) * f;
        y_ = (r[0][2] - r[2][0]) * f;
        z_ = (r[1][0] - r[0][1]) * f;
    } else {
        // Take the first component whose square is safely away from zero
        // (above 0.2), so the division below is well conditioned.
        const double h = 0.5 * t - 0.1;
        // Above h, 2 * r[0][0] - t + 1 exceeds 0.8, so x² exceeds 0.2. A half turn about x has the
        // diagonal 1, -1, -1: t = -1, h = -0.6, x = 1 and w = 0.
        if (r[0][0] > h) {
            x_ = 0.5 * std::sqrt(2.0 * r[0][0] - t + 1.0);
            const double f = 1.0 / (4.0 * x_);
            w_ = (r[2][1] - r[1][2]) * f;
            y_ = (r[0][1] + r[1][0]) * f;
            z_ = (r[0][2] + r[2][0]) * f;
        } else if (r[1][1] > h) {
            y_ = 0.5 * std::sqrt(2.0 * r[1][1] - t + 1.0);
            const double f = 1.0 / (4.0 * y_);
            w_ = (r[0][2] - r[2][0]) * f;
            x_ = (r[0][1] + r[1][0]) * f;
            z_ = (r[2][1] + r[1][2]) * f;
        } else {
            // Both other diagonal entries are at most h, so r[2][2] is at least t - 2h = 0.2 and
            // z² at least 0.4.
            z_ = 0.5 * std::sqrt(2.0 * r[2][2] - t + 1.0);
            const double f = 1.0 / (4.0 * z_);
            w_ = (r[1][0] - r[0][1]) * f;
            x_ = (r[0][2] + r[2][0]) * f;
            y_ = (r[1][2] + r[2][1]) * f;
        }
    }
    Normalize();
}

void Quaternion::GetMatrix34(Matrix34& out) const {
    UpdateMatrix();
    out.SetRotation(matrix_);
    out.SetTranslation(Vector3(0, 0, 0));
}
