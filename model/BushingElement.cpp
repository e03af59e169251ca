/*
 * Turns six stiffness and six damping coefficients, each with an exponent, into load formulas for
 * the engine, one per freedom that has a nonzero coefficient. The parameters arrive through the
 * attribute setters or from the data record, and CollectEngineTerms builds the formula text from
 * them whenever it is called. The freedom number 0 to 5 ties everything together: it indexes the
 * parameter arrays and the tag tables and selects the engine variable. Setters report through
 * OwnerChanged, which stays silent while a record is being read.
 */
#include "model/BushingElement.h"

#include <cmath>
#include <cstdio>

#include "core/ClassRegistry.h"
#include "core/StringHelpers.h"
#include "core/TDimensionCode.h"
#include "core/Tags.h"
#include "model/TConstraint.h"

namespace {

// Attribute tags by freedom.
const FourCC kStiffnessTags[6] = {"K__x", "K__y", "K__z", "K_Rx", "K_Ry", "K_Rz"};
const FourCC kDampingTags[6] = {"C__x", "C__y", "C__z", "C_Rx", "C_Ry", "C_Rz"};
const FourCC kStiffnessExponentTags[6] = {"KE_x", "KE_y", "KE_z", "KERx", "KERy", "KERz"};
const FourCC kDampingExponentTags[6] = {"CE_x", "CE_y", "CE_z", "CERx", "CERy", "CERz"};

// The position in a tag table is the freedom number, so the result indexes the parameter arrays
// directly; -1 sends the caller on to the next table or the base class.
int FindTag(const FourCC (&tags)[6], FourCC attribute) {
    for (int i = 0; i < 6; ++i)
        if (tags[i] == attribute) return i;
    return -1;
}

// The exponent as the text writes it: truncated toward zero.
std::string ExponentText(double exponent) {
    // Values beyond the range of a long (and NaN) cannot be truncated to one.
    constexpr double kLimit = 2147483647.0;
    long n = 0;
    // 2.7 gives 2, -1.5 gives -1 and 1e12 gives 2147483647. NaN fails each of these comparisons,
    // including the one with itself, and leaves n at 0.
    if (exponent >= kLimit)
        n = static_cast<long>(kLimit);
    else if (exponent <= -kLimit)
        n = -static_cast<long>(kLimit);
    else if (exponent == exponent)
        n = static_cast<long>(std::trunc(exponent));
    char text[32];
    std::snprintf(text, sizeof text, "%ld", n);
    return text;
}

}  // namespace

BushingElement::BushingElement() {
    for (int i = 0; i < kFreedomCount; ++i) {
        // The zero coefficients of the rotations make BuildAxisTerm skip them, and the exponents
        // of 1 make the default terms linear.
        const double coefficient = i < 3 ? 1.0 : 0.0;
        stiffness_[i].SetValue(coefficient);
        damping_[i].SetValue(coefficient);
        stiffnessExponent_[i] = 1.0;
        dampingExponent_[i] = 1.0;
    }
}

const ClassTagEntry& BushingElement::GetClassEntry() const {
    static const ClassTagEntry& entry = ClassEntryFor(tags::kbush);
    return entry;
}

std::string BushingElement::GetAxisVariable(int index) const {
    static const char* const kGroups[4] = {".p", ".r", ".v", ".w"};
    static const char* const kAxes[3] = {".x", ".y", ".z"};
    const TConstraint* owner = GetOwnerConstraint();
    char id[24];
    std::snprintf(id, sizeof id, "%ld", static_cast<long>(owner ? owner->GetId() : 0));
    // Index 7 gives group 2 and axis 1, so for an owner with id 12 the name is constraint[12].v.y.
    // An index out of range falls back to the first group, and without an owner the id is 0.
    const int group = index >= 0 && index < 12 ? index / 3 : 0;
    const int axis = index >= 0 ? index % 3 : 0;
    return std::string("constraint[") + id + "]" + kGroups[group] + kAxes[axis];
}

void BushingElement::BuildAxisTerm(EngineTermList& terms, int i) const {
    const TCoefficientField& k = stiffness_[i];
    const TCoefficientField& c = damping_[i];
    if (k.IsZero() && c.IsZero()) return;
    std::string text;
    std::string coefficient;
    if (!k.IsZero()) {
        k.GetDisplayText(coefficient);
        // The parentheses keep a coefficient that is itself a formula, such as a+b, in one piece.
        // The leading minus makes the load oppose a positive displacement and also joins the
        // damping part to this one without a separator.
        text += "-(" + coefficient + ")*(" + GetAxisVariable(i) + ")^" + ExponentText(stiffnessExponent_[i]);
    }
    if (!c.IsZero()) {
        c.GetDisplayText(coefficient);
        // Adding 6 moves from a displacement to its velocity: freedom 4 uses variable 4 (.r.y) for
        // stiffness and 10 (.w.y) for damping.
        text += "-(" + coefficient + ")*(" + GetAxisVariable(i + 6) + ")^" + ExponentText(dampingExponent_[i]);
    }
    terms.push_back(std::make_unique<EngineTerm>(EngineTerm::kLoad, i, EngineTerm::kEqual, TFormulaField(text.c_str())));
}

void BushingElement::CollectEngineTerms(EngineTermList& terms) {
    for (int i = 0; i < kFreedomCount; ++i) BuildAxisTerm(terms, i);
}

void BushingElement::GetKindName(std::string& out) const {
    static const std::string name = LoadSubString(1874, 8);
    out = name;
}

void BushingElement::OnAttached() {
    TJointBase::OnAttached();
    for (int i = 0; i < kFreedomCount; ++i) {
        stiffness_[i].SetElement(this);
        damping_[i].SetElement(this);
    }
}

void BushingElement::OwnerChanged() {
    // Notifications raised while ReadRecord runs stop here; the base class hears only of later
    // edits.
    if (!loading_) TJointBase::OwnerChanged();
}

bool BushingElement::ReadRecord(long kind, ObjectStreamReader* reader) {
    // The joint limits are not kept for a bushing.
    if (kind != kDataRecord) return TPowerLawElement::ReadRecord(kind, reader);
    loading_ = true;
    try {
        for (auto& k : stiffness_) reader->ReadFormula(k);
        for (double& n : stiffnessExponent_) n = reader->ReadReal();
        for (auto& c : damping_) reader->ReadFormula(c);
        for (double& m : dampingExponent_) m = reader->ReadReal();
    } catch (...) {
        // Without this reset a failed read would leave the element ignoring later changes too.
        loading_ = false;
        throw;
    }
    loading_ = false;
    return true;
}

bool BushingElement::WriteRecord(long kind, ObjectStreamWriter* writer) {
    if (kind != kDataRecord) return TPowerLawElement::WriteRecord(kind, writer);
    // The order must match ReadRecord: six stiffness coefficients, their exponents, six damping
    // coefficients, their exponents.
    for (const auto& k : stiffness_) writer->WriteFormula(k);
    for (double n : stiffnessExponent_) writer->WriteReal(n);
    for (const auto& c : damping_) writer->WriteFormula(c);
    for (double m : dampingExponent_) writer->WriteReal(m);
    return true;
}

bool BushingElement::GetRealAttr(FourCC attribute, double* value, double* min, double* max,
                                 TDimensionCode* dimension, bool* editable) {
    // The exponents have no limits of their own, so min and max are left as the caller set them.
    if (int i = FindTag(kStiffnessExponentTags, attribute); i >= 0) {
        *value = stiffnessExponent_[i];
        *dimension = kDimNone;
        *editable = true;
        return true;
    }
    if (int i = FindTag(kDampingExponentTags, attribute); i >= 0) {
        *value = dampingExponent_[i];
        *dimension = kDimNone;
        *editable = true;
        return true;
    }
    return TJointBase::GetRealAttr(attribute, value, min, max, dimension, editable);
}

bool BushingElement::SetRealAttr(FourCC attribute, double value) {
    if (int i = FindTag(kStiffnessExponentTags, attribute); i >= 0) {
        // The value is stored with its fraction; truncation happens only when ExponentText writes
        // the formula.
        stiffnessExponent_[i] = value;
        OwnerChanged();
        return true;
    }
    if (int i = FindTag(kDampingExponentTags, attribute); i >= 0) {
        dampingExponent_[i] = value;
        OwnerChanged();
        return true;
    }
    return TJointBase::SetRealAttr(attribute, value);
}

bool BushingElement::GetFormulaAttr(FourCC attribute, TFormulaField* value, double* min, double* max,
                                    TDimensionCode* dimension, bool* editable) {
    // The first three freedoms are forces per length and the rest torques per angle, expressed as
    // energy per angle: K_Ry is index 4 and takes the second form.
    if (int i = FindTag(kStiffnessTags, attribute); i >= 0) {
        *value = static_cast<const TFormulaField&>(stiffness_[i]);
        *dimension = i < 3 ? kDimForce / kDimLength : kDimEnergy / kDimAngle;
        *editable = true;
        return true;
    }
    if (int i = FindTag(kDampingTags, attribute); i >= 0) {
        *value = static_cast<const TFormulaField&>(damping_[i]);
        *dimension = i < 3 ? kDimForce / kDimVelocity : kDimEnergy / kDimAngularVelocity;
        *editable = true;
        return true;
    }
    return TJointBase::GetFormulaAttr(attribute, value, min, max, dimension, editable);
}

bool BushingElement::SetFormulaAttr(FourCC attribute, const TFormulaField* value) {
    if (int i = FindTag(kStiffnessTags, attribute); i >= 0) {
        // The pointer is dereferenced unchecked, so a caller must pass a formula for these tags.
        stiffness_[i] = *value;
        OwnerChanged();
        return true;
    }
    if (int i = FindTag(kDampingTags, attribute); i >= 0) {
        damping_[i] = *value;
        OwnerChanged();
        return true;
    }
    return TJointBase::SetFormulaAttr(attribute, value);
}
