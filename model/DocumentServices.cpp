/*
 * Links the world model to services defined in the library above it, without depending on that
 * library's classes. The selection manager is found through the world by its tag and reached
 * through an interface, while edit actions come from four process-wide function pointers. Until a
 * maker is installed, the matching Make function returns null, so callers must handle a missing
 * action.
 */
#include "model/DocumentServices.h"

#include <atomic>

#include "core/ClassRegistry.h"
#include "core/EditRecorder.h"
#include "core/Tags.h"
#include "model/TWorld.h"

namespace {

// Atomic, so a maker can be installed or removed while another thread requests an action.
std::atomic<ObjectListActionMaker> objectListMaker{nullptr};
std::atomic<DialogEditActionMaker> dialogEditMaker{nullptr};
std::atomic<FloorActionMaker> floorMaker{nullptr};
std::atomic<JoinConstraintActionMaker> joinConstraintMaker{nullptr};
}  // namespace

SelectionManagerServices* FindSelectionManager(TWorld* world) {
    if (!world) return nullptr;
    // The interface does not derive from TWorldObject, so the cast checks at run time that the
    // found object implements it; otherwise the result is null.
    return dynamic_cast<SelectionManagerServices*>(world->FindObjectByTag(tags::kSelectionManager, false));
}

SelectionManagerServices* GetSelectionManager(TWorld* world) {
    if (!world) return nullptr;
    if (SelectionManagerServices* found = FindSelectionManager(world)) return found;
    // The registry is consulted first, so the world is asked to create the object only when its
    // class is registered, concrete and has a factory.
    const ClassTagEntry* entry = ClassRegistry::Global().Find(tags::kSelectionManager);
    if (!entry || entry->IsAbstract() || !entry->HasFactory()) return nullptr;
    return dynamic_cast<SelectionManagerServices*>(world->GetObjectByTag(tags::kSelectionManager));
}

void SetObjectListActionMaker(ObjectListActionMaker maker) { objectListMaker.store(maker); }
void SetDialogEditActionMaker(DialogEditActionMaker maker) { dialogEditMaker.store(maker); }
void SetFloorActionMaker(FloorActionMaker maker) { floorMaker.store(maker); }
void SetJoinConstraintActionMaker(JoinConstraintActionMaker maker) { joinConstraintMaker.store(maker); }

std::unique_ptr<EditRecorder> MakeObjectListAction(TWorld* world, bool modifies) {
    // Loaded once into a local, so the pointer tested is the one called even if the maker is
    // replaced in between.
    const ObjectListActionMaker maker = objectListMaker.load();
    return maker ? maker(world, modifies) : nullptr;
}

std::unique_ptr<EditRecorder> MakeDialogEditAction(unsigned commandId, unsigned dialogId, TWorldObject* target,
                                                   bool undoable, bool modifies) {
    const DialogEditActionMaker maker = dialogEditMaker.load();
    return maker ? maker(commandId, dialogId, target, undoable, modifies) : nullptr;
}

std::unique_ptr<EditRecorder> MakeFloorAction(unsigned commandId, TFloorMgr& manager) {
    const FloorActionMaker maker = floorMaker.load();
    return maker ? maker(commandId, manager) : nullptr;
}

std::unique_ptr<EditRecorder> MakeJoinConstraintAction(unsigned commandId, TWorld* world, Joiner& joiner) {
    const JoinConstraintActionMaker maker = joinConstraintMaker.load();
    return maker ? maker(commandId, world, joiner) : nullptr;
}
