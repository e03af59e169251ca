/*
 * Turns a mode and one formula-capable value into a single engine term for the owning constraint.
 * The mode number is passed straight into that term, indexes the dimension table and decides which
 * mode attribute reads as true, so it has to stay within 0 to 3. Mode and value arrive through
 * attribute setters or records, and OwnerChanged follows each of those stores. Attributes and
 * records not recognised here are passed on to TPowerLawElement.
 */
#include "model/TActuator.h"

#include "core/StringHelpers.h"
#include "core/TDimensionCode.h"
#include "core/Tags.h"
#include "model/TConstraint.h"
#include "model/TSpring.h"

namespace {

constexpr int kActuatorKindLine = 6;

// The dimension of the value in each mode.
const TDimensionCode kModeDimensions[] = {kDimForce, kDimLength, kDimVelocity, kDimAcceleration};

}  // namespace

TActuator::TActuator() { value_.SetValue(1.0); }

const ClassTagEntry& TActuator::GetClassEntry() const {
    static const ClassTagEntry& entry = ClassEntryFor(tags::kActr);
    return entry;
}

// Only stores the number: unlike choosing a mode through SetBoolAttr, it neither resets the value
// to the current length nor calls OwnerChanged.
void TActuator::SetMode(int32_t mode) {
    if (IsValidMode(mode)) mode_ = mode;
}

int32_t TActuator::ModeOf(FourCC attribute) {
    if (attribute == kForceAttribute) return kForce;
    if (attribute == kLengthAttribute) return kLength;
    if (attribute == kVelocityAttribute) return kVelocity;
    if (attribute == kAccelerationAttribute) return kAcceleration;
    return -1;
}

void TActuator::AttachTo(TConstraint* owner) {
    TPowerLawElement::AttachTo(owner);
    typeCode_ = kAttachedTypeCode;
}

void TActuator::CollectEngineTerms(EngineTermList& terms) {
    terms.push_back(std::make_unique<EngineTerm>(mode_, 0, EngineTerm::kEqual, value_));
}

void TActuator::Hook3() {
    if (mode_ == kLength) ResetFieldToCurrentLength(*this, value_);
}

void TActuator::GetKindName(std::string& out) const {
    static const std::string name = LoadSubString(TWorldObject::kConstraintKindNames, kActuatorKindLine);
    out = name;
}

void TActuator::OnAttached() {
    TPowerLawElement::OnAttached();
    value_.SetElement(this);
}

void TActuator::WriteRecords(ObjectStreamWriter* writer) {
    if (TConstraint* owner = GetOwnerConstraint()) writer->WriteRecord(owner, kModeRecord, 0);
    TPowerLawElement::WriteRecords(writer);
}

bool TActuator::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        case kModeRecord: {
            // A mode outside the four would reach the engine as a term group
            // it cannot drive: such a value is ignored.
            const long mode = reader->ReadLong();
            // The range is tested on the long, before the cast, so a large number cannot wrap into
            // 0 to 3. A rejected mode leaves the previous one in place, with its record still
            // consumed.
            if (IsValidMode(mode)) mode_ = static_cast<int32_t>(mode);
            OwnerChanged();
            return true;
        }
        case kDataRecord:
            reader->ReadFormula(value_);
            OwnerChanged();
            return true;
        default:
            return TPowerLawElement::ReadRecord(kind, reader);
    }
}

bool TActuator::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kModeRecord:
            writer->WriteInt(mode_);
            return true;
        case kDataRecord:
            writer->WriteFormula(value_);
            return true;
        default:
            return TPowerLawElement::WriteRecord(kind, writer);
    }
}

bool TActuator::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    const int32_t mode = ModeOf(attribute);
    // The four attributes act as one exclusive choice: each is compared with the single stored
    // mode, so with mode 2 the velocity attribute is true and the other three are false.
    if (mode < 0) return TPowerLawElement::GetBoolAttr(attribute, value, editable);
    *value = mode == mode_;
    return true;
}

bool TActuator::GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                               TDimensionCode* dimension, bool* editable) {
    if (attribute != kValueAttribute)
        return TPowerLawElement::GetFormulaAttr(attribute, value, min, max, dimension, editable);
    *value = static_cast<const TFormulaField&>(value_);
    if (IsValidMode(mode_)) *dimension = kModeDimensions[mode_];
    return true;
}

bool TActuator::GetDoAttr(FourCC attribute) {
    if (attribute != kResetAttribute) return TPowerLawElement::GetDoAttr(attribute);
    const TConstraint* owner = GetOwnerConstraint();
    // A reset is on offer when it would change something: with a plain value of 1.0 and a total
    // length of 2.5 this is true, and once the value is exactly 2.5 it is false. A formula is
    // never offered for reset.
    return mode_ == kLength && owner && owner->GetAttachmentCount() >= 2 && !value_.IsFormula() &&
           value_.GetValue() != owner->GetTotalLength();
}

bool TActuator::SetBoolAttr(FourCC attribute, bool value) {
    const int32_t mode = ModeOf(attribute);
    // Switching a mode off is left to the base class; a mode ends here by choosing another one.
    if (mode < 0 || !value) return TPowerLawElement::SetBoolAttr(attribute, value);
    // The mode must be stored before Hook3, which tests it to decide whether to take over the
    // current length.
    mode_ = mode;
    Hook3();
    OwnerChanged();
    return true;
}

bool TActuator::SetFormulaAttr(FourCC attribute, const TFormulaField* value) {
    if (attribute != kValueAttribute) return TPowerLawElement::SetFormulaAttr(attribute, value);
    value_ = *value;
    OwnerChanged();
    return true;
}

bool TActuator::SetDoAttr(FourCC attribute) {
    if (attribute != kResetAttribute) return TPowerLawElement::SetDoAttr(attribute);
    Hook3();
    return true;
}
