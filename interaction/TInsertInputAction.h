#pragma once
// One Create Input command as one undo step: the new inputs and the
// constraint whose parameters they drive. Undo gives the constraint back
// whole, as it was (its mode, its fields), and removes the inputs, so no
// formula is left reading an input that no longer exists.

#include <cstdint>
#include <vector>

#include "document/TEditAction.h"
#include "interaction/CInsertInputHandler.h"

class TConstraint;
class TInput;

class TInsertInputAction : public TEditAction {
public:
    // Generic: no target and no binding. Otherwise the binding the command
    // has for the target's type code. The inputs made are also appended to
    // `made` (when given), which outlives the action's hand-over on commit.
    TInsertInputAction(uint32_t commandId, TWorld* world, TConstraint* target, const InputBinding& binding,
                       std::vector<TInput*>* made = nullptr);

    // Makes one input per bound field (a lone one for Generic), numbered and
    // added to the world, and records them as created and the target whole.
    void Do() override;
    // Sets the target's mode, then per field the input's range and value and
    // the field's formula, then the input's name.
    void Apply() override;

    const std::vector<TInput*>& GetInputs() const { return inputs_; }

private:
    void BindField(FourCC field, TInput& input, bool symmetric);

    TConstraint* target_;
    InputBinding binding_;
    std::vector<TInput*> inputs_;
    std::vector<TInput*>* made_;
};
