#include "app/AppClasses.h"

#include <mutex>

#include "app/cad/CadClasses.h"
#include "app/InputSliderDialog.h"
#include "app/PropertiesWindowItem.h"
#include "app/import/TImportMgr.h"
#include "core/ClassRegistry.h"
#include "interaction/InteractionClasses.h"
#include "model/RunServices.h"
#include "render/RenderClasses.h"

void RegisterAppClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterRenderClasses();
        RegisterInteractionClasses();
        AttachClassFactory(FourCC("iprt"), &MakeTaggedObject<TImportMgr>);
        AttachClassFactory(FourCC("Flot"), &MakeTaggedObject<PropertiesWindowItem>);
        SetInputSliderFactory(&GetInputSliderDialogFactory());
        RegisterCadClasses();
    });
}
