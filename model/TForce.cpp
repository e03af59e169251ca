#include "model/TForce.h"

#include <cmath>

#include "core/Matrix34.h"
#include "core/Orientation.h"
#include "core/Tags.h"
#include "model/ConstraintTypeTable.h"
#include "model/ForceElement.h"
#include "model/TBodyBase.h"

namespace {


// The rotation that turns the z axis onto the unit vector u along the
// shortest arc (half a turn about x when u points down z).
Matrix3 RotationFromZTo(const Vector3& u) {
    Matrix3 r;
    const double ax = -u.y, ay = u.x;  // z x u
    const double s2 = ax * ax + ay * ay;
    const double c = u.z;
    if (s2 < 1e-24) {
        if (c < 0) {
            r.m[1][1] = -1.0;
            r.m[2][2] = -1.0;
        }
        return r;
    }
    const double k = (1.0 - c) / s2;
    // I + [a]x + (1 - c) / s^2 [a]x^2 with a = (ax, ay, 0).
    r.m[0][0] = 1.0 - k * ay * ay;
    r.m[0][1] = k * ax * ay;
    r.m[0][2] = ay;
    r.m[1][0] = k * ax * ay;
    r.m[1][1] = 1.0 - k * ax * ax;
    r.m[1][2] = -ax;
    r.m[2][0] = -ay;
    r.m[2][1] = ax;
    r.m[2][2] = 1.0 - k * s2;
    return r;
}

}  // namespace

TLoadConstraint::TLoadConstraint(long typeCode, std::unique_ptr<LoadElementBase> element) : TConstraint(0, true) {
    ChangeTypeCode(typeCode);
    // The element table may give the code another class, or none at all.
    const TPowerLawElement* made = GetElement();
    if (element && (!made || made->GetClassTag() != element->GetClassTag())) SetElement(std::move(element));
}

LoadElementBase* TLoadConstraint::GetLoadElement() const { return dynamic_cast<LoadElementBase*>(GetElement()); }

Vector3 TLoadConstraint::GetLoadVector() const {
    Vector3 load;
    const LoadElementBase* element = GetLoadElement();
    if (!element) return load;
    if (!element->GetSimulatedValue(load)) element->GetComponents(load);
    return load;
}

double TLoadConstraint::GetMagnitude() const { return GetLoadVector().Length(); }

void TLoadConstraint::GetDirectionFrame(CoordinateFrame& out) const {
    out.SetIdentity();
    const TCoord* coord = GetAttachment(1);
    if (coord) out.SetOrigin(coord->GetWorldFrame().GetOrigin());
    const LoadElementBase* element = GetLoadElement();
    if (!element) return;
    Vector3 load;
    if (!element->GetSimulatedValue(load)) {
        // The engine reports world axes; the components of a following load
        // are in the axes of the body under the coord.
        element->GetComponents(load);
        const TBodyBase* body = coord ? coord->GetBody() : nullptr;
        if (element->FollowsBody() && body) body->GetWorldFrame().GetOrientation().RotateVector(load);
    }
    const double length = load.Length();
    if (length == 0.0 || !std::isfinite(length)) return;
    Orientation rotation;
    rotation.SetMatrix(RotationFromZTo(load * (1.0 / length)));
    out.SetOrientation(rotation);
}

bool TLoadConstraint::IsBodyRelative() const {
    const LoadElementBase* element = GetLoadElement();
    return element && element->FollowsBody();
}

bool TLoadConstraint::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind == kTypeRecord) {
        // The element stays: a load is always of its own kind, so the stored
        // code only carries the element's data.
        reader->ReadLong();
        if (TPowerLawElement* element = GetElement()) element->ReadRecord(TPowerLawElement::kDataRecord, reader);
        return true;
    }
    return TConstraint::ReadRecord(kind, reader);
}

bool TLoadConstraint::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind == kEngineClassRecord) {
        writer->WriteInt(1);
        writer->WriteObjectId(IsBodyRelative() ? GetAttachment(1) : nullptr);
        return true;
    }
    return TConstraint::WriteRecord(kind, writer);
}

bool TLoadConstraint::GetLongAttr(FourCC attribute, int32_t* value, bool* editable) {
    if (attribute == kTypeAttribute) return TWorldObject::GetLongAttr(attribute, value, editable);
    return TConstraint::GetLongAttr(attribute, value, editable);
}

bool TLoadConstraint::SetLongAttr(FourCC attribute, int32_t value) {
    if (attribute == kTypeAttribute) return TWorldObject::SetLongAttr(attribute, value);
    return TConstraint::SetLongAttr(attribute, value);
}

void TLoadConstraint::WriteLoadClassTag(ObjectStreamWriter* writer) {
    writer->WriteTag(GetClassEntry().GetTag());
    TConstraint::WriteClassTag(writer);
}

// --- Force and torque

TForce::TForce() : TLoadConstraint(constraint_codes::kForce, std::make_unique<ForceElement>()) {}

const ClassTagEntry& TForce::GetClassEntry() const {
    static const ClassTagEntry& entry = ClassEntryFor(tags::kforc);
    return entry;
}

void TForce::GetKindName(std::string& out) const { out = load_kind_names::Force(); }

TTorque::TTorque() : TLoadConstraint(constraint_codes::kTorque, std::make_unique<TorqueElement>()) {}

const ClassTagEntry& TTorque::GetClassEntry() const {
    static const ClassTagEntry& entry = ClassEntryFor(tags::ktorq);
    return entry;
}

void TTorque::GetKindName(std::string& out) const { out = load_kind_names::Torque(); }
