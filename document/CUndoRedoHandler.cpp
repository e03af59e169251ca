/*
 * Routes the Undo and Redo commands to the owning manager and keeps their menu items current. The
 * command table pairs each command with an update handler; the update handlers ask the manager
 * whether a step exists and which command made it, and MenuText turns that command id into the
 * item's text. The handler stores no state of its own, so each update reads the manager afresh.
 */
#include "document/CUndoRedoHandler.h"

#include "core/StringTable.h"
#include "document/TActionMgr.h"

CUndoRedoHandler::CUndoRedoHandler(TActionMgr* manager) : CCohandler(manager, Lifetime::OwnedByOwner) {}

const ui::CommandTable& CUndoRedoHandler::ClassCommandTable() {
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(),
                                        {
                                            ui::Command(kUndoCommand, &CUndoRedoHandler::OnUndo),
                                            ui::Update(kUndoCommand, &CUndoRedoHandler::OnUpdateUndo),
                                            ui::Command(kRedoCommand, &CUndoRedoHandler::OnRedo),
                                            ui::Update(kRedoCommand, &CUndoRedoHandler::OnUpdateRedo),
                                        });
    return table;
}

TActionMgr* CUndoRedoHandler::GetManager() const { return static_cast<TActionMgr*>(GetOwner()); }

std::string CUndoRedoHandler::MenuText(unsigned commandId, uint32_t namedId, uint32_t plainId) {
    if (commandId != 0) {
        const std::string prompt = LoadStringResource(commandId).value_or(std::string());
        // The name is the second line of the string: "Set the gravity\nGravity" has its newline at
        // 15, so the name starts at 16 and is "Gravity". A third line, if present, is cut off.
        const auto newline = prompt.find('\n');
        if (newline != std::string::npos) {
            std::string name = prompt.substr(newline + 1);
            name = name.substr(0, name.find('\n'));
            if (!name.empty()) return FormatStringResource(namedId, {name});
        }
    }
    return LoadStringResource(plainId).value_or(std::string());
}

void CUndoRedoHandler::OnUndo() {
    if (TActionMgr* manager = GetManager()) manager->Undo();
}

void CUndoRedoHandler::OnRedo() {
    if (TActionMgr* manager = GetManager()) manager->Redo();
}

void CUndoRedoHandler::OnUpdateUndo(ui::CmdUI& state) {
    TActionMgr* manager = GetManager();
    const bool can = manager && manager->CanUndo();
    state.Enable(can);
    // The manager is only dereferenced when can is true, which implies it is not null; otherwise
    // id 0 selects the plain text.
    state.SetText(MenuText(can ? manager->GetUndoCommandId() : 0, undo_strings::kUndoNamed, undo_strings::kUndo));
}

void CUndoRedoHandler::OnUpdateRedo(ui::CmdUI& state) {
    TActionMgr* manager = GetManager();
    const bool can = manager && manager->CanRedo();
    state.Enable(can);
    state.SetText(MenuText(can ? manager->GetRedoCommandId() : 0, undo_strings::kRedoNamed, undo_strings::kRedo));
}
