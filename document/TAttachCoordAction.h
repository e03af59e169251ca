#pragma once
// Attach Coord to Body (cmd::kAttachCoord) and Detach Coord from Body (cmd::kDetachCoord): the coords
// the point-body joiner keeps are hung on its body, or taken off whatever
// body they are on, keeping their place in the world. One undo step.

#include "document/TEditAction.h"
#include "resources/CommandIds.h"

class PointBodyJoinerServices;

class TAttachCoordAction : public TEditAction {
public:
    static constexpr unsigned kAttachCommand = cmd::kAttachCoord;
    static constexpr unsigned kDetachCommand = cmd::kDetachCoord;

    // The world is the joiner's.
    TAttachCoordAction(unsigned commandId, PointBodyJoinerServices* joiner);

    // Records each coord's body and placement.
    void Do() override;
    void Apply() override;

private:
    PointBodyJoinerServices* joiner_;
};
