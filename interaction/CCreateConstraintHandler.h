#pragma once
// "C&reate Constraint..." (cmd::kCreateConstraint) of the Object menu: enabled while the
// document's joiner has two ends it can join; carries out the joiner's
// command action, which shows the Create Constraint dialog for it. The
// joiner ("Join") makes the handler when it joins a world and owns it.

#include <cstdint>

#include "document/CCohandler.h"
#include "model/RunServices.h"
#include "resources/CommandIds.h"

class Joiner;

class CCreateConstraintHandler : public CCohandler {
public:
    static constexpr uint32_t kCommand = cmd::kCreateConstraint;

    // Bound to the joiner (which keeps the handler) in the document of
    // `world`.
    CCreateConstraintHandler(Joiner* joiner, TWorldObject* world);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    // The factory the interaction library installs for joiners.
    static FeatureHandlerFactory& Factory();

private:
    Joiner* GetJoiner() const;
    void OnCreateConstraint();
    void OnUpdateCreateConstraint(ui::CmdUI& state);
};
