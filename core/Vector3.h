/*
 * Small value type for 3D arithmetic, built so that the operators share one implementation: the
 * binary forms take their left operand by value and run the compound assignment on that copy, and
 * Length goes through Dot. There is no heap data or shared state, so copies are independent. The
 * components are public, and nothing here checks or normalises them.
 */
#pragma once
// Three doubles x, y, z.

#include <cmath>

class Vector3 {
public:
    // Zero rather than unset: a vector read before it is written should not be
    // garbage.
    constexpr Vector3() = default;
    constexpr Vector3(double vx, double vy, double vz) : x(vx), y(vy), z(vz) {}
    explicit Vector3(const double v[3]) : x(v[0]), y(v[1]), z(v[2]) {}

    double X() const { return x; }
    double Y() const { return y; }
    double Z() const { return z; }
    void Get(double out[3]) const {
        out[0] = x;
        out[1] = y;
        out[2] = z;
    }
    void Set(double vx, double vy, double vz) {
        x = vx;
        y = vy;
        z = vz;
    }
    // Index 0 is x and 1 is y; every other index selects z, with no range check.
    double& operator[](int i) { return i == 0 ? x : (i == 1 ? y : z); }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }

    // Each component +0 or -0.
    bool IsZero() const { return x == 0.0 && y == 0.0 && z == 0.0; }

    // Exact comparison without tolerance: +0 equals -0, and a NaN component makes a vector unequal
    // even to itself.
    friend bool operator==(const Vector3& a, const Vector3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
    friend bool operator!=(const Vector3& a, const Vector3& b) { return !(a == b); }

    Vector3& operator+=(const Vector3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3& operator-=(const Vector3& v) {
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3& operator*=(double s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    friend Vector3 operator+(Vector3 a, const Vector3& b) { return a += b; }
    friend Vector3 operator-(Vector3 a, const Vector3& b) { return a -= b; }
    friend Vector3 operator-(const Vector3& a) { return Vector3(-a.x, -a.y, -a.z); }
    friend Vector3 operator*(Vector3 a, double s) { return a *= s; }
    friend Vector3 operator*(double s, Vector3 a) { return a *= s; }

    double Dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    // Right-handed order: (1,0,0) cross (0,1,0) gives (0,0,1), and swapping the operands flips the
    // sign.
    Vector3 Cross(const Vector3& v) const { return Vector3(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x); }
    double Length() const { return std::sqrt(Dot(*this)); }

    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};
