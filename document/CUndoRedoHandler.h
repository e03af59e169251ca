#pragma once
// The Undo and Redo commands of a document, served by its undo manager:
// enabled while there is something to undo (redo), with menu texts naming
// the command that made the action ("Undo Gravity\tCtrl+Z").

#include <cstdint>
#include <string>

#include "document/CCohandler.h"
#include "resources/CommandIds.h"

class TActionMgr;

namespace undo_strings {
inline constexpr uint32_t kUndoNamed = 1806;  // "Undo %1\tCtrl+Z"
inline constexpr uint32_t kRedoNamed = 1807;  // "Redo %1\tCtrl+Y"
inline constexpr uint32_t kUndo = 1808;       // "Undo\tCtrl+Z"
inline constexpr uint32_t kRedo = 1809;       // "Redo\tCtrl+Y"
}  // namespace undo_strings

class CUndoRedoHandler : public CCohandler {
public:
    static constexpr uint32_t kUndoCommand = cmd::kUndo;
    static constexpr uint32_t kRedoCommand = cmd::kRedo;

    // The manager keeps the handler and ends it before itself.
    explicit CUndoRedoHandler(TActionMgr* manager);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    // The menu text for an action made by `commandId`: the named form with
    // the second line of the command's string, or the plain form when there
    // is no action (0) or its string has no second line.
    static std::string MenuText(unsigned commandId, uint32_t namedId, uint32_t plainId);

private:
    TActionMgr* GetManager() const;
    void OnUndo();
    void OnRedo();
    void OnUpdateUndo(ui::CmdUI& state);
    void OnUpdateRedo(ui::CmdUI& state);
};
