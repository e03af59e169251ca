/*
 * Turns a spring coefficient, a natural angle, a damper coefficient and two integer exponents into
 * engine terms for a joint that turns about one axis. The axis comes from the owning constraint's
 * type code, and the torque is handed over as formula text naming the owner's angle and angular
 * velocity. The same five values are reached through the attribute methods and through two record
 * layouts, one of which lacks the spring coefficient. A change made through an attribute or a
 * record ends in OwnerChanged, after the new values are stored.
 */
#include "model/TRotSpringDamper.h"

#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/StringHelpers.h"
#include "core/TDimensionCode.h"
#include "core/Tags.h"
#include "model/ConstraintTypeTable.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"

namespace {

constexpr double kDefaultSpring = 5.729577951308232;    // 18 / pi
constexpr double kDefaultDamper = 0.05235987755982988;  // pi / 60

// The dimension of a coefficient that multiplies `per` to the power n to give
// an energy; a plain energy (n = 0) is a torque here.
TDimensionCode CoefficientDimension(TDimensionCode per, int n) {
    // Without this case the quotient below would be a plain energy for n = 0. For n = 2 the result
    // is kDimEnergy divided by the square of `per`.
    if (n == 0) return kDimTorque;
    return kDimEnergy / per.Power(n);
}

// The mapping is its own inverse, so GetLongAttr uses the same 3 - x: index 0 is exponent 3, index
// 2 is exponent 1, index 5 is exponent -2.
int16_t ExponentOfIndex(int32_t index) { return static_cast<int16_t>(3 - index); }

// An exponent stored as a number in older documents, truncated toward zero;
// values no exponent can hold (and NaN) are kept within the 16-bit range.
int16_t ExponentOfNumber(double value) {
    // NaN is the one value unequal to itself. It has to be caught first, since it fails both range
    // tests below and would reach the cast, which is undefined for it.
    if (!(value == value)) return 0;
    if (value >= 32767.0) return 32767;
    if (value <= -32768.0) return -32768;
    // The value is in range here, so the cast just drops the fraction: 2.9 gives 2 and -2.9 gives
    // -2.
    return static_cast<int16_t>(static_cast<long>(value));
}

}  // namespace

// Both exponents start at 1 from their member initialisers, so a new element is linear in angle
// and in angular velocity.
TRotSpringDamper::TRotSpringDamper() : spring_(kDefaultSpring), naturalAngle_(0.0), damper_(kDefaultDamper) {}

const ClassTagEntry& TRotSpringDamper::GetClassEntry() const {
    static const ClassTagEntry& entry = ClassEntryFor(tags::kRotarySpringDamper);
    return entry;
}

// A missing owner or an unlisted code counts as z, so callers can rely on a result of 3, 4 or 5.
int TRotSpringDamper::GetAxis() const {
    const TConstraint* owner = GetOwnerConstraint();
    const long code = owner ? owner->GetTypeCode() : 0;
    if (code == constraint_codes::kRotSpringDamperX) return 3;
    if (code == constraint_codes::kRotSpringDamperY) return 4;
    return 5;
}

// Has its own switch instead of using GetAxis, because an unlisted type code must give 0 here and
// not the angle about z.
double TRotSpringDamper::GetCurrentAngle() const {
    const TConstraint* owner = GetOwnerConstraint();
    if (!owner || owner->GetAttachmentCount() != 2) return 0.0;
    const TCoord* first = owner->GetAttachment(1);
    const TCoord* second = owner->GetAttachment(2);
    if (!first || !second) return 0.0;
    int angle = -1;
    switch (owner->GetTypeCode()) {
        case constraint_codes::kRotSpringDamperX: angle = 0; break;
        case constraint_codes::kRotSpringDamperY: angle = 1; break;
        case constraint_codes::kRotSpringDamperZ: angle = 2; break;
        default: return 0.0;
    }
    // The second coord's placement seen from the first.
    const CoordinateFrame relative = first->GetInverseFrameRelativeTo(second);
    return relative.GetOrientation().GetAngle(angle);
}

// Axis 3, 4 or 5 becomes the letter x, y or z, so for axis 4 the names end in ".thetay" and
// ".w.y". A part whose coefficient equals zero is left out.
std::string TRotSpringDamper::BuildTorqueText() const {
    const TConstraint* owner = GetOwnerConstraint();
    std::string base;
    if (owner) owner->GetBaseName(base);
    const char letter = static_cast<char>('x' + (GetAxis() - 3));
    std::string text;
    const TFormulaField zero(0.0);
    if (spring_ != zero)
        text += BuildOffsetPowerLawText(spring_, naturalAngle_, base + ".theta" + letter, springExponent_);
    // Appended straight after the spring part with nothing put between them, so any joining sign
    // has to come from BuildPowerLawText itself.
    if (damper_ != zero) text += BuildPowerLawText(damper_, base + ".w." + letter, damperExponent_);
    return text.empty() ? "0.0" : text;
}

// Adds the terms in freedom order. With axis 5, freedoms 0 to 4 are held at position 0 and freedom
// 5 gets a load equal to the torque text. That freedom must not get a position term as well, or it
// could not turn.
void TRotSpringDamper::CollectEngineTerms(EngineTermList& terms) {
    const int axis = GetAxis();
    for (int i = 0; i < 3; ++i)
        terms.push_back(std::make_unique<EngineTerm>(EngineTerm::kPosition, i, EngineTerm::kEqual, TFormulaField(0.0)));
    const std::string text = BuildTorqueText();
    for (int i = 3; i < kFreedomCount; ++i) {
        if (i == axis)
            terms.push_back(
                std::make_unique<EngineTerm>(EngineTerm::kLoad, i, EngineTerm::kEqual, TFormulaField(text.c_str())));
        else
            terms.push_back(
                std::make_unique<EngineTerm>(EngineTerm::kPosition, i, EngineTerm::kEqual, TFormulaField(0.0)));
    }
}

void TRotSpringDamper::GetKindName(std::string& out) const {
    static const std::string name = LoadSubString(1813, 12);
    out = name;
}

// The exponents are plain integers, so just the three formula fields are told which element they
// belong to.
void TRotSpringDamper::OnAttached() {
    TJointBase::OnAttached();
    spring_.SetElement(this);
    naturalAngle_.SetElement(this);
    damper_.SetElement(this);
}

// The parameter record is written against the owning constraint, not this element, and is left out
// when there is no owner.
void TRotSpringDamper::WriteRecords(ObjectStreamWriter* writer) {
    if (TConstraint* owner = GetOwnerConstraint()) writer->WriteRecord(owner, kParameterRecord, 0);
    TJointBase::WriteRecords(writer);
}

bool TRotSpringDamper::ReadRecord(long kind, ObjectStreamReader* reader) {
    switch (kind) {
        // The reads must keep the order in which WriteRecord writes this record, as the values are
        // told apart by position alone.
        case kParameterRecord:
            reader->ReadFormula(spring_);
            reader->ReadFormula(naturalAngle_);
            springExponent_ = static_cast<int16_t>(reader->ReadLong());
            reader->ReadFormula(damper_);
            damperExponent_ = static_cast<int16_t>(reader->ReadLong());
            // Comes after the last read, so the owner does not react to a half-filled element.
            OwnerChanged();
            return true;
        case kDataRecord: {
            // The older layout: it never held the spring coefficient.
            TFormulaField entry;
            reader->ReadFormula(entry);
            damperExponent_ = ExponentOfNumber(entry.GetValue());
            reader->ReadFormula(damper_);
            // Read to move past it: the next read overwrites it. WriteRecord puts the spring
            // exponent in both places.
            reader->ReadFormula(entry);
            reader->ReadFormula(entry);
            springExponent_ = ExponentOfNumber(entry.GetValue());
            // spring_ keeps its earlier value, so a coefficient already read from the parameter
            // record survives this one.
            reader->ReadFormula(naturalAngle_);
            OwnerChanged();
            return true;
        }
        default:
            // The joint limits are not kept for this element.
            return TPowerLawElement::ReadRecord(kind, reader);
    }
}

bool TRotSpringDamper::WriteRecord(long kind, ObjectStreamWriter* writer) {
    switch (kind) {
        case kParameterRecord:
            writer->WriteFormula(spring_);
            writer->WriteFormula(naturalAngle_);
            writer->WriteInt(springExponent_);
            writer->WriteFormula(damper_);
            writer->WriteInt(damperExponent_);
            return true;
        // Exponents go out as formula fields holding doubles, so 1 is written as 1.0 and comes
        // back through ExponentOfNumber as 1. The spring coefficient is carried by the parameter
        // record alone.
        case kDataRecord:
            writer->WriteFormula(TFormulaField(static_cast<double>(damperExponent_)));
            writer->WriteFormula(damper_);
            writer->WriteFormula(TFormulaField(static_cast<double>(springExponent_)));
            writer->WriteFormula(TFormulaField(static_cast<double>(springExponent_)));
            writer->WriteFormula(naturalAngle_);
            return true;
        default:
            // Names TPowerLawElement directly, as ReadRecord does, so TJointBase's own record
            // handling is bypassed in both directions.
            return TPowerLawElement::WriteRecord(kind, writer);
    }
}

// The angle is worked out at each request and not stored. min and max keep what the caller put in
// them.
bool TRotSpringDamper::GetRealAttr(FourCC attribute, double* value, double* min, double* max,
                                   TDimensionCode* dimension, bool* editable) {
    if (attribute != kCurrentAngleAttribute)
        return TJointBase::GetRealAttr(attribute, value, min, max, dimension, editable);
    *value = GetCurrentAngle();
    *dimension = kDimAngle;
    *editable = false;
    return true;
}

// The dimension of a coefficient follows its current exponent, so it has to be asked for again
// after an exponent changes. min and max are left untouched for the three attributes handled here.
bool TRotSpringDamper::GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                                      TDimensionCode* dimension, bool* editable) {
    if (attribute == kSpringAttribute) {
        *value = static_cast<const TFormulaField&>(spring_);
        *dimension = CoefficientDimension(kDimAngle, springExponent_);
    } else if (attribute == kNaturalAngleAttribute) {
        *value = static_cast<const TFormulaField&>(naturalAngle_);
        *dimension = kDimAngle;
    } else if (attribute == kDamperAttribute) {
        *value = static_cast<const TFormulaField&>(damper_);
        *dimension = CoefficientDimension(kDimAngularVelocity, damperExponent_);
    } else {
        return TJointBase::GetFormulaAttr(attribute, value, min, max, dimension, editable);
    }
    *editable = true;
    return true;
}

bool TRotSpringDamper::SetFormulaAttr(FourCC attribute, const TFormulaField* value) {
    if (attribute == kSpringAttribute)
        spring_ = *value;
    else if (attribute == kNaturalAngleAttribute)
        naturalAngle_ = *value;
    else if (attribute == kDamperAttribute)
        damper_ = *value;
    else
        return TJointBase::SetFormulaAttr(attribute, value);
    // Reached for this element's own attributes alone; the others have already returned through
    // TJointBase.
    OwnerChanged();
    return true;
}

// Hands out list indices, not exponents: the default exponent 1 is reported as 2.
bool TRotSpringDamper::GetLongAttr(FourCC attribute, int32_t* value, bool* editable) {
    if (attribute == kSpringExponentAttribute)
        *value = 3 - springExponent_;
    else if (attribute == kDamperExponentAttribute)
        *value = 3 - damperExponent_;
    else
        return TJointBase::GetLongAttr(attribute, value, editable);
    *editable = true;
    return true;
}

bool TRotSpringDamper::SetLongAttr(FourCC attribute, int32_t value) {
    if (attribute == kSpringExponentAttribute)
        springExponent_ = ExponentOfIndex(value);
    else if (attribute == kDamperExponentAttribute)
        damperExponent_ = ExponentOfIndex(value);
    else
        return TJointBase::SetLongAttr(attribute, value);
    OwnerChanged();
    return true;
}
