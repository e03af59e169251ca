#pragma once
// A dialog whose controls edit attributes of world objects: a dialog and a
// dialog value binder in one. Its controls are bound by their ids, shown from
// the edited objects when it opens and whenever they change, and every change
// is committed at once, field by field, instead of being collected for OK:
// a click or a choice at once, an edit field once it has lost the focus and
// the loop delivers the deferred commit (1124) the dialog posts to itself.
// A host runs a deferred commit still waiting before it handles any click,
// so a field is committed before the OK or the check box clicked after it.
//
// Run modally (DoModal) its commits carry no undo record of their own (a
// dialog edit action records the whole edit); made modeless it commits each
// change as one undo step. Cancel never takes back what was committed.

#include <cstdint>
#include <memory>
#include <vector>

#include "document/dialogs/DialogValueBinder.h"
#include "platform/Dialog.h"
#include "platform/Loop.h"

class TWorldObject;

class CValueEditDialog : public ui::Dialog, public DialogValueBinder {
public:
    // Posted to the dialog after a field lost the focus; wParam the field's
    // control id.
    static constexpr ui::MessageId kDeferredCommitMessage = ui::kUserMessage + 100;

    // On a compiled template (std::invalid_argument for an unknown id).
    CValueEditDialog(uint32_t templateId, unsigned commandId, TWorldObject* first);
    CValueEditDialog(ui::DialogTemplate templ, unsigned commandId, TWorldObject* first);
    // A dialog shown modeless later: its objects come through AddObject, its
    // template with Create(template id).
    explicit CValueEditDialog(unsigned commandId);
    ~CValueEditDialog() override;

    // The window, not the observable's self-destruction.
    using ui::Dialog::Destroy;

    // --- Binder
    ui::DialogModel* GetDialogWindow() override { return &GetModel(); }
    ui::DialogModel* GetMessageOwner() override { return &GetModel(); }
    // The dialog's OK.
    void Confirm() override { OnOK(); }
    // Every control in template order, while the dialog is up.
    bool RefreshAllControls() override;

    // Modal for the binder while it runs, however the run ends.
    int DoModal() override;

    // Clicks, choices, focus changes and row selections of its controls;
    // the rest as a dialog takes them.
    bool OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe = false) override;

protected:
    // Offers each control to the handlers' InitControl, then shows them all.
    void OnInitDialog() override;
    // Commits the focused field when typed into; a text it refuses keeps
    // the dialog open with the focus in the field.
    void OnOK() override;
    // Drops the deferred commits: Cancel keeps what the user typed out.
    void OnCancel() override;
    // Loading shows every control; saving has nothing left to do.
    void DoDataExchange(ui::DataExchange& dx) override;
    void CommitTypedText() override;

private:
    void PostDeferredCommit(int id);
    void OnDeferredCommit(int id);
    // The deferred commits still waiting, now, oldest first; a field whose
    // text is refused gets the focus when asked.
    void RunPendingCommits(bool focusRefused = false);
    void CommitField(int id);

    std::vector<int> pending_;  // fields whose deferred commit waits
    std::unique_ptr<ui::MessageTarget> messages_;
};
