/*
 * Reaches the world's space manager through its interface and boxes in a list of objects.
 * GetWorldSymbolSize relies on GetSpaceManager, which creates a manager only when FindSpaceManager
 * has none to offer, and falls back to the default size.
 */
#include "model/InteractionServices.h"

#include "core/ClassRegistry.h"
#include "core/TBoundingBox.h"
#include "core/Tags.h"
#include "model/T3DObject.h"
#include "model/TWorld.h"

SpaceManagerServices* FindSpaceManager(TWorld* world) {
    if (!world) return nullptr;
    return dynamic_cast<SpaceManagerServices*>(world->FindObjectByTag(tags::kSpaceManager, false));
}

SpaceManagerServices* GetSpaceManager(TWorld* world) {
    if (!world) return nullptr;
    if (SpaceManagerServices* found = FindSpaceManager(world)) return found;
    // Without its library the class has no factory; asking the world would
    // only throw.
    const ClassTagEntry* entry = ClassRegistry::Global().Find(tags::kSpaceManager);
    if (!entry || entry->IsAbstract() || !entry->HasFactory()) return nullptr;
    return dynamic_cast<SpaceManagerServices*>(world->GetObjectByTag(tags::kSpaceManager));
}

double GetWorldSymbolSize(const TWorldObject* object) {
    if (!object) return kDefaultSymbolSize;
    // The object may be the world itself. The const is cast away because looking up the manager
    // may create it.
    auto* world = dynamic_cast<TWorld*>(const_cast<TWorldObject*>(object));
    if (!world) world = dynamic_cast<TWorld*>(object->GetWorld());
    SpaceManagerServices* manager = GetSpaceManager(world);
    return manager ? manager->GetSymbolSize() : kDefaultSymbolSize;
}

void ComputeObjectsBox(const TIndexedArray<TWorldObject*>& objects, TBoundingBox& out) {
    out.Reset();
    for (long i = 1; i <= objects.GetCount(); ++i) {
        const auto* object = dynamic_cast<const T3DObject*>(objects[i]);
        if (!object) continue;
        const Vector3& c = object->GetWorldFrame().GetOrigin();
        const double r = object->GetLargestExtent();
        // Two opposite corners are enough to enclose the sphere: centre x 2 with radius 3 spans -1
        // to 5.
        const double lo[3] = {c.x - r, c.y - r, c.z - r};
        const double hi[3] = {c.x + r, c.y + r, c.z + r};
        out.AddPoint(lo);
        out.AddPoint(hi);
    }
}
