#pragma once
// What world objects see of an undoable edit: they record into it what the
// edit touches, and read its flags. Performing, undoing and redoing the edit
// belong to the document's edit actions, which implement the recording.

class TWorldObject;

class EditRecorder {
public:
    virtual ~EditRecorder() = default;

    EditRecorder(const EditRecorder&) = delete;
    EditRecorder& operator=(const EditRecorder&) = delete;

    unsigned GetCommandId() const { return commandId_; }

    // Marks whether committing the edit changes the document and whether it
    // sends the run back to frame 0. Returns the modifies flag.
    bool SetModifies(bool modifies, bool rewindRun) {
        modifies_ = modifies;
        rewindRun_ = rewindRun;
        return modifies_;
    }
    bool GetModifies() const { return modifies_; }
    bool RewindsRun() const { return rewindRun_; }

    void SetUndoable(bool undoable) { undoable_ = undoable; }
    bool IsUndoable() const { return undoable_; }

    // Records the whole object in the before and the after state, in each as
    // absent (true) or whole (false), so that undo and redo restore or remove
    // it: a creating edit passes (true, false), a deleting one (false, true).
    // Does nothing for a null object or an edit that is not undoable.
    virtual void AddWholeObject(TWorldObject* object, bool absentBefore, bool absentAfter) = 0;

    // Records that the object's record of that kind changes (in both the
    // before and the after state); the kinds -1 (absent in both) and -2 (whole
    // in both) stand for the object itself. Does nothing for a null object or
    // an edit that is not undoable.
    virtual void AddChange(TWorldObject* object, long recordKind) = 0;

protected:
    explicit EditRecorder(unsigned commandId) : commandId_(commandId) {}

private:
    unsigned commandId_ = 0;
    bool modifies_ = true;
    bool rewindRun_ = false;
    bool undoable_ = false;
};
