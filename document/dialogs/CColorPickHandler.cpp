/*
 * Answers for the colour buttons: a load only enables or disables the button, while a save runs
 * the colour chooser and hands the result to the binder as one change. Other ids go to the base
 * handler. The control's id doubles as the attribute tag, so reading and changing address the same
 * colour.
 */
#include "document/dialogs/CColorPickHandler.h"

#include <memory>

#include "core/ColorRGB.h"
#include "core/FourCC.h"
#include "document/AttributeChangeRecord.h"
#include "document/dialogs/DialogValueBinder.h"
#include "platform/DialogModel.h"
#include "platform/FilePicker.h"

bool CColorPickHandler::IsColorButton(int controlId) {
    return controlId == 1038 || controlId == 1393 || controlId == 1395 || controlId == 1397;
}

bool CColorPickHandler::ExchangeControl(ui::Control* control, int controlId, bool save) {
    if (!IsColorButton(controlId)) return TListenerBase::ExchangeControl(control, controlId, save);
    // Without a binder the button still counts as handled, so the base class does not see it.
    if (!binder_) return true;
    const FourCC tag(static_cast<uint32_t>(controlId));
    ColorRGB color;
    bool enabled = true, mixed = false;
    // None of the edited objects has this colour (nothing is selected, or
    // no document is open): the button has nothing to act on.
    const bool known = binder_->GetColorValue(tag, &color, &enabled, &mixed);
    if (!save) {
        if (control) control->Enable(known && enabled);
        return true;
    }
    if (!known) return true;
    if (mixed) color = ColorRGB();
    ui::ColorRequest request;
    request.initial = color.ToCOLORREF();
    request.custom[0] = request.initial;
    const std::optional<uint32_t> chosen = ui::PickColor(request);
    // A cancelled chooser gives no value, and nothing is committed.
    if (!chosen) return true;
    binder_->CommitAction(std::make_unique<ColorAttributeChange>(binder_->GetCommandId(), binder_->GetWorld(),
                                                                 !binder_->IsModal(), tag, ColorRGB(*chosen)));
    return true;
}
