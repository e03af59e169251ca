/*
 * Routes the Measure menu's commands: one handler commits a new meter action, the other enables
 * the item by asking the creator about the selection. For the four base-coord commands the update
 * also rewrites the item text with names taken from the selected constraint. What it needs is read
 * from the owning creator at each call, so it keeps no state of its own.
 */
#include "document/meters/CMeasureHandler.h"

#include <memory>

#include "core/StringHelpers.h"
#include "document/meters/MeterStrings.h"
#include "document/meters/TMeterCreator.h"
#include "document/meters/TNewMeterAction.h"
#include "model/TBodyBase.h"
#include "model/TConstraint.h"
#include "resources/CommandIds.h"

namespace {

// The variant of a base-coord command: its line in the item texts; its
// short text is line variant + 4.
int VariantOf(unsigned commandId) {
    switch (commandId) {
        case cmd::kMeasureForceOnBaseCoord:
            return 1;
        case cmd::kMeasureImpulsiveForceOnBaseCoord:
            return 2;
        case cmd::kMeasureTorqueOnBaseCoord:
            return 3;
        case cmd::kMeasureImpulsiveTorqueOnBaseCoord:
            return 4;
        default:
            return 0;
    }
}

}  // namespace

CMeasureHandler::CMeasureHandler(TMeterCreator* owner) : CCohandler(owner, Lifetime::OwnedByOwner) {}

const ui::CommandTable& CMeasureHandler::ClassCommandTable() {
    using H = CMeasureHandler;
    // The ranges depend on the numeric order of the command ids: a measure command numbered
    // outside them gets neither the handler nor the enabling.
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::CommandRange(cmd::kMeasureTime, cmd::kMeasureFrictionForce, &H::OnMeasure),
        ui::CommandRange(cmd::kMeasureImpulsiveForceOnBaseCoord, cmd::kMeasureConstraintImpulsiveForce, &H::OnMeasure),
        ui::UpdateRange(cmd::kMeasureTime, cmd::kMeasureFrictionForce, &H::OnUpdateMeasure),
        ui::UpdateRange(cmd::kMeasureImpulsiveForceOnBaseCoord, cmd::kMeasureConstraintImpulsiveForce,
                        &H::OnUpdateMeasure),
    });
    return table;
}

// The cast holds because the constructor takes no other type of owner; a null owner stays null.
TMeterCreator* CMeasureHandler::GetCreator() const { return static_cast<TMeterCreator*>(GetOwner()); }

void CMeasureHandler::OnMeasure(uint32_t id) {
    TMeterCreator* creator = GetCreator();
    const int kind = TMeterCreator::KindOfCommand(id);
    // Kind 0 stands for an id that makes no meter.
    if (!creator || kind == 0) return;
    // Commit takes the action over.
    (new TNewMeterAction(kind, creator))->Commit();
}

void CMeasureHandler::OnUpdateMeasure(ui::CmdUI& state) {
    TMeterCreator* creator = GetCreator();
    state.Enable(creator && creator->CanMeasure(TMeterCreator::KindOfCommand(state.id)));
    if (VariantOf(state.id) != 0) state.SetText(GetItemText(state.id));
}

std::string CMeasureHandler::GetItemText(unsigned commandId) {
    const int variant = VariantOf(commandId);
    if (variant == 0) return std::string();
    std::string text = LoadSubString(meter_strings::kItemTexts, variant + 4);
    TMeterCreator* creator = GetCreator();
    bool twoPoint = false;
    TConstraint* constraint = creator ? creator->GetSingleConstraint(&twoPoint) : nullptr;
    if (!constraint || twoPoint || constraint->GetAttachmentCount() < 1) return text;

    const std::string background = LoadSubString(meter_strings::kItemTexts, 0);
    std::string coordName = background;
    long end = 1;
    // With one attachment the coord keeps the background name and the body is taken from end 1.
    // With two or more, attachment 1 names the coord and end 2 the body; the two calls number the
    // ends differently.
    if (constraint->GetAttachmentCount() >= 2) {
        if (TCoord* coord = constraint->GetAttachment(1)) coordName = coord->GetName();
        end = 2;
    }
    const TBodyBase* body = constraint->GetAttachedBody(end);
    const std::string bodyName = body ? body->GetName() : background;
    return FormatSubString2(meter_strings::kItemTexts, variant, coordName, bodyName);
}
