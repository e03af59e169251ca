#pragma once
// The base of undoable edits. World objects only record into an action what
// an edit touches; doing, undoing and redoing belong to the undo manager's
// actions, which implement the recording operations.

class TWorldObject;

class TEditAction {
public:
    virtual ~TEditAction() = default;

    TEditAction(const TEditAction&) = delete;
    TEditAction& operator=(const TEditAction&) = delete;

    unsigned GetCommandId() const { return commandId_; }

    // Marks whether committing the action changes the document and whether it
    // sends the run back to frame 0.
    void SetModifies(bool modifies, bool rewindRun) {
        modifies_ = modifies;
        rewindRun_ = rewindRun;
    }
    bool Modifies() const { return modifies_; }
    bool RewindsRun() const { return rewindRun_; }

    void SetUndoable(bool undoable) { undoable_ = undoable; }
    bool IsUndoable() const { return undoable_; }

    // Records the whole object in the before and the after record, in each as
    // absent (true) or whole (false), so that undo and redo restore or remove
    // it: a creating edit passes (true, false), a deleting one (false, true).
    // Does nothing for a null object or an action that is not undoable.
    virtual void AddWholeObject(TWorldObject* object, bool absentBefore, bool absentAfter) = 0;

    // Records that the object's record of that kind changes (in both the
    // before and the after record). Does nothing for a null object or an
    // action that is not undoable.
    virtual void AddChange(TWorldObject* object, long recordKind) = 0;

protected:
    explicit TEditAction(unsigned commandId) : commandId_(commandId) {}

private:
    unsigned commandId_ = 0;
    bool modifies_ = false;
    bool rewindRun_ = false;
    bool undoable_ = false;
};
