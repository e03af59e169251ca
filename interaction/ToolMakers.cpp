/*
 * Fills the table that maps a tool class to a function building it from a ToolRequest. Most
 * entries share one template that passes only the view on, while two lambdas also forward the
 * command id and optional flags from the request's trailing arguments. The camera tools are added
 * by their own registration function, called last. Each maker registered here returns a newly made
 * tool that its caller owns.
 */
#include "interaction/ToolMakers.h"

#include <memory>

#include "interaction/ExtrudedPolygonTool.h"
#include "interaction/ResizeTracker.h"
#include "interaction/TBodySketchTool.h"
#include "interaction/TCameraTool.h"
#include "interaction/TCoordTool.h"
#include "interaction/TDragTool.h"
#include "interaction/TDragToolBase.h"
#include "interaction/TForceTool.h"
#include "interaction/TRotateTool.h"
#include "interaction/TSelectionTool.h"
#include "interaction/TTrackingAction.h"
#include "render/views/ViewTools.h"

namespace tool_makers_cpp {

// The request's trailing argument at `index`, or 0 when it has fewer.
long ExtraArgument(const ToolRequest& request, std::size_t index) {
    // A request may thus leave out trailing flags, and those read as false.
    return index < request.extra.size() ? request.extra[index] : 0;
}

// The maker of a tool built from the view alone.
template <class Tool>
ToolMaker ViewOnlyMaker() {
    // Tool needs a constructor taking the view alone. The request's command id and extra arguments
    // are ignored; TClickSelectTracker, for one, supplies its own command.
    return [](const ToolRequest& request) -> std::unique_ptr<ViewTool> { return std::make_unique<Tool>(request.view); };
}

}  // namespace tool_makers_cpp

void RegisterToolMakers() {
    SetToolMaker(ToolClass::TSelectionTool, [](const ToolRequest& request) -> std::unique_ptr<ViewTool> {
        // The first flag is the undoable one, the second the one TTrackingAction passes as false.
        // Trailing arguments holding just 1 give true and false.
        return std::make_unique<TSelectionTool>(request.commandId, request.view,
                                                tool_makers_cpp::ExtraArgument(request, 0) != 0,
                                                tool_makers_cpp::ExtraArgument(request, 1) != 0);
    });
    SetToolMaker(ToolClass::TSphereTool, tool_makers_cpp::ViewOnlyMaker<TSphereTool>());
    SetToolMaker(ToolClass::TBoxTool, tool_makers_cpp::ViewOnlyMaker<TBoxTool>());
    SetToolMaker(ToolClass::TCylinderTool, tool_makers_cpp::ViewOnlyMaker<TCylinderTool>());
    SetToolMaker(ToolClass::ExtrudedPolygonTool, tool_makers_cpp::ViewOnlyMaker<ExtrudedPolygonTool>());
    SetToolMaker(ToolClass::TCoordTool, tool_makers_cpp::ViewOnlyMaker<TCoordTool>());
    SetToolMaker(ToolClass::TForceTool, tool_makers_cpp::ViewOnlyMaker<TForceTool>());
    SetToolMaker(ToolClass::TTorqueTool, tool_makers_cpp::ViewOnlyMaker<TTorqueTool>());
    SetToolMaker(ToolClass::TClickSelectTracker, tool_makers_cpp::ViewOnlyMaker<TClickSelectTracker>());
    SetToolMaker(ToolClass::TContextMenuTracker, tool_makers_cpp::ViewOnlyMaker<TContextMenuTracker>());
    SetToolMaker(ToolClass::ResizeTracker, tool_makers_cpp::ViewOnlyMaker<ResizeTracker>());
    // Takes one trailing flag where TSelectionTool takes two; further arguments have no effect.
    SetToolMaker(ToolClass::TDragToolBase, [](const ToolRequest& request) -> std::unique_ptr<ViewTool> {
        return std::make_unique<TDragToolBase>(request.commandId, request.view,
                                               tool_makers_cpp::ExtraArgument(request, 0) != 0);
    });
    SetToolMaker(ToolClass::TDragTool, tool_makers_cpp::ViewOnlyMaker<TDragTool>());
    SetToolMaker(ToolClass::TRotateTool, tool_makers_cpp::ViewOnlyMaker<TRotateTool>());
    RegisterCameraToolMakers();
}
