/*
 * Attaches the factories of the CAD link, model info and merge classes to their class tags.
 */
#include "app/cad/CadClasses.h"

#include <mutex>

#include "app/cad/CadLink.h"
#include "app/cad/TCadUpdate.h"
#include "core/ClassRegistry.h"

void RegisterCadClasses() {
    static std::once_flag once;
    // Repeated calls, even from several threads, attach the factories once; a concurrent caller
    // waits until they are attached.
    std::call_once(once, [] {
        AttachClassFactory(cad_tags::kLink, &CadLink::CreateObject);
        AttachClassFactory(cad_tags::kConstraintLink, &CadConstraintLink::CreateObject);
        AttachClassFactory(cad_tags::kCoordLink, &CadCoordLink::CreateObject);
        AttachClassFactory(cad_tags::kBodyLink, &CadBodyLink::CreateObject);
        AttachClassFactory(cad_tags::kModelInfo, &CadModelInfo::CreateObject);
        AttachClassFactory(TCadUpdate::kMergeTag, &TCadUpdate::CreateObject);
    });
}
