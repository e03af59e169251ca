#include "model/PlacementClasses.h"

#include <mutex>

#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "model/T3DObject.h"
#include "model/TCoord.h"
#include "model/TObjectLists.h"
#include "model/TWorldSizeNotifier.h"

void RegisterPlacementClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCoreClasses();
        AttachClassFactory(FourCC("3Obj"), &MakeTaggedObject<T3DObject>);
        AttachClassFactory(FourCC("Poit"), &MakeTaggedObject<TCoord>);
        AttachClassFactory(FourCC("oLis"), &MakeTaggedObject<TObjectLists>);
        AttachClassFactory(FourCC("Asyz"), &MakeTaggedObject<TWorldSizeNotifier>);
    });
}
