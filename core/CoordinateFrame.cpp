/*
 * Keeps a placement as an origin and a rotation and updates the two together. Direction codes
 * index a constant table of vectors, axes and Euler angles, and a range check comes before each
 * lookup. Composition works directly on the origin and rotation, while point transforms go through
 * a matrix built from them.
 */
#include "core/CoordinateFrame.h"

#include "core/NumberFormat.h"
#include "core/Quaternion.h"

namespace {

struct DirectionInfo {
    double vector[3];
    int axis;
    int others[2];
    // Handed to SetAngles in this order; they turn local z onto vector.
    double angles[3];
};

// Indexed by direction code, so the row order is fixed: code 2 is -y and 3 is +y, while for x and
// z the positive direction comes first.
constexpr DirectionInfo kDirections[6] = {
    {{1, 0, 0}, 0, {1, 2}, {kHalfPi, kHalfPi, 0}},
    {{-1, 0, 0}, 0, {1, 2}, {kHalfPi, -kHalfPi, 0}},
    {{0, -1, 0}, 1, {0, 2}, {kHalfPi, 0, 0}},
    {{0, 1, 0}, 1, {0, 2}, {-kHalfPi, 0, -kPi}},
    {{0, 0, 1}, 2, {0, 1}, {0, 0, 0}},
    {{0, 0, -1}, 2, {0, 1}, {0, kPi, 0}},
};

bool ValidCode(int code) { return code >= 0 && code < 6; }

}  // namespace

void DirectionVector(int code, double out[3]) {
    if (!ValidCode(code)) return;
    for (int i = 0; i < 3; ++i) out[i] = kDirections[code].vector[i];
}

int AxisOfDirection(int code) { return ValidCode(code) ? kDirections[code].axis : 0; }

void OtherAxesOfDirection(int code, int* first, int* second) {
    if (!ValidCode(code)) return;
    *first = kDirections[code].others[0];
    *second = kDirections[code].others[1];
}

CoordinateFrame::CoordinateFrame() = default;

CoordinateFrame::CoordinateFrame(const Orientation& rotation, const double origin[3])
    : origin_(origin), rotation_(rotation) {}

CoordinateFrame::CoordinateFrame(const double origin[3]) : origin_(origin) {}

CoordinateFrame::CoordinateFrame(const Matrix34& m) : origin_(m.GetTranslation()), rotation_(m) {}

CoordinateFrame::CoordinateFrame(const Quaternion& q, const double origin[3]) : origin_(origin) {
    rotation_.SetFromQuaternion(q);
}

void CoordinateFrame::SetOriginComponent(int axis, double v) {
    if (axis == 1) {
        origin_.y = v;
    } else if (axis == 2) {
        origin_.z = v;
    } else {
        origin_.x = v;
    }
}

void CoordinateFrame::SetEulerAngle(int kind, int axis, double value) {
    if (kind != 1) return;
    // SetAngles takes all three angles, so the two that stay are read back and passed again.
    double a[3] = {rotation_.GetAngle(0), rotation_.GetAngle(1), rotation_.GetAngle(2)};
    a[(axis == 1 || axis == 2) ? axis : 0] = value;
    rotation_.SetAngles(a[0], a[1], a[2]);
}

void CoordinateFrame::SetStandardOrientation(int code) {
    if (!ValidCode(code)) return;
    const double* a = kDirections[code].angles;
    rotation_.SetAngles(a[0], a[1], a[2]);
}

void CoordinateFrame::SetIdentity() {
    origin_ = Vector3();
    rotation_.SetIdentity();
}

bool CoordinateFrame::IsIdentity() const { return origin_.IsZero() && rotation_.HasZeroAngles(); }

bool operator==(const CoordinateFrame& a, const CoordinateFrame& b) {
    if (a.origin_ != b.origin_) return false;
    for (int i = 0; i < 3; ++i) {
        if (a.rotation_.GetAngle(i) != b.rotation_.GetAngle(i)) return false;
    }
    return true;
}

Matrix34 CoordinateFrame::GetTransform() const {
    Matrix34 m;
    rotation_.GetMatrix34(m);
    m.AddTranslation(origin_);
    return m;
}

// The matrix is built anew on each call; for many points, take GetTransform once and reuse it.
void CoordinateFrame::TransformPoint(double p[3]) const { GetTransform().TransformPoint(p); }

Vector3 CoordinateFrame::TransformPoint(const Vector3& p) const { return GetTransform().TransformPoint(p); }

void CoordinateFrame::Translate(const double v[3]) { origin_ += Vector3(v); }

void CoordinateFrame::TranslateLocal(const double v[3]) {
    Vector3 d;
    rotation_.Rotate(d, Vector3(v));
    origin_ += d;
}

// The old rotation must carry g's origin before Compose changes it. With a quarter turn taking +x
// to +y, origin (1, 0, 0) and g's origin (2, 0, 0) give (1, 2, 0).
void CoordinateFrame::PostMultiply(const CoordinateFrame& g) {
    Vector3 d;
    rotation_.Rotate(d, g.origin_);
    origin_ += d;
    rotation_.Compose(g.rotation_);
}

CoordinateFrame CoordinateFrame::operator*(const CoordinateFrame& g) const {
    CoordinateFrame result(*this);
    result.PostMultiply(g);
    return result;
}

void CoordinateFrame::PreMultiply(const CoordinateFrame& p) {
    Vector3 moved;
    p.rotation_.Rotate(moved, origin_);
    origin_ = moved + p.origin_;
    // Compose multiplies on the right, so the product is built in a copy of p's rotation.
    Orientation r(p.rotation_);
    r.Compose(rotation_);
    rotation_ = r;
}

void CoordinateFrame::PreRotate(const Orientation& r) {
    r.RotateVector(origin_);
    Orientation turned(r);
    turned.Compose(rotation_);
    rotation_ = turned;
}

void CoordinateFrame::PostRotate(const Orientation& r) { rotation_.Compose(r); }

// The rotation is inverted first because the new origin is the old one turned by the inverse and
// negated. With a quarter turn taking +x to +y, origin (1, 2, 0) becomes (-2, 1, 0).
void CoordinateFrame::Invert() {
    rotation_.Invert();
    Vector3 back;
    rotation_.Rotate(back, origin_);
    origin_ = -back;
}

CoordinateFrame CoordinateFrame::Inverse() const {
    CoordinateFrame result(*this);
    result.Invert();
    return result;
}
