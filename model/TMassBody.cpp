/*
 * Keeps the physical state of a body and works out the derived part on demand. Most setters
 * compare, store, clear the valid flags of dependent values and send a notice; the getters
 * recompute when their flag is down. One mode decides whether mass or density is the input and the
 * other follows from the volume; the uniform moments are integrated over the faces of the shape
 * geometry and scaled by that input. Records and page attributes work on the same fields, so
 * derived values are brought up to date before they are written. Collision exceptions are kept on
 * both bodies of a pair, and motion per frame sits in a history object.
 */
#include "model/TMassBody.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/CVException.h"
#include "core/CoreClasses.h"
#include "core/FrameStreamForms.h"
#include "core/MassProperties.h"
#include "core/StringHelpers.h"
#include "core/TBoundingBox.h"
#include "core/TObjectStreamReader.h"
#include "core/TObjectStreamTextReader.h"
#include "core/TObjectStreamWriter.h"
#include "core/Tags.h"
#include "model/BodyFrameRecord.h"
#include "model/RenderServices.h"
#include "model/TBodySurface.h"
#include "model/TShapeGeometry.h"
#include "model/TTrackAttribute.h"

namespace {

// The smallest positive normal double, not the most negative value. As the lower bound of mass,
// density and volume it shuts out zero as well as negative input.
constexpr double kSmallestPositive = std::numeric_limits<double>::min();

// Attributes.
const FourCC kCharacteristicAutomatic(1396u);
const FourCC kUniformInertia(1026u);
const FourCC kCustomInertia(1028u);
const FourCC kMassGivenAttribute(1018u);
const FourCC kDensityGivenAttribute(1024u);
const FourCC kCentreOfMassShown(1033u);
const FourCC kAnchoredAttribute(1071u);
const FourCC kTranslucent(1084u);
const FourCC kCharacteristicDimension(1265u);
const FourCC kDensityAttribute(1021u);
const FourCC kDensityValue("dens");
const FourCC kVolumeAttribute(1025u);
const FourCC kMassAttribute(1017u);
const FourCC kRestitutionAttribute(1027u);
const FourCC kFrictionAttribute(1029u);
// The order carries meaning: positions 0 to 2 are the linear x, y, z and 3 to 5 the angular x, y,
// z, and the position found here goes straight to SetVelocityComponent.
const FourCC kVelocityAttributes[6] = {FourCC(1283u), FourCC(1314u), FourCC(1290u),
                                       FourCC(1059u), FourCC(1293u), FourCC(1069u)};
// The position in this array is the component of the centre: 0 is x, 1 is y, 2 is z.
const FourCC kCentreOfMassAttributes[3] = {FourCC(1222u), FourCC(1223u), FourCC(1224u)};

// The nine fields of the central-inertia page on the six cells.
struct TensorField {
    FourCC attribute;
    int cell;
};
// Off-diagonal fields come in mirrored pairs that share a cell: 1034 and 1020 both name kXY, so an
// edit of one shows in the other and the tensor stays symmetric.
const TensorField kTensorFields[] = {
    {FourCC(1275u), TInertiaTensor::kXX}, {FourCC(1034u), TInertiaTensor::kXY}, {FourCC(1042u), TInertiaTensor::kXZ},
    {FourCC(1020u), TInertiaTensor::kXY}, {FourCC(1036u), TInertiaTensor::kYY}, {FourCC(1045u), TInertiaTensor::kYZ},
    {FourCC(1023u), TInertiaTensor::kXZ}, {FourCC(1039u), TInertiaTensor::kYZ}, {FourCC(1304u), TInertiaTensor::kZZ},
};

// Reference fields of the collision record: one per excepted body, then the
// marker that comes last.
constexpr short kExceptionField = 0;
constexpr short kExceptionsEndField = 1;

constexpr uint32_t kDescriptionForms = 1898;
constexpr int kAnchoredDescriptionLine = 2;

TDimensionCode VolumeDimension() { return kDimLength.Power(3); }

// Answers the tensor cell, not the field's position in the table. A cell number may be 0, so
// callers have to test for >= 0 rather than for true.
int FindTensorField(FourCC attribute) {
    for (const TensorField& field : kTensorFields)
        if (field.attribute == attribute) return field.cell;
    return -1;
}

// The array length is deduced from the argument, so the search follows the table when entries are
// added. Position 0 is a valid answer; -1 means not found.
template <size_t N>
int AttributeIndex(const FourCC (&attributes)[N], FourCC attribute) {
    for (size_t i = 0; i < N; ++i)
        if (attributes[i] == attribute) return static_cast<int>(i);
    return -1;
}

// How many object ids the rest of a collision record can hold, from what
// the reader knows of the record's size; a count beyond it is damage.
long MaxIdsInRecord(ObjectStreamReader* reader) {
    // A raw text record is measured like a binary one: a length of 20 leaves room for (20 - 8) / 4
    // = 3 ids. Otherwise the reader counts values, and two of them, the default flag and the count
    // itself, are not ids.
    if (auto* text = dynamic_cast<TObjectStreamTextReader*>(reader))
        return text->IsRawRecord() ? (text->GetRecordCount() - 8) / 4 : text->GetRecordCount() - 2;
    if (auto* binary = dynamic_cast<TObjectStreamReader*>(reader)) return (binary->GetCurrentRecordLength() - 8) / 4;
    // An unknown kind of reader gives no size to check against, so any count that is not negative
    // passes.
    return std::numeric_limits<long>::max();
}

// Callbacks of the surface integration: faces are numbered from 0 there and
// from 1 on the body's side.
const void* FaceHandle(void* /*context*/, int index) {
    // The handle is a face number dressed as a pointer and must not be dereferenced. Adding 1 also
    // keeps face 0 from turning into a null handle.
    return reinterpret_cast<const void*>(static_cast<intptr_t>(index) + 1);
}
// The context has to be the very TMassBody pointer that ComputeMassProperties hands over; a
// pointer to a base class passed as void* would make this cast wrong.
int FaceVertexCount(void* context, const void* face) {
    return static_cast<TMassBody*>(context)->GetFaceVertexCount(static_cast<int>(reinterpret_cast<intptr_t>(face)));
}
// Vertices shift from 0-based to 1-based just as faces do: index 0 asks the body for vertex 1. The
// point is written to the caller's own storage, so the returned pointer lives as long as that
// does.
const Vector3* FaceVertex(Vector3& out, void* context, const void* face, int index) {
    double p[3];
    static_cast<TMassBody*>(context)->GetFaceVertex(p, static_cast<int>(reinterpret_cast<intptr_t>(face)), index + 1);
    out = Vector3(p);
    return &out;
}

}  // namespace

// --- TInertiaTensor

TInertiaTensor::TInertiaTensor(TWorldObject* owner) {
    // The cells are allocated one by one and bound to the owning object, so a tensor holds six
    // live formulas from the start and indexing needs no null check.
    for (auto& cell : cells_) cell = std::make_unique<ReferenceFormula>(owner);
}

void TInertiaTensor::CopyFrom(const TInertiaTensor& other) {
    // The cast selects assignment from a plain formula, so the value or formula text is taken over
    // without copying the other cell as a ReferenceFormula, which was made for another owner.
    for (int i = 0; i < kCellCount; ++i) (*this)[i] = static_cast<const TFormulaField&>(other[i]);
}

bool TInertiaTensor::Differs(const TInertiaTensor& other) const {
    for (int i = 0; i < kCellCount; ++i)
        if ((*this)[i] != other[i]) return true;
    return false;
}

// A single formula cell is enough for false, since the tensor can then no longer be treated as six
// fixed numbers.
bool TInertiaTensor::IsNumeric() const {
    for (const auto& cell : cells_)
        if (cell->IsFormula()) return false;
    return true;
}

// Product of the symmetric matrix with v: the three off-diagonal cells are used twice, once per
// mirrored position. The result is built completely before it is assigned, so out may be the same
// object as v.
void TInertiaTensor::Multiply(const Vector3& v, Vector3& out) const {
    const double xx = (*this)[kXX].GetValue(), xy = (*this)[kXY].GetValue(), xz = (*this)[kXZ].GetValue();
    const double yy = (*this)[kYY].GetValue(), yz = (*this)[kYZ].GetValue(), zz = (*this)[kZZ].GetValue();
    out = Vector3(xx * v.x + xy * v.y + xz * v.z, xy * v.x + yy * v.y + yz * v.z, xz * v.x + yz * v.y + zz * v.z);
}

// --- Construction

const ColorRGB TMassBody::kDefaultBodyColor(0.6, 0.6, 0.6);

TMassBody::TMassBody()
    : friction_(this),
      restitution_(this),
      mass_(this),
      inertia_(this),
      collisionExceptions_(false),
      history_(std::make_unique<BodyFrameHistory>()) {
    SetColor(kDefaultBodyColor);
    surface_ = new TBodySurface(this);
    vectorDisplay_ = CreateBodyVectorDisplay(this);
    track_ = new TTrackAttribute(this);
    // A new body starts without friction, with restitution in the middle of its range of 0 to 1,
    // and with a mass of one, since SetMass accepts no zero.
    friction_.SetValue(0.0);
    restitution_.SetValue(0.5);
    mass_.SetValue(1.0);
    // Showing the centre of mass or making the body translucent only changes
    // the picture: the computed run stays.
    NoRewindAttributeSet::Add(kCentreOfMassShown, &ObjectIsA<TMassBody>);
    NoRewindAttributeSet::Add(kTranslucent, &ObjectIsA<TMassBody>);
}

// The items (surface, vector display, track) go with the root's item chain.
TMassBody::~TMassBody() = default;

const ClassTagEntry& TMassBody::GetClassEntry() const {
    // The comma expression makes sure the core classes are registered before the entry is looked
    // up. As the initialiser of a static it runs on the first call, and later calls reuse the
    // reference.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(tags::kMass));
    return entry;
}

// --- Base behaviour of the kinds' operations

void TMassBody::SetComputedVolume(double /*volume*/) {}

// The base places no restriction on resizing: the proposed size is left as it came and reported as
// free.
void TMassBody::ConstrainResize(double /*size*/[3], bool* free, int /*face*/) { *free = true; }

// Only uniform moments bring a new centre with them; with custom or shape moments ComputeInertia
// leaves the stored centre alone and that one is returned.
void TMassBody::GetCentreOfMass(double out[3]) {
    ComputeInertia();
    centreOfMass_.Get(out);
}

// The early return merges repeated changes: after the first notice the flag is down, and no
// further notice goes out until the geometry has been built again or marked valid.
void TMassBody::InvalidateShapeGeometry() {
    if (!shapeValid_) return;
    shapeValid_ = false;
    NotifyChange(tags::kShapeChanged);
}

void TMassBody::ApplyDefaultSize() {}

// Takes the bounding box for the solid, so the answer is exact for a body that fills its box:
// extents of 2, 3 and 4 give 24. fabs keeps the result from turning negative if an extent is.
double TMassBody::GetVolume() {
    double extents[3];
    GetBoundingBoxExtents(extents);
    return std::fabs(extents[0]) * std::fabs(extents[1]) * std::fabs(extents[2]);
}

// Goes through GetShapeGeometry, so a stale shape is rebuilt before the point is read. Face and
// vertex count from 1.
void TMassBody::GetFaceVertex(double out[3], int face, int vertex) {
    Vector3 p;
    GetShapeGeometry()->GetFaceVertex(p, face, vertex);
    p.Get(out);
}

int TMassBody::GetFaceVertexCount(int face) { return GetShapeGeometry()->GetFaceVertexCount(face); }

int TMassBody::GetFaceCount() { return GetShapeGeometry()->GetFaceCount(); }

// --- Shape

TShapeGeometry* TMassBody::GetShapeGeometry() {
    // The flag is raised after the build has returned, so a build that throws leaves the geometry
    // stale and the next call tries again. The null check is needed just here, because the flag is
    // raised nowhere in these methods without a shape.
    if (!shapeValid_) {
        ThrowIfNull(shape_);
        BuildShapeGeometry();
        shapeValid_ = true;
    }
    return shape_.get();
}

// For geometry that was filled by other means, such as a shape record: without the mark, the next
// GetShapeGeometry would build over what was read. Without a shape the flag stays down.
void TMassBody::MarkShapeValid() {
    if (shape_) shapeValid_ = true;
}

// Takes ownership and destroys the geometry held before. The new one counts as stale, so it is
// built on its first use, and no notice is sent.
void TMassBody::SetShapeGeometry(std::unique_ptr<TShapeGeometry> geometry) {
    shape_ = std::move(geometry);
    shapeValid_ = false;
}

// Ownership passes to the caller and shape_ is left null. The flag must go down with it, or
// GetShapeGeometry would return null instead of reaching its check.
std::unique_ptr<TShapeGeometry> TMassBody::ReleaseShapeGeometry() {
    shapeValid_ = false;
    return std::move(shape_);
}

// --- Plain properties

void TMassBody::SetAnchored(bool anchored) {
    // An unchanged value ends here, so observers are not woken for nothing. The field is stored
    // before the notices, because an observer may read it back at once.
    if (anchored == anchored_) return;
    anchored_ = anchored;
    NotifyChange(tags::kEngineChange);
    NotifyChange(tags::kAnch);
}

void TMassBody::SetTransparency(long transparency) {
    if (transparency == transparency_) return;
    transparency_ = transparency;
    // No engine change is announced: transparency alters the look of the body, not its motion.
    NotifyChange(tags::kTransparencyChanged);
}

void TMassBody::SetInitialVelocity(const TVelocity& velocity) {
    if (velocity == velocity_) return;
    velocity_ = velocity;
    NotifyChange(tags::kEngineChange);
}

void TMassBody::SetVelocityComponent(int index, double value) {
    // An index outside 0 to 5 is ignored. For a valid one the half and the axis are split: 4 picks
    // the angular part and 4 % 3 = 1, its y component. Both are references, so the assignment
    // lands in velocity_ itself.
    if (index < 0 || index > 5) return;
    Vector3& part = index < 3 ? velocity_.linear : velocity_.angular;
    double& component = part[index % 3];
    if (component == value) return;
    component = value;
    NotifyChange(tags::kEngineChange);
}

void TMassBody::GetBoundingBoxExtents(double out[3]) const {
    TBoundingBox box;
    GetBoundingBox(box);
    for (int i = 0; i < 3; ++i) out[i] = box.Max()[i] - box.Min()[i];
}

double TMassBody::GetCharacteristicDimension() {
    // In automatic mode the smallest extent wins: 4, 1 and 2 give 1. The result is stored in the
    // field, so switching automatic off later keeps the last computed value as the fixed one.
    if (characteristicAutomatic_) {
        double extents[3];
        GetBoundingBoxExtents(extents);
        characteristicDimension_ = std::min({extents[0], extents[1], extents[2]});
    }
    return characteristicDimension_;
}

// --- Mass properties

double TMassBody::GetMass() {
    // With density given, mass is volume times density: volume 2 and density 3 give 6. GetMass and
    // GetDensity call each other, but each does so only in the mode where the other holds the
    // input, so the chain ends after one step.
    if (!massValid_) {
        if (massMode_ != kMassGiven) mass_.SetValue(GetVolume() * GetDensity());
        massValid_ = true;
    }
    return mass_.GetValue();
}

double TMassBody::GetDensity() {
    if (!densityValid_) {
        if (massMode_ != kDensityGiven) {
            // A body without volume has no density to derive: the last one
            // stays rather than becoming infinite.
            const double volume = GetVolume();
            const double density = GetMass() / volume;
            // The quotient may be infinite or NaN when the volume is zero, so both volume and
            // result are tested before it replaces the old density.
            if (volume > 0.0 && std::isfinite(density)) density_ = density;
        }
        // Raised even when no density could be derived, so the volume is not worked out again on
        // each call; the next invalidation gives it another chance.
        densityValid_ = true;
    }
    return density_;
}

void TMassBody::SetMass(const TFormulaField& mass) {
    // An unchanged mass or one that is not positive is dropped silently and the old one stays, so
    // a caller that needs to know has to compare afterwards.
    if (mass == static_cast<const TFormulaField&>(mass_) || mass.IsNonPositive()) return;
    // Uniform moments are scaled from a number, so a formula mass needs
    // moments of its own.
    if (mass.IsFormula()) SetInertiaMode(kInertiaCustom);
    mass_ = mass;
    // Lowers the flags of what hangs on the mass. With mass given this includes the density, which
    // is then derived from the new mass.
    InvalidateMass();
    inertiaValid_ = false;
    NotifyChange(tags::kEngineChange);
    // Must come after InvalidateMass, which lowered this flag. Left down with density given, it
    // would make the next GetMass replace the stored mass by volume times density.
    massValid_ = true;
}

void TMassBody::SetDensity(double density) {
    // Written as a negated comparison so that NaN is refused together with zero and negative
    // values.
    if (!(density > 0.0) || density == density_) return;
    density_ = density;
    // The mass follows the density only when density is the input; with mass given, the mass stays
    // as it is.
    if (massMode_ == kDensityGiven) InvalidateMass();
    densityValid_ = true;
    NotifyChange(tags::kEngineChange);
}

// InvalidateMass and InvalidateDensity pass the news on in opposite modes, so the calls cannot
// circle: with mass given this one lowers the density flag, and InvalidateDensity does not call
// back. The stored numbers remain until a getter replaces them.
void TMassBody::InvalidateMass() {
    massValid_ = false;
    if (massMode_ == kMassGiven) InvalidateDensity();
    inertiaValid_ = false;
}

void TMassBody::InvalidateDensity() {
    densityValid_ = false;
    if (massMode_ == kDensityGiven) InvalidateMass();
    inertiaValid_ = false;
}

void TMassBody::SetMassMode(long mode) {
    if (mode == massMode_) return;
    // The value that becomes the input is the one shown until now.
    GetMass();
    // Both getters run under the old mode and so leave two matching values. With density 2 given
    // and volume 3, the mass is brought to 6; after the switch 6 is the input and the density
    // comes out as 6 / 3 = 2 again.
    GetDensity();
    massMode_ = mode;
    if (mode == kMassGiven)
        InvalidateMass();
    else
        InvalidateDensity();
}

// Uniform and shape moments have to be worked out anew, so those modes lower the flag and tell the
// engine. A mode outside the three is ignored.
void TMassBody::SetInertiaMode(long mode) {
    if (mode == inertiaMode_) return;
    switch (mode) {
        case kInertiaUniform:
        case kInertiaShape:
            inertiaMode_ = mode;
            inertiaValid_ = false;
            NotifyChange(tags::kEngineChange);
            break;
        case kInertiaCustom:
            // Custom takes the present cells as they are: no number changes, so no flag is lowered
            // and no notice sent. A caller that then stores other values does both itself.
            inertiaMode_ = mode;
            break;
        default:
            break;
    }
}

void TMassBody::SetMomentsOfInertia(const TInertiaTensor& tensor) {
    // Equal cells count as no change only when the mode is already custom; in another mode the
    // same numbers still have to become the user's own.
    if (inertiaMode_ == kInertiaCustom && !inertia_.Differs(tensor)) return;
    inertia_.CopyFrom(tensor);
    // The mode is set directly rather than through SetInertiaMode; the flag and the notice below
    // cover the change.
    inertiaMode_ = kInertiaCustom;
    inertiaValid_ = false;
    NotifyChange(tags::kEngineChange);
}

void TMassBody::SetCentreOfMass(const double centre[3]) {
    const Vector3 c(centre);
    if (c == centreOfMass_) return;
    centreOfMass_ = c;
    NotifyChange(tags::kEngineChange);
    // The second notice concerns the drawn marker, so it is sent only while the centre is shown.
    if (centreOfMassShown_) NotifyChange(tags::kCentreOfMassMoved);
}

// Integrates over the faces through the callbacks above, with this body as their context. The
// diagonal comes out as xx, yy, zz, and the volume is not negative on return. The raw sums are for
// unit density and are scaled to the body's mass further down.
bool TMassBody::ComputeMassProperties(double centroid[3], double diagonal[3], double products[3], double* volume) {
    Vector3 c, d, p;
    const bool solid = TetraMassAccumulate(this, GetFaceCount(), &FaceHandle, &FaceVertexCount, &FaceVertex, volume,
                                           &c, &d, &p);
    // Faces wound inside out give every signed tetrahedron the opposite sign:
    // the centroid is unaffected, the volume and moments flip together.
    if (*volume < 0.0) {
        *volume = -*volume;
        // Without the flip, a shape wound inside out with a volume of -4 would get negative
        // moments; with it, volume 4 and the mirrored sums describe the same solid.
        d *= -1.0;
        p *= -1.0;
    }
    // Scaled by the given mass over the volume, or by the density; without
    // volume the moments stay zero instead of becoming NaN.
    double scale = massMode_ == kMassGiven ? (*volume > 0.0 ? mass_.GetValue() / *volume : 0.0) : density_;
    // Catches a quotient that overflows on a tiny volume and a formula mass without a finite
    // value; the moments then become zero.
    if (!std::isfinite(scale)) scale = 0.0;
    // With a mass of 10 given and an integrated volume of 4 the factor is 2.5. Dividing by the
    // integrated volume, not by GetVolume, makes the moments belong to exactly the given mass. The
    // fields are read directly because in either mode the one used is the input itself.
    d *= scale;
    p *= scale;
    c.Get(centroid);
    d.Get(diagonal);
    p.Get(products);
    return solid;
}

void TMassBody::ComputeInertia() {
    // Shape moments are not worked out here and stay as stored. Custom mode does go on, because
    // the volume is still wanted; its cells and centre are left untouched.
    if (inertiaValid_ || (inertiaMode_ != kInertiaUniform && inertiaMode_ != kInertiaCustom)) return;
    double centroid[3], diagonal[3], products[3], volume = 0.0;
    ComputeMassProperties(centroid, diagonal, products, &volume);
    if (inertiaMode_ == kInertiaUniform) {
        // Products come as xy, yz, zx.
        inertia_[TInertiaTensor::kXX].SetValue(diagonal[0]);
        inertia_[TInertiaTensor::kXY].SetValue(products[0]);
        // The third product is zx, which by symmetry is the xz cell; the yz cell takes the second.
        // Pairing them by position would swap the two.
        inertia_[TInertiaTensor::kXZ].SetValue(products[2]);
        inertia_[TInertiaTensor::kYY].SetValue(diagonal[1]);
        inertia_[TInertiaTensor::kYZ].SetValue(products[1]);
        inertia_[TInertiaTensor::kZZ].SetValue(diagonal[2]);
        centreOfMass_ = Vector3(centroid);
    }
    // Passed on in custom mode as well, so a kind that keeps the integrated volume gets it
    // whichever of the two modes is set.
    SetComputedVolume(volume);
    inertiaValid_ = true;
}

// Afterwards mass and density match each other and the moments match both. With shape moments
// ComputeInertia returns at once and their flag stays as it was.
void TMassBody::UpdateMassProperties() {
    GetMass();
    GetDensity();
    ComputeInertia();
}

void TMassBody::SetFriction(const TFormulaField& friction) {
    if (friction == static_cast<const TFormulaField&>(friction_)) return;
    friction_ = friction;
    NotifyChange(tags::kEngineChange);
}

void TMassBody::SetRestitution(const TFormulaField& restitution) {
    if (restitution == static_cast<const TFormulaField&>(restitution_)) return;
    restitution_ = restitution;
    NotifyChange(tags::kEngineChange);
}

// --- Collision setting

bool TMassBody::SeesCollisionWith(const TMassBody* other) const {
    // The flag states what holds for listed bodies. False with an empty list means the body
    // collides with everything; false with B listed means everything but B; true turns the list
    // into the only bodies it collides with.
    const bool listed = collisionExceptions_.FindObservable(other) != 0;
    return listed == collisionDefault_;
}

bool TMassBody::CollidesWith(const TMassBody* other) const {
    if (!other || other == this) return false;
    // Both bodies must agree, so a setting held by just one side is enough to prevent the
    // collision.
    return SeesCollisionWith(other) && other->SeesCollisionWith(this);
}

bool TMassBody::ChangeException(TMassBody* other, bool collide) {
    // Positions count from 1, so 0 means not listed.
    const long index = collisionExceptions_.FindObservable(other);
    // A wish equal to the flag needs the other body on the list, the opposite wish needs it off.
    // With the flag false, "do not collide" adds the body and "collide" removes it. False is
    // returned when the list already says so.
    if (collisionDefault_ == collide) {
        if (index != 0) return false;
        collisionExceptions_.Add(other);
    } else {
        if (index == 0) return false;
        collisionExceptions_.RemoveAt(index);
    }
    return true;
}

void TMassBody::SetCollidesWith(TMassBody* other, bool collide) {
    // A body never collides with itself; asking for it changes nothing.
    if (!other || other == this) return;
    if (!ChangeException(other, collide)) return;
    // Makes the setting mutual. The other body calls back here, but the list has already been
    // changed, so ChangeException answers false and the exchange stops. Calling the other body
    // before changing the own list would never end.
    other->SetCollidesWith(this, collide);
    NotifyChange(tags::kEngineChange);
    NotifyChange(tags::kCollisionsChanged);
}

void TMassBody::SetCollidesWithAll(bool collide) {
    bool changed = false;
    if (collisionDefault_ == collide) {
        // The flag holds for listed bodies, so "collide with all" is stored as false with an empty
        // list, and "with none" as true with an empty list.
        collisionDefault_ = !collide;
        changed = true;
    }
    // Runs from the end because removal shifts the entries behind the removed one.
    for (long i = collisionExceptions_.GetCount(); i >= 1; --i) {
        auto* other = dynamic_cast<TMassBody*>(collisionExceptions_[i]);
        // The entry leaves the list, and the flag is already set, before the other body is told:
        // when it calls back, this side finds nothing left to change and the exchange ends.
        collisionExceptions_.RemoveAt(i);
        changed = true;
        if (other) other->SetCollidesWith(this, collide);
    }
    if (!changed) return;
    NotifyChange(tags::kCollisionsChanged);
    NotifyChange(tags::kEngineChange);
}

TTriState TMassBody::GetCollisionState(const ObjectArray& bodies) const {
    TTriState state;
    for (long i = 1; i <= bodies.GetCount(); ++i) {
        const auto* other = dynamic_cast<const TMassBody*>(bodies[i]);
        // Entries that are not bodies, and this body itself, do not count towards the state. If
        // nothing else is listed, the state is returned as constructed.
        if (!other || other == this) continue;
        if (state.MergeBool(CollidesWith(other))) break;
    }
    return state;
}

const ObservableList& TMassBody::GetCollisionExceptions(bool* collisionDefault) const {
    // The list has no meaning without the flag, which tells whether its members collide or are
    // spared; a caller not interested in it may pass null.
    if (collisionDefault) *collisionDefault = collisionDefault_;
    return collisionExceptions_;
}

// --- Frame history

void TMassBody::StoreFrameMotion(long frame, const CoordinateFrame& worldFrame, const TVelocity& velocity) {
    // The notice depends on the history's answer, so a call that it reports as no change wakes no
    // observer.
    if (history_->StoreMotion(frame, worldFrame, velocity)) NotifyChange(tags::kHistoryChanged);
}

const BodyFrameRecord* TMassBody::GetFrameRecord(long frame) const { return history_->GetRecord(frame); }

TVelocity TMassBody::GetFrameVelocity(long frame) const {
    const BodyFrameRecord* record = history_->GetRecord(frame);
    // A frame without a record yields a default-constructed velocity, not an error.
    return record ? record->velocity : TVelocity();
}

long TMassBody::GetFirstFrame() const { return history_->GetFirstFrame(); }

long TMassBody::GetLastFrame() const { return history_->GetLastFrame(); }

void TMassBody::GetFrameAcceleration(double out[3], long frame) const { history_->GetAcceleration(out, frame); }

void TMassBody::GetFrameAngularAcceleration(double out[3], long frame) const {
    history_->GetAngularAcceleration(out, frame);
}

void TMassBody::EraseHistoryAfter(long frame) {
    // The base drops its own later frames first, so observers of the notice below find both
    // histories cut at the same frame.
    T3DObject::EraseHistoryAfter(frame);
    history_->EraseAfter(frame);
    NotifyChange(tags::kHistoryChanged);
}

void TMassBody::RestoreFrame(long frame) {
    if (const BodyFrameRecord* record = history_->GetRecord(frame)) {
        // Copied: placing the body may reach observers that change the history.
        const BodyFrameRecord shown = *record;
        // Position and velocity are taken from the same record, so the body shows one consistent
        // moment. A frame without a record leaves both as they are, yet the base and the observers
        // are still told of the frame.
        SetWorldFrame(shown.frame);
        StoreVelocity(shown.velocity);
    }
    T3DObject::RestoreFrame(frame);
    NotifyObservers(TFrameNotice(this, frame));
}

long TMassBody::GetStateValueCount() { return T3DObject::GetStateValueCount() + BodyFrameHistory::kStateValueCount; }

long TMassBody::StoreFrameState(long frame, const double* values) {
    // The body's own values take the first kStateValueCount places and the base's follow.
    // StoreFrameState, LoadFrameState and RequestStateVariables must keep this order and count, or
    // values would land in the wrong variables.
    history_->StoreAccelerations(frame, values);
    return T3DObject::StoreFrameState(frame, values + BodyFrameHistory::kStateValueCount) +
           BodyFrameHistory::kStateValueCount;
}

long TMassBody::LoadFrameState(long frame, double* values) {
    history_->LoadAccelerations(frame, values);
    return T3DObject::LoadFrameState(frame, values + BodyFrameHistory::kStateValueCount) +
           BodyFrameHistory::kStateValueCount;
}

long TMassBody::RequestStateVariables(StateRequestList* list) {
    std::string base;
    GetBaseName(base);
    // The body's variables are requested before the base's, in step with the layout used by
    // StoreFrameState. Their names are built on the base name.
    BodyFrameHistory::RequestVariables(base, list);
    return T3DObject::RequestStateVariables(list) + BodyFrameHistory::kStateValueCount;
}

// --- 3D object

void TMassBody::NotifyMoved() {
    T3DObject::NotifyMoved();
    // A moved body changes what the engine starts from, so any move, whatever caused it, is
    // announced as an engine change too.
    NotifyChange(tags::kEngineChange);
}

// --- Records

void TMassBody::ReplaceTensorCells(const TFormulaField cells[TInertiaTensor::kCellCount]) {
    // Sends one notice for any number of changed cells. Unlike SetMomentsOfInertia it leaves the
    // mode and the valid flag alone, because the records carry these separately.
    bool changed = false;
    for (int i = 0; i < TInertiaTensor::kCellCount; ++i) {
        if (cells[i] == static_cast<const TFormulaField&>(inertia_[i])) continue;
        inertia_[i] = cells[i];
        changed = true;
    }
    if (changed) NotifyChange(tags::kEngineChange);
}

void TMassBody::ReadFrictionPair(const TFormulaField& first, const TFormulaField& second) {
    // Records hold two friction values, the body keeps one: 0 and 0.3 give 0.3, while 0.2 and 0.3
    // give 0.2.
    SetFriction(first.IsZero() ? second : first);
}

void TMassBody::ReadCollisionRecord(ObjectStreamReader* reader) {
    while (collisionExceptions_.GetCount() > 0) collisionExceptions_.RemoveAt(collisionExceptions_.GetCount());
    collisionDefault_ = reader->ReadBool();
    const long count = reader->ReadLong();
    // Checked before the loop, so a damaged count ends with an exception instead of reading far
    // past the record.
    if (count < 0 || count > MaxIdsInRecord(reader)) ThrowCVException(stream_codes::kRecordMalformed);
    // The bodies themselves arrive later through ResolveReferences; until then the list stays
    // empty.
    for (long i = 0; i < count; ++i) reader->ReadObjectReference(this, kExceptionField);
    // Queued behind the ids, so that the notices go out once, when the list is complete.
    reader->AddDeferredReference(this, kExceptionsEndField);
}

bool TMassBody::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kMassRecord: {
            TFormulaField mass;
            reader->ReadFormula(mass);
            SetMass(mass);
            return true;
        }
        case kShapeRecord:
        case kShapeWithEdgesRecord:
            // Without a geometry object there is nothing to read into. The record is skipped so
            // that the reader stays in step, and it still counts as handled.
            if (!shape_) {
                reader->SkipRecord();
                return true;
            }
            shape_->Read(reader, true, kind == kShapeWithEdgesRecord, false);
            MarkShapeValid();
            return true;
        case kCollisionRecord:
            ReadCollisionRecord(reader);
            return true;
        case kMassPropertiesRecord: {
            // This flag and the string are not used; they are read to move the reader on to the
            // mode.
            reader->ReadBool();
            reader->ReadString();
            // Only the two modes exist: anything else (0 in old files) is
            // density given, since a third value would let mass and density
            // each wait on the other.
            const long mode = reader->ReadLong();
            // Assigned directly: SetMassMode would first work out mass and density from a body
            // that is still being read.
            massMode_ = mode == kMassGiven ? kMassGiven : kDensityGiven;
            densityValid_ = reader->ReadBool();
            SetDensity(reader->ReadReal());
            // Read after SetDensity, which may lower this flag. If SetMass then accepts a new
            // mass, the flag is raised again, as the value has just been supplied.
            massValid_ = reader->ReadBool();
            TFormulaField mass;
            reader->ReadFormula(mass);
            SetMass(mass);
            reader->ReadBool();
            double centre[3];
            for (double& c : centre) c = reader->ReadReal();
            SetCentreOfMass(centre);
            // Both setters above lower this flag, so it takes its saved value after them.
            // ReplaceTensorCells does not touch it, and moments saved as current stay so.
            inertiaValid_ = reader->ReadBool();
            TFormulaField cells[TInertiaTensor::kCellCount];
            for (TFormulaField& cell : cells) reader->ReadFormula(cell);
            ReplaceTensorCells(cells);
            TFormulaField friction, secondFriction, restitution;
            reader->ReadFormula(friction);
            reader->ReadFormula(secondFriction);
            reader->ReadFormula(restitution);
            ReadFrictionPair(friction, secondFriction);
            SetRestitution(restitution);
            return true;
        }
        case kAnchoredRecord:
            SetAnchored(reader->ReadBool());
            return true;
        case kCentreOfMassShownRecord:
            if (reader->ReadBool() != centreOfMassShown_) {
                centreOfMassShown_ = !centreOfMassShown_;
                NotifyChange(tags::kCentreOfMassMoved);
            }
            return true;
        case kInertiaModeRecord: {
            const long mode = reader->ReadLong();
            // Assigned without SetInertiaMode, which would discard the moments just read. A number
            // outside the known range falls back to uniform.
            inertiaMode_ = mode >= kInertiaUniform && mode <= kInertiaCustom ? mode : kInertiaUniform;
            return true;
        }
        case kCentreOfMassRecord: {
            double centre[3];
            for (double& c : centre) c = reader->ReadReal();
            SetCentreOfMass(centre);
            return true;
        }
        case kTransparencyRecord:
            SetTransparency(reader->ReadBool() ? 1 : 0);
            return true;
        case kLegacyDensityRecord: {
            const double density = reader->ReadReal();
            // The mode goes first, so that SetDensity sees density as the input and lowers the
            // mass flag for a new derivation.
            massMode_ = kDensityGiven;
            SetDensity(density);
            return true;
        }
        case kLegacyMassRecord: {
            const double mass = reader->ReadReal();
            // With mass made the input first, SetMass also lowers the density flag, and the
            // density is then derived from this mass.
            massMode_ = kMassGiven;
            SetMass(TFormulaField(mass));
            return true;
        }
        case kLegacyInertiaRecord: {
            // This older form holds plain numbers instead of formulas; the saved flag survives
            // because ReplaceTensorCells leaves it alone.
            inertiaValid_ = reader->ReadBool();
            TFormulaField cells[TInertiaTensor::kCellCount];
            for (TFormulaField& cell : cells) cell = TFormulaField(reader->ReadReal());
            ReplaceTensorCells(cells);
            return true;
        }
        case kLegacyMaterialRecord: {
            const TFormulaField friction(reader->ReadReal());
            const TFormulaField secondFriction(reader->ReadReal());
            const TFormulaField restitution(reader->ReadReal());
            ReadFrictionPair(friction, secondFriction);
            SetRestitution(restitution);
            return true;
        }
        case kCharacteristicSettingRecord: {
            const bool automatic = reader->ReadBool();
            const double dimension = reader->ReadReal();
            // Collects both comparisons so that a record changing setting and dimension causes a
            // single notice.
            bool changed = false;
            if (automatic != characteristicAutomatic_) {
                characteristicAutomatic_ = automatic;
                changed = true;
            }
            if (dimension != characteristicDimension_) {
                characteristicDimension_ = dimension;
                changed = true;
            }
            if (changed) NotifyChange(tags::kEngineChange);
            return true;
        }
        case kInitialVelocityRecord: {
            double v[6];
            // Linear x, y, z come first, then angular x, y, z, the order in which WriteRecord puts
            // them out.
            for (double& c : v) c = reader->ReadReal();
            SetInitialVelocity(TVelocity(v[0], v[1], v[2], v[3], v[4], v[5]));
            return true;
        }
        case BodyFrameHistory::kMotionRecord:
            history_->ReadMotionRecord(*reader);
            NotifyChange(tags::kHistoryChanged);
            return true;
        case BodyFrameHistory::kAccelerationRecord:
            history_->ReadAccelerationRecord(*reader);
            NotifyChange(tags::kHistoryChanged);
            return true;
        default:
            return T3DObject::ReadRecord(kind, reader);
    }
}

bool TMassBody::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kWorldFrameRecord:
            WriteFrameWithAnglesAndMatrix(*writer, GetWorldFrame());
            return true;
        case kMassRecord:
            // Brings mass_ up to date, since with density given the field may still hold an older
            // product.
            GetMass();
            writer->WriteFormula(mass_);
            return true;
        case kShapeRecord:
        case kShapeWithEdgesRecord:
            // Builds the geometry if it is stale and fails when there is none; WriteExtraRecords
            // asks HasPolyhedralShape before it requests this record.
            GetShapeGeometry()->Write(writer, true, kind == kShapeWithEdgesRecord, false);
            return true;
        case kNoCollisionShapeRecord:
            writer->WriteReal(1.0);
            return true;
        case kCollisionRecord:
            // Flag, count, ids: the order ReadCollisionRecord relies on.
            writer->WriteBool(collisionDefault_);
            writer->WriteLong(collisionExceptions_.GetCount());
            for (long i = 1; i <= collisionExceptions_.GetCount(); ++i)
                writer->WriteObjectId(collisionExceptions_[i]);
            return true;
        case kMassPropertiesRecord:
            // The layout has to match the reading case value by value; this flag and the empty
            // string fill the two places the reader passes over. Flags and numbers go out as they
            // stand, so the callers run UpdateMassProperties beforehand.
            writer->WriteBool(false);
            writer->WriteString("");
            writer->WriteLong(massMode_);
            writer->WriteBool(densityValid_);
            writer->WriteReal(density_);
            writer->WriteBool(massValid_);
            writer->WriteFormula(mass_);
            writer->WriteBool(true);
            writer->WriteReal(centreOfMass_.x);
            writer->WriteReal(centreOfMass_.y);
            writer->WriteReal(centreOfMass_.z);
            writer->WriteBool(inertiaValid_);
            for (int i = 0; i < TInertiaTensor::kCellCount; ++i) writer->WriteFormula(inertia_[i]);
            writer->WriteFormula(friction_);
            // The one friction fills both places of the pair, so ReadFrictionPair gets it back
            // whichever it picks.
            writer->WriteFormula(friction_);
            writer->WriteFormula(restitution_);
            return true;
        case kAnchoredRecord:
            writer->WriteBool(anchored_);
            return true;
        case kInertiaRecord:
            ComputeInertia();
            for (int i = 0; i < TInertiaTensor::kCellCount; ++i) writer->WriteFormula(inertia_[i]);
            return true;
        case kCentreOfMassShownRecord:
            writer->WriteBool(centreOfMassShown_);
            return true;
        case kInertiaModeRecord:
            writer->WriteLong(inertiaMode_);
            return true;
        case kCentreOfMassRecord:
            writer->WriteReal(centreOfMass_.x);
            writer->WriteReal(centreOfMass_.y);
            writer->WriteReal(centreOfMass_.z);
            return true;
        case kCharacteristicDimensionRecord:
            writer->WriteReal(GetCharacteristicDimension());
            return true;
        case kTransparencyRecord:
            writer->WriteBool(transparency_ != 0);
            return true;
        case kCharacteristicSettingRecord:
            writer->WriteBool(characteristicAutomatic_);
            // Writes the stored number without recomputing it. If the flag is set,
            // GetCharacteristicDimension works out a new one after reading anyway.
            writer->WriteReal(characteristicDimension_);
            return true;
        case kInitialVelocityRecord:
            for (int i = 0; i < 3; ++i) writer->WriteReal(velocity_.linear[i]);
            for (int i = 0; i < 3; ++i) writer->WriteReal(velocity_.angular[i]);
            return true;
        case BodyFrameHistory::kMotionRecord:
            history_->WriteMotionRecord(*writer);
            return true;
        case BodyFrameHistory::kAccelerationRecord:
            history_->WriteAccelerationRecord(*writer);
            return true;
        default:
            return T3DObject::WriteRecord(kind, writer);
    }
}

void TMassBody::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(tags::kMass); }

bool TMassBody::WantsRecord(long kind, long word) const {
    if (kind == kCollisionRecord) return false;
    return T3DObject::WantsRecord(kind, word);
}

void TMassBody::ResolveReferences(ObjectStreamReader* reader, long kind, short field, TWorldObject* target) {
    if (kind != kCollisionRecord) {
        T3DObject::ResolveReferences(reader, kind, field, target);
        return;
    }
    // The marker queued last has arrived, so the list is complete and observers can be told.
    if (field == kExceptionsEndField) {
        NotifyChange(tags::kEngineChange);
        NotifyChange(tags::kCollisionsChanged);
        return;
    }
    auto* body = dynamic_cast<TMassBody*>(target);
    // A target that is missing or no body is dropped, as are the body itself and repeats. A repeat
    // would do harm later: ChangeException removes one entry, and the body would still be listed.
    if (body && body != this && collisionExceptions_.FindObservable(body) == 0) collisionExceptions_.Add(body);
}

void TMassBody::WriteRecords(ObjectStreamWriter* writer) {
    // Mass, density and moments are worked out only when asked for: made
    // current here, the records (valid flags included) are the same whether
    // or not anything read them since the last change.
    UpdateMassProperties();
    // The order matters on reading. A formula mass in the mass properties switches the moments to
    // custom, and the later mode record restores the saved mode. The separate mass record then
    // finds the same mass and leaves the flags alone.
    for (long kind : {kAnchoredRecord, kMassPropertiesRecord, kMassRecord, kCollisionRecord, kInitialVelocityRecord,
                      kCentreOfMassShownRecord, kInertiaModeRecord})
        writer->WriteRecord(this, kind, 0);
    // The computed run belongs to a saved document; for other purposes the history is left out.
    if (writer->GetPurpose() == kPurposeDocument) WriteFrameHistoryRecords(writer);
    for (long kind : {kCentreOfMassRecord, kTransparencyRecord, kCharacteristicSettingRecord})
        writer->WriteRecord(this, kind, 0);
    T3DObject::WriteRecords(writer);
}

void TMassBody::WriteFrameHistoryRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, BodyFrameHistory::kMotionRecord, 0);
    writer->WriteRecord(this, BodyFrameHistory::kAccelerationRecord, 0);
}

bool TMassBody::WriteExtraRecords(ObjectStreamWriter* writer, long purpose) {
    if (purpose == kEngineDescriptionPurpose) {
        // Every engine record must see the same, current mass properties:
        // the centre of mass of 100010 comes before the tensor of 100012.
        UpdateMassProperties();
        for (long kind : {kWorldFrameRecord, kInitialVelocityRecord, kMassRecord, kMassPropertiesRecord,
                          kInertiaRecord, kAnchoredRecord, kCollisionRecord, kCharacteristicDimensionRecord})
            writer->WriteRecord(this, kind, 0);
        // A body that collides with nothing needs no geometry in the description, so the short
        // record replaces the full list of faces.
        if (HasPolyhedralShape())
            writer->WriteRecord(this, CollidesWithNothing() ? kNoCollisionShapeRecord : kShapeRecord, 0);
        // The base adds its records after the body's own. Its answer is not needed, because
        // records have been written in any case.
        T3DObject::WriteExtraRecords(writer, purpose);
        return true;
    }
    if (purpose == kAssemblyPurpose) {
        UpdateMassProperties();
        // Assembly gets position, mass, moments and the anchored state, but neither velocity nor
        // collision settings, and below it the short shape record even for a body that collides.
        for (long kind : {kWorldFrameRecord, kMassRecord, kInertiaRecord, kAnchoredRecord})
            writer->WriteRecord(this, kind, 0);
        if (HasPolyhedralShape()) writer->WriteRecord(this, kNoCollisionShapeRecord, 0);
        T3DObject::WriteExtraRecords(writer, purpose);
        return true;
    }
    return T3DObject::WriteExtraRecords(writer, purpose);
}

// --- Names

void TMassBody::GetDescription(std::string& out, bool withState) const {
    T3DObject::GetDescription(out);
    // The finished name is set into the form for anchored bodies, so the wording around it comes
    // from the string list and not from the code.
    if (withState && anchored_) out = FormatSubString1(kDescriptionForms, kAnchoredDescriptionLine, out);
}

void TMassBody::GetBaseName(std::string& out) const {
    std::string root;
    T3DObject::GetBaseName(root);
    // The prefix also ends up in the names of the state variables, because RequestStateVariables
    // builds them on this base name.
    out = "body" + root;
}

// --- Attributes

bool TMassBody::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    if (attribute == kCharacteristicAutomatic) {
        *value = characteristicAutomatic_;
    } else if (attribute == kUniformInertia || attribute == tags::kShapeInertia || attribute == kCustomInertia) {
        const long mode = attribute == kUniformInertia       ? kInertiaUniform
                          : attribute == tags::kShapeInertia ? kInertiaShape
                                                             : kInertiaCustom;
        *value = inertiaMode_ == mode;
        // A formula mass requires custom moments, so the choice is locked while it lasts. The
        // attribute getters here write nothing but false to editable, so the caller has to preset
        // it to true.
        if (mass_.IsFormula()) *editable = false;
    } else if (attribute == kMassGivenAttribute) {
        *value = massMode_ == kMassGiven;
    } else if (attribute == kDensityGivenAttribute) {
        *value = massMode_ == kDensityGiven;
    } else if (attribute == kCentreOfMassShown) {
        *value = centreOfMassShown_;
    } else if (attribute == kAnchoredAttribute) {
        *value = anchored_;
    } else if (attribute == kTranslucent) {
        *value = transparency_ != 0;
    } else {
        return T3DObject::GetBoolAttr(attribute, value, editable);
    }
    return true;
}

bool TMassBody::SetBoolAttr(FourCC attribute, bool value) {
    if (attribute == kCharacteristicAutomatic) {
        characteristicAutomatic_ = value;
        NotifyChange(tags::kEngineChange);
    } else if (attribute == kUniformInertia) {
        // Uniform, shape and custom are alternatives: choosing one sets the shared mode, and the
        // other two then read as false. The passed value is not consulted; the same goes for mass
        // given and density given.
        SetInertiaMode(kInertiaUniform);
    } else if (attribute == tags::kShapeInertia) {
        SetInertiaMode(kInertiaShape);
    } else if (attribute == kCustomInertia) {
        SetInertiaMode(kInertiaCustom);
    } else if (attribute == kMassGivenAttribute) {
        SetMassMode(kMassGiven);
    } else if (attribute == kDensityGivenAttribute) {
        SetMassMode(kDensityGiven);
    } else if (attribute == kCentreOfMassShown) {
        if (value != centreOfMassShown_) {
            centreOfMassShown_ = value;
            NotifyChange(tags::kCentreOfMassMoved);
        }
    } else if (attribute == kAnchoredAttribute) {
        SetAnchored(value);
    } else if (attribute == kTranslucent) {
        SetTransparency(value ? 1 : 0);
    } else {
        return T3DObject::SetBoolAttr(attribute, value);
    }
    return true;
}

bool TMassBody::GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                            bool* editable) {
    // Bounds and the editable flag are written only where an attribute restricts them, so the
    // caller's presets stand for the others.
    if (attribute == kCharacteristicDimension) {
        *value = GetCharacteristicDimension();
        *dimension = kDimLength;
    } else if (attribute == kDensityAttribute) {
        *value = GetDensity();
        *min = kSmallestPositive;
        *dimension = kDimDensity;
    } else if (attribute == kDensityValue) {
        *value = GetDensity();
        *dimension = kDimMass / VolumeDimension();
    } else if (attribute == kVolumeAttribute) {
        *value = GetVolume();
        *dimension = VolumeDimension();
        *editable = false;
    } else if (int v = AttributeIndex(kVelocityAttributes, attribute); v >= 0) {
        *value = v < 3 ? velocity_.linear[v] : velocity_.angular[v - 3];
        *dimension = v < 3 ? kDimVelocity : kDimAngularVelocity;
    } else if (int c = AttributeIndex(kCentreOfMassAttributes, attribute); c >= 0) {
        double centre[3];
        // Brings a uniform centre up to date, so the page does not show the one from before the
        // last change.
        GetCentreOfMass(centre);
        *value = centre[c];
        *dimension = kDimLength;
        if (inertiaMode_ != kInertiaCustom) *editable = false;
    } else if (int cell = FindTensorField(attribute); cell >= 0) {
        ComputeInertia();
        *value = inertia_[cell].GetValue();
        *dimension = kDimMomentOfInertia;
        // Computed moments are for display; typing is offered once the mode is custom.
        if (inertiaMode_ != kInertiaCustom) *editable = false;
    } else {
        return T3DObject::GetRealAttr(attribute, value, min, max, dimension, editable);
    }
    return true;
}

bool TMassBody::SetRealAttr(FourCC attribute, double value) {
    if (attribute == kCharacteristicDimension) {
        characteristicDimension_ = value;
        // Automatic must go off, or the next GetCharacteristicDimension would overwrite the typed
        // value with the smallest extent.
        characteristicAutomatic_ = false;
        NotifyChange(tags::kEngineChange);
    } else if (attribute == kDensityAttribute) {
        // Comparing with the current density keeps the mode when a page hands back the number it
        // displayed.
        if (value != GetDensity()) {
            // After the switch SetDensity treats the value as the input and lowers the mass flag:
            // with volume 2, a density of 5 leads to a mass of 10.
            SetMassMode(kDensityGiven);
            SetDensity(value);
        }
    } else if (int v = AttributeIndex(kVelocityAttributes, attribute); v >= 0) {
        SetVelocityComponent(v, value);
    } else if (int c = AttributeIndex(kCentreOfMassAttributes, attribute); c >= 0) {
        // The other components keep what the page showed: computed ones are
        // brought up to date before the switch to custom values.
        double centre[3];
        GetCentreOfMass(centre);
        SetInertiaMode(kInertiaCustom);
        centre[c] = value;
        SetCentreOfMass(centre);
    } else if (int cell = FindTensorField(attribute); cell >= 0) {
        // Brings the other five cells up to date while the old mode still holds. Once the mode is
        // custom they are no longer computed, and stale numbers would be frozen in place.
        ComputeInertia();
        inertia_[cell] = TFormulaField(value);
        SetInertiaMode(kInertiaCustom);
        // The cells are safe from the recomputation this causes, as custom mode keeps them; it
        // serves to report the volume again.
        inertiaValid_ = false;
        NotifyChange(tags::kEngineChange);
    } else {
        return T3DObject::SetRealAttr(attribute, value);
    }
    return true;
}

bool TMassBody::GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                               TDimensionCode* dimension, bool* editable) {
    if (attribute == kMassAttribute) {
        // Needed because mass_ is copied out next and may be stale when density is the input. The
        // mass stays editable even then, since setting it switches the mode.
        GetMass();
        *value = mass_;
        *min = kSmallestPositive;
        *dimension = kDimMass;
    } else if (attribute == kVolumeAttribute) {
        *value = TFormulaField(GetVolume());
        *min = kSmallestPositive;
        *dimension = VolumeDimension();
        *editable = false;
    } else if (attribute == kRestitutionAttribute) {
        *value = restitution_;
        *min = 0.0;
        *max = 1.0;
        *dimension = kDimNone;
    } else if (attribute == kFrictionAttribute) {
        *value = friction_;
        *min = 0.0;
        *dimension = kDimNone;
    } else {
        // Unit references are tried before the base class, and the base sees just what neither the
        // body nor they recognise.
        if (GetUnitReferenceAttr(attribute, value, min, max, dimension)) return true;
        return T3DObject::GetFormulaAttr(attribute, value, min, max, dimension, editable);
    }
    return true;
}

bool TMassBody::SetFormulaAttr(FourCC attribute, const TFormulaField* value) {
    if (attribute == kMassAttribute) {
        // Handing back the mass already held must not turn a body with given density into one with
        // given mass.
        if (*value != static_cast<const TFormulaField&>(mass_)) {
            // The switch comes first, so that SetMass treats the mass as the input and has the
            // density derived anew: mass 12 with volume 3 gives 4.
            SetMassMode(kMassGiven);
            SetMass(*value);
        }
    } else if (attribute == kRestitutionAttribute) {
        restitution_ = *value;
        NotifyChange(tags::kEngineChange);
    } else if (attribute == kFrictionAttribute) {
        SetFriction(*value);
    } else {
        return T3DObject::SetFormulaAttr(attribute, value);
    }
    return true;
}

// Answers the axis of a size attribute, 0 to 2, or -1 for any other attribute, so callers must
// test the sign before indexing with it.
int TMassBody::SizeIndex(FourCC attribute) {
    for (int i = 0; i < 3; ++i)
        if (kSizeAttributes[i] == attribute) return i;
    return -1;
}
