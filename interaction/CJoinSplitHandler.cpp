/*
 * Routes the join, split and join-or-create commands to actions made by the assembler or the
 * joiner. Join and split go straight to the assembler; the combined command picks between joining
 * what is selected and creating a constraint through the joiner. The joiner is looked up on first
 * need, then cached and observed, while the update methods query the assembler's current state
 * each time.
 */
#include "interaction/CJoinSplitHandler.h"

#include <memory>

#include "core/CVException.h"
#include "core/EditRecorder.h"
#include "core/Tags.h"
#include "document/TEditAction.h"
#include "interaction/TAssembler.h"
#include "model/Joiner.h"
#include "model/TWorld.h"

namespace join_split_handler_cpp {

// As the main frame carries a command out: an edit the user abandoned, or
// one whose failure the commit has reported, says nothing more.
void CommitQuietly(std::unique_ptr<EditRecorder> action) {
    // Takes ownership of the action and passes it on to CommitAction. Only exceptions with a code
    // other than 0 reach the caller.
    try {
        CommitAction(std::move(action));
    } catch (const CVException& e) {
        if (e.GetCode() != 0) throw;
    }
}
}  // namespace join_split_handler_cpp

CJoinSplitHandler::CJoinSplitHandler(TAssembler* assembler, TWorldObject* world)
    : CCohandler(assembler, Lifetime::OwnedByOwner, world), assembler_(assembler) {}

// Takes back the registration made in GetJoiner; the pointer is null if no joiner was found or it
// has been deleted.
CJoinSplitHandler::~CJoinSplitHandler() {
    if (joiner_) joiner_->RemoveObserver(this, false);
}

const ui::CommandTable& CJoinSplitHandler::ClassCommandTable() {
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::Command(TAssembler::kJoinCommand, &CJoinSplitHandler::OnJoin),
        ui::Update(TAssembler::kJoinCommand, &CJoinSplitHandler::OnUpdateJoin),
        ui::Command(TAssembler::kSplitCommand, &CJoinSplitHandler::OnSplit),
        ui::Update(TAssembler::kSplitCommand, &CJoinSplitHandler::OnUpdateSplit),
        ui::Command(TAssembler::kJoinOrCreateCommand, &CJoinSplitHandler::OnJoinOrCreate),
        ui::Update(TAssembler::kJoinOrCreateCommand, &CJoinSplitHandler::OnUpdateJoinOrCreate),
    });
    return table;
}

Joiner* CJoinSplitHandler::GetJoiner() {
    // The flag keeps a found joiner from being looked up and observed a second time, so the single
    // RemoveObserver in the destructor balances it.
    if (!joinerLookedUp_ && assembler_) {
        auto* world = dynamic_cast<TWorld*>(assembler_->GetWorld());
        joiner_ = world ? dynamic_cast<Joiner*>(world->FindObjectByTag(tags::kJoin, false))
                        : nullptr;
        // A world without a joiner may get one later.
        joinerLookedUp_ = joiner_ != nullptr;
        if (joiner_) joiner_->AddObserver(this, false);
    }
    return joiner_;
}

void CJoinSplitHandler::OnObjectDeleted(Observable* object, bool flag) {
    if (joiner_ && object == static_cast<Observable*>(joiner_)) {
        joiner_ = nullptr;
        // Clearing the flag along with the pointer makes the next GetJoiner search the world
        // again, so a replacement joiner is picked up.
        joinerLookedUp_ = false;
    }
    CCohandler::OnObjectDeleted(object, flag);
}

void CJoinSplitHandler::CommitCommand(unsigned commandId) {
    if (!assembler_) return;
    join_split_handler_cpp::CommitQuietly(assembler_->CreateCommandAction(commandId));
}

void CJoinSplitHandler::OnJoin() { CommitCommand(TAssembler::kJoinCommand); }

void CJoinSplitHandler::OnSplit() { CommitCommand(TAssembler::kSplitCommand); }

void CJoinSplitHandler::OnJoinOrCreate() {
    if (!assembler_) return;
    bool canJoin = false;
    // Null is passed for the state that is not wanted, here whether a split is possible.
    assembler_->GetJoinSplitStates(&canJoin, nullptr);
    // Joining existing constraints comes first; a new constraint is created only when nothing can
    // be joined and the world has a joiner.
    if (canJoin) {
        CommitCommand(TAssembler::kJoinCommand);
    } else if (Joiner* joiner = GetJoiner()) {
        join_split_handler_cpp::CommitQuietly(joiner->CreateCommandAction(Joiner::kCreateConstraintCommand));
    }
}

void CJoinSplitHandler::OnUpdateJoin(ui::CmdUI& state) {
    bool canJoin = false;
    if (assembler_) assembler_->GetJoinSplitStates(&canJoin, nullptr);
    state.Enable(canJoin);
}

void CJoinSplitHandler::OnUpdateSplit(ui::CmdUI& state) {
    bool canSplit = false;
    if (assembler_) assembler_->GetJoinSplitStates(nullptr, &canSplit);
    state.Enable(canSplit);
}

void CJoinSplitHandler::OnUpdateJoinOrCreate(ui::CmdUI& state) {
    Joiner* joiner = GetJoiner();
    // Enabled when either route is open. The order of the tests differs from OnJoinOrCreate but
    // affects only the enabling: if both are possible, the command still joins.
    if (joiner && joiner->IsJoinPossible()) {
        state.Enable(true);
        return;
    }
    bool canJoin = false;
    if (assembler_) assembler_->GetJoinSplitStates(&canJoin, nullptr);
    state.Enable(canJoin);
}
