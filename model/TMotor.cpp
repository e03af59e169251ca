/*
 * Turns a motor's mode and formula into equations for the engine, one for each degree of freedom
 * of the joint. The owning constraint's type code selects the driven axis, the mode selects which
 * quantity on that axis is prescribed, and value_ supplies the amount. Mode and value can be
 * changed by attributes or by reading the data record, and the owner is told through OwnerChanged.
 * One formula serves all modes, so its dimension is worked out from the mode when asked for.
 */
#include "model/TMotor.h"

#include "core/ClassRegistry.h"
#include "core/StringHelpers.h"
#include "core/TDimensionCode.h"
#include "core/Tags.h"
#include "model/ConstraintTypeTable.h"
#include "model/TConstraint.h"

namespace {

constexpr double kQuarterTurn = 1.5707963267948966;

struct ModeButton {
    FourCC attribute;
    int32_t mode;
};
// Ties each button attribute to its mode; reading and setting the buttons both go through this
// table, so a new mode needs a row here.
const ModeButton kModeButtons[] = {
    {TMotor::kTorqueAttribute, TMotor::kTorque},
    {TMotor::kOrientationAttribute, TMotor::kOrientation},
    {TMotor::kAngularVelocityAttribute, TMotor::kAngularVelocity},
    {TMotor::kAngularAccelerationAttribute, TMotor::kAngularAcceleration},
};

const ModeButton* FindButton(FourCC attribute) {
    for (const ModeButton& button : kModeButtons)
        if (button.attribute == attribute) return &button;
    return nullptr;
}

}  // namespace

TMotor::TMotor() : value_(kQuarterTurn) {}

const ClassTagEntry& TMotor::GetClassEntry() const {
    static const ClassTagEntry& entry = ClassEntryFor(tags::kMotr);
    return entry;
}

TDimensionCode TMotor::GetValueDimension() const {
    switch (mode_) {
        case kOrientation: return kDimAngle;
        case kAngularVelocity: return kDimAngularVelocity;
        case kAngularAcceleration: return kDimAngularAcceleration;
        default: return kDimTorque;
    }
}

// Freedoms 0 to 2 are the translations and 3 to 5 the rotations about x, y and z. The owner may be
// null, for example before the element is attached, so it is tested first.
int TMotor::GetMotorAxis() const {
    const TConstraint* owner = GetOwnerConstraint();
    const long code = owner ? owner->GetTypeCode() : 0;
    if (code == constraint_codes::kMotorX) return 3;
    if (code == constraint_codes::kMotorY) return 4;
    return 5;
}

void TMotor::CollectEngineTerms(EngineTermList& terms) {
    const int axis = GetMotorAxis();
    // Velocity is the starting choice and serves kAngularVelocity, which therefore has no case
    // below.
    int32_t group = EngineTerm::kVelocity;
    switch (mode_) {
        case kTorque: group = EngineTerm::kLoad; break;
        case kOrientation: group = EngineTerm::kPosition; break;
        case kAngularAcceleration: group = EngineTerm::kAcceleration; break;
        default: break;
    }
    // Holding a freedom means position equal to 0. For a motor about x the axis is 3, so 0, 1, 2,
    // 4 and 5 are locked and 3 is left for the drive term.
    for (int i = 0; i < kFreedomCount; ++i)
        if (i != axis)
            terms.push_back(
                std::make_unique<EngineTerm>(EngineTerm::kPosition, i, EngineTerm::kEqual, TFormulaField(0.0)));
    terms.push_back(std::make_unique<EngineTerm>(group, axis, EngineTerm::kEqual, value_));
}

void TMotor::GetKindName(std::string& out) const {
    static const std::string name = LoadSubString(1813, 7);
    out = name;
}

void TMotor::OnAttached() {
    TJointBase::OnAttached();
    // Ties the formula to this element once the base class has done its own attaching.
    value_.SetElement(this);
}

bool TMotor::ReadRecord(long kind, ObjectStreamReader* reader) {
    // The joint limits are not kept for a motor.
    if (kind != kDataRecord) return TPowerLawElement::ReadRecord(kind, reader);
    // Mode, then formula: the order must stay the same as in WriteRecord, or stored motors are
    // misread.
    mode_ = static_cast<int32_t>(reader->ReadLong());
    reader->ReadFormula(value_);
    OwnerChanged();
    return true;
}

bool TMotor::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kDataRecord) return TPowerLawElement::WriteRecord(kind, writer);
    writer->WriteInt(mode_);
    writer->WriteFormula(value_);
    return true;
}

bool TMotor::GetBoolAttr(FourCC attribute, bool* value, bool* editable) {
    const ModeButton* button = FindButton(attribute);
    if (!button) return TJointBase::GetBoolAttr(attribute, value, editable);
    *value = mode_ == button->mode;
    *editable = true;
    return true;
}

bool TMotor::SetBoolAttr(FourCC attribute, bool value) {
    const ModeButton* button = FindButton(attribute);
    // Switching a button off is left to the base class, so a mode is left only by choosing
    // another. The formula is kept: pi/2 as a velocity becomes an angle of pi/2 after a change to
    // orientation.
    if (!button || !value) return TJointBase::SetBoolAttr(attribute, value);
    mode_ = button->mode;
    OwnerChanged();
    return true;
}

bool TMotor::GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                            TDimensionCode* dimension, bool* editable) {
    if (attribute != kValueAttribute) return TJointBase::GetFormulaAttr(attribute, value, min, max, dimension, editable);
    *value = static_cast<const TFormulaField&>(value_);
    *dimension = GetValueDimension();
    *editable = true;
    return true;
}

bool TMotor::SetFormulaAttr(FourCC attribute, const TFormulaField* value) {
    if (attribute != kValueAttribute) return TJointBase::SetFormulaAttr(attribute, value);
    // Setting an equal formula still counts as handled, but the owner is not told, which avoids
    // needless updates.
    if (*value != value_) {
        value_ = *value;
        OwnerChanged();
    }
    return true;
}
