// Six-dimensional motion and force vectors, all about one reference point of a tree
// and in world axes: a twist is (angular velocity, velocity of the point), a wrench
// (moment about the point, force). Small fixed-size helpers for the articulated
// dynamics.
#pragma once

#include "Math3.h"

namespace pdeng {

struct Twist {
    Vec3 w, v;
};

struct Wrench {
    Vec3 n, f;
};

// Sums and multiples of twists and wrenches, part by part.
inline Twist operator+(const Twist& a, const Twist& b) { return {a.w + b.w, a.v + b.v}; }
inline Twist operator-(const Twist& a, const Twist& b) { return {a.w - b.w, a.v - b.v}; }
inline Twist operator*(double s, const Twist& a) { return {s * a.w, s * a.v}; }
inline Twist& operator+=(Twist& a, const Twist& b) { a.w += b.w; a.v += b.v; return a; }
inline Wrench operator+(const Wrench& a, const Wrench& b) { return {a.n + b.n, a.f + b.f}; }
inline Wrench operator-(const Wrench& a, const Wrench& b) { return {a.n - b.n, a.f - b.f}; }
inline Wrench& operator+=(Wrench& a, const Wrench& b) { a.n += b.n; a.f += b.f; return a; }
inline Wrench& operator-=(Wrench& a, const Wrench& b) { a.n -= b.n; a.f -= b.f; return a; }

// Power of a wrench on a twist.
inline double Dot(const Twist& t, const Wrench& w) { return Dot(t.w, w.n) + Dot(t.v, w.f); }

// Motion cross product a x b.
inline Twist CrossM(const Twist& a, const Twist& b) {
    return {Cross(a.w, b.w), Cross(a.w, b.v) + Cross(a.v, b.w)};
}
// Force cross product a x* f.
inline Wrench CrossF(const Twist& a, const Wrench& f) {
    return {Cross(a.w, f.n) + Cross(a.v, f.f), Cross(a.w, f.f)};
}

// Symmetric 6x6 inertia acting on twists: rows and columns ordered (w, v).
struct SpatialMatrix {
    double m[6][6] = {};

    // The momentum (a wrench) of a body moving with twist t.
    Wrench operator*(const Twist& t) const {
        const double x[6] = {t.w.x, t.w.y, t.w.z, t.v.x, t.v.y, t.v.z};
        double y[6];
        for (int i = 0; i < 6; ++i) {
            const double* r = m[i];
            y[i] = r[0] * x[0] + r[1] * x[1] + r[2] * x[2] + r[3] * x[3] + r[4] * x[4] + r[5] * x[5];
        }
        return {{y[0], y[1], y[2]}, {y[3], y[4], y[5]}};
    }
};

// Twists and wrenches to and from six values, angular part first.
inline void ToArray(const Twist& t, double* x) {
    x[0] = t.w.x; x[1] = t.w.y; x[2] = t.w.z; x[3] = t.v.x; x[4] = t.v.y; x[5] = t.v.z;
}
inline Twist TwistFromArray(const double* x) { return {{x[0], x[1], x[2]}, {x[3], x[4], x[5]}}; }
inline void ToArray(const Wrench& w, double* x) {
    x[0] = w.n.x; x[1] = w.n.y; x[2] = w.n.z; x[3] = w.f.x; x[4] = w.f.y; x[5] = w.f.z;
}
inline Wrench WrenchFromArray(const double* x) { return {{x[0], x[1], x[2]}, {x[3], x[4], x[5]}}; }

// The inertia about point O of a body of mass m whose centre of mass is c - O = r, with
// rotational inertia Ic about the centre of mass (world axes).
inline SpatialMatrix BodyInertia(double mass, const Vec3& r, const Mat3& Ic) {
    SpatialMatrix s;
    // Upper left Ic - m [r][r], upper right m [r], lower left m [r]^T, lower right m 1.
    const double rr = Dot(r, r);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s.m[i][j] = Ic.m[i][j] + mass * ((i == j ? rr : 0.0) - r[i] * r[j]);
    const double X[3][3] = {{0, -r.z, r.y}, {r.z, 0, -r.x}, {-r.y, r.x, 0}};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            s.m[i][3 + j] = mass * X[i][j];
            s.m[3 + j][i] = mass * X[i][j];
        }
    for (int i = 0; i < 3; ++i) s.m[3 + i][3 + i] = mass;
    return s;
}

}  // namespace pdeng
