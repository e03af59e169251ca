#pragma once
// Edits one object through a modal dialog, as one step: the object is
// recorded whole before and after, and the dialog's own commits, made while
// it runs modally, leave no undo entries of their own. A dialog closed without changes leaves
// no undo entry and the document unmodified; Cancel after live changes puts
// the object back and leaves nothing behind.

#include <cstdint>
#include <memory>

#include "document/TEditAction.h"

class CValueEditDialog;
class TWorldObject;

class TDialogEditAction : public TEditAction {
public:
    TDialogEditAction(unsigned commandId, uint32_t dialogTemplateId, TWorldObject* target, bool undoable,
                      bool modifies);
    ~TDialogEditAction() override;

    // A state that cannot be captured does not stop the dialog: the action
    // goes on without undo.
    void ThrowError(int32_t code, int32_t extra) override;
    // When undoable, the target whole in both states.
    void Do() override;
    // Shows the dialog; Cancel ends the commit with the silent CVException 0.
    void Apply() override;

    // The dialog for the template (default: a value-edit dialog on the
    // target whose commits carry the command id).
    virtual std::unique_ptr<CValueEditDialog> CreateDialog(uint32_t templateId, unsigned commandId);
    // Before the dialog is shown (default: nothing).
    virtual void PrepareDialog(CValueEditDialog& dialog);

    // Keeps a computed run where it is while the dialog is up: no rewind as
    // it opens, nor by the dialog's commits, nor when Cancel puts the target
    // back. An action that rewinds still does so for the Undo and Redo of an
    // edit that OK keeps.
    void KeepRunWhileShown();

    uint32_t GetDialogTemplateId() const { return templateId_; }
    TWorldObject* GetTarget() const { return target_; }
    // The dialog while it is shown, else null.
    CValueEditDialog* GetDialog() const { return dialog_; }

private:
    uint32_t templateId_;
    CValueEditDialog* dialog_ = nullptr;
    TWorldObject* target_;
    bool keepsRunWhileShown_ = false;
    bool rewindsOnceKept_ = false;
};

// Commits a dialog edit of an object whose every change the engine must
// compute with (a change erases the computed frames). The run stops, but the
// frames stay while the dialog is up, however its fields change the object
// on the way, and after Cancel or an OK that leaves the object as it was;
// an OK that keeps a change goes back to frame 0 and erases them, as its
// Undo and Redo do. Takes the action over; throws what Commit throws.
void CommitFrameErasingDialogEdit(TDialogEditAction* action);
