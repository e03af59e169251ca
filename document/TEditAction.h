#pragma once
// An undoable edit of a world. The first commit runs Do, which registers what
// the edit will touch, captures the before state of those objects, runs
// Apply (the change itself) and captures the after state; the action then
// goes to the world's undo manager ("Amgr"), which reads either state back
// into the world for Undo and Redo. Each state is a snapshot in the binary
// object stream, read back in merge mode: blocks reach the existing objects
// by id, delete records destroy objects, blocks of missing objects make them
// anew.
//
// Actions are made with new and handed to Commit, which takes them over.

#include <cstdint>
#include <memory>
#include <vector>

#include "core/EditRecorder.h"
#include "core/MemoryBlock.h"
#include "core/Observable.h"
#include "model/RunServices.h"

class TObjectChangeSet;
class TWorld;
class TWorldObject;

class TEditAction : public EditRecorder, public virtual Observable {
public:
    // Without a world the action is never undoable. Modifies is true.
    TEditAction(unsigned commandId, TWorld* world, bool undoable);
    // Stops watching the world; frees the change sets and snapshots.
    ~TEditAction() override;

    // --- Observable: the world going away takes the action with it.
    void OnObjectDeleted(Observable* object, bool flag) override;

    // Reads the before state back (then the extra before snapshot) and puts
    // the world's children back in the order they had.
    virtual void Undo();
    // Reads the extra after snapshot back, then the after state.
    virtual void Redo();
    // Whether a change set writes this record of the object: by default the
    // object's answer for the kind and the action's command id.
    virtual bool WantsRecord(long kind, TWorldObject* object);
    // A capture error: throws CVException (code, extra).
    virtual void ThrowError(int32_t code, int32_t extra);
    // One-time preparation of the first commit: registers what the action
    // touches (AddChange, AddWholeObject) and may make objects.
    virtual void Do();
    // The change itself, run by every commit.
    virtual void Apply();
    // Ends both snapshots and drops the change sets.
    virtual void FinishRecording();

    // --- Recording
    // -1: absent in both states; -2: whole in both; else that record in both.
    void AddChange(TWorldObject* object, long recordKind) override;
    void AddWholeObject(TWorldObject* object, bool absentBefore, bool absentAfter) override;

    // Performs the action and hands it to the world's undo manager (or
    // deletes it when there is none). Afterwards the caller must not use the
    // action, unless the manager holds it (a tool may commit the action it
    // keeps again: then only Apply runs and the manager keeps it once).
    // A failure is reported to the user, the world is restored as far as the
    // action can, the action is deleted and CVException 0 is thrown.
    void Commit();

    TWorld* GetWorld() const { return world_; }
    bool IsDone() const { return done_; }
    const MemoryBlock* GetBeforeSnapshot() const { return before_.get(); }
    const MemoryBlock* GetAfterSnapshot() const { return after_.get(); }
    // Whether recording is still open (from construction until the first
    // commit finished).
    bool IsRecording() const { return beforeSet_ != nullptr; }

protected:
    // After the first Do: the before change set writes its whole set, its
    // absent set and its records; the after change set its absent set. A
    // missing object (-108) makes the action one that cannot be undone.
    void CaptureStates();
    // After Apply: the after change set writes its whole set and records.
    void CaptureAfterState();
    // Snapshots a subclass adds (read after Undo's and before Redo's).
    void SetExtraSnapshots(MemoryHandle before, MemoryHandle after);
    // Sends the world's frame history back to frame 0, when there is one.
    void RewindHistory();
    // The part of the first commit that runs once: rewinds the run when the
    // action says so, runs Do and captures the before state. Nothing when
    // it has run already. A mouse tool runs it as its drag begins, so that
    // what the drag changes is recorded and its commit only runs Apply.
    // The rewind holds the frames (RunHistoryServices::HoldFrames) until
    // the first commit ends, the recording is reverted or the action goes:
    // only a change that is made erases them.
    void PerformOnce();
    // Ends recording with the world as it is and reads the before state
    // back, as a failed first commit does; failures of the recovery itself
    // are dropped. The run's frames and the frame shown are as they were
    // before the rewind. Nothing for an action that is not undoable or no
    // longer recording.
    void RevertRecording();
    // Whether the action goes when its world does; one that somebody else
    // owns (a mouse tool held by its view) only forgets the world.
    virtual bool EndsWithWorld() const { return true; }

private:
    void DropChangeSets();
    void ReadSnapshot(MemoryBlock* snapshot);
    // Ends the frame hold of the rewind, if one is open (see
    // RunHistoryServices::ReleaseFrames).
    void ReleaseHeldFrames(bool reverted, bool showHeldFrame);
    // Steps 1 to 4 of a commit.
    void Perform();

    TWorld* world_ = nullptr;
    bool done_ = false;
    std::unique_ptr<TObjectChangeSet> beforeSet_;
    std::unique_ptr<TObjectChangeSet> afterSet_;
    MemoryHandle before_;
    MemoryHandle after_;
    MemoryHandle extraBefore_;
    MemoryHandle extraAfter_;
    // The world's children, by identifier, as they stood before the first
    // Apply; Undo puts them back in this order.
    std::vector<int32_t> childOrder_;
    // The frames held since the rewind of the first performance.
    bool holdsFrames_ = false;
    RunHistoryServices::FrameHold frameHold_;
};

// Commits an action a maker returned as its recording interface; nothing for
// null. The recorder must be a TEditAction.
void CommitAction(std::unique_ptr<EditRecorder> action);

// An edit that cannot be undone (command id 0): committed with modifies true
// it marks the document changed, rewinds the run and clears the undo
// history. Its Apply does nothing: the caller has made the change.
class TObjectListAction : public TEditAction {
public:
    TObjectListAction(TWorld* world, bool modifies);
};
