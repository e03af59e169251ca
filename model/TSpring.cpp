/*
 * Keeps a spring's stiffness, free length and exponent and turns them into one load term whose
 * text depends on the owner's length variable. The same three values can be reached as attributes
 * and as one data record, and each path that stores them calls OwnerChanged afterwards. Requests
 * for other attributes or records go on to TPowerLawElement. ResetFieldToCurrentLength is a free
 * function, so another element with a length field can use it too.
 */
#include "model/TSpring.h"

#include "core/TDimensionCode.h"
#include "core/Tags.h"
#include "model/TConstraint.h"

bool ResetFieldToCurrentLength(TPowerLawElement& element, TCoefficientField& field) {
    const TConstraint* owner = element.GetOwnerConstraint();
    // Without two coords there is no length to take: a spring not yet
    // connected keeps its free length instead of collapsing to zero.
    if (!owner || owner->GetAttachmentCount() < 2 || field.IsFormula()) return false;
    const double length = owner->GetTotalLength();
    // The comparison is exact, and an equal length returns before OwnerChanged, so a reset that
    // alters nothing raises no change.
    if (field.GetValue() == length) return false;
    field.SetValue(length);
    element.OwnerChanged();
    return true;
}

TSpring::TSpring() {
    stiffness_.SetValue(100000.0);
    freeLength_.SetValue(1.0);
}

const ClassTagEntry& TSpring::GetClassEntry() const {
    static const ClassTagEntry& entry = ClassEntryFor(tags::kSpng);
    return entry;
}

void TSpring::CollectEngineTerms(EngineTermList& terms) {
    const TConstraint* owner = GetOwnerConstraint();
    // The term's variable is built from the owner's base name, so without an owner there is
    // nothing to write the force in and the list stays as it was.
    if (!owner) return;
    std::string variable;
    owner->GetBaseName(variable);
    variable += ".length";
    const std::string text = BuildOffsetPowerLawText(stiffness_, freeLength_, variable, exponent_);
    terms.push_back(std::make_unique<EngineTerm>(EngineTerm::kLoad, 0, EngineTerm::kEqual, TFormulaField(text.c_str())));
}

void TSpring::Hook3() { ResetFieldToCurrentLength(*this, freeLength_); }

// The base class attaches first, then each field is told which element it belongs to.
void TSpring::OnAttached() {
    TPowerLawElement::OnAttached();
    stiffness_.SetElement(this);
    freeLength_.SetElement(this);
}

bool TSpring::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kDataRecord) return TPowerLawElement::ReadRecord(kind, reader);
    // The reading order must match WriteRecord: exponent, stiffness, free length. The values carry
    // no labels, so swapping two reads would put a value in the wrong field.
    exponent_ = static_cast<int16_t>(reader->ReadLong());
    reader->ReadFormula(stiffness_);
    reader->ReadFormula(freeLength_);
    OwnerChanged();
    return true;
}

bool TSpring::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kDataRecord) return TPowerLawElement::WriteRecord(kind, writer);
    writer->WriteInt(exponent_);
    writer->WriteFormula(stiffness_);
    writer->WriteFormula(freeLength_);
    return true;
}

bool TSpring::GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                             TDimensionCode* dimension, bool* editable) {
    // The stiffness has no fixed unit, because its dimension follows the exponent: exponent 1
    // gives N/m and exponent 2 gives N/m^2. The limits and the editable flag are left as the
    // caller set them.
    if (attribute == kStiffnessAttribute) {
        *value = static_cast<const TFormulaField&>(stiffness_);
        *dimension = kDimForce / kDimLength.Power(exponent_);
        return true;
    }
    if (attribute == kFreeLengthAttribute) {
        *value = static_cast<const TFormulaField&>(freeLength_);
        *dimension = kDimLength;
        return true;
    }
    return TPowerLawElement::GetFormulaAttr(attribute, value, min, max, dimension, editable);
}

bool TSpring::GetLongAttr(FourCC attribute, int32_t* value, bool* editable) {
    if (attribute == kExponentAttribute) {
        *value = exponent_;
        return true;
    }
    return TPowerLawElement::GetLongAttr(attribute, value, editable);
}

bool TSpring::SetFormulaAttr(FourCC attribute, const TFormulaField* value) {
    if (attribute == kStiffnessAttribute || attribute == kFreeLengthAttribute) {
        (attribute == kStiffnessAttribute ? stiffness_ : freeLength_) = *value;
        OwnerChanged();
        return true;
    }
    return TPowerLawElement::SetFormulaAttr(attribute, value);
}

bool TSpring::SetLongAttr(FourCC attribute, int32_t value) {
    if (attribute == kExponentAttribute) {
        // The exponent is stored as given, not as a list index, and a change of it also changes
        // the dimension reported for the stiffness.
        exponent_ = static_cast<int16_t>(value);
        OwnerChanged();
        return true;
    }
    return TPowerLawElement::SetLongAttr(attribute, value);
}
