/*
 * Applies and edits a 3x4 affine matrix. Points are rotated first and shifted afterwards, so the
 * translation methods work along the target axes and leave the rotation part alone, just as
 * SetRotation leaves the translation.
 */
#include "core/Matrix34.h"

namespace {

// The row keeps what was last written to it, so reading through a bad index need not give zeros.
double* ScratchRow() {
    thread_local double scratch[4] = {0, 0, 0, 0};
    return scratch;
}

}  // namespace

Matrix34::Matrix34() : m{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}} {}

double* Matrix34::Row(int i) { return (i >= 0 && i < 3) ? m[i] : ScratchRow(); }

const double* Matrix34::Row(int i) const { return (i >= 0 && i < 3) ? m[i] : ScratchRow(); }

Vector3 Matrix34::TransformPoint(const Vector3& p) const {
    double v[3] = {p.x, p.y, p.z};
    TransformPoint(v);
    return Vector3(v);
}

void Matrix34::TransformPoint(double p[3]) const {
    // Collected apart, because each output needs all three inputs still unchanged.
    double out[3];
    for (int i = 0; i < 3; ++i) out[i] = m[i][0] * p[0] + m[i][1] * p[1] + m[i][2] * p[2] + m[i][3];
    for (int i = 0; i < 3; ++i) p[i] = out[i];
}

void Matrix34::AddTranslation(const Vector3& v) {
    m[0][3] += v.x;
    m[1][3] += v.y;
    m[2][3] += v.z;
}

Vector3 Matrix34::GetTranslation() const { return Vector3(m[0][3], m[1][3], m[2][3]); }

void Matrix34::SetTranslation(const Vector3& v) {
    m[0][3] = v.x;
    m[1][3] = v.y;
    m[2][3] = v.z;
}

// Covers the 3x3 part only: 3 for the identity, whatever the translation.
double Matrix34::Trace() const { return m[0][0] + m[1][1] + m[2][2]; }

Matrix3 Matrix34::Rotation() const {
    Matrix3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = m[i][j];
    return r;
}

void Matrix34::SetRotation(const Matrix3& r) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m[i][j] = r.m[i][j];
}
