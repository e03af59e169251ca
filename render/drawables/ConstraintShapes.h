#pragma once
// The geometry of constraint symbols and two-point element shapes, as plain
// numbers: which drawing a constraint gets, the coil of a spring, the cord
// of a rope, the dashes of a conditional element, the turn that lays a
// quadric's z axis along a direction. The constraint drawable issues GL for
// what these give; keeping them free of GL lets them be checked directly.
//
// Points are relative to where the drawable places them (the inner start of
// the element's span for two-point shapes, the axle's first end for the
// rotary coil). A "strip" is a run of points joined by lines; a dashed
// shape is several strips.

#include <vector>

#include "core/Vector3.h"

namespace constraint_shapes {

// Type codes the drawings are chosen by.
inline constexpr long kRigid = 2000;
inline constexpr long kSpherical = 2007;
inline constexpr long kBushing = 3205;
inline constexpr long kSpring = 3200;
inline constexpr long kRope = 3201;
inline constexpr long kRod = 3202;
inline constexpr long kSeparator = 3203;

// Bits of the free-freedom mask.
inline constexpr long kFreeTranslations = 1 | 2 | 4;
inline constexpr long kFreeRotations = 16 | 32 | 64;

enum class JointRotation {
    kCube,  // no rotational freedom
    kBall,  // all three free
    kAxles  // an axle for each free rotation
};
// What the rotational part of a joint symbol is, by the free-freedom mask.
JointRotation JointRotationFor(long freeDofMask);

// What sits on each axle of a joint symbol.
enum class AxleDecoration { kNone, kMotorBlock, kCoil };
AxleDecoration AxleDecorationFor(long typeCode);

// The two-point element shapes, by type code.
enum class TwoPointShape { kNone, kCoil, kCord, kBar, kDiscs, kActuator };
TwoPointShape TwoPointShapeFor(long typeCode);
bool IsActuatorCode(long typeCode);

using Strip = std::vector<Vector3>;
using Strips = std::vector<Strip>;

// Element span: the points no more than 0.2 S apart are one line.
bool IsShortSpan(const Vector3& p1, const Vector3& p2, double symbolSize);

// The axis a coil is wound against: x when the direction is smallest along
// x, else z when its z part is no larger than its y part, else y; signed by
// the direction's part along it (+ for 0).
Vector3 ReferenceAxis(const Vector3& direction);

// A spring's coil over the inner 80 % of `direction` (the whole span from
// the first point to the second), starting at the inner start: straight
// lead-ins to 0.08 and out from 0.72 of the span, and between them a helix
// of radius 2 r |a| round the axis (a = u x h, h the reference axis). Dashed (a conditional spring) it is broken into
// five strips.
Strips SpringCoil(const Vector3& direction, double r, bool dashed);

// The mended depth of a slack rope at fraction s of its span: a parabola
// 4 s (1 - s) h deep with h = sqrt(3 d (L - d) / 8), so the drawn cord is
// about as long as the rope (L its length, d the span). 0 when taut.
double RopeSag(double s, double length, double span);
// A rope between its two points (no stubs): a taut one is the straight
// span, a slack one 21 points of the sagging parabola along -z. Dashed, a
// taut rope is three dashes and a slack one four strips.
Strips RopeCord(const Vector3& direction, double length, bool dashed);

// Three dashes covering 0-0.2, 0.4-0.6 and 0.8-1 of the span from p1 to p2,
// as three two-point strips.
Strips ThreeDashes(const Vector3& p1, const Vector3& p2);

// The turn (degrees about an axis) that lays the z axis along the unit
// vector u; a u along -z turns 180 degrees about x.
struct Turn {
    double degrees;
    Vector3 axis;
};
Turn TurnOntoDirection(const Vector3& u);

// The coil wound on a revolute spring-damper's axle of length L: two turns
// of radius 0.75 L rising along z, 20 points.
Strip RotaryCoil(double length);

// The motor block on a revolute motor's axle of length L, in the axle's
// frame: a six-faced prism from z = L/8 to 7L/8 whose face at x = 0 spans
// y from -L/2 to L/2 and whose face at x = 2L/3 spans -0.75 L to 0.75 L.
// Faces in the order -z, +z, +y, -y, +x, -x, each with its outward unit
// normal and four corners counter-clockwise seen from outside.
struct Quad {
    Vector3 normal;
    Vector3 corners[4];
};
std::vector<Quad> MotorBlock(double length);
// The joint cube of half-size h, faces in the order -z, +z, +y, -y, +x, -x.
std::vector<Quad> JointCube(double halfSize);

}  // namespace constraint_shapes
