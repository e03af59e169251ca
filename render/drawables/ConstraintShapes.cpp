/*
 * Turns type codes and freedom masks into symbol choices, and spans into points and faces, without
 * touching GL or keeping state. The two-point curves start at the origin and run along the
 * direction given, while the prisms lie along z, which TurnOntoDirection can lay along an element.
 * Dashing is done by starting a new strip in place of a point, so each strip must be drawn as its
 * own line.
 */
#include "render/drawables/ConstraintShapes.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace constraint_shapes {

namespace {
constexpr long kMotorCodes[] = {2064, 2128, 2192};
constexpr long kRotarySpringCodes[] = {3209, 3210, 3211};
constexpr long kActuatorCodes[] = {3208, 2256, 2512, 2768};

template <size_t N>
bool OneOf(long code, const long (&codes)[N]) {
    for (long c : codes)
        if (c == code) return true;
    return false;
}
}  // namespace

JointRotation JointRotationFor(long freeDofMask) {
    // Translation bits are masked off first: a mask of 7 leaves 0 and gives a cube, while 7 + 16
    // leaves 16 and gives axles.
    const long rotations = freeDofMask & kFreeRotations;
    if (rotations == kFreeRotations) return JointRotation::kBall;
    if (rotations == 0) return JointRotation::kCube;
    return JointRotation::kAxles;
}

AxleDecoration AxleDecorationFor(long typeCode) {
    if (OneOf(typeCode, kMotorCodes)) return AxleDecoration::kMotorBlock;
    if (OneOf(typeCode, kRotarySpringCodes)) return AxleDecoration::kCoil;
    return AxleDecoration::kNone;
}

bool IsActuatorCode(long typeCode) { return OneOf(typeCode, kActuatorCodes); }

TwoPointShape TwoPointShapeFor(long typeCode) {
    if (IsActuatorCode(typeCode)) return TwoPointShape::kActuator;
    switch (typeCode) {
        case kSpring:
            return TwoPointShape::kCoil;
        case kRope:
            return TwoPointShape::kCord;
        case kRod:
            return TwoPointShape::kBar;
        case kSeparator:
            return TwoPointShape::kDiscs;
        default:
            return TwoPointShape::kNone;
    }
}

bool IsShortSpan(const Vector3& p1, const Vector3& p2, double symbolSize) {
    const Vector3 d = p2 - p1;
    const double r = 0.1 * symbolSize;
    // Compares squares to spare the root: for a symbol size of 10, r is 1 and spans up to length 2
    // count as short.
    return d.Dot(d) <= 4.0 * r * r;
}

Vector3 ReferenceAxis(const Vector3& direction) {
    const double ax = std::fabs(direction.x), ay = std::fabs(direction.y), az = std::fabs(direction.z);
    int axis;
    // For a nonzero direction the axis picked is never parallel to it, so the cross product in
    // SpringCoil does not vanish. Ties matter here: (1, 0, 0) fails the strict test and gets z,
    // and (0, 0, 1) gets y.
    if (ax < ay && ax < az)
        axis = 0;
    else if (az <= ay)
        axis = 2;
    else
        axis = 1;
    Vector3 h(0.0, 0.0, 0.0);
    h[axis] = direction[axis] >= 0.0 ? 1.0 : -1.0;
    return h;
}

Strips SpringCoil(const Vector3& direction, double r, bool dashed) {
    const double length = direction.Length();
    // A zero direction would divide by zero. With z standing in, u equals the reference axis, a
    // and b vanish and the points all fall on the origin.
    const Vector3 u = length > 0.0 ? direction * (1.0 / length) : Vector3(0.0, 0.0, 1.0);
    const Vector3 a = u.Cross(ReferenceAxis(direction));
    // As u is a unit vector perpendicular to a, b is as long as a and the helix is round.
    const Vector3 b = u.Cross(a);
    Strips strips(1);
    strips.back().push_back(Vector3(0.0, 0.0, 0.0));
    strips.back().push_back(0.08 * direction);
    // s runs from 0.1 to 0.88, so the helix covers 0.08 to 0.704 of the span, turning 57.6 degrees
    // a step. Dashed, the points at i = 11, 21, 31 and 41 are left out.
    for (int i = 5; i <= 44; ++i) {
        // Dashed: a gap of one step after every tenth point.
        if (dashed && i % 10 == 1) {
            strips.emplace_back();
            continue;
        }
        const double s = 0.02 * i;
        const double phi = 16.0 * std::numbers::pi * s;
        strips.back().push_back(0.8 * s * direction + 2.0 * r * (std::sin(phi) * a + std::cos(phi) * b));
    }
    strips.back().push_back(0.72 * direction);
    strips.back().push_back(0.8 * direction);
    return strips;
}

double RopeSag(double s, double length, double span) {
    // Written as a negation so that a NaN also counts as taut.
    if (!(span < length) || span < 0.0) return 0.0;
    // Solves the shallow-parabola length d + 8 h² / (3 d) = L for h. A span of 8 and a length of
    // 11 give h = 3, the depth at s = 0.5; at s = 0.25 it is 2.25.
    const double h = std::sqrt(3.0 * span * (length - span) / 8.0);
    return 4.0 * s * (1.0 - s) * h;
}

Strips ThreeDashes(const Vector3& p1, const Vector3& p2) {
    const Vector3 d = p2 - p1;
    Strips strips;
    for (double start : {0.0, 0.4, 0.8}) strips.push_back({p1 + start * d, p1 + (start + 0.2) * d});
    return strips;
}

Strips RopeCord(const Vector3& direction, double length, bool dashed) {
    const double span = direction.Length();
    const Vector3 origin(0.0, 0.0, 0.0);
    if (!(span < length)) {
        if (dashed) return ThreeDashes(origin, direction);
        return {{origin, direction}};
    }
    Strips strips(1);
    for (int i = 0; i <= 20; ++i) {
        // Leaves out i = 4, 11 and 18; the last strip still has two points, 19 and 20, and so
        // makes a line.
        if (dashed && i % 7 == 4) {
            strips.emplace_back();
            continue;
        }
        const double s = 0.05 * i;
        strips.back().push_back(s * direction - Vector3(0.0, 0.0, RopeSag(s, length, span)));
    }
    return strips;
}

Turn TurnOntoDirection(const Vector3& u) {
    // Rounding can push a unit vector's z slightly past 1, where acos would give NaN.
    const double z = std::clamp(u.z, -1.0, 1.0);
    // This is z cross u, the axis that carries z to u by the shortest turn. It is zero when u lies
    // along z, where any perpendicular axis will do.
    Vector3 axis(-u.y, u.x, 0.0);
    if (axis.Length() == 0.0) axis = Vector3(1.0, 0.0, 0.0);
    return {std::acos(z) * 180.0 / std::numbers::pi, axis};
}

Strip RotaryCoil(double length) {
    const double r = 0.75 * length;
    Strip points;
    for (int i = 0; i < 20; ++i) {
        // Steps of 36 degrees: 19 steps make 684 degrees, just under two turns, while z climbs
        // from 0.1 r to 1.05 r.
        const double angle = i * std::numbers::pi * 0.2;
        points.push_back(Vector3(r * std::cos(angle), r * std::sin(angle), (i - 8) * r * 0.05 + r * 0.5));
    }
    return points;
}

namespace {
// A prism between z0 and z1 over the quadrilateral base (counter-clockwise
// seen from +z), faces -z, +z, then the sides in the order given.
std::vector<Quad> Prism(const Vector3 (&base)[4], double z0, double z1, const int (&sideOrder)[4]) {
    std::vector<Quad> faces;
    Quad bottom{Vector3(0, 0, -1), {}};
    Quad top{Vector3(0, 0, 1), {}};
    for (int k = 0; k < 4; ++k) {
        // The base is taken backwards so that the bottom face is counter-clockwise seen from
        // below.
        bottom.corners[k] = Vector3(base[3 - k].x, base[3 - k].y, z0);
        top.corners[k] = Vector3(base[k].x, base[k].y, z1);
    }
    faces.push_back(bottom);
    faces.push_back(top);
    for (int side : sideOrder) {
        const Vector3& a = base[side];
        const Vector3& b = base[(side + 1) % 4];
        Vector3 n(b.y - a.y, a.x - b.x, 0.0);  // outward for a counter-clockwise base
        // Needs neighbouring base corners to be distinct, as the length here is that of the edge.
        n *= 1.0 / n.Length();
        faces.push_back(Quad{n, {Vector3(a.x, a.y, z0), Vector3(b.x, b.y, z0), Vector3(b.x, b.y, z1),
                                 Vector3(a.x, a.y, z1)}});
    }
    return faces;
}
}  // namespace

std::vector<Quad> MotorBlock(double length) {
    // For L = 12 the block is 12 wide at x = 0, 18 wide at x = 8, and runs from z = 1.5 to 10.5.
    // The y sides slant, so their normals lean towards -x.
    const double L = length;
    // Counter-clockwise: the -y side (0), the wide +x side (1), +y (2), the
    // narrow -x side (3).
    const Vector3 base[4] = {Vector3(0, -L / 2, 0), Vector3(2 * L / 3, -0.75 * L, 0), Vector3(2 * L / 3, 0.75 * L, 0),
                             Vector3(0, L / 2, 0)};
    // Sides in the order +y, -y, +x, -x: edges 1->2 is +x, 2->3 is +y, 3->0
    // is -x, 0->1 is -y.
    return Prism(base, L / 8, L - L / 8, {2, 0, 1, 3});
}

std::vector<Quad> JointCube(double halfSize) {
    const double h = halfSize;
    const Vector3 base[4] = {Vector3(-h, -h, 0), Vector3(h, -h, 0), Vector3(h, h, 0), Vector3(-h, h, 0)};
    // Edges: 0->1 -y, 1->2 +x, 2->3 +y, 3->0 -x.
    return Prism(base, -h, h, {2, 0, 1, 3});
}

}  // namespace constraint_shapes
