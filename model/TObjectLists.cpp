/*
 * Sorts the objects of a document into lists by kind and takes them out again when they leave.
 * AddObject files an object and makes it a child, and that tie brings OnChildRemoved when it goes.
 */
#include "model/TObjectLists.h"

#include "core/CoreClasses.h"
#include "core/Tags.h"
#include "model/TWorld.h"

TObjectLists::TObjectLists() : TGroup(true, false) {}

const ClassTagEntry& TObjectLists::GetClassEntry() const {
    // The comma operator registers the core classes before the lookup, and the static makes both
    // happen once.
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(kListsTag));
    return entry;
}

void TObjectLists::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(kListsTag); }

void TObjectLists::AddObject(TWorldObject* object) {
    // The qualified call matters: a plain OnObjectAdded would reach this class's override, which
    // calls AddObject again without end.
    TGroup::OnObjectAdded(object);
    if (!object) return;
    PlacedList* list = nullptr;
    if (object->IsKindOfTag(tags::kCoord))
        list = &coords_;
    else if (object->IsKindOfTag(tags::kMass))
        list = &bodies_;
    else if (object->IsKindOfTag(tags::kCnst))
        list = &constraints_;
    else if (object->IsKindOfTag(tags::kmetr))
        list = &meters_;
    else if (object->IsKindOfTag(tags::kInpt))
        list = &inputs_;
    if (!list || list->Find(object)) return;
    list->Add(object);
    AddChild(object);
}

void TObjectLists::OnChildRemoved(TWorldObject* child) {
    for (PlacedList* list : {&bodies_, &constraints_, &coords_, &meters_, &inputs_})
        while (long index = list->Find(child)) list->RemoveAt(index);
    TGroup::OnChildRemoved(child);
}

TObjectLists* FindObjectLists(TWorld* world) {
    if (!world) return nullptr;
    return dynamic_cast<TObjectLists*>(world->GetObjectByTag(TObjectLists::kListsTag));
}
