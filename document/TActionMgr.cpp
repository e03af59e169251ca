/*
 * Keeps a document's committed actions in one list, with current_ as the border between undo and
 * redo: entries up to it can be undone, entries after it redone, and -1 means nothing to undo. Add
 * takes ownership and rebuilds the list around that border, while Undo and Redo only move it. The
 * manager observes each action it holds, so one destroyed elsewhere drops out. Changes also reach
 * the document through its modified flag, which is set here but never cleared.
 */
#include "document/TActionMgr.h"

#include <algorithm>

#include "core/CVException.h"
#include "core/CoreClasses.h"
#include "document/C3DDoc.h"
#include "document/CUndoRedoHandler.h"
#include "document/TEditAction.h"
#include "model/TWorld.h"

TActionMgr::TActionMgr() : TGroup(true, false) {}

TActionMgr::~TActionMgr() {
    while (!actions_.empty()) DeleteAt(0);
    handler_.reset();
}

std::unique_ptr<TaggedObject> TActionMgr::CreateObject() { return std::make_unique<TActionMgr>(); }

const ClassTagEntry& TActionMgr::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kActionMgrTag));
    return entry;
}

void TActionMgr::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kActionMgrTag); }

void TActionMgr::SetSubject(TWorldObject* world) {
    TGroup::SetSubject(world);
    // The old handler goes before a new one is made, and a null world leaves the manager without
    // one.
    handler_.reset();
    if (world) handler_ = std::make_unique<CUndoRedoHandler>(this);
    TWorld* owner = GetWorldOf(this);
    C3DDoc* document = owner ? owner->GetDocument() : nullptr;
    modificationCount_ = document && document->IsModified() ? 1 : 0;
}

bool TActionMgr::Holds(const TEditAction* action) const {
    return std::find(actions_.begin(), actions_.end(), action) != actions_.end();
}

// The entry is erased and the observer removed before Destroy, so OnObjectDeleted does not find
// this action and move current_ as well. Correcting current_ is left to the caller.
void TActionMgr::DeleteAt(long index) {
    TEditAction* action = actions_[static_cast<size_t>(index)];
    actions_.erase(actions_.begin() + index);
    action->RemoveObserver(this, false);
    action->Destroy();
}

void TActionMgr::Add(TEditAction* action) {
    if (!action) return;
    // Tested before anything is dropped: committing a held action again keeps the redo entries,
    // the index and the count as they are.
    if (Holds(action)) {
        // Committed again by the tool that keeps it: it changed the world
        // again, but it is still one step.
        if (action->GetModifies()) MarkDocumentModified();
        return;
    }
    if (action->GetModifies() || action->IsUndoable()) {
        // A change that cannot be undone makes the earlier steps unusable, so with the index at -1
        // the next loop deletes the whole history.
        if (!action->IsUndoable()) current_ = -1;
        while (GetCount() - 1 > current_) DeleteAt(current_ + 1);
        // Makes room for the action about to be appended. With 22 held and current_ at 21, the
        // oldest is deleted and current_ becomes 20; the append then brings back 22 and 21.
        while (current_ > kMaxActions - 2) {
            DeleteAt(0);
            --current_;
        }
    }
    if (action->GetModifies()) {
        SetModificationCount(modificationCount_ + 1);
        // Also after undoing past the clean point, where the count is not
        // above 0: the document has changed all the same.
        MarkDocumentModified();
    }
    if (action->IsUndoable()) {
        actions_.push_back(action);
        // An action that goes away by itself leaves the list.
        action->AddObserver(this, false);
        ++current_;
        return;
    }
    // Reached by actions that cannot be undone. One that modifies nothing either has left the
    // history untouched.
    action->Destroy();
}

void TActionMgr::Undo() {
    if (current_ < 0) return;
    TEditAction* action = actions_[static_cast<size_t>(current_)];
    // Runs before the count and the index change, so if it throws both still describe the action
    // as done.
    action->Undo();
    if (action->GetModifies()) {
        // May go below 0: with the count set to 0 while a modifying action is held, undoing that
        // action gives -1.
        --modificationCount_;
        // The saved file no longer matches the world, even when the count
        // says the document is back where it was before a save.
        MarkDocumentModified();
    }
    --current_;
}

void TActionMgr::Redo() {
    if (!CanRedo()) return;
    ++current_;
    TEditAction* action = actions_[static_cast<size_t>(current_)];
    action->Redo();
    if (action->GetModifies()) {
        ++modificationCount_;
        MarkDocumentModified();
    }
}

unsigned TActionMgr::GetUndoCommandId() const {
    return current_ >= 0 ? actions_[static_cast<size_t>(current_)]->GetCommandId() : 0;
}

unsigned TActionMgr::GetRedoCommandId() const {
    // The redo candidate sits one past current_; with three actions and current_ at 0 it is the
    // one at index 1.
    return CanRedo() ? actions_[static_cast<size_t>(current_ + 1)]->GetCommandId() : 0;
}

void TActionMgr::SetModificationCount(int32_t count) {
    modificationCount_ = count;
    if (count > 0) MarkDocumentModified();
}

void TActionMgr::MarkDocumentModified() {
    TWorld* world = GetWorldOf(this);
    if (C3DDoc* document = world ? world->GetDocument() : nullptr) document->SetModifiedFlag(true);
}

void TActionMgr::OnObjectDeleted(Observable* object, bool flag) {
    auto it = std::find_if(actions_.begin(), actions_.end(),
                           [object](TEditAction* a) { return static_cast<Observable*>(a) == object; });
    if (it != actions_.end()) {
        const long index = static_cast<long>(it - actions_.begin());
        actions_.erase(it);
        // Keeps current_ on the same action when an earlier one disappears: from 2 it goes to 1 if
        // index 0 is removed, and stays if index 3 is. When the current action itself goes, the
        // one before it becomes current.
        if (index <= current_) --current_;
    }
    TGroup::OnObjectDeleted(object, flag);
}

TActionMgr* FindActionMgr(TWorld* world, bool create) {
    if (!world) return nullptr;
    // Lookup only: gives null when the world has no manager yet.
    if (!create) return dynamic_cast<TActionMgr*>(world->FindObjectByTag(TActionMgr::kActionMgrTag, false));
    try {
        return dynamic_cast<TActionMgr*>(world->GetObjectByTag(TActionMgr::kActionMgrTag));
    } catch (const CVException& e) {
        // No undo manager in a program without the document's classes.
        if (e.GetCode() == CVException::kUnknownClass) return nullptr;
        throw;
    }
}
