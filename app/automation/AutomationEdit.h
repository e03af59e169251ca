#pragma once
// Automation edits are not undoable. Before a call changes the world it
// commits an edit that changes nothing but stops the run and returns to
// frame 0, counts a modification of the document and, not being undoable,
// empties the undo and redo lists; the call then changes the objects
// directly.

class TWorld;

// Nothing without a world.
void CommitAutomationEdit(TWorld* world);

// A change that is saved with the document but leaves the run as it is (a
// name, the look of a body, an input's value): the document is marked
// modified, so that closing it asks about it and Close(True) keeps it.
void MarkDocumentModified(TWorld* world);
