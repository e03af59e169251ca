#include "app/automation/DCell.h"

#include <cmath>

#include "app/automation/AutomationErrors.h"
#include "app/automation/DCVObject.h"
#include "core/AttributeHandler.h"
#include "core/TEquationParser.h"
#include "core/TFormulaField.h"
#include "core/TWorldObject.h"
#include "model/TWorld.h"

namespace dcell_cpp {

// The red, green and blue fields of a body's colour page.
constexpr int32_t kFirstColorChannel = 1424;

}  // namespace dcell_cpp

DCell::DCell(DCVObject* owner, int32_t propertyId) : owner_(owner), propertyId_(propertyId) {
    if (owner_) owner_->CellMade(this);
}

DCell::~DCell() {
    if (owner_) owner_->RemoveCell(this);
}

const MemberTable& DCell::ClassMembers() {
    static const MemberTable table("DCell", &DispatchObject::ClassMembers(),
                                   {
                                       DispatchMember::Property("Formula", &DCell::GetFormula, &DCell::SetFormula),
                                       DispatchMember::Property("Value", &DCell::GetValue, &DCell::SetValue),
                                   });
    return table;
}

// --- Members

std::string DCell::GetFormula() { return GetFormulaText(); }

void DCell::SetFormula(const std::string& text) {
    TWorldObject* object = GetOwnerObject();
    // The parser would read the text only up to a NUL.
    if (HoldsNul(text)) ThrowAutomationError(AutomationError::FormulaSyntax, ShownPath(text));
    TFormulaField field(text.c_str());
    // The world's parser object is made when missing, as every formula of
    // the world is checked through it.
    if (auto* world = dynamic_cast<TWorld*>(object->GetWorld())) world->GetObjectByTag(FourCC("Pars"));
    bool constant = false;
    double value = 0.0;
    if (!TEquationParser::Evaluate(field, nullptr, &constant, &value))
        ThrowAutomationError(AutomationError::FormulaSyntax, text);
    // A constant reads back its value before the engine has seen it.
    if (constant) field.SetCachedValue(value);
    CommitEdit();
    ApplyFormula(field);
}

double DCell::GetValue() { return GetNumber(); }

void DCell::SetValue(double value) {
    RequireFinite(value, 1);
    GetOwnerObject();
    // A colour channel runs from 0 to 1.
    if (propertyId_ >= dcell_cpp::kFirstColorChannel && propertyId_ < dcell_cpp::kFirstColorChannel + 3 && (value < 0.0 || value > 1.0))
        ThrowAutomationError(AutomationError::InvalidParameter, 1L);
    CommitEdit();
    ApplyFormula(TFormulaField(value));
}

// --- The property

bool DCell::ReadField(TFormulaField& field) const {
    FormulaAttributeValue read;
    read.value = &field;
    bool readOnly = false;
    return GetOwnerObject()->GetAttribute(attr_type::kFormula, FourCC(static_cast<uint32_t>(propertyId_)), &read,
                                          &readOnly);
}

std::string DCell::GetFormulaText() {
    TFormulaField field;
    if (!ReadField(field)) return std::string();
    std::string text;
    field.GetDisplayText(text);
    return text;
}

void DCell::ApplyFormula(const TFormulaField& field) {
    GetOwnerObject()->SetAttribute(attr_type::kFormula, FourCC(static_cast<uint32_t>(propertyId_)), &field);
}

double DCell::GetNumber() {
    TFormulaField field;
    return ReadField(field) ? field.GetValue() : 0.0;
}

// --- Owner

TWorldObject* DCell::GetOwnerObject() const {
    if (!owner_) ThrowAutomationError(AutomationError::ObjectGone);
    return owner_->GetObject();
}

void DCell::CommitEdit() {
    if (!owner_) ThrowAutomationError(AutomationError::ObjectGone);
    owner_->CommitEdit();
}

void DCell::BeforeInvoke() { GetOwnerObject(); }
