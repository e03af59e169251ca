/*
 * Holds a rotation as three angles, with a matrix built from them on demand and, after an
 * inversion, the angles of the opposite rotation. Setting angles discards the matrix until a
 * reader calls UpdateMatrix; setting a matrix derives the angles at once. Two flags tell which of
 * the cached parts match the current angles, so code that changes the angles must update both.
 */
#include "core/Orientation.h"

#include <cmath>
#include <utility>

#include "core/NumberFormat.h"
#include "core/Quaternion.h"

void SinCosSnapped(double a, double* s, double* c) {
    *s = std::sin(a);
    *c = std::cos(a);
    // Rounding leaves sin(pi) at about 1.2e-16 instead of 0. Such a value becomes 0 and its
    // partner exactly 1 or -1, so quarter turns give exact matrix entries.
    if (-1e-13 <= *s && *s <= 1e-13) {
        *s = 0.0;
        *c = *c > 0 ? 1.0 : -1.0;
    } else if (-1e-13 <= *c && *c <= 1e-13) {
        *c = 0.0;
        *s = *s > 0 ? 1.0 : -1.0;
    }
}

double ClampedAsin(double v) {
    // Rounding can push a matrix entry slightly past 1, where std::asin would return NaN.
    if (v > 1.0 || std::isnan(v)) return kHalfPi;
    if (v < -1.0) return -kHalfPi;
    return std::asin(v);
}

Orientation::Orientation() { SetIdentity(); }

Orientation::Orientation(double a1, double a2, double a3)
    : angles_{a1, a2, a3}, inverseCached_(0), savedAngles_{0, 0, 0}, matrixValid_(0) {}

Orientation::Orientation(const Matrix34& m) : angles_{0, 0, 0}, inverseCached_(0), savedAngles_{0, 0, 0}, matrixValid_(0) {
    SetMatrix(m.Rotation());
}

Orientation::Orientation(const Orientation& other)
    : angles_{other.angles_[0], other.angles_[1], other.angles_[2]},
      inverseCached_(other.inverseCached_),
      savedAngles_{0, 0, 0},
      matrixValid_(other.matrixValid_) {
    if (inverseCached_) {
        for (int i = 0; i < 3; ++i) savedAngles_[i] = other.savedAngles_[i];
    }
    if (matrixValid_) matrix_ = other.matrix_;
}

Orientation& Orientation::operator=(const Orientation& other) {
    for (int i = 0; i < 3; ++i) {
        angles_[i] = other.angles_[i];
        savedAngles_[i] = other.savedAngles_[i];
    }
    inverseCached_ = other.inverseCached_;
    matrixValid_ = other.matrixValid_;
    matrix_ = other.matrix_;
    return *this;
}

void Orientation::SetIdentity() {
    for (int i = 0; i < 3; ++i) angles_[i] = savedAngles_[i] = 0.0;
    matrix_ = Matrix3();
    // The identity is its own inverse, so the zero saved angles are already right.
    inverseCached_ = 1;
    matrixValid_ = 1;
}

void Orientation::SetAngles(double a1, double a2, double a3) {
    angles_[0] = a1;
    angles_[1] = a2;
    angles_[2] = a3;
    inverseCached_ = 0;
    matrixValid_ = 0;
}

void Orientation::SetMatrix(const Matrix3& m) {
    inverseCached_ = 0;
    // Invert passes matrix_ itself, which needs no copy.
    if (&m != &matrix_) matrix_ = m;
    matrixValid_ = 1;
    const auto& r = matrix_.m;
    // With the cosine of a2 near zero, the entries used in the other branch nearly vanish and no
    // longer determine a1 and a3.
    if (NearlyEqual(std::fabs(r[0][2]), 1.0, 1e-12)) {
        // Gimbal lock: a1 and a3 turn about the same axis; put it all in a1.
        angles_[0] = SafeAtan2(r[2][1], r[1][1]);
        angles_[1] = r[0][2] > 0 ? kHalfPi : -kHalfPi;
        angles_[2] = 0.0;
    } else {
        // Both arguments carry the factor cos(a2), positive for a2 between -pi/2 and pi/2, so it
        // does not affect the angle.
        angles_[0] = SafeAtan2(-r[1][2], r[2][2]);
        angles_[1] = ClampedAsin(r[0][2]);
        angles_[2] = SafeAtan2(-r[0][1], r[0][0]);
    }
}

void Orientation::SetFromQuaternion(const Quaternion& q) {
    Matrix34 m;
    q.GetMatrix34(m);
    SetMatrix(m.Rotation());
}

void Orientation::SetAnglesAndMatrix(const double angles[3], const Matrix3& m) {
    // SetAngles clears matrixValid_, so the flag is set after it. Nothing checks that the angles
    // and the matrix agree; the caller must pass a matching pair.
    SetAngles(angles[0], angles[1], angles[2]);
    matrix_ = m;
    matrixValid_ = 1;
}

bool Orientation::HasZeroAngles() const { return angles_[0] == 0.0 && angles_[1] == 0.0 && angles_[2] == 0.0; }

void Orientation::UpdateMatrix() const {
    if (matrixValid_) return;
    double s1, c1, s2, c2, s3, c3;
    SinCosSnapped(angles_[0], &s1, &c1);
    SinCosSnapped(angles_[1], &s2, &c2);
    SinCosSnapped(angles_[2], &s3, &c3);
    auto& r = matrix_.m;
    // The product Rx(a1) * Ry(a2) * Rz(a3) for column vectors: a vector turns about z first, then
    // y, then x. With a3 = pi/2 and the others 0, (1, 0, 0) becomes (0, 1, 0).
    r[0][0] = c3 * c2;
    r[0][1] = -s3 * c2;
    r[0][2] = s2;
    r[1][0] = c3 * s2 * s1 + s3 * c1;
    r[1][1] = c3 * c1 - s3 * s2 * s1;
    r[1][2] = -c2 * s1;
    r[2][0] = s3 * s1 - c3 * s2 * c1;
    r[2][1] = s3 * s2 * c1 + c3 * s1;
    r[2][2] = c2 * c1;
    matrixValid_ = 1;
}

const Matrix3& Orientation::GetMatrix() const {
    UpdateMatrix();
    return matrix_;
}

void Orientation::GetMatrix34(Matrix34& out) const {
    UpdateMatrix();
    out.SetRotation(matrix_);
    out.SetTranslation(Vector3(0, 0, 0));
}

void Orientation::Rotate(Vector3& out, const Vector3& v) const {
    UpdateMatrix();
    const auto& r = matrix_.m;
    // Computed in full before `out` is written, since RotateVector passes the same vector for
    // both.
    Vector3 result(r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z, r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z,
                   r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z);
    out = result;
}

void Orientation::RotateVector(Vector3& v) const { Rotate(v, v); }

void Orientation::Rotate(double v[3]) const {
    Vector3 w(v);
    Rotate(w, w);
    w.Get(v);
}

void Orientation::Compose(const Orientation& other) {
    if (other.HasZeroAngles()) return;
    // Copying keeps the other's exact angles, with no round trip through a matrix.
    if (HasZeroAngles()) {
        *this = other;
        return;
    }
    UpdateMatrix();
    other.UpdateMatrix();
    const Orientation& rhs = other;
    Matrix3 product;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            // This matrix stands on the left, so `other` acts on a vector first.
            for (int k = 0; k < 3; ++k) sum += matrix_.m[i][k] * rhs.matrix_.m[k][j];
            product.m[i][j] = sum;
        }
    }
    SetMatrix(product);
}

Orientation Orientation::operator*(const Orientation& other) const {
    Orientation result(*this);
    result.Compose(other);
    return result;
}

void Orientation::Invert() {
    if (inverseCached_) {
        // Swapping makes a second inversion restore the earlier angles exactly, without rounding.
        for (int i = 0; i < 3; ++i) std::swap(angles_[i], savedAngles_[i]);
        if (matrixValid_) TransposeMatrix();
        return;
    }
    for (int i = 0; i < 3; ++i) savedAngles_[i] = angles_[i];
    inverseCached_ = 1;
    int nonZero = 0;
    for (double a : angles_) {
        if (a != 0.0) ++nonZero;
    }
    // A turn about a single axis is undone by negating its angle. With several, the order of the
    // turns must be reversed too, so the angles are derived again from the transpose, which is a
    // rotation's inverse.
    if (nonZero > 1) {
        UpdateMatrix();
        TransposeMatrix();
        SetMatrix(matrix_);
        // SetMatrix has cleared the flag, though savedAngles_ still holds the angles from before
        // the inversion.
        inverseCached_ = 1;
    } else {
        for (double& a : angles_) a = -a;
        if (matrixValid_) TransposeMatrix();
    }
}

void Orientation::TransposeMatrix() {
    auto& r = matrix_.m;
    std::swap(r[0][1], r[1][0]);
    std::swap(r[0][2], r[2][0]);
    std::swap(r[1][2], r[2][1]);
}
