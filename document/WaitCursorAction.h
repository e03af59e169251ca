#pragma once
// The action of Cut, Copy and Delete over the objects selected when the
// command was given, carried out with the busy cursor showing. Copy and Cut
// put the selection on the clipboard in the program's object format (and
// stamp the document's paste stagger); Cut and Delete then destroy the
// objects, last first. Copy changes nothing of the document and is not
// undoable; Cut and Delete rewind the run first, record each object whole
// and tell those that depend on it that it leaves, so one Undo brings
// everything back as it was at frame 0.

#include <memory>

#include "core/ObservableList.h"
#include "document/TEditAction.h"

class TSelectMgr;

class WaitCursorAction : public TEditAction {
public:
    WaitCursorAction(unsigned commandId, TWorld* world, TSelectMgr* selection);
    ~WaitCursorAction() override;

    // Cut and Delete: every listed object is recorded as deleted and
    // announced as leaving; a removed body's collision partners record
    // their collision settings.
    void Do() override;
    // A body's collision record, which bodies keep out of other recordings,
    // is taken here: a pair exception lives on both bodies, and Undo must
    // bring it back on both.
    bool WantsRecord(long kind, TWorldObject* object) override;
    void Apply() override;

    const ObservableList& GetObjects() const { return *objects_; }

private:
    bool Copies() const;
    bool Removes() const;
    // Serialises the selection and puts it on the clipboard. A copy that
    // does not reach the clipboard leaves the paste stagger as it was.
    void CopySelection();

    TSelectMgr* selection_;
    std::unique_ptr<ObservableList> objects_;
};
