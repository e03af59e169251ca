#pragma once
// "Create Connecting &Body": a cylinder between the two coords the body
// builder keeps, joined to them, as one undo step.

#include <cstdint>

#include "document/CCohandler.h"
#include "resources/CommandIds.h"

class TBodyBldr;

class CConnectingBodyHandler : public CCohandler {
public:
    static constexpr uint32_t kCommand = cmd::kCreateConnectingBody;

    // Bound to the builder (which keeps the handler) in the document of
    // `world`.
    CConnectingBodyHandler(TBodyBldr* builder, TWorldObject* world);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

private:
    TBodyBldr* GetBuilder() const;
    // Coincident ends are refused before any action exists.
    void OnCreateBody();
    // Enabled for exactly two distinct coords selected.
    void OnUpdateCreateBody(ui::CmdUI& state);
};
