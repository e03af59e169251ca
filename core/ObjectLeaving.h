#pragma once
// Telling a document that one of its objects leaves it. The object's
// observers hear an ObjectLeavingNotice; the objects whose formulas name it
// by its identifier (a meter's columns, a spring's force) do not watch it
// and are told directly, once each. Each records in the action what goes
// or changes with the object (a meter that measured only it goes too); the
// action is null for a removal no undo step records, and those told then
// only prepare for the object's going.

class EditRecorder;
class TWorldObject;

void AnnounceObjectLeaving(TWorldObject* object, EditRecorder* action);
