#pragma once
// A rotation kept as three Euler angles, R = Rx(a1) * Ry(a2) * Rz(a3) applied
// to column vectors, with the 3x3 matrix built from them on demand.
//
// The angles are always current. The matrix is a cache behind matrixValid; a
// second cache keeps the angles of the inverse so that inverting twice gives
// back the exact angles one started from.

#include "core/Matrix34.h"
#include "core/Vector3.h"

class Quaternion;

// sin and cos with values within 1e-13 of 0 snapped to 0 (and the other to
// +-1), so quarter turns give exact matrices.
void SinCosSnapped(double a, double* s, double* c);
// asin clamped: +pi/2 above 1 (and for NaN), -pi/2 below -1.
double ClampedAsin(double v);
inline bool NearlyEqual(double a, double b, double tol) { return (a > b ? a - b : b - a) <= tol; }

class Orientation {
public:
    Orientation();  // identity
    Orientation(double a1, double a2, double a3);
    explicit Orientation(const Matrix34& m);
    // Copies the caches only where their flags say they hold something.
    Orientation(const Orientation& other);
    // Copies the whole record, caches included.
    Orientation& operator=(const Orientation& other);

    void SetIdentity();
    void SetAngles(double a1, double a2, double a3);  // clears both caches
    void SetXRotation(double a) { SetAngles(a, 0.0, 0.0); }
    void SetYRotation(double a) { SetAngles(0.0, a, 0.0); }
    // Derives the angles from a rotation matrix (kept as the cached matrix).
    void SetMatrix(const Matrix3& m);
    void SetFromQuaternion(const Quaternion& q);
    // Angles and matrix taken as given, without checking that they agree (the
    // form in which both are stored).
    void SetAnglesAndMatrix(const double angles[3], const Matrix3& m);

    double GetAngle(int i) const { return angles_[i]; }
    const double* GetAngles() const { return angles_; }
    bool IsMatrixValid() const { return matrixValid_ != 0; }
    bool IsInverseCached() const { return inverseCached_ != 0; }
    // True when every angle is +0 or -0.
    bool HasZeroAngles() const;

    // The matrix is a cache: building it does not change the rotation, so
    // these are const.
    void UpdateMatrix() const;
    // The matrix, built first when needed.
    const Matrix3& GetMatrix() const;
    void GetMatrix34(Matrix34& out) const;

    void Rotate(Vector3& out, const Vector3& v) const;
    void RotateVector(Vector3& v) const;
    void Rotate(double v[3]) const;

    // this = this * other.
    void Compose(const Orientation& other);
    Orientation operator*(const Orientation& other) const;
    void RotateAboutX(double a) { Compose(Orientation(a, 0.0, 0.0)); }
    void RotateAboutZ(double a) { Compose(Orientation(0.0, 0.0, a)); }

    void Invert();
    void TransposeMatrix();

private:
    double angles_[3];
    int inverseCached_;
    double savedAngles_[3];
    mutable int matrixValid_;
    mutable Matrix3 matrix_;
};
