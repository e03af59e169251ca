#pragma once
// Attach Coord to Body (32839) and Detach Coord from Body (32840): the coords
// the point-body joiner keeps are hung on its body, or taken off whatever
// body they are on, keeping their place in the world. One undo step.

#include "document/TEditAction.h"

class PointBodyJoinerServices;

class TAttachCoordAction : public TEditAction {
public:
    static constexpr unsigned kAttachCommand = 32839;
    static constexpr unsigned kDetachCommand = 32840;

    // The world is the joiner's.
    TAttachCoordAction(unsigned commandId, PointBodyJoinerServices* joiner);

    // Records each coord's body and placement.
    void Do() override;
    void Apply() override;

private:
    PointBodyJoinerServices* joiner_;
};
