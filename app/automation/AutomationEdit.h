#pragma once
// Automation edits are not undoable. Before a call changes the world it
// commits an edit that changes nothing but stops the run and returns to
// frame 0, counts a modification of the document and, not being undoable,
// empties the undo and redo lists; the call then changes the objects
// directly.

class TWorld;

// Nothing without a world.
void CommitAutomationEdit(TWorld* world);
