/*
 * Models a solid cylinder centred on the body's origin with its axis along local z, described by a
 * radius, a height and a facet count. Dragging, resizing, attributes and record reading all end in
 * SetRadiusAndHeight or SetFacetCount, which drop the built shape and tell observers.
 * BuildShapeGeometry then produces a faceted prism from the current values. Volume, inertia and
 * picking use the exact round cylinder instead, so the facet count affects the mesh but not the
 * physics. PickSurface finds a point in body axes and leaves it to GetSurfaceFrame to build the
 * frame there.
 */
#include "model/TCylinderBody.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/NumberFormat.h"
#include "core/StringHelpers.h"
#include "core/TBoundingBox.h"
#include "core/Tags.h"
#include "model/InteractionServices.h"
#include "model/TShapeGeometry.h"
#include "model/TWorld.h"

namespace {

const FourCC kHeightAttribute(1264u);
const FourCC kFacetAttribute(1343u);

constexpr int kCylinderKindLine = 2;

// Side frames snap to whole multiples of ten degrees.
constexpr double kSnapAngle = 0.17453292519943295;
// A ray parameter beyond any real hit.
constexpr double kNoHit = 1e12;

// The nearest multiple of the step to the value (more than half a step rounds
// the magnitude up); zero stays a possible result.
double RoundToStep(double value, double step) {
    // A zero, negative or NaN step leaves the value as it is. With a step of 0.1745, -0.27 holds
    // one whole step and a remainder of 0.0955, more than half a step, so it becomes two steps,
    // -0.349.
    if (value == 0.0 || !(step > 0.0)) return value;
    const double magnitude = std::fabs(value);
    double steps = std::floor(magnitude / step);
    if (magnitude - steps * step > step / 2) steps += 1;
    return std::copysign(steps * step, value);
}

// If low exceeds high the result is high, a case that std::clamp leaves undefined.
double Clamp(double v, double low, double high) { return std::min(std::max(v, low), high); }

}  // namespace

const ColorRGB TCylinderBody::kDefaultCylinderColor(0.0, 0.5, 0.0);

TCylinderBody::TCylinderBody() {
    // The body owns this geometry, which gets its faces in BuildShapeGeometry.
    SetShapeGeometry(std::make_unique<TPolyhedronGeometry>());
    SetColor(kDefaultCylinderColor);
}

TCylinderBody::~TCylinderBody() = default;

const ClassTagEntry& TCylinderBody::GetClassEntry() const { return ClassEntryFor(tags::kCyli); }

void TCylinderBody::SetFacetCount(long count) {
    // Clamping comes before the comparison, so an out-of-range request that lands on the current
    // count changes nothing and announces nothing.
    count = std::clamp(count, kMinFacets, kMaxFacets);
    if (count == facetCount_) return;
    facetCount_ = count;
    // The drawables rebuild from "BRep" whether or not the shape was built.
    const bool wasBuilt = IsShapeValid();
    InvalidateShapeGeometry();
    // wasBuilt has to be read before the invalidation, which makes the shape invalid. The mass is
    // left alone because GetVolume does not depend on the facets.
    if (!wasBuilt) NotifyChange(tags::kShapeChanged);
    NotifyChange(tags::kEngineChange);
}

void TCylinderBody::SetRadiusAndHeight(double radius, double height) {
    if (radius == radius_ && height == height_) return;
    // GetBoundingBox reads the members, so the old box must be taken before they are assigned and
    // the new one after. Shape and mass are invalidated before the notice, so observers that ask
    // for them in response do not get stale values.
    TBoundingBox before;
    GetBoundingBox(before);
    height_ = height;
    radius_ = radius;
    TBoundingBox after;
    GetBoundingBox(after);
    InvalidateShapeGeometry();
    InvalidateMass();
    NotifyObservers(SizeChangeNotice(this, before, after));
}

void TCylinderBody::SetFromDrag(const CoordinateFrame& sketch, const double first[3], const double second[3]) {
    // The first point is the centre of one cap and the larger sideways distance is the radius.
    // Dragging from (1, 1, 0) to (4, 3, -6) gives radius 3 and height 6. The centre uses the
    // signed difference, here z = -3, so a downward drag puts the body below the starting point.
    const double radius = std::max(std::fabs(second[0] - first[0]), std::fabs(second[1] - first[1]));
    SetRadiusAndHeight(radius, std::fabs(second[2] - first[2]));
    const double centre[3] = {first[0], first[1], first[2] + (second[2] - first[2]) / 2};
    CoordinateFrame frame = sketch;
    frame.TranslateLocal(centre);
    SetWorldFrame(frame);
}

// The larger of the two sideways sizes is taken as the diameter: (4, 6, 10) gives radius 3 and
// height 10.
void TCylinderBody::SetSize(const double size[3]) { SetRadiusAndHeight(std::max(size[0], size[1]) / 2, size[2]); }

void TCylinderBody::ConstrainResize(double size[3], bool* free, int face) {
    // Faces 0 to 3 are the x and y sides. Pulling one copies its size to the other direction,
    // which keeps the cross-section round. Faces 4 and 5 change the height alone, and an unknown
    // face leaves both size and flag untouched.
    switch (face) {
        case 0:
        case 1:
            size[1] = size[0];
            *free = false;
            break;
        case 2:
        case 3:
            size[0] = size[1];
            *free = false;
            break;
        case 4:
        case 5:
            *free = true;
            break;
        default:
            break;
    }
}

void TCylinderBody::GetSurfaceFrame(CoordinateFrame& out, int /*face*/, const double p[3]) {
    SpaceManagerServices* space = FindSpaceManager(GetWorldOf(this));
    const bool snap = space && space->IsSnapOn();
    const double r = radius_, hh = height_ / 2;
    const double q = std::hypot(p[0], p[1]);
    out.SetIdentity();
    // Compares the distance to the cap plane with the distance to the round wall. With radius 2
    // and half height 3, (0.5, 0, 2.9) is 0.1 from the cap and 1.5 from the wall, so it goes to
    // the cap; a tie goes to the wall. A point on the axis must take this branch because the wall
    // branch divides by q.
    if (q * q <= 0.0 || std::fabs(hh - std::fabs(p[2])) < std::fabs(q - r)) {
        // Nearer to a cap than to the side.
        double x = p[0], y = p[1];
        if (snap) {
            space->SnapValue(&x, true);
            space->SnapValue(&y, true);
            const double d = std::hypot(x, y);
            // Snapping can push the point past the rim; scaling both coordinates brings it back to
            // the rim in the same direction.
            if (d > r) {
                x *= r / d;
                y *= r / d;
            }
        }
        const bool top = p[2] > 0.0;
        const double origin[3] = {x, y, top ? hh : -hh};
        out.SetOrigin(origin);
        // The half turn makes the frame's z point down, out of the bottom cap.
        if (!top) out.SetOrientation(Orientation(0.0, kPi, 0.0));
        return;
    }
    double u[2] = {p[0] / q, p[1] / q};
    // The quarter turn is taken off because the later tilt about x carries z onto the frame's
    // former y axis. A point on the +y side therefore gives a = 0.
    double a = VectorAngle2D(u) - kHalfPi;
    double z = p[2];
    if (snap) {
        a = RoundToStep(a, kSnapAngle);
        // The direction is rebuilt from the snapped angle so that origin and orientation agree.
        // The height is clamped after snapping, which may overshoot a cap.
        u[0] = std::cos(a + kHalfPi);
        u[1] = std::sin(a + kHalfPi);
        space->SnapValue(&z, true);
        z = Clamp(z, -hh, hh);
    }
    const double origin[3] = {r * u[0], r * u[1], z};
    out.SetOrigin(origin);
    // Turned about z to face the point, then tilted so that z runs outward.
    Orientation rotation(0.0, 0.0, a);
    rotation.RotateAboutX(-kHalfPi);
    out.SetOrientation(rotation);
}

void TCylinderBody::PickSurface(CoordinateFrame& out, int face, const double p1[3], const double p2[3]) {
    const CoordinateFrame& toBody = GetInverseWorldFrame();
    const Vector3 s = toBody.TransformPoint(Vector3(p1));
    Vector3 d = toBody.TransformPoint(Vector3(p2)) - s;
    const double length = d.Length();
    // With a unit direction, ray parameters are distances. If both points coincide, d stays zero
    // and the axis-parallel branch falls through to the start point.
    if (length > 0.0) d *= 1.0 / length;
    const double r = radius_, hh = height_ / 2;
    const double a = d.x * d.x + d.y * d.y;
    const double b = 2 * (d.x * s.x + d.y * s.y);
    // Discriminant of a*t*t + b*t + c = 0, which sets the distance from the axis equal to the
    // radius. It is negative when the line misses the infinitely long cylinder.
    const double disc = b * b - 4 * a * (s.x * s.x + s.y * s.y - r * r);
    Vector3 point;
    if (a == 0.0) {
        // Along the axis: the cap the ray reaches first.
        const double tTop = (hh - s.z) / d.z, tBottom = (-hh - s.z) / d.z;
        if (0.0 <= tTop && tTop < tBottom)
            point = Vector3(s.x, s.y, hh);
        else if (0.0 <= tBottom && tBottom < tTop)
            point = Vector3(s.x, s.y, -hh);
        else
            point = s;
    } else if (disc >= 0.0) {
        double best = kNoHit;
        for (double plane : {-hh, hh}) {
            const double t = (plane - s.z) / d.z;
            // A ray parallel to the caps divides by zero here; the negated test rejects the
            // resulting infinity or NaN.
            if (!(0.0 <= t && t < best)) continue;
            const Vector3 hit = s + t * d;
            if (hit.x * hit.x + hit.y * hit.y <= r * r) best = t;
        }
        const double root = std::sqrt(disc);
        const double far = (root - b) / (2 * a);
        const auto onSide = [&](double t) { return std::fabs(s.z + t * d.z) <= hh; };
        if (0.0 <= far && far < best && onSide(far)) best = far;
        const double near = -(b + root) / (2 * a);
        // The near root is where the line enters the round wall; between the caps it comes before
        // the far root and any cap hit. With radius 1 and height 2, a ray from (5, 0, 0) along -x
        // has a = 1, b = -10 and disc = 4. The far root 6 is stored first, then the near root 4
        // replaces it, giving (1, 0, 0).
        if (best == kNoHit || onSide(near)) best = near;
        point = s + best * d;
    } else {
        // The ray passes by: the point of it nearest the axis.
        point = s + (-b / (2 * a)) * d;
        point.z = Clamp(point.z, -hh, hh);
    }
    double at[3];
    point.Get(at);
    GetSurfaceFrame(out, face, at);
}

void TCylinderBody::ApplyDefaultSize() {
    const double s = GetWorldSymbolSize(this);
    // Just a missing dimension is filled in: radius 0 and height 5 with a symbol size of 1 become
    // radius 1 and height 5.
    SetRadiusAndHeight(radius_ <= 0.0 ? s : radius_, height_ <= 0.0 ? s : height_);
}

void TCylinderBody::BuildShapeGeometry() {
    TShapeGeometry* shape = GetShapeGeometryIfAny();
    if (!shape) return;
    const int n = static_cast<int>(facetCount_);
    const double r = radius_, hh = height_ / 2;
    // The face lists below count vertices from 1, so earlier vertices must be gone before new ones
    // are added.
    shape->Clear();
    // Vertex 2i+1 on the top rim, 2i+2 below it on the bottom rim.
    for (int i = 0; i < n; ++i) {
        const double t = i * (2 * kPi / n);
        shape->AddVertex(Vector3(r * std::cos(t), r * std::sin(t), hh));
        shape->AddVertex(Vector3(r * std::cos(t), r * std::sin(t), -hh));
    }
    const auto addFace = [shape](std::initializer_list<int> corners) {
        shape->SelectFace(shape->BeginFace());
        for (int v : corners) shape->AddFaceVertex(v, true);
        shape->EndFace(true);
    };
    // Caps and strips run counter-clockwise seen from outside.
    shape->SelectFace(shape->BeginFace());
    for (int i = 0; i < n; ++i) shape->AddFaceVertex(2 * i + 1, true);
    shape->EndFace(true);
    shape->SelectFace(shape->BeginFace());
    // Even vertices lie on the bottom rim and are listed backwards because that cap is seen from
    // below. For n = 4 the caps are 1, 3, 5, 7 and 8, 6, 4, 2.
    for (int i = n; i >= 1; --i) shape->AddFaceVertex(2 * i, true);
    shape->EndFace(true);
    for (int k = 1; k <= n - 1; ++k) addFace({2 * k - 1, 2 * k, 2 * k + 2, 2 * k + 1});
    // The last strip is written out because it wraps round to the first two vertices: 7, 8, 2, 1
    // for n = 4.
    addFace({2 * n - 1, 2 * n, 2, 1});
}

double TCylinderBody::GetVolume() { return kPi * radius_ * radius_ * height_; }

void TCylinderBody::ComputeInertia() {
    // Custom inertia is left as it was entered, and valid values are not computed again. Modes
    // other than uniform and shape go to the base class.
    if (IsInertiaValid() || GetInertiaMode() == kInertiaCustom) return;
    if (GetInertiaMode() != kInertiaUniform && GetInertiaMode() != kInertiaShape) {
        TMassBody::ComputeInertia();
        return;
    }
    const double m = GetMass();
    const double r2 = radius_ * radius_, h2 = height_ * height_;
    TInertiaTensor& cells = GetInertiaCells();
    // Solid cylinder about its centre: mass 12, radius 1 and height 3 give 12 * (9 + 3) / 12 = 12
    // about x and y, and 12 * 1 / 2 = 6 about z. By symmetry the products of inertia are zero.
    cells[TInertiaTensor::kXX].SetValue(m * (h2 + 3 * r2) * kTwelfth);
    cells[TInertiaTensor::kYY].SetValue(m * (h2 + 3 * r2) * kTwelfth);
    cells[TInertiaTensor::kZZ].SetValue(m * r2 / 2);
    cells[TInertiaTensor::kXY].SetValue(0.0);
    cells[TInertiaTensor::kXZ].SetValue(0.0);
    cells[TInertiaTensor::kYZ].SetValue(0.0);
    const double centre[3] = {0.0, 0.0, 0.0};
    StoreCentreOfMass(centre);
    SetInertiaValid(true);
}

void TCylinderBody::GetBoundingBox(TBoundingBox& out) const {
    const double lo[3] = {-radius_, -radius_, -height_ / 2};
    const double hi[3] = {radius_, radius_, height_ / 2};
    out = TBoundingBox(lo, hi);
}

bool TCylinderBody::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kSizeRecord) return TMassBody::ReadRecord(kind, reader);
    // The order height, radius, facets must match WriteRecord. A stored facet count passes through
    // the same clamping as one set by hand.
    const double height = reader->ReadReal();
    const double radius = reader->ReadReal();
    const long facets = reader->ReadLong();
    SetFacetCount(facets);
    SetRadiusAndHeight(radius, height);
    return true;
}

bool TCylinderBody::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kSizeRecord) return TMassBody::WriteRecord(kind, writer);
    writer->WriteReal(height_);
    writer->WriteReal(radius_);
    writer->WriteLong(facetCount_);
    return true;
}

void TCylinderBody::WriteClassTag(ObjectStreamWriter* writer) {
    writer->WriteTag(tags::kCyli);
    TMassBody::WriteClassTag(writer);
}

void TCylinderBody::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, kSizeRecord, 0);
    TMassBody::WriteRecords(writer);
}

void TCylinderBody::GetKindName(std::string& out) const {
    static const std::string name = LoadSubString(TWorldObject::kObjectKindNames, kCylinderKindLine);
    out = name;
}

bool TCylinderBody::GetRealAttr(FourCC attribute, double* value, double* min, double* max,
                                TDimensionCode* dimension, bool* editable) {
    // The minimum reported for both dimensions is the smallest positive normal double, which rules
    // out zero. max and editable are not written here.
    if (attribute != kRadiusAttribute && attribute != kHeightAttribute)
        return TMassBody::GetRealAttr(attribute, value, min, max, dimension, editable);
    *value = attribute == kRadiusAttribute ? radius_ : height_;
    *min = std::numeric_limits<double>::min();
    *dimension = kDimLength;
    return true;
}

bool TCylinderBody::SetRealAttr(FourCC attribute, double value) {
    if (attribute == kRadiusAttribute) {
        SetRadiusAndHeight(value, height_);
        return true;
    }
    if (attribute == kHeightAttribute) {
        SetRadiusAndHeight(radius_, value);
        return true;
    }
    return TMassBody::SetRealAttr(attribute, value);
}

bool TCylinderBody::GetLongAttr(FourCC attribute, int32_t* value, bool* editable) {
    if (attribute != kFacetAttribute) return TMassBody::GetLongAttr(attribute, value, editable);
    *value = static_cast<int32_t>(facetCount_);
    return true;
}

bool TCylinderBody::SetLongAttr(FourCC attribute, int32_t value) {
    if (attribute != kFacetAttribute) return TMassBody::SetLongAttr(attribute, value);
    // A count outside the limits is clamped rather than refused, so the call still returns true.
    SetFacetCount(value);
    return true;
}
