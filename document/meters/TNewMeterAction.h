#pragma once
// The edit that makes a meter of one kind for the selection. It cannot be
// undone: committing it rewinds the run, marks the document modified and
// empties the undo history. A run's frames go with the meter's arrival; the
// initial frame is computed again, so the document stays at frame 0.

#include "document/TEditAction.h"

class TMeterCreator;

class TNewMeterAction : public TEditAction {
public:
    TNewMeterAction(int kind, TMeterCreator* creator);

    // Makes the meter, then computes frame 0 again when the meter erased a
    // run's frames.
    void Apply() override;

private:
    int kind_;
    TMeterCreator* creator_;
};
