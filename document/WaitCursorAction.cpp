#include "document/WaitCursorAction.h"

#include "core/CVException.h"
#include "core/ObjectLeaving.h"
#include "document/TClipboardFormats.h"
#include "document/TPasteStagger.h"
#include "document/TSelectMgr.h"
#include "model/TMassBody.h"
#include "model/TWorld.h"
#include "platform/WaitCursor.h"
#include "resources/CommandIds.h"

namespace {
}  // namespace

WaitCursorAction::WaitCursorAction(unsigned commandId, TWorld* world, TSelectMgr* selection)
    : TEditAction(commandId, world, commandId != cmd::kCopy),
      selection_(selection),
      objects_(std::make_unique<ObservableList>(false)) {
    // Cut and Delete record the objects whole: shown at a later frame of a
    // run they would be recorded in that frame's pose and motion, and Undo
    // would bring them back there instead of to their initial conditions.
    if (commandId == cmd::kCopy)
        SetModifies(false, false);
    else
        SetModifies(true, true);
    if (selection_) {
        const ObservableList& selected = selection_->GetSelection();
        for (long i = 1; i <= selected.GetCount(); ++i) objects_->Add(selected[i]);
    }
}

WaitCursorAction::~WaitCursorAction() = default;

bool WaitCursorAction::Copies() const {
    return GetCommandId() == cmd::kCopy || GetCommandId() == cmd::kCut;
}

bool WaitCursorAction::Removes() const {
    return GetCommandId() == cmd::kCut || GetCommandId() == cmd::kDelete;
}

void WaitCursorAction::Do() {
    if (!Removes()) return;
    // A cut stamps the paste stagger, which is written with the document:
    // Undo puts its state back (or takes away the stagger the cut made).
    if (TWorld* world = GetWorld(); world && GetCommandId() == cmd::kCut) {
        if (TWorldObject* stagger = world->FindObjectByTag(TPasteStagger::kStaggerTag)) {
            AddChange(stagger, TPasteStagger::kStateRecord);
        } else if (TWorldObject* made = world->GetObjectByTag(TPasteStagger::kStaggerTag)) {
            AddWholeObject(made, true, false);
        }
    }
    for (long i = 1; i <= objects_->GetCount(); ++i) {
        TWorldObject* object = (*objects_)[i];
        if (!object) continue;
        AddWholeObject(object, false, true);
        AnnounceObjectLeaving(object, this);
        // The partners of a pair exception do not watch each other: a body
        // that stays loses the removed one from its list unannounced.
        if (auto* body = dynamic_cast<TMassBody*>(object)) {
            const ObservableList& partners = body->GetCollisionExceptions(nullptr);
            for (long k = 1; k <= partners.GetCount(); ++k)
                if (TWorldObject* partner = partners[k]; partner && !objects_->FindObservable(partner))
                    AddChange(partner, TMassBody::kCollisionRecord);
        }
    }
}

bool WaitCursorAction::WantsRecord(long kind, TWorldObject* object) {
    if (Removes() && kind == TMassBody::kCollisionRecord && dynamic_cast<TMassBody*>(object)) return true;
    return TEditAction::WantsRecord(kind, object);
}

void WaitCursorAction::CopySelection() {
    TClipboardFormats* clipboard = TSelectMgr::GetClipboard();
    TWorld* world = GetWorld();
    if (!selection_ || !world) return;
    ThrowIfNull(clipboard);
    clipboard->RegisterFormat(kObjectFormatTag);

    auto* stagger = dynamic_cast<TPasteStagger*>(world->FindObjectByTag(TPasteStagger::kStaggerTag));
    const int32_t stamp = stagger ? stagger->GetClipboardId() : 0;
    const int32_t count = stagger ? stagger->GetPasteCount() : 0;
    try {
        MemoryHandle buffer = selection_->SerializeSelection(GetCommandId());
        ThrowIfNull(buffer);
        clipboard->CopyToClipboard(kObjectFormatTag, *buffer);
    } catch (...) {
        // Nothing was copied: a stagger this copy made goes again, an older
        // one gets its stamp back.
        if (stagger)
            stagger->RestoreStamp(stamp, count);
        else if (TWorldObject* made = world->FindObjectByTag(TPasteStagger::kStaggerTag))
            made->Destroy();
        throw;
    }
}

void WaitCursorAction::Apply() {
    ui::WaitCursor wait;
    if (Copies()) CopySelection();
    if (!Removes()) return;
    // Destroying an object may take others of the list with it (a joint
    // goes with its coord); the list lets go of them by itself.
    while (long count = objects_->GetCount()) {
        TWorldObject* object = (*objects_)[count];
        if (object)
            object->Destroy();
        else
            objects_->RemoveAt(count);
        if (objects_->GetCount() == count && (*objects_)[count] == object) objects_->RemoveAt(count);
    }
}
