/*
 * Connects this library to the layers below through function pointers and factory objects, so that
 * they can create its managers, handlers and actions without including its headers. It has to run
 * before such objects are first asked for by tag.
 */
#include "interaction/InteractionClasses.h"

#include <mutex>

#include "core/ClassRegistry.h"
#include "core/Tags.h"
#include "core/UnitSystemItem.h"
#include "interaction/CAttachCoordSystemHandler.h"
#include "interaction/CCreateConstraintHandler.h"
#include "interaction/CGravityHandler.h"
#include "interaction/CGridSnapHandler.h"
#include "interaction/CGroundPlaneHandler.h"
#include "interaction/CInsertInputHandler.h"
#include "interaction/CNumbersUnitsHandler.h"
#include "interaction/TAssembler.h"
#include "interaction/TBodyBldr.h"
#include "interaction/TCollisionMgr.h"
#include "interaction/TDimensionMgr.h"
#include "interaction/TJoinConstraintAction.h"
#include "interaction/TPointBodyJoiner.h"
#include "interaction/TPositionChangeAction.h"
#include "interaction/TSpaceMgr.h"
#include "interaction/ToolMakers.h"
#include "model/DocumentServices.h"
#include "render/RenderClasses.h"

void RegisterInteractionClasses() {
    static std::once_flag once;
    // Concurrent callers wait until the first has finished, so nobody returns to a half-filled
    // registry. If a registration throws, the flag stays unset and the next call runs the whole
    // list again.
    std::call_once(once, [] {
        RegisterRenderClasses();
        AttachClassFactory(tags::kSpaceManager, &MakeTaggedObject<TSpaceMgr>);
        AttachClassFactory(TDimensionMgr::kTag, &MakeTaggedObject<TDimensionMgr>);
        AttachClassFactory(TBodyBldr::kBodyBuilderTag, &TBodyBldr::CreateObject);
        AttachClassFactory(TAssembler::kTag, &MakeTaggedObject<TAssembler>);
        AttachClassFactory(TPointBodyJoiner::kTag, &TPointBodyJoiner::CreateObject);
        SetPositionChangeMaker(&MakeJoinedPositionChange);
        SetInsertInputHandlerFactory(&CInsertInputHandler::Factory());
        SetGravityHandlerFactory(&CGravityHandler::Factory());
        SetAttachCoordSystemHandlerFactory(&CAttachCoordSystemHandler::Factory());
        // The address stays good after this call because Factory returns a function-local static,
        // which lives until the program ends.
        SetNumbersUnitsHandlerFactory(&CNumbersUnitsHandler::Factory());
        AttachClassFactory(TCollisionMgr::kTag, &MakeTaggedObject<TCollisionMgr>);
        TSpaceMgr::SetHandlerFactory(&CGridSnapHandler::Factory());
        SetGroundPlaneHandlerFactory(&CGroundPlaneHandler::Factory());
        SetFloorActionMaker(&TFloorAction::Make);
        SetCreateConstraintHandlerFactory(&CCreateConstraintHandler::Factory());
        SetJoinConstraintActionMaker(&TJoinConstraintAction::Make);
        RegisterToolMakers();
    });
}
