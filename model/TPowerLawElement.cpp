/*
 * Supplies the neutral behaviour of an element hung on a constraint and writes its force law as
 * text. A changed coefficient runs from OnChanged through the element's OwnerChanged to the
 * constraint's Refresh, and stops quietly where a link is null. The frame and term methods are
 * defaults that add nothing or give an identity frame.
 */
#include "model/TPowerLawElement.h"

#include "core/CoordinateFrame.h"
#include "model/TConstraint.h"

// The constraint is read once, at binding. A field bound before AttachTo has no owner for its
// references until SetElement is called again.
void TCoefficientField::SetElement(TPowerLawElement* element) {
    element_ = element;
    SetOwner(element ? element->GetOwnerConstraint() : nullptr);
}

void TCoefficientField::OnChanged() {
    ReferenceFormula::OnChanged();
    if (element_) element_->OwnerChanged();
}

TPowerLawElement::TPowerLawElement() : TDocItem(nullptr) {}

TPowerLawElement::~TPowerLawElement() = default;

void TPowerLawElement::WriteRecords(ObjectStreamWriter* writer) {
    if (owner_) writer->WriteRecord(owner_, kDataRecord, 0);
    TDocItem::WriteRecords(writer);
}

// owner_ is set first so that an OnAttached override can already reach the constraint.
void TPowerLawElement::AttachTo(TConstraint* owner) {
    owner_ = owner;
    Attach(owner);
    OnAttached();
}

void TPowerLawElement::CollectEngineTerms(EngineTermList& /*terms*/) {}

bool TPowerLawElement::IsOwnerActive() const { return owner_ && owner_->IsActive(); }

void TPowerLawElement::GetFrame(CoordinateFrame& out, long /*word*/) { out.SetIdentity(); }

void TPowerLawElement::CollectConstantTerms(EngineTermList& /*terms*/) {}

bool TPowerLawElement::WriteExtraRecords(ObjectStreamWriter* /*writer*/, long /*purpose*/) { return false; }

void TPowerLawElement::GetAttachmentFrame(short /*index*/, CoordinateFrame& out) { out.SetIdentity(); }

bool TPowerLawElement::GetConstrainedFrame(long /*word*/, CoordinateFrame& /*out*/) { return false; }

void TPowerLawElement::GetKindName(std::string& /*out*/) const {}

void TPowerLawElement::OwnerChanged() {
    if (owner_) owner_->Refresh();
}

std::string TPowerLawElement::BuildPowerLawText(const TFormulaField& k, const std::string& x, long n) {
    if (k.IsZero()) return "0";
    std::string coefficient;
    k.GetDisplayText(coefficient);
    std::string text = "-(" + coefficient + ")";
    if (n == 0) return text;
    if (n == 1) return text + "*" + x;
    text += "*(" + x + ")^(" + std::to_string(n) + ")";
    // An even power loses the sign of x. With k = 5, x = -2 and n = 2 the factor turns -20 into
    // 20, so the force still opposes x.
    if (n % 2 == 0) text += "*sign(" + x + ")";
    return text;
}

std::string TPowerLawElement::BuildOffsetPowerLawText(const TFormulaField& k, const TFormulaField& c,
                                                      const std::string& x, long n) {
    if (k.IsZero()) return "0";
    std::string coefficient;
    k.GetDisplayText(coefficient);
    std::string text = "-(" + coefficient + ")";
    if (n == 0) return text;
    std::string term;
    if (c.IsZero()) {
        // A zero offset drops out of the text: k = 5 and n = 3 give "-(5)*(x)^(3)".
        term = "(" + x + ")";
    } else {
        std::string offset;
        c.GetDisplayText(offset);
        term = "(" + x + "-(" + offset + "))";
    }
    text += "*" + term;
    if (n == 1) return text;
    text += "^(" + std::to_string(n) + ")";
    if (n % 2 == 0) text += "*sign(" + term + ")";
    return text;
}
