#pragma once
// The edit that makes a meter of one kind for the selection. It cannot be
// undone: committing it rewinds the run, marks the document modified and
// empties the undo history.

#include "document/TEditAction.h"

class TMeterCreator;

class TNewMeterAction : public TEditAction {
public:
    TNewMeterAction(int kind, TMeterCreator* creator);

    // Makes the meter.
    void Apply() override;

private:
    int kind_;
    TMeterCreator* creator_;
};
