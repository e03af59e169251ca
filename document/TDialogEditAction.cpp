#include "document/TDialogEditAction.h"

#include <optional>
#include <vector>

#include "core/CVException.h"
#include "core/TObjectStreamWriter.h"
#include "core/TWorldObject.h"
#include "document/dialogs/CValueEditDialog.h"
#include "model/RunServices.h"
#include "model/TWorld.h"

namespace dialog_edit_action_cpp {

// The object as a document stores it: equal bytes, equal object. Nothing
// for an object that is not written with documents.
std::optional<std::vector<uint8_t>> StoredForm(TWorldObject* object) {
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    if (!writer.WriteObject(object)) return std::nullopt;
    writer.WriteEndOfObjects();
    MemoryHandle block = writer.DetachBuffer();
    if (!block) return std::nullopt;
    return std::vector<uint8_t>(block->Data(), block->Data() + block->GetSize());
}

}  // namespace dialog_edit_action_cpp

TDialogEditAction::TDialogEditAction(unsigned commandId, uint32_t dialogTemplateId, TWorldObject* target,
                                     bool undoable, bool modifies)
    : TEditAction(commandId, target ? GetWorldOf(target) : nullptr, undoable),
      templateId_(dialogTemplateId),
      target_(target) {
    SetModifies(modifies, modifies);
}

TDialogEditAction::~TDialogEditAction() = default;

void TDialogEditAction::KeepRunWhileShown() {
    keepsRunWhileShown_ = true;
    rewindsOnceKept_ = GetModifies() && RewindsRun();
    SetModifies(GetModifies(), false);
}

void TDialogEditAction::ThrowError(int32_t /*code*/, int32_t /*extra*/) {}

void TDialogEditAction::Do() {
    if (IsUndoable()) AddWholeObject(target_, false, false);
    TEditAction::Do();
}

std::unique_ptr<CValueEditDialog> TDialogEditAction::CreateDialog(uint32_t templateId, unsigned commandId) {
    return std::make_unique<CValueEditDialog>(templateId, commandId, target_);
}

void TDialogEditAction::PrepareDialog(CValueEditDialog& /*dialog*/) {}

void TDialogEditAction::Apply() {
    TEditAction::Apply();
    std::unique_ptr<CValueEditDialog> dialog = CreateDialog(templateId_, GetCommandId());
    ThrowIfNull(dialog);
    struct Showing {
        CValueEditDialog*& slot;
        ~Showing() { slot = nullptr; }
    } showing{dialog_};
    dialog_ = dialog.get();
    // The dialog's commits are steps of this edit: an edit that keeps the
    // run keeps it through every one of them.
    if (keepsRunWhileShown_) dialog->SetModalCommitsRewind(false);
    PrepareDialog(*dialog);
    const int result = dialog->DoModal();
    if (!dialog->HasChanged()) {
        // Nothing to keep: no undo entry, no change of the document, no
        // rewind.
        SetUndoable(false);
        SetModifies(false, false);
    }
    dialog.reset();
    if (result == ui::kIdCancel) ThrowCVException(0);
    // Undo and Redo of a kept change take the run back to frame 0 before
    // the target changes, as any edit that reaches the run does.
    if (rewindsOnceKept_ && IsUndoable()) SetModifies(true, true);
}

void CommitFrameErasingDialogEdit(TDialogEditAction* action) {
    if (!action) return;
    TWorldObject* target = action->GetTarget();
    RunHistoryServices* history = FindRunHistory(action->GetWorld());
    action->KeepRunWhileShown();
    if (!history || !target) {
        action->Commit();
        return;
    }
    history->StopRun();
    const std::optional<std::vector<uint8_t>> before = dialog_edit_action_cpp::StoredForm(target);
    // Erasing waits until the dialog is closed and, after Cancel, the object
    // is put back: only then is it known whether anything changed.
    struct EraseLock {
        RunHistoryServices* history;
        bool previous;
        ~EraseLock() { history->SetEraseLock(previous); }
    };
    {
        EraseLock lock{history, history->SetEraseLock(true)};
        action->Commit();
    }
    // What cannot be compared counts as changed.
    if (before && dialog_edit_action_cpp::StoredForm(target) == before) return;
    // Back to the first frame before erasing, so that the bodies keep their
    // starting places rather than those of the frame shown.
    history->Reset();
    history->EraseHistory();
}
