// Small fixed-size vector, rotation matrix and quaternion types for the engine.
#pragma once

#include <cmath>

namespace pdeng {

struct Vec3 {
    double x = 0.0, y = 0.0, z = 0.0;
    // A zero vector, or one of three components; components by index 0, 1, 2.
    Vec3() = default;
    constexpr Vec3(double ax, double ay, double az) : x(ax), y(ay), z(az) {}
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
};

// Sums, differences and multiples, component by component.
inline Vec3 operator+(const Vec3& a, const Vec3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(const Vec3& a, const Vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator-(const Vec3& a) { return {-a.x, -a.y, -a.z}; }
inline Vec3 operator*(double s, const Vec3& a) { return {s * a.x, s * a.y, s * a.z}; }
inline Vec3 operator*(const Vec3& a, double s) { return s * a; }
inline Vec3& operator+=(Vec3& a, const Vec3& b) { a = a + b; return a; }
inline Vec3& operator-=(Vec3& a, const Vec3& b) { a = a - b; return a; }
// Scalar and vector products.
inline double Dot(const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 Cross(const Vec3& a, const Vec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Length; whether every component is finite.
inline double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }
inline bool IsFinite(const Vec3& a) { return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z); }

// Row-major 3x3 matrix.
struct Mat3 {
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The zero matrix (a default one is the identity); a row and a column.
    static Mat3 Zero() { Mat3 r; for (auto& row : r.m) for (double& v : row) v = 0.0; return r; }
    Vec3 Row(int i) const { return {m[i][0], m[i][1], m[i][2]}; }
    Vec3 Col(int j) const { return {m[0][j], m[1][j], m[2][j]}; }
};

// Matrix times vector and matrix times matrix.
inline Vec3 operator*(const Mat3& a, const Vec3& v) {
    return {Dot(a.Row(0), v), Dot(a.Row(1), v), Dot(a.Row(2), v)};
}
inline Mat3 operator*(const Mat3& a, const Mat3& b) {
    Mat3 r;
    for (int i = 0; i < 3; ++i) {
        const double a0 = a.m[i][0], a1 = a.m[i][1], a2 = a.m[i][2];
        r.m[i][0] = a0 * b.m[0][0] + a1 * b.m[1][0] + a2 * b.m[2][0];
        r.m[i][1] = a0 * b.m[0][1] + a1 * b.m[1][1] + a2 * b.m[2][1];
        r.m[i][2] = a0 * b.m[0][2] + a1 * b.m[1][2] + a2 * b.m[2][2];
    }
    return r;
}
// The transpose (the inverse of a rotation).
inline Mat3 Transpose(const Mat3& a) {
    Mat3 r;
    r.m[0][0] = a.m[0][0]; r.m[0][1] = a.m[1][0]; r.m[0][2] = a.m[2][0];
    r.m[1][0] = a.m[0][1]; r.m[1][1] = a.m[1][1]; r.m[1][2] = a.m[2][1];
    r.m[2][0] = a.m[0][2]; r.m[2][1] = a.m[1][2]; r.m[2][2] = a.m[2][2];
    return r;
}
// a b^T without forming the transpose.
inline Mat3 TimesTranspose(const Mat3& a, const Mat3& b) {
    Mat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = a.m[i][0] * b.m[j][0] + a.m[i][1] * b.m[j][1] + a.m[i][2] * b.m[j][2];
    return r;
}
// Inverse of a general 3x3 matrix; false when it is singular or not finite.
inline bool Invert(const Mat3& a, Mat3& inv) {
    const auto& m = a.m;
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    if (!(std::fabs(det) > 0.0) || !std::isfinite(det)) return false;
    inv.m[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
    inv.m[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
    inv.m[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
    inv.m[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
    inv.m[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
    inv.m[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
    inv.m[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
    inv.m[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
    inv.m[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
    return true;
}

// R S R^T for a symmetric S.
inline Mat3 RotateSymmetric(const Mat3& R, const Mat3& S) {
    Mat3 T = R * S, r;
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) {
            double v = T.m[i][0] * R.m[j][0] + T.m[i][1] * R.m[j][1] + T.m[i][2] * R.m[j][2];
            r.m[i][j] = v;
            r.m[j][i] = v;
        }
    return r;
}

// a^T v without forming the transpose: a world vector in a frame's axes.
inline Vec3 TransposeTimes(const Mat3& a, const Vec3& v) {
    return {Dot(a.Col(0), v), Dot(a.Col(1), v), Dot(a.Col(2), v)};
}

// Rotations by angle a about the x, y and z axes.
inline Mat3 RotX(double a) {
    Mat3 r; double c = std::cos(a), s = std::sin(a);
    r.m[1][1] = c; r.m[1][2] = -s; r.m[2][1] = s; r.m[2][2] = c; return r;
}
inline Mat3 RotY(double a) {
    Mat3 r; double c = std::cos(a), s = std::sin(a);
    r.m[0][0] = c; r.m[0][2] = s; r.m[2][0] = -s; r.m[2][2] = c; return r;
}
inline Mat3 RotZ(double a) {
    Mat3 r; double c = std::cos(a), s = std::sin(a);
    r.m[0][0] = c; r.m[0][1] = -s; r.m[1][0] = s; r.m[1][1] = c; return r;
}
// R = Rx(a1) * Ry(a2) * Rz(a3).
inline Mat3 MatFromEuler(const Vec3& a) { return RotX(a.x) * RotY(a.y) * RotZ(a.z); }

// Angles (a1, a2, a3) with R = Rx(a1) Ry(a2) Rz(a3); a2 in [-pi/2, pi/2].
inline Vec3 EulerFromMat(const Mat3& r) {
    double s2 = r.m[0][2];
    if (s2 > 1.0) s2 = 1.0;
    if (s2 < -1.0) s2 = -1.0;
    double a2 = std::asin(s2);
    double a1, a3;
    if (std::fabs(s2) < 1.0 - 1e-12) {
        a1 = std::atan2(-r.m[1][2], r.m[2][2]);
        a3 = std::atan2(-r.m[0][1], r.m[0][0]);
    } else {  // gimbal lock: put the whole turn into a1
        a3 = 0.0;
        a1 = std::atan2(r.m[2][1], r.m[1][1]);
    }
    return {a1, a2, a3};
}

// Hamilton quaternion, w first.
struct Quat {
    double w = 1.0, x = 0.0, y = 0.0, z = 0.0;
};

// The Hamilton product: rotation b, then a.
inline Quat operator*(const Quat& a, const Quat& b) {
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
            a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}
// Length; the unit quaternion of the same rotation (the identity for one of no length).
inline double QuatNorm(const Quat& q) { return std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z); }
inline Quat Normalized(const Quat& q) {
    double n = QuatNorm(q);
    if (!(n > 0.0) || !std::isfinite(n)) return Quat{};
    return {q.w / n, q.x / n, q.y / n, q.z / n};
}
// The rotation matrix of a unit quaternion.
inline Mat3 MatFromQuat(const Quat& q) {
    Mat3 r;
    double w = q.w, x = q.x, y = q.y, z = q.z;
    r.m[0][0] = 1 - 2 * (y * y + z * z); r.m[0][1] = 2 * (x * y - w * z); r.m[0][2] = 2 * (x * z + w * y);
    r.m[1][0] = 2 * (x * y + w * z); r.m[1][1] = 1 - 2 * (x * x + z * z); r.m[1][2] = 2 * (y * z - w * x);
    r.m[2][0] = 2 * (x * z - w * y); r.m[2][1] = 2 * (y * z + w * x); r.m[2][2] = 1 - 2 * (x * x + y * y);
    return r;
}
// The unit quaternion of a rotation matrix (Shepperd's method: the largest of w, x, y, z
// taken from the diagonal, the others from it).
inline Quat QuatFromMat(const Mat3& r) {
    Quat q;
    double tr = r.m[0][0] + r.m[1][1] + r.m[2][2];
    if (tr > 0.0) {
        double s = std::sqrt(tr + 1.0) * 2.0;
        q.w = 0.25 * s;
        q.x = (r.m[2][1] - r.m[1][2]) / s;
        q.y = (r.m[0][2] - r.m[2][0]) / s;
        q.z = (r.m[1][0] - r.m[0][1]) / s;
    } else if (r.m[0][0] > r.m[1][1] && r.m[0][0] > r.m[2][2]) {
        double s = std::sqrt(1.0 + r.m[0][0] - r.m[1][1] - r.m[2][2]) * 2.0;
        q.w = (r.m[2][1] - r.m[1][2]) / s;
        q.x = 0.25 * s;
        q.y = (r.m[0][1] + r.m[1][0]) / s;
        q.z = (r.m[0][2] + r.m[2][0]) / s;
    } else if (r.m[1][1] > r.m[2][2]) {
        double s = std::sqrt(1.0 + r.m[1][1] - r.m[0][0] - r.m[2][2]) * 2.0;
        q.w = (r.m[0][2] - r.m[2][0]) / s;
        q.x = (r.m[0][1] + r.m[1][0]) / s;
        q.y = 0.25 * s;
        q.z = (r.m[1][2] + r.m[2][1]) / s;
    } else {
        double s = std::sqrt(1.0 + r.m[2][2] - r.m[0][0] - r.m[1][1]) * 2.0;
        q.w = (r.m[1][0] - r.m[0][1]) / s;
        q.x = (r.m[0][2] + r.m[2][0]) / s;
        q.y = (r.m[1][2] + r.m[2][1]) / s;
        q.z = 0.25 * s;
    }
    if (q.w < 0.0) q = {-q.w, -q.x, -q.y, -q.z};
    return Normalized(q);
}

// Nearest rotation to a possibly non-orthonormal matrix (Gram-Schmidt on the rows,
// which keeps the first row's direction; good enough for matrices meant to be rotations).
inline bool Orthonormalize(Mat3& r) {
    Vec3 a = r.Row(0), b = r.Row(1);
    double na = Norm(a);
    if (!(na > 1e-12) || !std::isfinite(na)) return false;
    a = a * (1.0 / na);
    b = b - Dot(a, b) * a;
    double nb = Norm(b);
    if (!(nb > 1e-12) || !std::isfinite(nb)) return false;
    b = b * (1.0 / nb);
    Vec3 c = Cross(a, b);
    r.m[0][0] = a.x; r.m[0][1] = a.y; r.m[0][2] = a.z;
    r.m[1][0] = b.x; r.m[1][1] = b.y; r.m[1][2] = b.z;
    r.m[2][0] = c.x; r.m[2][1] = c.y; r.m[2][2] = c.z;
    return true;
}

}  // namespace pdeng
