/*
 * Serves one stored length to the engine, the object stream and the attribute calls, as the limit
 * on the distance between a constraint's coords. The base class does the work; the three
 * subclasses at the end pass it a term kind, a kind-name line and a reset tag. An edit, a reset
 * that changes the length and a record read end in OwnerChanged, so that the owner learns of the
 * new length. A length given by a formula is exempt from the reset and from the constant terms.
 */
#include "model/AttachmentElement.h"

#include "core/StringHelpers.h"
#include "core/TDimensionCode.h"
#include "core/Tags.h"
#include "model/TConstraint.h"

namespace {

// Lines of the kind-name string.
constexpr int kRodLine = 8;
constexpr int kRopeLine = 9;
constexpr int kSeparatorLine = 10;

// All three names are loaded on the first call and kept, so the returned reference stays valid. A
// line other than the rod's or the rope's gives the separator's name.
const std::string& KindName(int line) {
    static const std::string rod = LoadSubString(TWorldObject::kConstraintKindNames, kRodLine);
    static const std::string rope = LoadSubString(TWorldObject::kConstraintKindNames, kRopeLine);
    static const std::string separator = LoadSubString(TWorldObject::kConstraintKindNames, kSeparatorLine);
    return line == kRodLine ? rod : line == kRopeLine ? rope : separator;
}

}  // namespace

AttachmentElement::AttachmentElement(int32_t termKind, int kindNameLine, FourCC resetTag)
    : termKind_(termKind), kindNameLine_(kindNameLine), resetTag_(resetTag) {}

double AttachmentElement::GetLength() const { return length_.IsFormula() ? 0.0 : length_.GetValue(); }

void AttachmentElement::SetLength(const TFormulaField& length) {
    length_ = length;
    OwnerChanged();
}

void AttachmentElement::ResetLength() {
    TConstraint* owner = GetOwnerConstraint();
    if (!owner || length_.IsFormula()) return;
    const double distance = owner->GetTotalLength();
    // The exact comparison leaves the owner unmarked when nothing changes. A length of 2 under a
    // total length of 3 passes it and becomes 3.
    if (length_.GetValue() == distance) return;
    length_.SetValue(distance);
    OwnerChanged();
}

void AttachmentElement::AttachTo(TConstraint* owner) {
    TPowerLawElement::AttachTo(owner);
    // Attaching to null puts the code back to 0.
    ownerTypeCode_ = owner ? owner->GetTypeCode() : 0;
}

void AttachmentElement::OnAttached() { length_.SetElement(this); }

void AttachmentElement::CollectEngineTerms(EngineTermList& terms) {
    terms.push_back(std::make_unique<EngineTerm>(EngineTerm::kPosition, 0, termKind_, length_));
}

void AttachmentElement::CollectConstantTerms(EngineTermList& terms) {
    if (!length_.IsFormula()) CollectEngineTerms(terms);
}

void AttachmentElement::GetKindName(std::string& out) const { out = KindName(kindNameLine_); }

bool AttachmentElement::ReadRecord(long kind, ObjectStreamReader* reader) {
    if (kind != kDataRecord) return TPowerLawElement::ReadRecord(kind, reader);
    reader->ReadFormula(length_);
    OwnerChanged();
    return true;
}

bool AttachmentElement::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kDataRecord) return TPowerLawElement::WriteRecord(kind, writer);
    writer->WriteFormula(length_);
    return true;
}

bool AttachmentElement::GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                                       TDimensionCode* dimension, bool* editable) {
    if (attribute != kLengthAttribute)
        return TPowerLawElement::GetFormulaAttr(attribute, value, min, max, dimension, editable);
    *value = static_cast<const TFormulaField&>(length_);
    *dimension = kDimLength;
    // For the length, min, max and editable keep the values the caller gave them.
    return true;
}

bool AttachmentElement::SetFormulaAttr(FourCC attribute, const TFormulaField* value) {
    if (attribute != kLengthAttribute) return TPowerLawElement::SetFormulaAttr(attribute, value);
    SetLength(*value);
    return true;
}

bool AttachmentElement::GetDoAttr(FourCC attribute) {
    if (attribute != resetTag_) return TPowerLawElement::GetDoAttr(attribute);
    const TConstraint* owner = GetOwnerConstraint();
    // The same tests as in ResetLength, so the action is offered just when it would change the
    // length.
    return owner && !length_.IsFormula() && length_.GetValue() != owner->GetTotalLength();
}

bool AttachmentElement::SetDoAttr(FourCC attribute) {
    if (attribute != resetTag_) return TPowerLawElement::SetDoAttr(attribute);
    // Returning true means that the tag was handled, even when the length stayed as it was.
    Hook3();
    return true;
}

RopeElement::RopeElement() : AttachmentElement(EngineTerm::kUpperLimit, kRopeLine, FourCC(1261u)) {}

const ClassTagEntry& RopeElement::GetClassEntry() const {
    // The static reference makes the class lookup run once, on the first call.
    static const ClassTagEntry& entry = ClassEntryFor(tags::kRope);
    return entry;
}

RodElement::RodElement() : AttachmentElement(EngineTerm::kEqual, kRodLine, FourCC(1260u)) {}

const ClassTagEntry& RodElement::GetClassEntry() const {
    static const ClassTagEntry& entry = ClassEntryFor(tags::kRod_);
    return entry;
}

SeparatorElement::SeparatorElement() : AttachmentElement(EngineTerm::kLowerLimit, kSeparatorLine, FourCC(1259u)) {}

const ClassTagEntry& SeparatorElement::GetClassEntry() const {
    static const ClassTagEntry& entry = ClassEntryFor(tags::kSep_);
    return entry;
}
