#include "document/TEditAction.h"

#include <utility>

#include "core/CVException.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamReader.h"
#include "core/TWorldObject.h"
#include "document/TActionMgr.h"
#include "document/TObjectChangeSet.h"
#include "model/RunServices.h"
#include "model/TWorld.h"
#include "platform/Guard.h"

namespace {

// Reads a snapshot: there is no header to check.
class SnapshotReader : public TObjectStreamReader {
public:
    SnapshotReader(TByteStream* stream, TWorldObject* context) : TObjectStreamReader(stream, context) {
        SetMergeFlag(true);
    }

protected:
    void ReadHeader() override {}
};

}  // namespace

TEditAction::TEditAction(unsigned commandId, TWorld* world, bool undoable) : EditRecorder(commandId) {
    SetModifies(true, false);
    if (world) {
        world->AddObserver(this, false);
        world_ = world;
        SetUndoable(undoable);
    }
    if (IsUndoable()) {
        beforeSet_ = std::make_unique<TObjectChangeSet>(this);
        afterSet_ = std::make_unique<TObjectChangeSet>(this);
        beforeSet_->WriteHeader();
        afterSet_->WriteHeader();
        before_ = beforeSet_->DetachBuffer();
        after_ = afterSet_->DetachBuffer();
    }
}

TEditAction::~TEditAction() {
    // An edit that ends while still holding the frames (a tool let go of
    // half-way) has changed the world as far as it came.
    try {
        ReleaseHeldFrames(false, true);
    } catch (...) {
    }
    if (world_) world_->RemoveObserver(this, false);
    world_ = nullptr;
    // The change sets write into the snapshots: they go first.
    DropChangeSets();
}

void TEditAction::OnObjectDeleted(Observable* object, bool flag) {
    if (world_ && object == static_cast<Observable*>(world_)) {
        world_ = nullptr;
        flag = EndsWithWorld();
    }
    Observable::OnObjectDeleted(object, flag);
}

// --- Recording

void TEditAction::AddChange(TWorldObject* object, long recordKind) {
    if (!IsUndoable() || !object || !beforeSet_) return;
    for (TObjectChangeSet* set : {beforeSet_.get(), afterSet_.get()}) {
        if (recordKind == -1)
            set->RegisterAbsent(object);
        else if (recordKind == -2)
            set->RegisterWhole(object);
        else
            set->RegisterRecord(object, recordKind);
    }
}

void TEditAction::AddWholeObject(TWorldObject* object, bool absentBefore, bool absentAfter) {
    if (!IsUndoable() || !object || !beforeSet_) return;
    if (absentBefore)
        beforeSet_->RegisterAbsent(object);
    else
        beforeSet_->RegisterWhole(object);
    if (absentAfter)
        afterSet_->RegisterAbsent(object);
    else
        afterSet_->RegisterWhole(object);
}

bool TEditAction::WantsRecord(long kind, TWorldObject* object) {
    return object ? object->WantsRecord(kind, static_cast<long>(GetCommandId())) : false;
}

void TEditAction::ThrowError(int32_t code, int32_t extra) { ThrowCVException(code, extra); }

void TEditAction::Do() {}

void TEditAction::Apply() {}

void TEditAction::CaptureStates() {
    if (!IsUndoable() || !beforeSet_) return;
    try {
        beforeSet_->WriteWholeSet();
        beforeSet_->WriteAbsentSet();
        beforeSet_->WritePairs();
        afterSet_->WriteAbsentSet();
    } catch (const CVException& e) {
        if (e.GetCode() != CVException::kNullPointer) ThrowError(e.GetCode(), e.GetExtra());
        // Missing objects, or an error a subclass lets pass: a half-written
        // state could not be read back, so the action goes on without undo.
        DropChangeSets();
        SetUndoable(false);
    }
}

void TEditAction::CaptureAfterState() {
    if (!IsUndoable() || !afterSet_) return;
    try {
        afterSet_->WriteWholeSet();
        afterSet_->WritePairs();
    } catch (const CVException& e) {
        if (e.GetCode() != CVException::kNullPointer) ThrowError(e.GetCode(), e.GetExtra());
        DropChangeSets();
        SetUndoable(false);
    }
}

void TEditAction::FinishRecording() {
    if (beforeSet_) {
        beforeSet_->WriteEndOfObjects();
        beforeSet_.reset();
    }
    if (afterSet_) {
        afterSet_->WriteEndOfObjects();
        afterSet_.reset();
    }
}

void TEditAction::DropChangeSets() {
    const bool recording = beforeSet_ || afterSet_;
    beforeSet_.reset();
    afterSet_.reset();
    // Snapshots cut off while recording are of no use.
    if (recording) {
        before_.reset();
        after_.reset();
    }
}

void TEditAction::SetExtraSnapshots(MemoryHandle before, MemoryHandle after) {
    extraBefore_ = std::move(before);
    extraAfter_ = std::move(after);
}

// --- Undo and redo

void TEditAction::RewindHistory() {
    if (RunHistoryServices* history = FindRunHistory(world_)) history->Reset();
}

void TEditAction::ReadSnapshot(MemoryBlock* snapshot) {
    if (!snapshot || !world_) return;
    TMemoryStream stream(*snapshot);
    SnapshotReader reader(&stream, world_);
    if (RewindsRun()) RewindHistory();
    reader.ReadAll();
    reader.FinishLoading();
}

void TEditAction::Undo() {
    ReadSnapshot(before_.get());
    ReadSnapshot(extraBefore_.get());
    // Objects read back anew join the world at its end: they go back to the
    // places they had, so the document is as it was, byte for byte.
    if (world_ && !childOrder_.empty()) world_->RestoreChildOrder(childOrder_);
}

void TEditAction::Redo() {
    ReadSnapshot(extraAfter_.get());
    ReadSnapshot(after_.get());
}

// --- Commit

void TEditAction::ReleaseHeldFrames(bool reverted, bool showHeldFrame) {
    if (!std::exchange(holdsFrames_, false)) return;
    if (RunHistoryServices* history = FindRunHistory(world_)) history->ReleaseFrames(frameHold_, reverted, showHeldFrame);
}

void TEditAction::PerformOnce() {
    if (done_) return;
    if (RewindsRun()) {
        if (RunHistoryServices* history = FindRunHistory(world_)) {
            // The change is not made yet: it may be refused or fail, and
            // then the frames must still be there.
            frameHold_ = history->HoldFrames();
            holdsFrames_ = true;
            history->Reset();
        }
    }
    Do();
    CaptureStates();
    if (world_ && before_) childOrder_ = world_->GetChildOrder();
    done_ = true;
}

void TEditAction::RevertRecording() {
    if (!IsUndoable() || !IsRecording()) return;
    // Back to the before state. The original failure is the one the user
    // hears of; one of the recovery itself is dropped.
    bool reverted = false;
    try {
        CaptureAfterState();
        FinishRecording();
        Undo();
        reverted = true;
    } catch (...) {
    }
    // A world back in the state it had keeps the frames it had.
    try {
        ReleaseHeldFrames(reverted, true);
    } catch (...) {
    }
}

void TEditAction::Perform() {
    PerformOnce();
    try {
        Apply();
    } catch (...) {
        RevertRecording();
        throw;
    }
    CaptureAfterState();
    FinishRecording();
}

void TEditAction::Commit() {
    TActionMgr* manager = nullptr;
    try {
        Perform();
        // The change is made: now the frames go, when it asked for that.
        // An edit that turned out to change nothing leaves the run alone.
        ReleaseHeldFrames(false, !RewindsRun());
        manager = FindActionMgr(world_, true);
    } catch (...) {
        // Refused or failed: the run is shown as it was, unless the world
        // could not be put back.
        try {
            ReleaseHeldFrames(false, true);
        } catch (...) {
        }
        try {
            ui::ReportCurrentException();
        } catch (...) {
        }
        // An action the manager keeps stays with it; any other one ends here.
        TActionMgr* holder = FindActionMgr(world_, false);
        if (!holder || !holder->Holds(this)) Destroy();
        ThrowCVException(0);
    }
    if (manager)
        manager->Add(this);
    else
        Destroy();
}

void CommitAction(std::unique_ptr<EditRecorder> action) {
    if (!action) return;
    auto* edit = dynamic_cast<TEditAction*>(action.get());
    ThrowIfNull(edit);
    action.release();
    edit->Commit();
}

// --- Object-list action

TObjectListAction::TObjectListAction(TWorld* world, bool modifies) : TEditAction(0, world, false) {
    SetModifies(modifies, modifies);
}
