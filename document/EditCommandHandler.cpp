/*
 * Serves Delete, Copy, Cut, Paste and Select All for the selection manager that owns the handler.
 * The commands share one function, which has the manager create the action for the command id and
 * passes it on to CommitAction. The update functions enable each item from the current selection,
 * the selectable objects or what can be pasted, and keep no state between calls.
 */
#include "document/EditCommandHandler.h"

#include "document/TEditAction.h"
#include "document/TSelectMgr.h"
#include "resources/CommandIds.h"

EditCommandHandler::EditCommandHandler(TSelectMgr* owner) : CCohandler(owner, Lifetime::OwnedByOwner) {}

const ui::CommandTable& EditCommandHandler::ClassCommandTable() {
    using namespace edit_commands;
    // Single commands are entered as ranges of one because OnEditCommand needs the id, which tells
    // it which command was chosen. Copy to Cut is a true range, so any id between the two would be
    // served as well.
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(),
                                        {
                                            ui::CommandRange(cmd::kDelete, cmd::kDelete,
                                                             &EditCommandHandler::OnEditCommand),
                                            ui::CommandRange(cmd::kCopy, cmd::kCut, &EditCommandHandler::OnEditCommand),
                                            ui::CommandRange(cmd::kPaste, cmd::kPaste,
                                                             &EditCommandHandler::OnEditCommand),
                                            ui::CommandRange(cmd::kSelectAll, cmd::kSelectAll,
                                                             &EditCommandHandler::OnEditCommand),
                                            ui::Update(cmd::kDelete, &EditCommandHandler::OnUpdateNeedsSelection),
                                            ui::UpdateRange(cmd::kCopy, cmd::kCut,
                                                            &EditCommandHandler::OnUpdateNeedsSelection),
                                            ui::Update(cmd::kPaste, &EditCommandHandler::OnUpdatePaste),
                                            ui::Update(cmd::kSelectAll, &EditCommandHandler::OnUpdateSelectAll),
                                        });
    return table;
}

TSelectMgr* EditCommandHandler::GetSelectMgr() const { return static_cast<TSelectMgr*>(GetOwner()); }

void EditCommandHandler::OnEditCommand(uint32_t id) {
    if (TSelectMgr* selection = GetSelectMgr()) CommitAction(selection->CreateCommandAction(id));
}

void EditCommandHandler::OnUpdateNeedsSelection(ui::CmdUI& state) {
    TSelectMgr* selection = GetSelectMgr();
    state.Enable(selection && selection->GetSelection().GetCount() > 0);
}

void EditCommandHandler::OnUpdatePaste(ui::CmdUI& state) { state.Enable(TSelectMgr::CanPaste()); }

void EditCommandHandler::OnUpdateSelectAll(ui::CmdUI& state) {
    TSelectMgr* selection = GetSelectMgr();
    const long selectable = selection ? selection->GetSelectableObjects().GetCount() : 0;
    // A count above zero implies that the manager exists, so the second test may use it. With 5
    // selectable objects the item is enabled at 3 selected and disabled at 5.
    state.Enable(selectable > 0 && selection->GetSelection().GetCount() < selectable);
}
