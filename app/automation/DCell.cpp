#include "app/automation/DCell.h"

#include <algorithm>
#include <limits>
#include <string>

#include "app/automation/AutomationErrors.h"
#include "app/automation/DCVObject.h"
#include "core/AttributeHandler.h"
#include "core/StringTable.h"
#include "core/TEquationParser.h"
#include "core/TFormulaField.h"
#include "core/TWorldObject.h"
#include "core/Tags.h"
#include "model/TWorld.h"

namespace dcell_cpp {

// The red, green and blue fields of a body's colour page.
constexpr int32_t kFirstColorChannel = 1424;
// The engine's code for a formula too long or nested too deeply.
constexpr long kTooLongOrDeep = 6;

// The engine's words for a formula it refuses, and where it stopped reading.
constexpr uint32_t kFormulaProblemAt = 61808;  // "%1" the words, "%2" the character

// Error 1005 with the formula, and the engine's reason when it gave one.
[[noreturn]] void ThrowFormulaError(const std::string& text) {
    const DispatchException plain = MakeAutomationError(AutomationError::FormulaSyntax, ShownText(text));
    const TEquationParser::Problem problem = TEquationParser::FindProblem(text);
    if (problem.message.empty()) throw plain;
    // Too long or too deep is said of the whole text, not of a place in it.
    const std::string reason =
        problem.code == kTooLongOrDeep || problem.offset < 0
            ? problem.message + "."
            : FormatStringResource(kFormulaProblemAt, {problem.message, std::to_string(problem.offset + 1)});
    ThrowDispatchException(plain.GetCode(), plain.GetDescription() + "\n" + reason);
}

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
    if (HoldsNul(text)) ThrowAutomationError(AutomationError::FormulaSyntax, ShownText(text));
    TFormulaField field(text.c_str());
    // The world's parser object is made when missing, as every formula of
    // the world is checked through it.
    if (auto* world = dynamic_cast<TWorld*>(object->GetWorld())) world->GetObjectByTag(tags::kPars);
    bool constant = false;
    double value = 0.0;
    if (!TEquationParser::Evaluate(field, nullptr, &constant, &value)) dcell_cpp::ThrowFormulaError(text);
    // A formula that is a constant is that number to whatever reads it: it
    // must be one the cell would take as its Value.
    if (constant) {
        CheckNumber(value);
        // It reads back its value before the engine has seen it.
        field.SetCachedValue(value);
    }
    CommitEdit();
    ApplyFormula(field);
}

double DCell::GetValue() { return GetNumber(); }

void DCell::SetValue(double value) {
    GetOwnerObject();
    CheckNumber(value);
    CommitEdit();
    ApplyFormula(TFormulaField(value));
}

void DCell::CheckNumber(double value) {
    RequireFinite(value, 1);
    double minimum = -std::numeric_limits<double>::infinity();
    double maximum = std::numeric_limits<double>::infinity();
    GetLimits(&minimum, &maximum);
    if (value < minimum || value > maximum) ThrowAutomationError(AutomationError::InvalidParameter, 1L);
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

void DCell::GetLimits(double* minimum, double* maximum) {
    TFormulaField field;
    FormulaAttributeValue read;
    read.value = &field;
    bool readOnly = false;
    if (GetOwnerObject()->GetAttribute(attr_type::kFormula, FourCC(static_cast<uint32_t>(propertyId_)), &read,
                                       &readOnly)) {
        *minimum = read.min;
        *maximum = read.max;
    }
    // A colour channel runs from 0 to 1.
    if (propertyId_ >= dcell_cpp::kFirstColorChannel && propertyId_ < dcell_cpp::kFirstColorChannel + 3) {
        *minimum = std::max(*minimum, 0.0);
        *maximum = std::min(*maximum, 1.0);
    }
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
