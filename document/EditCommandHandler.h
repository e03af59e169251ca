#pragma once
// The Edit menu's Cut, Copy, Paste, Delete and Select All: enabled from the
// selection set's lists and the clipboard; each asks the selection set for
// the command's action and commits it.

#include "document/CCohandler.h"

class TSelectMgr;

class EditCommandHandler : public CCohandler {
public:
    // The selection set keeps the handler and ends it before itself.
    explicit EditCommandHandler(TSelectMgr* owner);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

private:
    TSelectMgr* GetSelectMgr() const;
    void OnEditCommand(uint32_t id);
    // Cut, Copy, Delete: something is selected.
    void OnUpdateNeedsSelection(ui::CmdUI& state);
    // The clipboard holds the program's object format.
    void OnUpdatePaste(ui::CmdUI& state);
    // Something selectable is not selected yet.
    void OnUpdateSelectAll(ui::CmdUI& state);
};
