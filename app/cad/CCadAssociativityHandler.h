#pragma once
// Tools > CAD Associativity...: shows which objects of the document are
// linked to the CAD model, and lets the user choose which of the linked
// objects deleted in the program come back at the next merge. The merge
// object makes the handler when it joins a world; a document without one
// has no handler for the command, which then stays disabled.

#include <cstdint>

#include "document/CCohandler.h"
#include "resources/CommandIds.h"

class TCadUpdate;

class CCadAssociativityHandler : public CCohandler {
public:
    static constexpr uint32_t kCommand = cmd::kCadAssociativity;

    // Joins the routing of the document of `world`; the merge object owns it.
    CCadAssociativityHandler(TCadUpdate* merger, TWorldObject* world);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    TCadUpdate* GetMerger() const { return merger_; }

private:
    // The list of links on the full template; after OK the document is
    // marked changed (the undo list empties) and each deleted link takes its
    // keep-deleted value. Cancel changes nothing.
    void OnCadAssociativity();
    void OnUpdateCadAssociativity(ui::CmdUI& state);

    TCadUpdate* merger_;
};
