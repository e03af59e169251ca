#pragma once
// What the world model needs of the document library, which sits above it:
// the world's selection manager ("Sele"). The document library's selection
// manager implements the interface and registers its factory under "Sele";
// in a world without one there is simply no selection to follow.
//
// Undoable edits reach the model as EditRecorder (core), into which objects
// record what an edit touches. The actions that managers return for their
// commands are made through the makers below, which the libraries defining
// those actions install at start-up.

#include <memory>

class Joiner;
class ObservableList;
class EditRecorder;
class TFloorMgr;
class TWorld;
class TWorldObject;

class SelectionManagerServices {
public:
    virtual ~SelectionManagerServices() = default;

    // The selected objects; the list announces additions and removals.
    virtual ObservableList& GetSelection() = 0;
    // Clears the selected state of every selected object.
    virtual void DeselectAll() = 0;
};

// The world's selection manager, or null; nothing is created.
SelectionManagerServices* FindSelectionManager(TWorld* world);
// The world's selection manager, created when missing; null when the world
// is null or no selection-manager class can be made.
SelectionManagerServices* GetSelectionManager(TWorld* world);

// Makers of the edit actions the model's managers hand out for their
// commands. Each is installed by the library that defines the action (null
// removes it); without one the command offers no action, while the work the
// manager itself does for the command happens all the same.
//
// An action over a list of objects of the world; `modifies` says whether
// committing it marks the document changed.
using ObjectListActionMaker = std::unique_ptr<EditRecorder> (*)(TWorld* world, bool modifies);
// An action that edits one target object through a dialog template.
using DialogEditActionMaker = std::unique_ptr<EditRecorder> (*)(unsigned commandId, unsigned dialogId,
                                                                 TWorldObject* target, bool undoable,
                                                                 bool modifies);
// The ground toggle: carrying it out calls the manager's ToggleFloor.
using FloorActionMaker = std::unique_ptr<EditRecorder> (*)(unsigned commandId, TFloorMgr& manager);
// The join of one constraint over the joiner's ends.
using JoinConstraintActionMaker = std::unique_ptr<EditRecorder> (*)(unsigned commandId, TWorld* world,
                                                                     Joiner& joiner);

void SetObjectListActionMaker(ObjectListActionMaker maker);
void SetDialogEditActionMaker(DialogEditActionMaker maker);
void SetFloorActionMaker(FloorActionMaker maker);
void SetJoinConstraintActionMaker(JoinConstraintActionMaker maker);

// A new action from the installed maker; null without one.
std::unique_ptr<EditRecorder> MakeObjectListAction(TWorld* world, bool modifies);
std::unique_ptr<EditRecorder> MakeDialogEditAction(unsigned commandId, unsigned dialogId, TWorldObject* target,
                                                   bool undoable, bool modifies);
std::unique_ptr<EditRecorder> MakeFloorAction(unsigned commandId, TFloorMgr& manager);
std::unique_ptr<EditRecorder> MakeJoinConstraintAction(unsigned commandId, TWorld* world, Joiner& joiner);
