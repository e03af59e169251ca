#include "app/automation/DInput.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>

#include "app/automation/AutomationEdit.h"
#include "app/automation/AutomationErrors.h"
#include "core/StringTable.h"
#include "model/TInput.h"

namespace dinput_cpp {

// A range that would leave the input's value outside it.
constexpr uint32_t kValueOutsideRange = 61809;  // "%1", "%2" the range, "%3" the value

std::string Shown(double value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// The slider, its formulas and a saved document all take the value to lie
// within the range: a range is refused (error 1009) that would leave it
// outside.
void KeepValueInRange(const TInput& input, double minimum, double maximum) {
    const double value = input.GetValue();
    if (value >= minimum && value <= maximum) return;
    ThrowDispatchException(static_cast<int32_t>(AutomationError::InvalidParameter),
                           FormatStringResource(kValueOutsideRange, {Shown(minimum), Shown(maximum), Shown(value)}));
}

}  // namespace dinput_cpp

DInput::DInput(TInput* input) : DCVObject(input) {}

const MemberTable& DInput::ClassMembers() {
    static const MemberTable table("DInput", &DCVObject::ClassMembers(),
                                   {
                                       DispatchMember::Property("InputValue", &DInput::GetValue, &DInput::SetValue),
                                       DispatchMember::Property("Visible", &DInput::GetVisible, &DInput::SetVisible),
                                       DispatchMember::Property("Value", &DInput::GetValue, &DInput::SetValue),
                                       DispatchMember::Property("Min", &DInput::GetMin, &DInput::SetMin),
                                       DispatchMember::Property("Max", &DInput::GetMax, &DInput::SetMax),
                                       DispatchMember::Property("Steps", &DInput::GetSteps, &DInput::SetSteps),
                                   },
                                   "InputValue");
    return table;
}

TInput* DInput::GetInput() const { return dynamic_cast<TInput*>(GetObject()); }

double DInput::GetValue() const { return GetInput()->GetValue(); }

void DInput::SetValue(double value) {
    TInput* input = GetInput();
    // The slider cannot show a value outside its range, and a value that is
    // not a number would reach every formula that reads the input.
    RequireFinite(value, 1);
    if (value < input->GetMinimum() || value > input->GetMaximum())
        ThrowAutomationError(AutomationError::InvalidParameter, 1L);
    if (value == input->GetValue()) return;
    input->SetValue(value);
    MarkDocumentModified(GetWorld());
}

bool DInput::GetVisible() const { return GetInput()->IsVisible(); }

void DInput::SetVisible(bool visible) {
    TInput* input = GetInput();
    if (input->IsVisible() == visible) return;
    input->SetVisible(visible);
    // Whether the slider is shown is kept in the document.
    MarkDocumentModified(GetWorld());
}

double DInput::GetMin() const { return GetInput()->GetMinimum(); }

void DInput::SetMin(double minimum) {
    TInput* input = GetInput();
    RequireFinite(minimum, 1);
    if (minimum == input->GetMinimum()) return;
    dinput_cpp::KeepValueInRange(*input, minimum, std::max(minimum, input->GetMaximum()));
    input->SetMinimum(minimum);
    MarkDocumentModified(GetWorld());
}

double DInput::GetMax() const { return GetInput()->GetMaximum(); }

void DInput::SetMax(double maximum) {
    TInput* input = GetInput();
    RequireFinite(maximum, 1);
    if (maximum == input->GetMaximum()) return;
    dinput_cpp::KeepValueInRange(*input, std::min(maximum, input->GetMinimum()), maximum);
    input->SetMaximum(maximum);
    MarkDocumentModified(GetWorld());
}

int32_t DInput::GetSteps() const { return static_cast<int32_t>(GetInput()->GetSteps()); }

void DInput::SetSteps(int32_t steps) {
    TInput* input = GetInput();
    // A slider has at least one step.
    if (steps < 1) ThrowAutomationError(AutomationError::InvalidParameter, 1L);
    if (steps == input->GetSteps()) return;
    input->SetSteps(steps);
    MarkDocumentModified(GetWorld());
}
