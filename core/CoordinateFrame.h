#pragma once
// The placement of a thing in its parent: an origin and a rotation R, mapping
// a local point p to R*p + origin. Frames compose with the left factor applied
// last: (A*B)(p) = A(B(p)).
//
// The six direction codes name the axis directions used to orient planes and
// views: 0 +x, 1 -x, 2 -y, 3 +y, 4 +z, 5 -z.

#include "core/Matrix34.h"
#include "core/Orientation.h"
#include "core/Vector3.h"

class Quaternion;

// The unit vector of a direction code; out is left unwritten for other codes.
void DirectionVector(int code, double out[3]);
// 0, 1 or 2 for the axis of a direction code; 0 for other codes.
int AxisOfDirection(int code);
// The two axes other than the code's own, in increasing order; left unwritten
// for other codes.
void OtherAxesOfDirection(int code, int* first, int* second);

class CoordinateFrame {
public:
    CoordinateFrame();  // identity
    CoordinateFrame(const Orientation& rotation, const double origin[3]);
    explicit CoordinateFrame(const double origin[3]);
    explicit CoordinateFrame(const Matrix34& m);
    CoordinateFrame(const Quaternion& q, const double origin[3]);

    Vector3& GetOrigin() { return origin_; }
    const Vector3& GetOrigin() const { return origin_; }
    void SetOrigin(const double xyz[3]) { origin_ = Vector3(xyz); }
    void SetOrigin(const Vector3& v) { origin_ = v; }
    // axis 1 sets y, 2 sets z, anything else x.
    void SetOriginComponent(int axis, double v);

    Orientation& GetOrientation() { return rotation_; }
    const Orientation& GetOrientation() const { return rotation_; }
    void SetOrientation(const Orientation& r) { rotation_ = r; }
    // Kind 1 replaces Euler angle `axis` (1 the second, 2 the third, else the
    // first); other kinds do nothing.
    void SetEulerAngle(int kind, int axis, double value);

    // Turns the frame so that its local z axis points along the direction
    // code; other codes leave it unchanged. The origin is not touched.
    void SetStandardOrientation(int code);
    void SetOrientationPlusX() { SetStandardOrientation(0); }
    void SetOrientationMinusX() { SetStandardOrientation(1); }
    void SetOrientationMinusY() { SetStandardOrientation(2); }
    void SetOrientationPlusY() { SetStandardOrientation(3); }
    void SetOrientationPlusZ() { SetStandardOrientation(4); }
    void SetOrientationMinusZ() { SetStandardOrientation(5); }

    void SetIdentity();
    // Origin and Euler angles all +0 or -0.
    bool IsIdentity() const;
    // Origins and Euler angles compared exactly; the matrices are not.
    friend bool operator==(const CoordinateFrame& a, const CoordinateFrame& b);
    friend bool operator!=(const CoordinateFrame& a, const CoordinateFrame& b) { return !(a == b); }

    // Rotation part and origin as an affine matrix.
    Matrix34 GetTransform() const;

    // p = R*p + origin.
    void TransformPoint(double p[3]) const;
    Vector3 TransformPoint(const Vector3& p) const;
    // origin += v in parent axes / in the frame's own axes.
    void Translate(const double v[3]);
    void TranslateLocal(const double v[3]);

    // this = this * g.
    void PostMultiply(const CoordinateFrame& g);
    CoordinateFrame& operator*=(const CoordinateFrame& g) {
        PostMultiply(g);
        return *this;
    }
    CoordinateFrame operator*(const CoordinateFrame& g) const;
    // this = p * this.
    void PreMultiply(const CoordinateFrame& p);
    // The whole frame turned about the parent's origin: origin = r*origin,
    // R = r*R.
    void PreRotate(const Orientation& r);
    // R = R*r; origin unchanged.
    void PostRotate(const Orientation& r);
    void PreRotateFirstAngle(double a) { PreRotate(Orientation(a, 0.0, 0.0)); }
    void PreRotateThirdAngle(double a) { PreRotate(Orientation(0.0, 0.0, a)); }

    // (R, o) becomes (R^T, -R^T o); inverting twice restores the angles
    // exactly.
    void Invert();
    CoordinateFrame Inverse() const;

private:
    Vector3 origin_;
    Orientation rotation_;
};
