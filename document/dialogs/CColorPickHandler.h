#pragma once
// The "Color..." buttons of the property pages (1038) and of the vector
// settings (1393 acceleration, 1395 torque, 1397 velocity): a
// press opens the colour chooser at the edited objects' colour (black when
// they disagree) and makes the chosen colour one change of every edited
// object. The button's id is the colour attribute's tag; it is enabled only
// while an edited object has that colour.

#include "document/dialogs/TListenerBase.h"

class CColorPickHandler : public TListenerBase {
public:
    explicit CColorPickHandler(DialogValueBinder* binder) : TListenerBase(binder) {}

    // Answers for its buttons both ways: a refresh enables or disables the
    // button, a press (save) chooses the colour.
    bool ExchangeControl(ui::Control* control, int controlId, bool save) override;

    static bool IsColorButton(int controlId);
};
