/*
 * Attaches factories for four placement classes, all made from the MakeTaggedObject template. The
 * once flag lets the first call do the work; a concurrent call waits until it has finished, and
 * later calls do nothing.
 */
#include "model/PlacementClasses.h"

#include <mutex>

#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/Tags.h"
#include "model/T3DObject.h"
#include "model/TCoord.h"
#include "model/TObjectLists.h"
#include "model/TWorldSizeNotifier.h"

void RegisterPlacementClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCoreClasses();
        AttachClassFactory(tags::k3Obj, &MakeTaggedObject<T3DObject>);
        AttachClassFactory(tags::kCoord, &MakeTaggedObject<TCoord>);
        AttachClassFactory(TObjectLists::kListsTag, &MakeTaggedObject<TObjectLists>);
        AttachClassFactory(TWorldSizeNotifier::kNotifierTag, &MakeTaggedObject<TWorldSizeNotifier>);
    });
}
