#include "model/PrimitiveBodyClasses.h"

#include <mutex>

#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "model/TBoxBody.h"
#include "model/TCylinderBody.h"
#include "model/TMeshBody.h"
#include "model/TPolygonBody.h"
#include "model/TSphereBody.h"

void RegisterPrimitiveBodyClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCoreClasses();
        AttachClassFactory(FourCC("MBox"), &MakeTaggedObject<TBoxBody>);
        AttachClassFactory(FourCC("Sphr"), &MakeTaggedObject<TSphereBody>);
        AttachClassFactory(FourCC("Cyli"), &MakeTaggedObject<TCylinderBody>);
        AttachClassFactory(FourCC("Poly"), &MakeTaggedObject<TPolygonBody>);
        AttachClassFactory(FourCC("PMsh"), &MakeTaggedObject<TMeshBody>);
    });
}
