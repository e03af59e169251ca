/*
 * Keeps one choice for a rigid joint, measurable or optimized, and offers it as two opposite
 * attributes and two records. Changes from attributes and from stored data both pass through
 * SetMeasurable, which asks CanOptimize before it accepts a joint that is not measurable.
 */
#include "model/TRigidJoint.h"

#include "core/StringHelpers.h"
#include "model/TConstraint.h"
#include "model/TMassBody.h"

// The base starts out measurable; the qualified call clears the flag without the CanOptimize test
// or a notice to the owner.
TRigidJoint::TRigidJoint() { TPowerLawElement::SetMeasurable(false); }

// Without an owner nothing stands in the way. Otherwise the activation field must be non-zero and
// each attached mass body needs numeric mass properties; attachments that are not mass bodies are
// passed over.
bool TRigidJoint::CanOptimize() const {
    const TConstraint* owner = GetOwnerConstraint();
    if (!owner) return true;
    if (!owner->GetActivationField().IsNonZero()) return false;
    for (long i = 1; i <= owner->GetAttachmentCount(); ++i) {
        const auto* body = dynamic_cast<const TMassBody*>(owner->GetAttachedBody(i));
        if (body && !body->HasNumericMassProperties()) return false;
    }
    return true;
}

void TRigidJoint::SetMeasurable(bool measurable) {
    // A request for false becomes true when the joint cannot be optimized. The comparison below
    // uses this final value, so a refused request does not refresh the owner.
    const bool value = measurable || !CanOptimize();
    if (value == IsMeasurable()) return;
    TPowerLawElement::SetMeasurable(value);
    OwnerChanged();
}

void TRigidJoint::WriteRecords(ObjectStreamWriter* writer) {
    if (TConstraint* owner = GetOwnerConstraint()) writer->WriteRecord(owner, kMeasurableRecord, 0);
    TJointBase::WriteRecords(writer);
}

bool TRigidJoint::WriteExtraRecords(ObjectStreamWriter* writer, long purpose) {
    if (purpose != kEngineDescriptionPurpose && purpose != TConstraint::kAssemblyPurpose) return false;
    if (TConstraint* owner = GetOwnerConstraint()) writer->WriteRecord(owner, kOptimizedRecord, 0);
    // True for both purposes even without an owner, when no record is written.
    return true;
}

void TRigidJoint::GetKindName(std::string& out) const {
    static const std::string name = LoadSubString(1813, 0);
    out = name;
}

bool TRigidJoint::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kMeasurableRecord) return TJointBase::ReadRecord(kind, reader);
    // A stored false goes through the same test, so it holds only if the owner allows optimizing
    // at the time of reading.
    SetMeasurable(reader->ReadBool());
    return true;
}

bool TRigidJoint::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kMeasurableRecord:
            writer->WriteBool(IsMeasurable());
            return true;
        case kOptimizedRecord:
            writer->WriteBool(IsOptimized());
            return true;
        default:
            return TJointBase::WriteRecord(kind, writer);
    }
}

bool TRigidJoint::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    if (attribute != kOptimizedAttribute && attribute != kMeasurableAttribute)
        return TJointBase::GetBoolAttr(attribute, value, editable);
    const bool optimized = IsOptimized();
    *value = attribute == kOptimizedAttribute ? optimized : !optimized;
    // editable is only ever cleared here; otherwise the caller's value stands.
    if (!CanOptimize()) *editable = false;
    return true;
}

bool TRigidJoint::SetBoolAttr(FourCC attribute, bool value) {
    if (attribute == kOptimizedAttribute) {
        SetMeasurable(!value);
        return true;
    }
    if (attribute == kMeasurableAttribute) {
        SetMeasurable(value);
        return true;
    }
    return TJointBase::SetBoolAttr(attribute, value);
}
