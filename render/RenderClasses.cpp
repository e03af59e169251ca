/*
 * Ties class tags to the functions that build cameras, the camera manager, the grid and the window
 * records, and supplies the service that builds vector displays for bodies and coords. Both happen
 * in one guarded step, so objects can be created by tag once RegisterRenderClasses has returned.
 */
#include "render/RenderClasses.h"

#include <mutex>

#include "core/ClassRegistry.h"
#include "core/Tags.h"
#include "document/DocumentClasses.h"
#include "model/RenderServices.h"
#include "model/TCoord.h"
#include "model/TMassBody.h"
#include "render/camera/TCameraBase.h"
#include "render/camera/TCameraMgr.h"
#include "render/camera/TGrid.h"
#include "render/camera/TVectorDisplay.h"
#include "render/camera/TViewWindowRecord.h"

namespace {

// Bodies and coords get their vector displays from here.
class VectorDisplayServices : public RenderServices {
public:
    TDocItem* CreateBodyVectorDisplay(TWorldObject* body) override {
        // Null or an object of another class fails the cast and gets no display.
        auto* massBody = dynamic_cast<TMassBody*>(body);
        return massBody ? new TBodyVectorDisplay(massBody) : nullptr;
    }
    TDocItem* CreatePointVectorDisplay(TWorldObject* coord) override {
        auto* point = dynamic_cast<TCoord*>(coord);
        return point ? new TPointVectorDisplay(point) : nullptr;
    }
};

}  // namespace

void RegisterRenderClasses() {
    static std::once_flag once;
    // Concurrent callers wait here until the first has finished registering.
    std::call_once(once, [] {
        RegisterDocumentClasses();
        AttachClassFactory(tags::kCAMR, &MakeTaggedObject<TCameraBase>);
        // Tags that differ only in letter case: "Camr" builds the converting camera, "CAMR" the
        // current one.
        AttachClassFactory(TCamera::kOldCameraTag, &MakeTaggedObject<TCamera>);
        AttachClassFactory(tags::kCameraManager, &MakeTaggedObject<TCameraMgr>);
        AttachClassFactory(tags::kgRID, &MakeTaggedObject<TGrid>);
        AttachClassFactory(tags::kViewWindowRecord, &MakeTaggedObject<TViewWindowRecord>);
        AttachClassFactory(tags::kFrameWindowRecord, &MakeTaggedObject<TFrameWindowRecord>);
        // Before any document loads, so every body and coord read carries
        // its vector display.
        static VectorDisplayServices services;
        // The address is handed over, so the object must be static to outlive this lambda.
        SetRenderServices(&services);
    });
}
