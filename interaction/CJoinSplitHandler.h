#pragma once
// The commands on the goal flags of the selected constraints: Join (cmd::kJoin)
// assembles the split ones, Split (cmd::kSplit) splits the joined ones, and
// Join / Create Constraint (cmd::kJoinOrCreateConstraint, F7) joins when something can be joined
// and otherwise starts a new constraint with the joiner. Each command is one
// undo step.

#include <cstdint>

#include "document/CCohandler.h"

class Joiner;
class TAssembler;

class CJoinSplitHandler : public CCohandler {
public:
    // Bound to the assembler (which keeps the handler) in the document of
    // `world`.
    CJoinSplitHandler(TAssembler* assembler, TWorldObject* world);
    // Stops watching the joiner.
    ~CJoinSplitHandler() override;

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    TAssembler* GetAssembler() const { return assembler_; }
    // The world's joiner, looked up the first time it is needed and kept
    // (null while the world has none); one that goes away is forgotten.
    Joiner* GetJoiner();

    void OnObjectDeleted(Observable* object, bool flag) override;

private:
    void OnJoin();
    void OnSplit();
    void OnJoinOrCreate();
    void OnUpdateJoin(ui::CmdUI& state);
    void OnUpdateSplit(ui::CmdUI& state);
    void OnUpdateJoinOrCreate(ui::CmdUI& state);
    // Commits the assembler's action for the command.
    void CommitCommand(unsigned commandId);

    TAssembler* assembler_;
    Joiner* joiner_ = nullptr;
    bool joinerLookedUp_ = false;
};
