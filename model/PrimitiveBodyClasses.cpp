/*
 * Attaches a factory to each of the five primitive body tags, so that a body can be created from
 * its tag alone. The core class table is registered first, and the once flag keeps repeated calls
 * from attaching anything again.
 */
#include "model/PrimitiveBodyClasses.h"

#include <mutex>

#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/Tags.h"
#include "model/TBoxBody.h"
#include "model/TCylinderBody.h"
#include "model/TMeshBody.h"
#include "model/TPolygonBody.h"
#include "model/TSphereBody.h"

void RegisterPrimitiveBodyClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCoreClasses();
        AttachClassFactory(tags::kMBox, &MakeTaggedObject<TBoxBody>);
        AttachClassFactory(tags::kSphr, &MakeTaggedObject<TSphereBody>);
        AttachClassFactory(tags::kCyli, &MakeTaggedObject<TCylinderBody>);
        AttachClassFactory(tags::kPoly, &MakeTaggedObject<TPolygonBody>);
        AttachClassFactory(tags::kPMsh, &MakeTaggedObject<TMeshBody>);
    });
}
