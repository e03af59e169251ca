#include "app/automation/WorldObjectCollection.h"

#include "app/automation/DCVObject.h"
#include "app/automation/ItemLookup.h"
#include "core/ObjectLeaving.h"
#include "core/TWorldObject.h"
#include "model/TWorld.h"

int32_t WorldObjectCollection::GetCount() const { return static_cast<int32_t>(GetList().GetCount()); }

DispatchPtr WorldObjectCollection::GetItem(const Variant& index) const {
    return DCVObject::WrapObject(FindListItem(GetList(), index));
}

void WorldObjectCollection::Remove(const Variant& index) {
    TWorldObject* object = FindListItemOrObject(GetList(), index);
    if (!object) return;
    C3DDoc* document = GetDocument();
    CommitEdit();
    // Whatever the edit set off (the run stopping, undo steps dropped) may
    // have taken the object along already.
    if (!GetList().Find(object)) return;
    // What goes with the object (a meter that measured only it) goes now.
    AnnounceObjectLeaving(object, nullptr);
    object->Destroy();
    document->SetModifiedFlag(true);
}

TWorldObject* WorldObjectCollection::AddToWorld(C3DDoc* document, TWorldObject* object) {
    TWorld& world = document->GetWorld();
    object->SetId(world.NewObjectId());
    try {
        world.AddChild(object);
    } catch (...) {
        object->Destroy();
        throw;
    }
    return object;
}
