/*
 * Connects dialog controls to attributes of one target object and moves values both ways.
 * BindControls decides once, when the dialog opens, what kind of attribute stands behind each
 * control; ShowControl then reads attributes into controls, and StoreControl writes a control back
 * and refreshes the whole dialog. OnCmdMsg drives the storing from notifications, and OnOK stores
 * what is still pending. The edited flag ties these together: while it is set, a refresh leaves
 * the field's text alone, and OK knows that the field must still be stored.
 */
#include "document/CValueEditDialog.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <type_traits>

#include "core/AttributeHandler.h"
#include "core/FourCC.h"
#include "core/TWorldObject.h"
#include "core/UnitSystemItem.h"
#include "model/TWorld.h"
#include "platform/Guard.h"

namespace {

// The 32 bits of the control id are taken unchanged as the tag, so a template chooses an attribute
// just by numbering its control.
FourCC TagOf(int id) { return FourCC(static_cast<uint32_t>(id)); }

// Whether the text reads as a number of the kind, as the data exchange
// would read it.
template <class T>
bool ReadsAs(const std::string& text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string::npos) return false;
    // One past the last character that is not blank, so " +12 " gives the range 1 to 4, which
    // holds "+12".
    const auto end = text.find_last_not_of(" \t\r\n") + 1;
    const char* first = text.data() + begin;
    const char* last = text.data() + end;
    // std::from_chars accepts a minus sign but no leading plus, so the plus is skipped here. A
    // lone "+" leaves an empty range, which fails to parse.
    if (*first == '+') ++first;
    T value{};
    auto [ptr, error] = std::from_chars(first, last, value);
    // The number must use up the whole range: "12abc" stops at the "a" and is refused, as is "1.5"
    // when a whole number is wanted.
    if (error != std::errc() || ptr != last) return false;
    // std::from_chars also reads "inf" and "nan" as floating-point values; neither counts as a
    // number here.
    if constexpr (std::is_floating_point_v<T>) return std::isfinite(value);
    return true;
}

}  // namespace

CValueEditDialog::CValueEditDialog(uint32_t templateId, TWorldObject* target) : Dialog(templateId), target_(target) {}

CValueEditDialog::CValueEditDialog(ui::DialogTemplate templ, TWorldObject* target)
    : Dialog(std::move(templ)), target_(target) {}

// The target's own world decides the units; the global system serves when there is no target, no
// world or no such item in it.
UnitSystemItem* CValueEditDialog::Units() const {
    TWorld* world = target_ ? GetWorldOf(target_) : nullptr;
    if (world)
        if (auto* units = dynamic_cast<UnitSystemItem*>(world->FindObjectByTag(FourCC("unit"), false))) return units;
    return GetGlobalUnitSystem();
}

CValueEditDialog::BoundControl* CValueEditDialog::FindBound(int id) {
    for (BoundControl& bound : bound_)
        if (bound.id == id) return &bound;
    return nullptr;
}

// Starts from an empty list, so pointers from FindBound do not survive a call. OK and Cancel are
// left out and stay with the base dialog, as does any control the target has no matching attribute
// for.
void CValueEditDialog::BindControls() {
    bound_.clear();
    if (!target_) return;
    for (const auto& control : GetModel().GetControls()) {
        const int id = control->GetId();
        if (id <= 0 || id == ui::kIdOk || id == ui::kIdCancel) continue;
        const FourCC tag = TagOf(id);
        bool editable = true;
        switch (control->GetKind()) {
            case ui::ControlKind::Edit: {
                double real = 0.0, min = 0.0, max = 0.0;
                TDimensionCode dimension;
                int32_t whole = 0;
                std::string text;
                // The first getter that answers fixes the binding, tried in the order real, whole
                // number, text. A tag answered by more than one getter is therefore bound as the
                // earliest kind.
                if (target_->GetRealAttr(tag, &real, &min, &max, &dimension, &editable))
                    bound_.push_back({id, Binding::Real, dimension});
                else if (target_->GetLongAttr(tag, &whole, &editable))
                    bound_.push_back({id, Binding::Long, {}});
                else if (target_->GetStringAttr(tag, &text, &editable))
                    bound_.push_back({id, Binding::Text, {}});
                break;
            }
            case ui::ControlKind::CheckBox:
            case ui::ControlKind::RadioButton: {
                bool value = false;
                if (target_->GetBoolAttr(tag, &value, &editable)) bound_.push_back({id, Binding::Bool, {}});
                break;
            }
            case ui::ControlKind::PushButton:
                // Buttons are bound without asking the target; whether the operation is available
                // is settled at each refresh, through GetDoAttr.
                bound_.push_back({id, Binding::Action, {}});
                break;
            default:
                break;
        }
    }
}

void CValueEditDialog::ShowControl(BoundControl& bound) {
    ui::Control* control = GetModel().Find(bound.id);
    if (!control || !target_) return;
    const FourCC tag = TagOf(bound.id);
    bool editable = true;
    switch (bound.binding) {
        case Binding::Real: {
            double value = 0.0;
            double min = -std::numeric_limits<double>::infinity();
            double max = std::numeric_limits<double>::infinity();
            TDimensionCode dimension;
            // When the attribute no longer answers, the control keeps both its content and its
            // enabled state, because the return skips the Enable call at the end.
            if (!target_->GetRealAttr(tag, &value, &min, &max, &dimension, &editable)) return;
            // The dimension is taken again on every refresh, so StoreControl starts from the one
            // last shown.
            bound.dimension = dimension;
            UnitSystemItem* units = Units();
            // Only the text is held back while the user is typing; the unit label and the enabled
            // state are still brought up to date.
            if (!bound.edited) {
                std::string text;
                units->FormatValue(&text, dimension, 0, 0, value);
                control->SetText(text);
            }
            ui::Control* label = GetModel().NextSibling(bound.id);
            if (label && label->GetKind() == ui::ControlKind::StaticText) label->SetText(units->GetUnitLabel(dimension));
            break;
        }
        case Binding::Long: {
            int32_t value = 0;
            if (!target_->GetLongAttr(tag, &value, &editable)) return;
            if (!bound.edited) control->SetText(std::to_string(value));
            break;
        }
        case Binding::Text: {
            std::string value;
            if (!target_->GetStringAttr(tag, &value, &editable)) return;
            if (!bound.edited) control->SetText(value);
            break;
        }
        case Binding::Bool: {
            bool value = false;
            if (!target_->GetBoolAttr(tag, &value, &editable)) return;
            control->SetCheck(value ? 1 : 0);
            break;
        }
        case Binding::Action:
            editable = target_->GetDoAttr(tag);
            break;
    }
    control->Enable(editable);
}

void CValueEditDialog::RefreshControls() {
    for (BoundControl& bound : bound_) ShowControl(bound);
}

void CValueEditDialog::OnInitDialog() {
    Dialog::OnInitDialog();
    BindControls();
    RefreshControls();
}

// Reads the control, converts the value if needed, sets the attribute and refreshes all controls.
// The result is false only when the data exchange failed; that path returns before the refresh, so
// the typed text stays for correction.
bool CValueEditDialog::StoreControl(BoundControl& bound) {
    if (!target_) return true;
    const FourCC tag = TagOf(bound.id);
    ui::Control& control = GetControl(bound.id);
    ui::DataExchange dx(*this, true);
    bool set = false;
    try {
        switch (bound.binding) {
            case Binding::Real: {
                double current = 0.0;
                // Infinite limits stand for "no limit" if the getter does not fill them in, which
                // the isfinite test below relies on.
                double min = -std::numeric_limits<double>::infinity();
                double max = std::numeric_limits<double>::infinity();
                TDimensionCode dimension = bound.dimension;
                bool editable = true;
                target_->GetRealAttr(tag, &current, &min, &max, &dimension, &editable);
                UnitSystemItem* units = Units();
                double value = 0.0;
                if (std::isfinite(min) && std::isfinite(max)) {
                    // The limits as the user sees numbers: in display units.
                    units->ToDisplayUnits(dimension, min);
                    units->ToDisplayUnits(dimension, max);
                    ui::ExchangeReal(dx, bound.id, value, min, max);
                } else {
                    // A one-sided limit is the object's to enforce: its
                    // setter refuses what it cannot take, and says why.
                    ui::ExchangeReal(dx, bound.id, value);
                }
                // The limits were compared in display units, so the value is converted back only
                // after the exchange has accepted it.
                units->FromDisplayUnits(dimension, value);
                // Cleared after the exchange and before the setter. A failed exchange leaves the
                // flag set, so OK tries the field again; a setter that throws finds it cleared, so
                // the refresh can replace the refused text.
                bound.edited = false;
                set = target_->SetAttribute(attr_type::kReal, tag, &value);
                break;
            }
            case Binding::Long: {
                long value = 0;
                ui::ExchangeInt(dx, bound.id, value);
                // Where long has 64 bits, a text such as 3000000000 is read although it exceeds
                // 2147483647. It then goes through the exchange again with the int32_t limits,
                // before the narrowing cast.
                if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
                    ui::ExchangeInt(dx, bound.id, value, std::numeric_limits<int32_t>::min(),
                                    std::numeric_limits<int32_t>::max());
                const int32_t whole = static_cast<int32_t>(value);
                bound.edited = false;
                set = target_->SetAttribute(attr_type::kLong, tag, &whole);
                break;
            }
            case Binding::Text: {
                const std::string value = control.GetText();
                bound.edited = false;
                set = target_->SetAttribute(attr_type::kString, tag, &value);
                break;
            }
            case Binding::Bool: {
                // A radio button gets here only by being clicked, so it stores true. The other
                // buttons of its group store nothing and pick up their state from the refresh. A
                // check box counts as true only in state 1.
                const bool value = control.GetKind() == ui::ControlKind::RadioButton || control.GetCheck() == 1;
                set = target_->SetAttribute(attr_type::kBool, tag, &value);
                break;
            }
            case Binding::Action:
                set = target_->SetAttribute(attr_type::kDo, tag, nullptr);
                break;
        }
    } catch (const ui::DataExchangeFailed&) {
        // Already told, with the focus on the field.
        return false;
    } catch (...) {
        // A value the object refused: it was said why, and the controls
        // show what the object holds.
        ui::ReportCurrentException();
        bound.edited = false;
    }
    if (set) changed_ = true;
    RefreshControls();
    return true;
}

// Tests the form of the text only, not the attribute's limits; those are checked when the field is
// stored.
bool CValueEditDialog::IsReadable(const BoundControl& bound) {
    const std::string& text = GetControl(bound.id).GetText();
    switch (bound.binding) {
        case Binding::Real:
            return ReadsAs<double>(text);
        case Binding::Long:
            return ReadsAs<int32_t>(text);
        default:
            return true;
    }
}

bool CValueEditDialog::OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe) {
    // Update requests skip the bound controls and go straight to the base dialog.
    BoundControl* bound = code == ui::kUpdateCode ? nullptr : FindBound(static_cast<int>(id));
    if (bound) {
        const bool edit =
            bound->binding == Binding::Real || bound->binding == Binding::Long || bound->binding == Binding::Text;
        if (edit && code == ui::notify::kTextChanged) {
            // A probe only asks whether the message would be handled, so it gets the same answer
            // without changing the flag or storing anything.
            if (!probe) bound->edited = true;
            return true;
        }
        if (edit && code == ui::notify::kFocusLost) {
            // Text that is no number waits for OK, which says what is wrong;
            // leaving the field is no reason to stop the user.
            if (!probe && bound->edited && IsReadable(*bound)) StoreControl(*bound);
            return true;
        }
        if (!edit && code == ui::notify::kClicked) {
            if (!probe) StoreControl(*bound);
            return true;
        }
    }
    return Dialog::OnCmdMsg(id, code, state, probe);
}

void CValueEditDialog::OnOK() {
    // Storing one field refreshes them all, but the fields still marked as edited keep their text,
    // so each later one is stored as typed. The first failed exchange ends the loop with the
    // dialog open.
    for (BoundControl& bound : bound_)
        if (bound.edited && !StoreControl(bound)) return;
    if (UpdateData(true)) EndDialog(ui::kIdOk);
}
