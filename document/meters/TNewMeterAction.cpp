#include "document/meters/TNewMeterAction.h"

#include "document/meters/TMeterCreator.h"
#include "model/TWorld.h"

TNewMeterAction::TNewMeterAction(int kind, TMeterCreator* creator)
    : TEditAction(static_cast<unsigned>(kind), creator ? GetWorldOf(creator) : nullptr, false),
      kind_(kind),
      creator_(creator) {
    SetModifies(true, true);
}

void TNewMeterAction::Apply() {
    if (creator_) creator_->CreateMeter(kind_);
}
