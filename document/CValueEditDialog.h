#pragma once
// A dialog that edits one object's attributes directly: each control is bound
// to the target's attribute whose tag equals the control's id. An edit field
// shows a real (in display units, with the unit's label in the static text
// that follows it), a whole number or a text; check boxes and radio buttons
// show booleans; a push button performs an operation ("DO__"). Each control is
// enabled as its attribute says it may be changed. A changed control sets its
// attribute at once (an edit field when it is left, or on OK), and every
// control is shown again, since one attribute may change what others offer.
// The dialog tells whether anything was set.

#include <cstdint>
#include <vector>

#include "core/TDimensionCode.h"
#include "platform/Dialog.h"

class TWorldObject;
class UnitSystemItem;

class CValueEditDialog : public ui::Dialog {
public:
    // From a compiled template (std::invalid_argument for an unknown id).
    CValueEditDialog(uint32_t templateId, TWorldObject* target);
    CValueEditDialog(ui::DialogTemplate templ, TWorldObject* target);

    TWorldObject* GetTarget() const { return target_; }
    // Whether some attribute was set while the dialog ran.
    bool HasChanged() const { return changed_; }

    // Shows every bound control's attribute again (edit fields being typed
    // into keep their text).
    void RefreshControls();

    // Notifications of bound controls; the rest as a dialog takes them.
    bool OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe = false) override;

protected:
    // Binds the controls to the target's attributes and shows them.
    void OnInitDialog() override;
    // Sets the fields still being typed into; stays open when one is refused.
    void OnOK() override;

private:
    enum class Binding { Real, Long, Text, Bool, Action };
    struct BoundControl {
        int id;
        Binding binding;
        TDimensionCode dimension;
        bool edited = false;  // typed into since its attribute was last set
    };

    void BindControls();
    BoundControl* FindBound(int id);
    // Sets the attribute from the control; false when its text is refused.
    bool StoreControl(BoundControl& bound);
    // Whether the control's text can be stored without complaint.
    bool IsReadable(const BoundControl& bound);
    void ShowControl(BoundControl& bound);
    UnitSystemItem* Units() const;

    TWorldObject* target_;
    std::vector<BoundControl> bound_;
    bool changed_ = false;
};
