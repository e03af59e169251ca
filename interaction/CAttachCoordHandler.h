#pragma once
// "&Attach Coord to Body" and "&Detach Coord from Body" of the Object menu:
// the coords the point-body joiner keeps are hung on its body, or taken off
// theirs, as one undo step each.

#include <cstdint>

#include "document/CCohandler.h"
#include "resources/CommandIds.h"

class TPointBodyJoiner;

class CAttachCoordHandler : public CCohandler {
public:
    static constexpr uint32_t kAttachCommand = cmd::kAttachCoord;
    static constexpr uint32_t kDetachCommand = cmd::kDetachCoord;

    // Bound to the joiner (which keeps the handler) in the document of
    // `world`.
    CAttachCoordHandler(TPointBodyJoiner* joiner, TWorldObject* world);

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

private:
    TPointBodyJoiner* GetJoiner() const;
    // A command the joiner does not allow now (one reaching us past a
    // disabled menu item, by its accelerator or a script) does nothing:
    // attaching with no body chosen would take the coords off theirs.
    void OnAttachCoord(uint32_t id);
    void OnUpdateAttachCoord(ui::CmdUI& state);
};
