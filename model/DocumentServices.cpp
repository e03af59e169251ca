#include "model/DocumentServices.h"

#include "core/ClassRegistry.h"
#include "model/TWorld.h"

namespace {
const FourCC kSelectionManagerTag("Sele");
}  // namespace

SelectionManagerServices* FindSelectionManager(TWorld* world) {
    if (!world) return nullptr;
    return dynamic_cast<SelectionManagerServices*>(world->FindObjectByTag(kSelectionManagerTag, false));
}

SelectionManagerServices* GetSelectionManager(TWorld* world) {
    if (!world) return nullptr;
    if (SelectionManagerServices* found = FindSelectionManager(world)) return found;
    const ClassTagEntry* entry = ClassRegistry::Global().Find(kSelectionManagerTag);
    if (!entry || entry->IsAbstract() || !entry->HasFactory()) return nullptr;
    return dynamic_cast<SelectionManagerServices*>(world->GetObjectByTag(kSelectionManagerTag));
}
