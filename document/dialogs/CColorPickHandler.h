#pragma once
// The "Color..." buttons of the property pages (1038) and of the vector
// settings (1393 acceleration, 1395 torque, 1397 velocity): a
// press opens the colour chooser at the edited objects' colour (black when
// they have none or disagree) and makes the chosen colour one change of
// every edited object. The button's id is the colour attribute's tag.

#include "document/dialogs/TListenerBase.h"

class CColorPickHandler : public TListenerBase {
public:
    explicit CColorPickHandler(DialogValueBinder* binder) : TListenerBase(binder) {}

    // Answers for its buttons both ways; only a press (save) does anything.
    bool ExchangeControl(ui::Control* control, int controlId, bool save) override;

    static bool IsColorButton(int controlId);
};
