#include "render/RenderClasses.h"

#include <mutex>

#include "core/ClassRegistry.h"
#include "document/DocumentClasses.h"
#include "render/camera/TCameraBase.h"
#include "render/camera/TCameraMgr.h"
#include "render/camera/TGrid.h"

void RegisterRenderClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterDocumentClasses();
        AttachClassFactory(FourCC("CAMR"), &MakeTaggedObject<TCameraBase>);
        AttachClassFactory(FourCC("Camr"), &MakeTaggedObject<TCamera>);
        AttachClassFactory(FourCC("CMgr"), &MakeTaggedObject<TCameraMgr>);
        AttachClassFactory(FourCC("gRID"), &MakeTaggedObject<TGrid>);
    });
}
