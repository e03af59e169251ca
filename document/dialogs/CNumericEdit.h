#pragma once
// An edit field taken over by a dialog value binder: it wants every key, so
// Tab and Enter reach it instead of the dialog.
//
//   Tab, Shift+Tab       the focus moves to the next (previous) control once
//                        the key has been handled
//   keypad Enter         commits the field in place (not for a key held
//                        down) and selects the whole text; the focus stays
//   Enter, modal host    the host's OK
//   Enter, modeless      the focus moves on; leaving the field commits it
//   Shift+Enter          commits the field in place (modeless hosts)
//
// An edit that wants Return for new lines keeps it. The field also tells the
// binder when it takes and loses the focus; it belongs to the binder's record
// of the field and ends with it, or when its control goes.

#include "platform/DialogModel.h"

class DialogValueBinder;

class CNumericEdit : public ui::ControlHook {
public:
    // Takes the control over until it ends.
    CNumericEdit(DialogValueBinder& binder, ui::Control& control);
    ~CNumericEdit() override;
    CNumericEdit(const CNumericEdit&) = delete;
    CNumericEdit& operator=(const CNumericEdit&) = delete;

    ui::Control* GetControl() const { return control_; }
    DialogValueBinder& GetBinder() const { return binder_; }

    bool OnKey(ui::Control& control, const ui::KeyPress& key) override;
    void OnFocusGained(ui::Control& control) override;
    void OnFocusLost(ui::Control& control) override;
    // The binder forgets the field, which ends this object.
    void OnControlGone(ui::Control& control) override;

private:
    // Commits the field now; its text then counts as not typed.
    void CommitInPlace();

    DialogValueBinder& binder_;
    ui::Control* control_;
};
