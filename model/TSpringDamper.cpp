/*
 * Combines a spring part and a damper part into one force text and hands it to the engine as a
 * single load term. The coefficients, the natural length and the two exponents are edited through
 * attributes and stored in one data record, and storing any of them ends in OwnerChanged.
 * Exponents are kept as plain numbers, and only the attribute methods convert them to and from
 * list indices. The reset action runs through Hook3, and GetDoAttr tells beforehand whether it
 * would change anything.
 */
#include "model/TSpringDamper.h"

#include "core/StringHelpers.h"
#include "core/TDimensionCode.h"
#include "core/Tags.h"
#include "model/TConstraint.h"
#include "model/TSpring.h"

namespace {

// The line of the constraint kind names that GetKindName loads.
constexpr int kSpringDamperKindLine = 11;
// List index i stands for the exponent 3 - i.
constexpr int kExponentOfIndexZero = 3;

}  // namespace

TSpringDamper::TSpringDamper() {
    spring_.SetValue(100.0);
    naturalLength_.SetValue(1.0);
    damper_.SetValue(2.0);
}

const ClassTagEntry& TSpringDamper::GetClassEntry() const {
    static const ClassTagEntry& entry = ClassEntryFor(tags::kSpDm);
    return entry;
}

// Each part is left out when its coefficient is zero, so a pure spring or a pure damper yields a
// text with one part. The spring part reads the owner's length variable and the damper part reads
// its ".dv.x" variable. Both names start with the owner's base name, which is why no owner means
// an empty text.
std::string TSpringDamper::BuildForceText() const {
    std::string text;
    const TConstraint* owner = GetOwnerConstraint();
    if (!owner) return text;
    std::string name;
    owner->GetBaseName(name);
    if (!spring_.IsZero()) text += BuildOffsetPowerLawText(spring_, naturalLength_, name + ".length", springExponent_);
    if (!damper_.IsZero()) text += BuildPowerLawText(damper_, name + ".dv.x", damperExponent_);
    return text;
}

void TSpringDamper::CollectEngineTerms(EngineTermList& terms) {
    const std::string text = BuildForceText();
    // An empty text must not become a term, since it would describe no force at all.
    if (text.empty()) return;
    terms.push_back(std::make_unique<EngineTerm>(EngineTerm::kLoad, 0, EngineTerm::kEqual, TFormulaField(text.c_str())));
}

// Also called by SetDoAttr, so the user's reset and the hook follow the same rules for formulas
// and unconnected constraints.
void TSpringDamper::Hook3() { ResetFieldToCurrentLength(*this, naturalLength_); }

void TSpringDamper::GetKindName(std::string& out) const {
    // The name is loaded on the first call and kept for later ones.
    static const std::string name = LoadSubString(TWorldObject::kConstraintKindNames, kSpringDamperKindLine);
    out = name;
}

void TSpringDamper::OnAttached() {
    TPowerLawElement::OnAttached();
    spring_.SetElement(this);
    naturalLength_.SetElement(this);
    damper_.SetElement(this);
}

bool TSpringDamper::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kDataRecord) return TPowerLawElement::ReadRecord(kind, reader);
    // The record holds the plain exponents, not the list indices. Each exponent comes before its
    // own coefficient, with the natural length between the spring and the damper values, and
    // WriteRecord must keep the same order.
    springExponent_ = static_cast<int16_t>(reader->ReadLong());
    reader->ReadFormula(spring_);
    reader->ReadFormula(naturalLength_);
    damperExponent_ = static_cast<int16_t>(reader->ReadLong());
    reader->ReadFormula(damper_);
    OwnerChanged();
    return true;
}

bool TSpringDamper::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kDataRecord) return TPowerLawElement::WriteRecord(kind, writer);
    writer->WriteInt(springExponent_);
    writer->WriteFormula(spring_);
    writer->WriteFormula(naturalLength_);
    writer->WriteInt(damperExponent_);
    writer->WriteFormula(damper_);
    return true;
}

bool TSpringDamper::GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                                   TDimensionCode* dimension, bool* editable) {
    if (attribute == kSpringAttribute) {
        *value = static_cast<const TFormulaField&>(spring_);
        // k / x^-1 is an energy, which reads better as a torque (N m).
        *dimension = springExponent_ == -1 ? kDimTorque : kDimForce / kDimLength.Power(springExponent_);
        return true;
    }
    if (attribute == kNaturalLengthAttribute) {
        *value = static_cast<const TFormulaField&>(naturalLength_);
        *dimension = kDimLength;
        return true;
    }
    // The value is worked out from the owner at each request and is 0 without one. This is the
    // only branch here that sets the editable flag; the others leave it to the caller.
    if (attribute == kCurrentLengthAttribute) {
        const TConstraint* owner = GetOwnerConstraint();
        *value = TFormulaField(owner ? owner->GetTotalLength() : 0.0);
        *dimension = kDimLength;
        *editable = false;
        return true;
    }
    // The dimension follows the damper exponent: 1 gives N/(m/s), and 0 gives a plain force.
    if (attribute == kDamperAttribute) {
        *value = static_cast<const TFormulaField&>(damper_);
        *dimension = kDimForce / kDimVelocity.Power(damperExponent_);
        return true;
    }
    return TPowerLawElement::GetFormulaAttr(attribute, value, min, max, dimension, editable);
}

bool TSpringDamper::GetLongAttr(FourCC attribute, int32_t* value, bool* editable) {
    // Exponent 1 is reported as index 3 - 1 = 2, and exponent -2 as index 5.
    if (attribute == kSpringExponentAttribute) {
        *value = kExponentOfIndexZero - springExponent_;
        return true;
    }
    if (attribute == kDamperExponentAttribute) {
        *value = kExponentOfIndexZero - damperExponent_;
        return true;
    }
    return TPowerLawElement::GetLongAttr(attribute, value, editable);
}

bool TSpringDamper::GetDoAttr(FourCC attribute) {
    if (attribute != kResetAttribute) return TPowerLawElement::GetDoAttr(attribute);
    const TConstraint* owner = GetOwnerConstraint();
    // These are the conditions under which ResetFieldToCurrentLength would change the field, so
    // the two must be kept in step. Otherwise the action could be offered with no effect, or
    // withheld when it would work.
    return owner && owner->GetAttachmentCount() >= 2 && !naturalLength_.IsFormula() &&
           naturalLength_.GetValue() != owner->GetTotalLength();
}

bool TSpringDamper::SetFormulaAttr(FourCC attribute, const TFormulaField* value) {
    TCoefficientField* field = attribute == kSpringAttribute          ? &spring_
                               : attribute == kNaturalLengthAttribute ? &naturalLength_
                               : attribute == kDamperAttribute        ? &damper_
                                                                      : nullptr;
    // The current length is measured, not set: 1116 passes down the chain.
    if (!field) return TPowerLawElement::SetFormulaAttr(attribute, value);
    *field = *value;
    OwnerChanged();
    return true;
}

bool TSpringDamper::SetLongAttr(FourCC attribute, int32_t value) {
    if (attribute == kSpringExponentAttribute || attribute == kDamperExponentAttribute) {
        // The same subtraction undoes the one in GetLongAttr: index 2 gives exponent 1 and index 4
        // gives -1. Converting only on one side would shift the choice each time the page is read
        // and stored.
        const auto exponent = static_cast<int16_t>(kExponentOfIndexZero - value);
        (attribute == kSpringExponentAttribute ? springExponent_ : damperExponent_) = exponent;
        OwnerChanged();
        return true;
    }
    return TPowerLawElement::SetLongAttr(attribute, value);
}

bool TSpringDamper::SetDoAttr(FourCC attribute) {
    if (attribute != kResetAttribute) return TPowerLawElement::SetDoAttr(attribute);
    // The action counts as handled even when the natural length stays as it is, so the result does
    // not tell whether anything changed.
    Hook3();
    return true;
}
