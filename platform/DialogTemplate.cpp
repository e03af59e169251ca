/*
 * Looks up dialog templates compiled into the program and turns their raw records into
 * DialogTemplate values, and works out a button's style from its kind and flags.
 * FindDialogTemplate searches the table by id and copies the header fields, then the controls.
 * Kind, style and flag numbers are taken over by plain casts, so the static asserts at the end
 * hold the two sets of codes together at build time.
 */
#include "platform/DialogTemplate.h"

#include <algorithm>

#include "resources/DialogTemplateData.h"

namespace ui {

// The manual flag picks the variant that a click leaves alone. A check box with kControlThreeState
// and kControlManual gives ThreeState (5); without the manual flag it gives AutoThreeState (6).
ButtonStyle ControlTemplate::GetButtonStyle() const {
    const bool manual = Has(kControlManual);
    switch (kind) {
        case ControlKind::PushButton:
            return Has(kControlDefaultButton) ? ButtonStyle::DefaultPush : ButtonStyle::Push;
        case ControlKind::CheckBox:
            if (Has(kControlThreeState)) return manual ? ButtonStyle::ThreeState : ButtonStyle::AutoThreeState;
            return manual ? ButtonStyle::CheckBox : ButtonStyle::AutoCheckBox;
        case ControlKind::RadioButton:
            return manual ? ButtonStyle::Radio : ButtonStyle::AutoRadio;
        case ControlKind::GroupBox:
            return ButtonStyle::GroupBox;
        default:
            return ButtonStyle::None;
    }
}

std::optional<DialogTemplate> FindDialogTemplate(uint32_t id) {
    const pd3res::DialogTemplateData* begin = pd3res::kDialogTemplates;
    const pd3res::DialogTemplateData* end = begin + pd3res::kDialogTemplateCount;
    // Binary search, so the table must be sorted by rising id.
    auto found = std::lower_bound(begin, end, id, [](const pd3res::DialogTemplateData& t, uint32_t key) {
        return t.id < key;
    });
    // The search stops at the first id not below the wanted one: with 100 and 102 in the table,
    // 101 lands on 102, hence the second test.
    if (found == end || found->id != id) return std::nullopt;
    DialogTemplate result;
    result.id = found->id;
    result.caption = found->caption;
    result.width = found->width;
    result.height = found->height;
    result.fontName = found->fontName;
    result.fontSize = found->fontSize;
    result.style = static_cast<DialogStyle>(found->style);
    for (uint32_t i = 0; i < found->controlCount; ++i) {
        const pd3res::DialogControlData& c = found->controls[i];
        ControlTemplate control;
        control.id = c.id;
        control.kind = static_cast<ControlKind>(c.kind);
        control.text = c.text;
        control.rect = DialogRect{c.x, c.y, c.width, c.height};
        control.flags = c.flags;
        // Keeps the table's order, which the model takes as template order for Tab and radio
        // groups.
        result.controls.push_back(std::move(control));
    }
    return result;
}

}  // namespace ui

// The compiled codes are the ones the model reads.
static_assert(static_cast<int>(ui::ControlKind::Slider) == pd3res::kSlider);
static_assert(static_cast<int>(ui::ControlKind::PushButton) == pd3res::kPushButton);
static_assert(static_cast<uint32_t>(ui::kControlWantReturn) == static_cast<uint32_t>(pd3res::kFlagWantReturn));
static_assert(static_cast<uint32_t>(ui::kControlGroupStart) == static_cast<uint32_t>(pd3res::kFlagGroupStart));
static_assert(static_cast<int>(ui::DialogStyle::Strip) == pd3res::kStyleStrip);
static_assert(static_cast<int>(ui::ControlKind::ListControl) == pd3res::kListControl);
static_assert(static_cast<uint32_t>(ui::kControlNoHeader) == static_cast<uint32_t>(pd3res::kFlagNoHeader));
// The last kind, 12 counting from PushButton: a kind inserted before it in ControlKind alone stops
// the build here.
static_assert(static_cast<int>(ui::ControlKind::CheckListBox) == pd3res::kCheckListBox);
static_assert(static_cast<uint32_t>(ui::kControlNoSelection) == static_cast<uint32_t>(pd3res::kFlagNoSelection));
static_assert(static_cast<uint32_t>(ui::kControlIcon) == static_cast<uint32_t>(pd3res::kFlagIcon));
