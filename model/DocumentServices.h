#pragma once
// What the world model needs of the document library, which sits above it:
// the world's selection manager ("Sele"). The document library's selection
// manager implements the interface and registers its factory under "Sele";
// in a world without one there is simply no selection to follow.
//
// Undoable edits reach the model as TEditAction (core), into which objects
// record what an edit touches.

class ObservableList;
class TWorld;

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
