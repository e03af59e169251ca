/*
 * Splits the selected constraints of an assembler within one edit action. Do records the active
 * state of each and Apply clears it; both gather the constraints through the same helper, so what
 * is recorded matches what is changed as long as the selection stays the same between them.
 */
#include "interaction/CJoinCommand.h"

#include <vector>

#include "core/ObservableList.h"
#include "interaction/TAssembler.h"
#include "model/TConstraint.h"
#include "model/TWorld.h"

namespace join_command_cpp {
std::vector<TConstraint*> SelectedConstraints(const TAssembler* assembler) {
    std::vector<TConstraint*> selected;
    if (!assembler) return selected;
    const ObservableList& list = assembler->GetConstraints();
    // ObservableList counts from 1, so the last index is GetCount itself. Entries that are not
    // constraints are skipped.
    for (long i = 1; i <= list.GetCount(); ++i)
        if (auto* constraint = dynamic_cast<TConstraint*>(list[i]); constraint && constraint->IsSelected())
            selected.push_back(constraint);
    return selected;
}
}  // namespace join_command_cpp

CJoinCommand::CJoinCommand(unsigned commandId, TAssembler* assembler)
    : TEditAction(commandId, assembler ? dynamic_cast<TWorld*>(assembler->GetWorld()) : nullptr, true),
      assembler_(assembler) {
    // Split constraints change what the engine computes from frame 0 on.
    SetModifies(true, true);
}

void CJoinCommand::Do() {
    TEditAction::Do();
    for (TConstraint* constraint : join_command_cpp::SelectedConstraints(assembler_))
        AddChange(constraint, TConstraint::kActiveRecord);
}

void CJoinCommand::Apply() {
    TEditAction::Apply();
    const std::vector<TConstraint*> selected = join_command_cpp::SelectedConstraints(assembler_);
    for (TConstraint* constraint : selected) constraint->SetActive(false);
    // Announced once, after the last constraint has been changed, so observers see the finished
    // result.
    if (!selected.empty() && assembler_) assembler_->AnnounceJoinChange();
}
