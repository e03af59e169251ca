/*
 * Creates inputs and ties a constraint's fields to them by formula. Do makes and records the
 * objects, then Apply relies on inputs_ being in the order of the binding's fields: input i drives
 * field i. BindField moves each field's present value into its input, in display units, and leaves
 * the field a formula that converts back.
 */
#include "interaction/TInsertInputAction.h"

#include <limits>
#include <string>

#include "core/CVException.h"
#include "core/NumberFormat.h"
#include "core/StringHelpers.h"
#include "core/TDimensionCode.h"
#include "core/TFormulaField.h"
#include "core/Tags.h"
#include "core/UnitFormatter.h"
#include "model/TConstraint.h"
#include "model/TInput.h"
#include "model/TWorld.h"

TInsertInputAction::TInsertInputAction(uint32_t commandId, TWorld* world, TConstraint* target,
                                       const InputBinding& binding, std::vector<TInput*>* made)
    : TEditAction(commandId, world, true), target_(target), binding_(binding), made_(made) {
    // A new input rebuilds the engine's input table and a changed constraint
    // invalidates the frames computed with it.
    SetModifies(true, true);
}

void TInsertInputAction::Do() {
    TWorld* world = GetWorld();
    ThrowIfNull(world);
    // A binding with three fields makes three inputs; without a target the field count is ignored
    // and one is made.
    const int count = target_ ? binding_.fieldCount : 1;
    for (int i = 0; i < count; ++i) {
        auto* input = new TInput();
        input->SetId(world->NewObjectId());
        try {
            world->AddChild(input);
        } catch (...) {
            // The input is in neither list yet, so nothing else would take it away.
            input->Destroy();
            throw;
        }
        inputs_.push_back(input);
        if (made_) made_->push_back(input);
        AddWholeObject(input, true, false);
    }
    // Recorded while still unchanged, since Apply alters its mode and fields.
    if (target_) AddWholeObject(target_, false, false);
}

void TInsertInputAction::Apply() {
    if (!target_) return;
    if (binding_.typeAttribute != kNullTag) target_->SetBoolAttr(binding_.typeAttribute, true);
    for (size_t i = 0; i < inputs_.size() && static_cast<int>(i) < binding_.fieldCount; ++i) {
        TInput& input = *inputs_[i];
        BindField(binding_.fields[i], input, binding_.symmetric);
        const std::string format = LoadSubString(insert_input_commands::kInputNames, binding_.nameParts[i]);
        input.SetName(FormatText1(format, target_->GetName()));
    }
}

void TInsertInputAction::BindField(FourCC field, TInput& input, bool symmetric) {
    TFormulaField value;
    double min = -std::numeric_limits<double>::infinity();
    double max = std::numeric_limits<double>::infinity();
    TDimensionCode dimension;
    bool editable = true;
    // When the target does not give the field, the input keeps its own range and value and no
    // formula is set; Apply still names it.
    if (!target_->GetFormulaAttr(field, &value, &min, &max, &dimension, &editable)) return;

    // Without a unit system both factors stay 1 and the value passes unconverted.
    double toDisplay = 1.0, fromDisplay = 1.0;
    if (TWorld* world = GetWorld())
        if (auto* units = dynamic_cast<UnitFormatter*>(world->FindObjectByTag(tags::kUnitSystem))) {
            toDisplay = units->GetToDisplayFactor(dimension);
            fromDisplay = units->GetFromDisplayFactor(dimension);
        }

    const double v = value.GetValue();
    double low = 0.0, high = 0.0;
    ComputeInputRange(v, min, max, toDisplay, symmetric, low, high);
    // The lower end first: a minimum above the present maximum would take
    // the maximum along.
    input.SetMinimum(low);
    input.SetMaximum(high);
    input.SetValue(v * toDisplay);

    std::string formula;
    input.GetBaseName(formula);
    // With factors 1000 and 0.001, a field value of 0.5 shows as 500 in the input, and the
    // formula's "*0.001" brings it back to 0.5. A factor of 1 leaves just the input's name.
    if (fromDisplay != 1.0) {
        formula.push_back('*');
        formula.append(FormatNumber(20, 0, fromDisplay));
    }
    const TFormulaField bound(formula.c_str());
    target_->SetFormulaAttr(field, &bound);
}
