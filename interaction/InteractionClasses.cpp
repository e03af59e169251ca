#include "interaction/InteractionClasses.h"

#include <mutex>

#include "core/ClassRegistry.h"
#include "interaction/TSpaceMgr.h"
#include "model/ModelClasses.h"

void RegisterInteractionClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterModelClasses();
        AttachClassFactory(FourCC("SMgr"), &MakeTaggedObject<TSpaceMgr>);
    });
}
