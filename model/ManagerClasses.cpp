/*
 * Attaches the creation functions of the edit-plane manager, joiner and floor manager to their
 * class tags, once per process, with the core class table registered before the first attachment.
 */
#include "model/ManagerClasses.h"

#include <mutex>

#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/Tags.h"
#include "model/Joiner.h"
#include "model/TEditPlaneMgr.h"
#include "model/TFloorMgr.h"

void RegisterManagerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCoreClasses();
        AttachClassFactory(TEditPlaneMgr::kEditPlaneTag, &TEditPlaneMgr::CreateObject);
        AttachClassFactory(tags::kJoin, &Joiner::CreateObject);
        AttachClassFactory(TFloorMgr::kFloorManagerTag, &TFloorMgr::CreateObject);
    });
}
