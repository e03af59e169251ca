/*
 * Keeps the process-wide pointer to the rendering services and the planar-edge switch in atomics,
 * and forwards display requests to whatever is installed.
 */
#include "model/RenderServices.h"

#include <atomic>

namespace {
std::atomic<RenderServices*> installedServices{nullptr};
std::atomic<bool> showPlanarEdges{false};
}  // namespace

void SetRenderServices(RenderServices* services) { installedServices.store(services); }

RenderServices* GetRenderServices() { return installedServices.load(); }

TDocItem* CreateBodyVectorDisplay(TWorldObject* body) {
    // The pointer is loaded once, so the test and the call use the same services even if another
    // thread replaces them in between.
    RenderServices* services = GetRenderServices();
    return services && body ? services->CreateBodyVectorDisplay(body) : nullptr;
}

TDocItem* CreatePointVectorDisplay(TWorldObject* coord) {
    RenderServices* services = GetRenderServices();
    return services && coord ? services->CreatePointVectorDisplay(coord) : nullptr;
}

bool GetShowPlanarEdges() { return showPlanarEdges.load(); }

void SetShowPlanarEdges(bool show) { showPlanarEdges.store(show); }
