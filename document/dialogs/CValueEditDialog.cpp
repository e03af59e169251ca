/*
 * Runs a dialog whose controls are bound to attributes of the edited objects, each field being
 * committed after it is left. OnCmdMsg sorts the notifications: a lost focus puts the field into
 * pending_ and posts a message, while a click or choice first commits what still waits there. An
 * id leaves the queue before its commit starts, so the message and the click cannot both commit
 * it. OnOK adds the field that still has the focus, and OnCancel empties the queue.
 */
#include "document/dialogs/CValueEditDialog.h"

#include <algorithm>

#include "core/CVException.h"
#include "document/dialogs/TListenerBase.h"
#include "platform/DialogModel.h"

namespace value_edit_dialog_cpp {

bool IsButton(const ui::Control& control) {
    switch (control.GetKind()) {
        case ui::ControlKind::PushButton:
        case ui::ControlKind::CheckBox:
        case ui::ControlKind::RadioButton:
            return true;
        default:
            return false;
    }
}

// Whether a click or choice changed the control before it was reported.
bool MovesItself(const ui::Control& control) {
    switch (control.GetButtonStyle()) {
        case ui::ButtonStyle::AutoCheckBox:
        case ui::ButtonStyle::AutoThreeState:
        case ui::ButtonStyle::AutoRadio:
            return true;
        default:
            return control.GetKind() == ui::ControlKind::DropDownList || control.GetKind() == ui::ControlKind::ListBox;
    }
}

}  // namespace value_edit_dialog_cpp

CValueEditDialog::CValueEditDialog(uint32_t templateId, unsigned commandId, TWorldObject* first)
    : ui::Dialog(templateId), DialogValueBinder(commandId, first) {}

CValueEditDialog::CValueEditDialog(ui::DialogTemplate templ, unsigned commandId, TWorldObject* first)
    : ui::Dialog(std::move(templ)), DialogValueBinder(commandId, first) {}

CValueEditDialog::CValueEditDialog(unsigned commandId)
    : ui::Dialog(ui::DialogTemplate{}), DialogValueBinder(commandId, nullptr) {}

CValueEditDialog::~CValueEditDialog() {
    // The window goes while the binder it reports to still exists.
    Destroy();
}

bool CValueEditDialog::RefreshAllControls() {
    if (!HasWindow()) return false;
    ui::DialogModel& model = GetModel();
    for (size_t i = 0; i < model.GetControls().size(); ++i) ExchangeControl(model.GetControls()[i].get(), false);
    return true;
}

int CValueEditDialog::DoModal() {
    SetModal(true);
    // Takes the modal state back even when the run ends by an exception.
    struct Unset {
        CValueEditDialog& dialog;
        ~Unset() { dialog.SetModal(false); }
    } unset{*this};
    return ui::Dialog::DoModal();
}

void CValueEditDialog::OnInitDialog() {
    // Fields and waiting commits of an earlier showing refer to controls of that window, so both
    // lists start empty before the new controls are offered to the handlers.
    ForgetEditFields();
    pending_.clear();
    ui::DialogModel& model = GetModel();
    for (size_t i = 0; i < model.GetControls().size(); ++i) {
        ui::Control* control = model.GetControls()[i].get();
        TIndexedArrayIterator<TListenerBase*> handlers(&GetControlHandlers());
        // The first handler that accepts the control ends the search, so the order of the handlers
        // decides.
        while (handlers.Next())
            if ((*handlers.Current())->InitControl(control)) break;
    }
    ui::Dialog::OnInitDialog();
}

void CValueEditDialog::DoDataExchange(ui::DataExchange& dx) {
    // Only the showing direction is served. Values are saved field by field as they are committed,
    // not by one pass at the end.
    if (!dx.IsSaving()) RefreshAllControls();
}

void CValueEditDialog::OnOK() {
    ui::DialogModel& model = GetModel();
    ui::Control* focus = model.Find(model.GetFocus());
    // Pressing Enter can confirm the dialog without the field losing its focus, so its text is not
    // in pending_ yet. If the exchange throws, the base OnOK is not reached.
    if (focus && focus->GetKind() == ui::ControlKind::Edit && focus->IsModified()) ExchangeControl(focus, true);
    ui::Dialog::OnOK();
}

void CValueEditDialog::OnCancel() {
    // Messages already posted find their id gone, so typed text that still waits is dropped.
    pending_.clear();
    ui::Dialog::OnCancel();
}

bool CValueEditDialog::OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe) {
    if (probe || code == ui::kUpdateCode) return ui::Dialog::OnCmdMsg(id, code, state, probe);
    ui::Control* control = GetModel().Find(static_cast<int>(id));
    const bool choice =
        code == ui::notify::kClicked || code == ui::notify::kSelectionChanged || code == ui::notify::kItemChanged;
    // Cancel is left out so that it does not commit the very text it should discard.
    if (control && choice && control->GetId() != ui::kIdCancel && !pending_.empty()) {
        // The field left for this control is committed first; a text it
        // refuses drops the click, and the control shows the objects again.
        const int check = control->GetCheck();
        const int selection = control->GetSelection();
        try {
            // A field refused on the way to OK keeps the focus: the user
            // corrects it there.
            RunPendingCommits(control->GetId() == ui::kIdOk);
        } catch (...) {
            // The refused text stops this click: the exception leaves before the base class or the
            // switch sees it. For OK there is no value to show again.
            if (control->GetId() != ui::kIdOk) ExchangeControl(control, false);
            throw;
        }
        // The commit showed every control from the objects; what the user
        // just chose in this one stands.
        if (value_edit_dialog_cpp::MovesItself(*control)) {
            control->SetCheck(check);
            control->SetSelection(selection);
        }
    }
    bool handled = ui::Dialog::OnCmdMsg(id, code, state, probe);
    if (!control) return handled;
    switch (code) {
        case ui::notify::kClicked:
            if (!value_edit_dialog_cpp::IsButton(*control)) return handled;
            OnButtonClicked(control);
            return true;
        case ui::notify::kFocusGained:
            if (control->GetKind() == ui::ControlKind::Edit) SetFocusedField(control);
            return true;
        case ui::notify::kFocusLost:
            if (GetFocusedField() == control) SetFocusedField(nullptr);
            PostDeferredCommit(control->GetId());
            return true;
        case ui::notify::kSelectionChanged:
            ExchangeControl(control, true);
            return true;
        case ui::notify::kItemChanged: {
            const ui::ListItemChange& change = control->GetItemChange();
            // Of the changes in a moving selection only the row that becomes selected saves.
            if ((change.newState & ui::kRowSelected) && !(change.oldState & ui::kRowSelected))
                ExchangeControl(control, true);
            return true;
        }
        default:
            return handled;
    }
}

void CValueEditDialog::PostDeferredCommit(int id) {
    // A field that loses the focus to a message box of a commit under way,
    // or as the dialog closes, has nothing to commit.
    if (IsBusy() || GetModel().HasEnded()) return;
    // An id waits at most once, though each lost focus posts a message. A field left twice before
    // the loop runs is committed by the first message, and the second finds nothing.
    if (std::find(pending_.begin(), pending_.end(), id) == pending_.end()) pending_.push_back(id);
    if (!messages_ && ui::Loop::Current()) {
        messages_ = std::make_unique<ui::MessageTarget>([this](const ui::Message& message) {
            if (message.id == kDeferredCommitMessage) OnDeferredCommit(static_cast<int>(message.wParam));
        });
    }
    // Without a loop the commit waits for the next click or OK.
    if (messages_) messages_->GetLoop().Post(messages_->GetId(), kDeferredCommitMessage, static_cast<ui::WParam>(id));
}

void CValueEditDialog::OnDeferredCommit(int id) {
    auto waiting = std::find(pending_.begin(), pending_.end(), id);
    // Already committed before a click, or dropped by Cancel.
    if (waiting == pending_.end()) return;
    // Taken out before the commit, so a nested call cannot start the same one again.
    pending_.erase(waiting);
    CommitField(id);
}

void CValueEditDialog::RunPendingCommits(bool focusRefused) {
    while (!pending_.empty()) {
        const int id = pending_.front();
        // Fields go in the order they were left. A refused field is already out of the queue,
        // while those behind it stay for a later run.
        pending_.erase(pending_.begin());
        try {
            CommitField(id);
        } catch (...) {
            if (focusRefused && !GetModel().HasEnded()) GetModel().SetFocus(id);
            throw;
        }
    }
}

void CValueEditDialog::CommitField(int id) {
    // The id is looked up again because the control may be gone by now. An untouched field is
    // skipped, so merely passing through it changes nothing.
    if (GetModel().HasEnded()) return;
    ui::Control* control = GetModel().Find(id);
    if (control && control->IsModified()) ExchangeControl(control, true);
}

void CValueEditDialog::CommitTypedText() {
    if (IsBusy()) return;
    // A refused field throws here, and the binder's own commit is then not reached.
    RunPendingCommits();
    DialogValueBinder::CommitTypedText();
}
