/*
 * Connects the libraries' class registrations with the factories and services this layer supplies.
 * It all happens inside one call_once, so later calls change nothing and concurrent callers wait
 * until the first has finished.
 */
#include "app/AppClasses.h"

#include <mutex>

#include "app/C3DListView.h"
#include "app/CChildFrame.h"
#include "app/InputSliderDialog.h"
#include "app/cad/CadClasses.h"
#include "app/import/TImportMgr.h"
#include "core/ClassRegistry.h"
#include "document/dialogs/JointPropertyPage.h"
#include "document/dialogs/PropertiesWindowItem.h"
#include "document/lists/ListRowModel.h"
#include "interaction/InteractionClasses.h"
#include "model/RunServices.h"
#include "render/RenderClasses.h"
#include "render/camera/ViewWindowFrame.h"

void RegisterAppClasses() {
    static std::once_flag once;
    // An exception leaving this block keeps the flag unset, and the next call would run every step
    // again from the top.
    std::call_once(once, [] {
        RegisterRenderClasses();
        RegisterInteractionClasses();
        AttachClassFactory(FourCC("iprt"), &MakeTaggedObject<TImportMgr>);
        AttachClassFactory(FourCC("Flot"), &MakeTaggedObject<PropertiesWindowItem>);
        SetInputSliderFactory(&GetInputSliderDialogFactory());
        SetJointPageServices(&JointPageWindow::Instance());
        RegisterCadClasses();
        // A 3D window's lists get their rows once, from whoever binds the
        // window first (its window item, or the window itself).
        SetListRowModelFactory([](ViewWindowFrame& frame) -> TWorldObject* {
            auto* child = dynamic_cast<CChildFrame*>(&frame);
            // Null means there is nothing to create: the frame is no CChildFrame, it has no list
            // view, or its list already has a model, which must not be replaced.
            if (!child || !child->GetListView() || child->GetListView()->GetModel()) return nullptr;
            return new ListRowModel(child->GetListView(), child->GetConnectionView());
        });
    });
}
