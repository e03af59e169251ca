#pragma once
// The control handler of the "Numbers & Units" dialog: fills and reads the
// preset list and the ten unit boxes, which the binder cannot bind by id
// alone. The list shows the preset names of string 1815 and stands for the
// unit system's preset (long attribute 1112); each box lists the units of
// its quantity in the unit table's order and stands for the quantity's unit,
// whose attribute ("un_D", ...) is the unit's index among the unit
// resources, not its place in the box. The number-format buttons and the
// digits are left to the binder.

#include <cstdint>

#include "core/FourCC.h"
#include "document/dialogs/TListenerBase.h"

class TUnitsPageHandler : public TListenerBase {
public:
    static constexpr int kPresetList = 1112;
    // The "\n"-separated preset names, in list order.
    static constexpr uint32_t kPresetNames = 1815;

    // Made with new; the binder deletes it when it goes.
    explicit TUnitsPageHandler(DialogValueBinder* binder);

    // The preset list and the unit boxes are filled; other controls pass on.
    bool InitControl(ui::Control* control) override;
    // The preset list and the unit boxes, both ways; other controls pass on.
    bool ExchangeControl(ui::Control* control, int controlId, bool save) override;

    // The quantity a unit box chooses the unit of; kNullTag for any other
    // control id.
    static FourCC QuantityOfControl(int controlId);
    // Where the list shows a stored preset: a preset without an entry of its
    // own (3, 6, above 9) shows as "Custom", since the units it holds are
    // none of the named sets.
    static int ListPositionOfPreset(int presetId);

private:
    void ExchangePresetList(ui::Control* control, bool save);
    void ExchangeUnitBox(ui::Control* control, FourCC quantity, bool save);
    void CommitLong(FourCC attribute, int32_t value);
};
