#pragma once
// The "&Gravity..." command of a document: edits its gravity object in the
// Gravity dialog, as one undoable step. The gravity object makes the
// handler when it joins a world and owns it.

#include <cstdint>

#include "document/CCohandler.h"
#include "model/RunServices.h"
#include "resources/CommandIds.h"

class TGravity;

class CGravityHandler : public CCohandler {
public:
    static constexpr uint32_t kCommand = cmd::kGravity;
    static constexpr uint32_t kDialogTemplate = 153;

    // Bound to the gravity object (which keeps the handler) in the document
    // of `world`.
    CGravityHandler(TGravity* gravity, TWorldObject* world);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    // The factory the interaction library installs for gravity objects.
    static FeatureHandlerFactory& Factory();

private:
    void OnGravity();
    void OnUpdateGravity(ui::CmdUI& state);
};
