#include "document/TDialogEditAction.h"

#include "core/CVException.h"
#include "core/TWorldObject.h"
#include "document/dialogs/CValueEditDialog.h"
#include "model/TWorld.h"

TDialogEditAction::TDialogEditAction(unsigned commandId, uint32_t dialogTemplateId, TWorldObject* target,
                                     bool undoable, bool modifies)
    : TEditAction(commandId, target ? GetWorldOf(target) : nullptr, undoable),
      templateId_(dialogTemplateId),
      target_(target) {
    SetModifies(modifies, modifies);
}

TDialogEditAction::~TDialogEditAction() = default;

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
}
