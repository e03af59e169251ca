/*
 * Makes the document layer known to the layers below it, which create objects by tag and actions
 * through function pointers. RegisterDocumentClasses attaches a factory for each tag, then
 * installs the meter view factory, unless one is already set, and the two action makers. Objects
 * with these tags can be made by tag only after it has run.
 */
#include "document/DocumentClasses.h"

#include <memory>
#include <mutex>

#include "core/ClassRegistry.h"
#include "core/Tags.h"
#include "document/TActionMgr.h"
#include "document/TDialogEditAction.h"
#include "document/TEditAction.h"
#include "document/TPasteStagger.h"
#include "document/TSelectMgr.h"
#include "document/export/TAnnotation.h"
#include "document/export/TLoadTransferMgr.h"
#include "document/export/TMeterExporter.h"
#include "document/export/TVideoExporter.h"
#include "document/meters/CMeterView.h"
#include "document/meters/TMeter.h"
#include "document/meters/TMeterCreator.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "document/run/TRunControl.h"
#include "model/DocumentServices.h"
#include "model/ModelClasses.h"

namespace {

// These two functions give the concrete actions the plain signatures the makers expect, handing
// the new action to the caller as an owned EditRecorder.
std::unique_ptr<EditRecorder> NewObjectListAction(TWorld* world, bool modifies) {
    return std::make_unique<TObjectListAction>(world, modifies);
}

std::unique_ptr<EditRecorder> NewDialogEditAction(unsigned commandId, unsigned dialogId, TWorldObject* target,
                                                  bool undoable, bool modifies) {
    return std::make_unique<TDialogEditAction>(commandId, dialogId, target, undoable, modifies);
}

}  // namespace

void RegisterDocumentClasses() {
    static std::once_flag once;
    // Later calls do nothing, and a call made from another thread meanwhile waits until the
    // registration is complete. If the registration throws, the flag stays unset and the next call
    // runs it again from the start.
    std::call_once(once, [] {
        // The model's classes are registered first, so callers need only this one function for
        // both layers.
        RegisterModelClasses();
        // The engine world has no tag of its own: only its derived classes
        // (the frame history) are made by tag.
        AttachClassFactory(EngineSettingsServices::kSettingsTag, &TEngineSettings::CreateObject);
        AttachClassFactory(RunHistoryServices::kHistoryTag, &KHistory::CreateObject);
        AttachClassFactory(TActionMgr::kActionMgrTag, &TActionMgr::CreateObject);
        AttachClassFactory(tags::kSelectionManager, &TSelectMgr::CreateObject);
        AttachClassFactory(TPasteStagger::kStaggerTag, &TPasteStagger::CreateObject);
        AttachClassFactory(TRunControl::kRunControlTag, &TRunControl::CreateObject);
        AttachClassFactory(tags::kmetr, &TMeter::CreateObject);
        AttachClassFactory(TMeterCreator::kCreatorTag, &TMeterCreator::CreateObject);
        AttachClassFactory(TMeterExporter::kExporterTag, &TMeterExporter::CreateObject);
        AttachClassFactory(TVideoExporter::kVideoExporterTag, &TVideoExporter::CreateObject);
        AttachClassFactory(TLoadTransferMgr::kManagerTag, &TLoadTransferMgr::CreateObject);
        AttachClassFactory(TAnnotation::kAnnotationTag, &TAnnotation::CreateObject);
        // Every meter gets its view, with or without a window for it.
        if (!GetMeterViewFactory()) SetMeterViewFactory(&GetMeterViewMaker());
        // The model's managers hand out these actions for their commands.
        SetObjectListActionMaker(&NewObjectListAction);
        SetDialogEditActionMaker(&NewDialogEditAction);
    });
}
