#pragma once
// A rotation as a quaternion (w, x, y, z), with its 3x3 matrix cached. The
// exchange form of rotations between frames, streams and the simulation run.

#include "core/Matrix34.h"
#include "core/Vector3.h"

class Quaternion {
public:
    Quaternion();  // identity (1, 0, 0, 0)
    // Taken as given, not normalised.
    Quaternion(double w, const Vector3& xyz);
    explicit Quaternion(const Matrix34& m);

    double W() const { return w_; }
    double X() const { return x_; }
    double Y() const { return y_; }
    double Z() const { return z_; }
    // Sets the four components (not normalised) and clears the caches.
    void Set(double w, double x, double y, double z);

    double SquaredNorm() const { return w_ * w_ + x_ * x_ + y_ * y_ + z_ * z_; }
    void SetIdentity();
    // Brings the squared norm into [0.99999999, 1.00000001]; a quaternion with
    // squared norm below 0.1 (or NaN) becomes the identity, and w exactly 1
    // drops x, y, z. Leaves the matrix cache as it is.
    void Normalize();
    void UpdateMatrix() const;
    void SetFromMatrix(const Matrix34& m);
    void GetMatrix34(Matrix34& out) const;
    bool IsMatrixValid() const { return matrixValid_ != 0; }
    void ClearCaches();

private:
    double w_, x_, y_, z_;
    mutable Matrix3 matrix_;
    mutable int matrixValid_;
};
