#pragma once
// Split as one undo step: every selected constraint of the assembler's list
// is split (a constraint that cannot be joined stays joined), and the
// assembler tells its observers "join" when anything was selected. Nothing
// moves.

#include "document/TEditAction.h"

class TAssembler;

class CJoinCommand : public TEditAction {
public:
    CJoinCommand(unsigned commandId, TAssembler* assembler);

    // Records the goal flag of every selected listed constraint.
    void Do() override;
    void Apply() override;

private:
    TAssembler* assembler_;
};
