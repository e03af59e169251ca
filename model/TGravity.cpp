/*
 * Stores the type, the vector and the constant independently, so switching uniform gravity off and
 * on again brings back the same vector. Stream records and dialog attributes both end in the three
 * basic setters, which return early when nothing changes and otherwise announce the change to the
 * engine. GetGravityVector filters by type, while the attributes show the stored values and mark
 * those the current type does not use as not editable.
 */
#include "model/TGravity.h"

#include <cmath>

#include "core/Tags.h"
#include "model/RunServices.h"

namespace {

// Attributes of the gravity dialog.
const FourCC kMagnitude(1083u);
const FourCC kConstant("grPl");
const FourCC kUniformSwitch(1428u);
const FourCC kNoneChoice(1082u);
const FourCC kUniformChoice(1081u);
// Differs from kConstant only in the case of its last letter: this one selects the type, the other
// holds the number.
const FourCC kMutualChoice("grPL");
const FourCC kReset(3u);
// Directions in SetDirection order: -X, -Y, -Z, +X, +Y, +Z.
const FourCC kDirections[6] = {FourCC(1088u), FourCC(1089u), FourCC(1090u),
                               FourCC(1085u), FourCC(1086u), FourCC(1087u)};

// For an index d, d % 3 is the axis and d < 3 means its negative side; -1 tells the callers to try
// other attributes.
int DirectionIndex(FourCC attribute) {
    for (int i = 0; i < 6; ++i)
        if (kDirections[i] == attribute) return i;
    return -1;
}
}  // namespace

TGravity::TGravity() : TGlobalConstant(kGravityTag) {}

TGravity::~TGravity() = default;

std::unique_ptr<TaggedObject> TGravity::CreateObject() { return std::make_unique<TGravity>(); }

void TGravity::AnnounceEngineChange() { AnnounceChange(nullptr, tags::kEngineChange); }

double TGravity::Length() const { return std::sqrt(vector_.x * vector_.x + vector_.y * vector_.y + vector_.z * vector_.z); }

void TGravity::SetGravityType(long type) {
    if (type == type_) return;
    type_ = type;
    AnnounceEngineChange();
}

void TGravity::SetGravityVector(double x, double y, double z) {
    // The comparison is exact, and a NaN never equals anything, so a vector with a NaN component
    // is stored and announced each time.
    if (x == vector_.x && y == vector_.y && z == vector_.z) return;
    vector_.Set(x, y, z);
    AnnounceEngineChange();
}

void TGravity::SetGravitationalConstant(double g) {
    if (g == constant_) return;
    constant_ = g;
    AnnounceEngineChange();
}

Vector3 TGravity::GetGravityVector() const { return type_ == kUniform ? vector_ : Vector3(); }

TFormulaField TGravity::GetVectorComponent(int index) const {
    if (index < 0 || index > 2) return TFormulaField(0.0);
    return TFormulaField(vector_[index]);
}

Vector3 TGravity::GetUpDirection() const {
    const Vector3 up(-vector_.x, -vector_.y, -vector_.z);
    const double length = Length();
    // Written as a negation so that a NaN length also leaves here, along with the zero length that
    // cannot be divided by.
    if (!(length > 0.0)) return up;
    return Vector3(up.x / length, up.y / length, up.z / length);
}

void TGravity::SetDirection(long direction) {
    if (direction < 0 || direction > 5) return;
    double m = Length();
    if (m == 0.0) m = kStandardGravity;
    const double sign = direction < 3 ? -1.0 : 1.0;
    Vector3 v;
    // Direction 4 gives axis 1 with a positive sign, so the vector is (0, m, 0); direction 2 gives
    // (0, 0, -m).
    v[static_cast<int>(direction % 3)] = sign * m;
    SetGravityVector(v);
}

// The result lies on one axis, so an oblique vector loses its other components: (3, 0, -4) with m
// = 10 becomes (0, 0, -10). A negative m turns the vector round, and m = 0 forgets the direction,
// so that the next call starts again from -z.
void TGravity::SetMagnitude(double m) {
    const Vector3& v = vector_;
    if (v.IsZero()) return SetGravityVector(0.0, 0.0, -m);
    if (v.z > 0) return SetGravityVector(0.0, 0.0, m);
    if (v.z < 0) return SetGravityVector(0.0, 0.0, -m);
    if (v.y > 0) return SetGravityVector(0.0, m, 0.0);
    if (v.y < 0) return SetGravityVector(0.0, -m, 0.0);
    if (v.x > 0) return SetGravityVector(m, 0.0, 0.0);
    if (v.x < 0) return SetGravityVector(-m, 0.0, 0.0);
    // Only NaN components are left; nothing sensible to align with.
}

void TGravity::SetSubject(TWorldObject* world) {
    TGlobalConstant::SetSubject(world);
    // The old handler goes first, so a null world or a missing factory leaves none behind.
    handler_.reset();
    if (world)
        if (FeatureHandlerFactory* factory = GetGravityHandlerFactory()) handler_ = factory->CreateHandler(*this, world);
}

// --- Records

bool TGravity::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kGravityRecord: {
            SetGravityType(reader->ReadLong());
            // Read into locals one at a time because the order in which function arguments are
            // evaluated is not fixed, while the stream's order is.
            const double x = reader->ReadReal();
            const double y = reader->ReadReal();
            const double z = reader->ReadReal();
            SetGravityVector(x, y, z);
            SetGravitationalConstant(reader->ReadReal());
            return true;
        }
        case kTemplateRecord: {
            SetGravityType(reader->ReadLong());
            const double magnitude = reader->ReadReal();
            // This record holds a length without a direction, so 5 is read as (0, 0, -5).
            SetGravityVector(0.0, 0.0, -magnitude);
            SetGravitationalConstant(reader->ReadReal());
            return true;
        }
        default:
            return TGlobalConstant::ReadRecord(kind, reader);
    }
}

bool TGravity::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kGravityRecord) return TGlobalConstant::WriteRecord(kind, writer);
    // The order must match the kGravityRecord case of ReadRecord: type, x, y, z, constant.
    writer->WriteInt(static_cast<int>(type_));
    writer->WriteReal(vector_.x);
    writer->WriteReal(vector_.y);
    writer->WriteReal(vector_.z);
    writer->WriteReal(constant_);
    return true;
}

void TGravity::WriteRecords(ObjectStreamWriter* writer) {
    writer->WriteRecord(this, kGravityRecord, 0);
    TGlobalConstant::WriteRecords(writer);
}

// --- Attributes

bool TGravity::GetRealAttr(FourCC attribute, double* value, double* min, double* max, TDimensionCode* dimension,
                           bool* editable) {
    if (attribute == kMagnitude) {
        *value = Length();
        *dimension = kDimAcceleration;
        // The flag is only ever cleared here, so a uniform field leaves it as the caller set it.
        if (type_ != kUniform) *editable = false;
        return true;
    }
    if (attribute == kConstant) {
        *value = constant_;
        *dimension = kDimGravitationalConstant;
        if (type_ != kMutual) *editable = false;
        return true;
    }
    return TGlobalConstant::GetRealAttr(attribute, value, min, max, dimension, editable);
}

bool TGravity::SetRealAttr(FourCC attribute, double value) {
    if (attribute == kMagnitude) {
        // The type is not checked: under another type the stored vector changes, but
        // GetGravityVector stays zero until the type is uniform.
        SetMagnitude(value);
        return true;
    }
    if (attribute == kConstant) {
        SetGravitationalConstant(value);
        return true;
    }
    return TGlobalConstant::SetRealAttr(attribute, value);
}

bool TGravity::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    if (attribute == kUniformSwitch || attribute == kUniformChoice) {
        *value = type_ == kUniform;
        return true;
    }
    if (attribute == kNoneChoice) {
        *value = type_ == kNone;
        return true;
    }
    if (attribute == kMutualChoice) {
        *value = type_ == kMutual;
        return true;
    }
    if (const int d = DirectionIndex(attribute); d >= 0) {
        // An oblique vector answers true for several directions: (1, 0, -1) reports both +X and
        // -Z.
        const double component = vector_[d % 3];
        *value = d < 3 ? component < 0 : component > 0;
        if (type_ != kUniform) *editable = false;
        return true;
    }
    return TGlobalConstant::GetBoolAttr(attribute, value, editable);
}

bool TGravity::SetBoolAttr(FourCC attribute, bool value) {
    if (attribute == kUniformSwitch) {
        // Unlike kUniformChoice, which reads the same, switching this off selects no gravity.
        SetGravityType(value ? kUniform : kNone);
        return true;
    }
    if (attribute == kNoneChoice || attribute == kUniformChoice || attribute == kMutualChoice) {
        // A false value is accepted but changes nothing, so clearing one choice cannot undo the
        // type another has just set, whichever comes first.
        if (value) SetGravityType(attribute == kNoneChoice ? kNone : attribute == kUniformChoice ? kUniform : kMutual);
        return true;
    }
    if (const int d = DirectionIndex(attribute); d >= 0) {
        // A direction button sets its direction whatever the value.
        SetDirection(d);
        return true;
    }
    return TGlobalConstant::SetBoolAttr(attribute, value);
}

bool TGravity::GetDoAttr(FourCC attribute) {
    if (attribute == kReset) return true;
    return TGlobalConstant::GetDoAttr(attribute);
}

bool TGravity::SetDoAttr(FourCC attribute) {
    if (attribute != kReset) return TGlobalConstant::SetDoAttr(attribute);
    // The gravitational constant is kept. Each setter announces for itself, so a reset sends up to
    // two announcements, and none when both values already stand.
    SetGravityType(kUniform);
    SetGravityVector(0.0, 0.0, -kStandardGravity);
    return true;
}
