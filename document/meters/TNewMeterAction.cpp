#include "document/meters/TNewMeterAction.h"

#include <exception>

#include "document/meters/TMeterCreator.h"
#include "document/run/KHistory.h"
#include "document/run/RunThreadControl.h"
#include "model/TWorld.h"

TNewMeterAction::TNewMeterAction(int kind, TMeterCreator* creator)
    : TEditAction(static_cast<unsigned>(kind), creator ? GetWorldOf(creator) : nullptr, false),
      kind_(kind),
      creator_(creator) {
    SetModifies(true, true);
}

void TNewMeterAction::Apply() {
    if (!creator_) return;
    TWorld* world = GetWorld();
    auto* history = world ? dynamic_cast<KHistory*>(world->FindObjectByTag(RunHistoryServices::kHistoryTag)) : nullptr;
    const bool hadFrames = history && history->GetLastFrame() >= 0;
    creator_->CreateMeter(kind_);
    // The new meter erased the frames of the run (or they go as the commit
    // ends). The initial frame is computed again, so that the document
    // still stands at frame 0 with its time and the meter shows its first
    // value. A run of another document is left alone; without the frame
    // the history just stays empty.
    const bool erased = history && (history->GetLastFrame() < 0 || history->IsEraseHeld());
    if (!hadFrames || !erased || RunThreadControl::Global().GetRunningHistory()) return;
    try {
        history->RunTo(0, false);
    } catch (const std::exception&) {
    }
}
