/*
 * Hooks an edit control so that its keys and focus changes drive the binder. OnKey handles Tab and
 * Enter and lets other keys through by returning false; an in-place commit runs the binder's save
 * exchange for this control. control_ turns null once the control has gone, which keeps the
 * destructor from touching it.
 */
#include "document/dialogs/CNumericEdit.h"

#include "document/dialogs/DialogValueBinder.h"

CNumericEdit::CNumericEdit(DialogValueBinder& binder, ui::Control& control) : binder_(binder), control_(&control) {
    control.SetHook(this);
}

CNumericEdit::~CNumericEdit() {
    // Another hook may have taken over the control since, so only this object's own is removed.
    if (control_ && control_->GetHook() == this) control_->SetHook(nullptr);
    if (control_ && binder_.GetFocusedField() == control_) binder_.SetFocusedField(nullptr);
}

void CNumericEdit::CommitInPlace() {
    binder_.ExchangeControl(control_, true);
    control_->SetModified(false);
}

bool CNumericEdit::OnKey(ui::Control& control, const ui::KeyPress& key) {
    if (&control != control_) return false;
    ui::DialogModel& dialog = control.GetDialog();
    if (key.key == ui::KeyPress::kTab) {
        dialog.PostFocusMove(key.shift);
        return true;
    }
    if (key.key != ui::KeyPress::kReturn || control.GetTemplate().Has(ui::kControlWantReturn)) return false;
    if (key.keypad) {
        // The text is selected again whether or not it could be committed,
        // ready to be typed over.
        struct SelectAfter {
            // Selecting in a destructor covers an exception thrown by the commit as well as the
            // normal return.
            ui::Control& field;
            ~SelectAfter() { field.SelectAllText(); }
        } select{control};
        if (!key.autoRepeat) CommitInPlace();
        return true;
    }
    if (binder_.IsModal()) {
        binder_.Confirm();
    } else if (!key.shift) {
        // Leaving the field is what commits it.
        dialog.PostFocusMove(false);
    } else if (!key.autoRepeat) {
        CommitInPlace();
    }
    return true;
}

void CNumericEdit::OnFocusGained(ui::Control& control) {
    if (&control == control_) binder_.SetFocusedField(control_);
}

void CNumericEdit::OnFocusLost(ui::Control& control) {
    if (&control == control_ && binder_.GetFocusedField() == control_) binder_.SetFocusedField(nullptr);
}

void CNumericEdit::OnControlGone(ui::Control& control) {
    if (&control != control_) return;
    control_ = nullptr;
    // control_ is already null, so the comparison uses the parameter. The focus must be cleared
    // before ForgetField, because binder_ is a member of the object that call ends.
    if (binder_.GetFocusedField() == &control) binder_.SetFocusedField(nullptr);
    // Ends this object: nothing of it may be touched afterwards.
    binder_.ForgetField(&control);
}
