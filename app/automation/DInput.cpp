#include "app/automation/DInput.h"

#include <cmath>

#include "model/TInput.h"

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
    if (std::isfinite(value)) input->SetValue(value);
}

bool DInput::GetVisible() const { return GetInput()->IsVisible(); }

void DInput::SetVisible(bool visible) { GetInput()->SetVisible(visible); }

double DInput::GetMin() const { return GetInput()->GetMinimum(); }

void DInput::SetMin(double minimum) {
    TInput* input = GetInput();
    if (std::isfinite(minimum)) input->SetMinimum(minimum);
}

double DInput::GetMax() const { return GetInput()->GetMaximum(); }

void DInput::SetMax(double maximum) {
    TInput* input = GetInput();
    if (std::isfinite(maximum)) input->SetMaximum(maximum);
}

int32_t DInput::GetSteps() const { return static_cast<int32_t>(GetInput()->GetSteps()); }

void DInput::SetSteps(int32_t steps) { GetInput()->SetSteps(steps); }
