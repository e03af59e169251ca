/*
 * Connects a preset list and a set of unit boxes to long attributes of the objects being edited.
 * InitControl fills the lists when the dialog is set up; after that ExchangeControl either loads a
 * selection from the binder or, when saving, commits the selection as an attribute change. Two
 * numberings meet here: a box selects by position, while the attribute stores a resource index, so
 * both directions go through the unit table. Controls that are not recognised get the answer false
 * and are left to others.
 */
#include "document/dialogs/TUnitsPageHandler.h"

#include <memory>
#include <string>
#include <vector>

#include "core/StringHelpers.h"
#include "core/TUnitTable.h"
#include "core/UnitSystemItem.h"
#include "document/AttributeChangeRecord.h"
#include "document/dialogs/DialogValueBinder.h"
#include "platform/DialogModel.h"

namespace units_page_handler_cpp {

struct UnitBox {
    int controlId;
    FourCC quantity;
};

// The dialog's unit boxes and the quantities they stand for.
const UnitBox kUnitBoxes[] = {
    {1326, unit_quantities::kLength},    {1328, unit_quantities::kMass},
    {1332, unit_quantities::kTime},      {1335, unit_quantities::kAngle},
    {1108, unit_quantities::kForce},     {1104, unit_quantities::kEnergy},
    {1106, unit_quantities::kPower},     {1337, unit_quantities::kFrequency},
    {1110, unit_quantities::kSpeed},     {1339, unit_quantities::kAngularVelocity},
};

// The preset names, one per list entry.
std::vector<std::string> PresetNames() {
    const std::string all = LoadResString(TUnitsPageHandler::kPresetNames);
    std::vector<std::string> names;
    // Without this test an empty string would give one blank entry instead of an empty list.
    if (all.empty()) return names;
    size_t start = 0;
    for (;;) {
        const size_t end = all.find('\n', start);
        // The text after the last line break is an entry too: two names with one break between
        // them give two entries, and a break at the very end gives a blank last entry.
        names.push_back(all.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return names;
}

// The place of the unit with this resource index in the quantity's box, -1
// when the box has no such unit.
int BoxPositionOfUnit(FourCC quantity, int32_t resourceIndex) {
    // The table is asked by position, so finding a resource index means walking through it. If the
    // units of a quantity have the resource indices 4, 7 and 2 in table order, index 7 gives
    // position 1.
    const TUnitTable& table = GetUnitTables();
    const int count = table.GetCount(quantity);
    for (int position = 0; position < count; ++position) {
        int index = -1;
        if (table.GetUnit(nullptr, quantity, position, &index) && index == resourceIndex) return position;
    }
    return -1;
}

}  // namespace units_page_handler_cpp

TUnitsPageHandler::TUnitsPageHandler(DialogValueBinder* binder) : TListenerBase(binder) {}

FourCC TUnitsPageHandler::QuantityOfControl(int controlId) {
    for (const units_page_handler_cpp::UnitBox& box : units_page_handler_cpp::kUnitBoxes)
        if (box.controlId == controlId) return box.quantity;
    return kNullTag;
}

int TUnitsPageHandler::ListPositionOfPreset(int presetId) {
    // The id is mapped to a position and back again. A preset without an entry of its own comes
    // back as a different id, and then the position of the custom preset is used instead.
    const int position = UnitSystemItem::ListPositionFromPresetId(presetId);
    if (UnitSystemItem::PresetIdFromListPosition(position) == presetId) return position;
    return UnitSystemItem::ListPositionFromPresetId(UnitSystemItem::kCustomPreset);
}

bool TUnitsPageHandler::InitControl(ui::Control* control) {
    if (!control) return false;
    const int id = control->GetId();
    if (id == kPresetList) {
        control->SetItems(units_page_handler_cpp::PresetNames());
        return true;
    }
    const FourCC quantity = QuantityOfControl(id);
    if (quantity == kNullTag) return false;
    const TUnitTable& table = GetUnitTables();
    // The labels go in by table order because ExchangeUnitBox hands the box's selection back to
    // the table as a position.
    std::vector<std::string> labels;
    const int count = table.GetCount(quantity);
    for (int position = 0; position < count; ++position) {
        UnitEntry unit;
        if (table.GetUnit(&unit, quantity, position, nullptr)) labels.push_back(unit.GetRawLabel());
    }
    control->SetItems(std::move(labels));
    return true;
}

bool TUnitsPageHandler::ExchangeControl(ui::Control* control, int controlId, bool save) {
    // The private exchange methods and CommitLong use binder_ without a check, so a handler made
    // without a binder has to stop here.
    if (!control || !binder_) return false;
    if (controlId == kPresetList) {
        ExchangePresetList(control, save);
        return true;
    }
    const FourCC quantity = QuantityOfControl(controlId);
    if (quantity == kNullTag) return false;
    ExchangeUnitBox(control, quantity, save);
    return true;
}

void TUnitsPageHandler::ExchangePresetList(ui::Control* control, bool save) {
    if (save) {
        // No entry chosen reads as "Custom".
        CommitLong(unit_attributes::kPreset, UnitSystemItem::PresetIdFromListPosition(control->GetSelection()));
        return;
    }
    int32_t preset = 0;
    bool enabled = true, mixed = false;
    // No value at all leaves the list blank and disabled. Differing values also leave it blank,
    // but then the binder's answer decides whether it can be used.
    if (!binder_->GetLongValue(unit_attributes::kPreset, &preset, &enabled, &mixed)) {
        control->SetSelection(-1);
        control->Enable(false);
        return;
    }
    control->SetSelection(mixed ? -1 : ListPositionOfPreset(preset));
    control->Enable(enabled);
}

void TUnitsPageHandler::ExchangeUnitBox(ui::Control* control, FourCC quantity, bool save) {
    if (save) {
        int resourceIndex = 0;
        // The selection is a table position, and what gets stored is the resource index found
        // there. When the table has no unit at that position nothing is committed, so the stored
        // unit stays.
        if (GetUnitTables().GetUnit(nullptr, quantity, control->GetSelection(), &resourceIndex))
            CommitLong(quantity, resourceIndex);
        return;
    }
    int32_t resourceIndex = 0;
    bool enabled = true, mixed = false;
    if (!binder_->GetLongValue(quantity, &resourceIndex, &enabled, &mixed)) {
        control->SetSelection(-1);
        control->Enable(false);
        return;
    }
    control->SetSelection(mixed ? -1 : units_page_handler_cpp::BoxPositionOfUnit(quantity, resourceIndex));
    control->Enable(enabled);
}

void TUnitsPageHandler::CommitLong(FourCC attribute, int32_t value) {
    binder_->CommitAction(std::make_unique<LongAttributeChange>(binder_->GetCommandId(), binder_->GetWorld(),
                                                                !binder_->IsModal(), attribute, value));
}
