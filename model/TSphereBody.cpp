/*
 * Describes a sphere centred on its body's origin by a single radius, from which volume, inertia,
 * bounding box and surface frames are computed directly. Drags, resizing, attributes and records
 * all change the radius through SetRadius, which drops the cached shape and mass data and then
 * notifies observers. Picking turns a line in world space into a point in body space, and
 * GetSurfaceFrame moves that point onto the sphere and builds a frame facing outward there.
 */
#include "model/TSphereBody.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/NumberFormat.h"
#include "core/StringHelpers.h"
#include "core/TBoundingBox.h"
#include "core/TWorldObject.h"
#include "core/Tags.h"
#include "model/InteractionServices.h"
#include "model/TShapeGeometry.h"
#include "model/TWorld.h"

namespace {

constexpr int kSphereKindLine = 1;

constexpr double kFourPi = 12.566370614359172;
constexpr double kThird = 0.3333333333333333;
// Ten degrees, and its inverse.
constexpr double kSnapStep = 0.17453292519943295;
constexpr double kStepsPerRadian = 5.729577951308232;

// Whole snap steps toward zero.
double SnapAngle(double angle) {
    // 0.5 radians is 2.86 steps, cut to 2, which gives 0.349 radians or 20 degrees; -0.5 gives -20
    // degrees.
    const auto steps = static_cast<int16_t>(static_cast<long>(angle * kStepsPerRadian));
    return steps * kSnapStep;
}

}  // namespace

const ColorRGB TSphereBody::kDefaultSphereColor(1.0, 0.5, 0.0);

TSphereBody::TSphereBody() {
    SetShapeGeometry(std::make_unique<TPolyhedronGeometry>());
    SetColor(kDefaultSphereColor);
}

TSphereBody::~TSphereBody() = default;

const ClassTagEntry& TSphereBody::GetClassEntry() const { return ClassEntryFor(tags::kSphr); }

void TSphereBody::SetRadius(double radius) {
    if (radius == radius_) return;
    // The old box must be taken before radius_ changes, because GetBoundingBox works from that
    // field.
    TBoundingBox before;
    GetBoundingBox(before);
    radius_ = radius;
    TBoundingBox after;
    GetBoundingBox(after);
    InvalidateShapeGeometry();
    InvalidateMass();
    // Sent last, so observers that query the sphere find the new radius and no outdated shape or
    // mass.
    NotifyObservers(SizeChangeNotice(this, before, after));
}

// The first point becomes the centre. The radius is the larger of the two sketch offsets, not the
// distance: a drag from (0, 0) to (3, 4) gives 4.
void TSphereBody::SetFromDrag(const CoordinateFrame& sketch, const double first[3], const double second[3]) {
    const double radius = std::max(std::fabs(second[1] - first[1]), std::fabs(second[0] - first[0]));
    CoordinateFrame frame = sketch;
    frame.TranslateLocal(first);
    SetWorldFrame(frame);
    SetRadius(radius);
}

// The sizes are full extents, so the largest is halved: (2, 6, 4) gives a radius of 3.
void TSphereBody::SetSize(const double size[3]) {
    const double x = size[0], y = size[1], z = size[2];
    double largest;
    if (x < y)
        largest = z > y ? z : y;
    else
        largest = z > x ? z : x;
    SetRadius(largest / 2);
}

// Faces 0 and 1 take the x size, 2 and 3 the y size, 4 and 5 the z size, and that size is copied
// to all three axes. Another face number leaves size and free unchanged.
void TSphereBody::ConstrainResize(double size[3], bool* free, int face) {
    if (face < 0 || face > 5) return;
    const double v = size[face / 2];
    size[0] = size[1] = size[2] = v;
    *free = false;
}

void TSphereBody::ApplyDefaultSize() {
    // A radius that is already positive is kept, so a sphere that has been given a size is not
    // reset.
    if (radius_ > 0.0) return;
    SetRadius(GetWorldSymbolSize(this));
}

// Leaves the polyhedron empty; the calculations in this class use the radius and do not need
// faces.
void TSphereBody::BuildShapeGeometry() {
    if (TShapeGeometry* shape = GetShapeGeometryIfAny()) shape->Clear();
}

// The absolute value keeps the volume from going negative with a negative radius.
double TSphereBody::GetVolume() { return std::fabs(radius_ * radius_ * radius_) * kFourPi * kThird; }

void TSphereBody::ComputeInertia() {
    // Custom values belong to the user and must not be overwritten, and a valid result needs no
    // second pass.
    if (IsInertiaValid() || GetInertiaMode() == kInertiaCustom) return;
    if (GetInertiaMode() != kInertiaUniform && GetInertiaMode() != kInertiaShape) {
        TMassBody::ComputeInertia();
        return;
    }
    // The solid sphere's 2/5 m r²: mass 10 and radius 0.5 give 1.0. By symmetry it holds for all
    // three axes and the products are zero.
    const double moment = 0.4 * GetMass() * radius_ * radius_;
    TInertiaTensor& cells = GetInertiaCells();
    cells[TInertiaTensor::kXX].SetValue(moment);
    cells[TInertiaTensor::kYY].SetValue(moment);
    cells[TInertiaTensor::kZZ].SetValue(moment);
    cells[TInertiaTensor::kXY].SetValue(0.0);
    cells[TInertiaTensor::kXZ].SetValue(0.0);
    cells[TInertiaTensor::kYZ].SetValue(0.0);
    const double centre[3] = {0.0, 0.0, 0.0};
    StoreCentreOfMass(centre);
    SetInertiaValid(true);
}

void TSphereBody::GetBoundingBox(TBoundingBox& out) const {
    const double lo[3] = {-radius_, -radius_, -radius_};
    const double hi[3] = {radius_, radius_, radius_};
    out = TBoundingBox(lo, hi);
}

// Uses just the direction of `p`, so the point may lie inside or outside the sphere. The frame is
// turned by phi about z, then by theta about x, which brings its z axis onto the outward normal.
// For a point on +x both angles are -90 degrees.
void TSphereBody::GetSurfaceFrame(CoordinateFrame& out, int /*face*/, const double p[3]) {
    Vector3 d(p);
    const double length = d.Length();
    // The centre itself, or a point with an infinite or NaN coordinate, has no direction to use.
    if (!(length > 0.0) || !std::isfinite(length)) {
        out.SetIdentity();
        return;
    }
    d *= 1.0 / length;
    // The clamp guards against rounding that takes d.z slightly past 1, for which acos would
    // return NaN.
    double theta = -std::acos(std::clamp(d.z, -1.0, 1.0));
    const double xy[2] = {d.x, d.y};
    double phi = VectorAngle2D(xy) - kHalfPi;
    SpaceManagerServices* space = FindSpaceManager(GetWorldOf(this));
    if (space && space->IsSnapOn()) {
        theta = SnapAngle(theta);
        phi = SnapAngle(phi);
        const double s = std::fabs(std::sin(theta));
        // The direction is rebuilt from the snapped angles so that the origin agrees with the
        // orientation. theta is zero or negative, hence the absolute value of its sine.
        d = Vector3(std::cos(phi + kHalfPi) * s, std::sin(phi + kHalfPi) * s, std::cos(theta));
    }
    Orientation r(0.0, 0.0, phi);
    r.RotateAboutX(theta);
    out.SetOrientation(r);
    out.SetOrigin(radius_ * d);
}

// Solves for where the line through the two points meets the sphere. d has length 1, so the
// quadratic's leading factor is left out of the discriminant.
void TSphereBody::PickSurface(CoordinateFrame& out, int face, const double p1[3], const double p2[3]) {
    const CoordinateFrame& toBody = GetInverseWorldFrame();
    const Vector3 a = toBody.TransformPoint(Vector3(p1));
    Vector3 d = toBody.TransformPoint(Vector3(p2)) - a;
    const double length = d.Length();
    if (length > 0.0) d *= 1.0 / length;
    const double aa = d.Dot(d);
    const double b = 2 * d.Dot(a);
    const double disc = b * b - 4 * (a.Dot(a) - radius_ * radius_);
    double t;
    if (disc >= 0.0) {
        // The smaller root is the first hit along the line. From (0, 0, 5) towards the centre with
        // radius 1, b is -10 and disc is 4, so t is 4 and the point is (0, 0, 1).
        t = -(std::sqrt(disc) + b) / 2;
    } else if (std::fabs(aa) < 1e-8) {
        out.SetIdentity();
        return;
    } else {
        // The line misses, so its point nearest the centre is taken, and GetSurfaceFrame then
        // moves it onto the sphere.
        t = -aa * b / 2;
    }
    double point[3];
    (a + t * d).Get(point);
    GetSurfaceFrame(out, face, point);
}

bool TSphereBody::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kRadiusRecord) return TMassBody::ReadRecord(kind, reader);
    // Going through SetRadius means a radius read from a document also refreshes the cached data
    // and notifies observers.
    SetRadius(reader->ReadReal());
    return true;
}

bool TSphereBody::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kRadiusRecord) return TMassBody::WriteRecord(kind, writer);
    writer->WriteReal(radius_);
    return true;
}

void TSphereBody::WriteClassTag(ObjectStreamWriter* writer) {
    writer->WriteTag(tags::kSphr);
    TMassBody::WriteClassTag(writer);
}

void TSphereBody::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, kRadiusRecord, 0);
    TMassBody::WriteRecords(writer);
}

bool TSphereBody::WriteExtraRecords(ObjectStreamWriter* writer, long purpose) {
    if (purpose == kEngineDescriptionPurpose || purpose == kAssemblyPurpose)
        writer->WriteRecord(this, kRadiusRecord, 0);
    return TMassBody::WriteExtraRecords(writer, purpose);
}

void TSphereBody::GetKindName(std::string& out) const {
    static const std::string name = LoadSubString(TWorldObject::kObjectKindNames, kSphereKindLine);
    out = name;
}

// The lower bound is the smallest positive normal double, not the most negative one, so zero falls
// outside the range. max and editable keep what the caller put in them.
bool TSphereBody::GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                              bool* editable) {
    if (attribute != kRadiusAttribute)
        return TMassBody::GetRealAttr(attribute, value, min, max, dimension, editable);
    *value = radius_;
    *min = std::numeric_limits<double>::min();
    *dimension = kDimLength;
    return true;
}

bool TSphereBody::SetRealAttr(FourCC attribute, double value) {
    if (attribute != kRadiusAttribute) return TMassBody::SetRealAttr(attribute, value);
    SetRadius(value);
    return true;
}
