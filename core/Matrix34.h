#pragma once
// Affine transform as three rows of four doubles: the first three entries of a
// row are the rotation part, the fourth that row's translation component.
// Points are column vectors: p'[i] = row[i] . (p, 1).

#include "core/Vector3.h"

// A 3x3 matrix, row-major.
struct Matrix3 {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

class Matrix34 {
public:
    Matrix34();  // identity, zero translation

    // Row i; an index outside 0..2 gives a scratch row (one per thread) so
    // that a bad index cannot write into another matrix.
    double* Row(int i);
    const double* Row(int i) const;

    Vector3 TransformPoint(const Vector3& p) const;
    void TransformPoint(double p[3]) const;
    void AddTranslation(const Vector3& v);
    Vector3 GetTranslation() const;
    void SetTranslation(const Vector3& v);
    double Trace() const;

    // The rotation part as a 3x3 matrix, and setting it.
    Matrix3 Rotation() const;
    void SetRotation(const Matrix3& r);

    double m[3][4];
};
