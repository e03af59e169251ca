#pragma once
// The mouse tools of a concrete 3D view. Each tool mode (the command id of
// the tool the user chose) stands for one tool class with its constructor
// arguments; the interaction layer, which owns the tool classes, registers a
// maker per class at start-up. The view asks the maker of the class. A tool
// command whose class has no maker is disabled, so that its button turns on
// by itself when the maker arrives. A class without a maker gets the
// selection tool of its mode, which changes nothing; a camera class, or any
// class while the selection tool has no maker either, gets the stand-in
// navigation tool below, so that a view can always at least turn its camera.

#include <functional>
#include <memory>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/Vector3.h"
#include "render/views/ViewTool.h"

class C3DOpenGLView;
class TCameraBase;

// The tool classes, named as the interaction layer names them.
enum class ToolClass {
    TBoxTool,
    TCylinderTool,
    TSphereTool,
    ExtrudedPolygonTool,
    TCoordTool,
    TForceTool,
    TTorqueTool,
    TDragToolBase,
    TRotateTool,
    ResizeTracker,
    TDragTool,
    TClickSelectTracker,
    TZoomTool,
    TBoxZoomTool,
    TPanTool,
    TMoveInOutTool,
    TRotateAroundTool,
    TWalkTool,
    TPivotTool,
    TSelectionTool,
    TContextMenuTracker,
};

// What to build: the class and its constructor arguments.
struct ToolRequest {
    ToolClass toolClass = ToolClass::TSelectionTool;
    // The first argument: the command id the tool is built for.
    unsigned commandId = 0;
    // The second: the view.
    C3DOpenGLView* view = nullptr;
    // The camera tools take the view's camera (which may be null) third.
    bool takesCamera = false;
    TCameraBase* camera = nullptr;
    // The arguments after those: the perpendicular flag of TDragToolBase,
    // (0, 1) for TSelectionTool, none for the others.
    std::vector<long> extra;
};

// The tool a tool mode builds, without view and camera. In perspective
// cmd::kMoveOrZoom moves the camera in or out; otherwise it zooms. Ids the table does
// not know build the selection tool for that id.
ToolRequest DescribeToolForMode(unsigned toolMode, bool perspective);

using ToolMaker = std::function<std::unique_ptr<ViewTool>(const ToolRequest&)>;

// Registers the maker of a class (an empty maker removes it).
void SetToolMaker(ToolClass toolClass, ToolMaker maker);
bool HasToolMaker(ToolClass toolClass);
// Whether the class the mode builds has a maker of its own (the class of
// cmd::kMoveOrZoom depends on the projection).
bool HasToolMakerForMode(unsigned toolMode, bool perspective);
// Every maker removed.
void ClearToolMakers();
// The maker's tool; null when the class has no maker or the maker made none.
std::unique_ptr<ViewTool> MakeRegisteredTool(const ToolRequest& request);

// The view's tool when no maker exists: a left drag orbits the view's camera
// about the scene point under the button-down point, one degree per pixel
// about the camera's own axes: by minus the vertical offset about x and
// minus the horizontal offset about y. The camera's local frame is set at
// every step; the end of the drag records the view in the
// camera's history. It changes only the view: nothing enters the undo
// history and the document is not marked modified.
class StandInNavigationTool : public ViewTool {
public:
    explicit StandInNavigationTool(C3DOpenGLView& view) : view_(view) {}

    void HandleMouse(int phase, ScreenPoint point, int buttonState) override;
    bool IsTrackingFinished(bool buttonDown, int /*clicks*/) override { return !buttonDown; }
    // A cancelled drag puts the camera back where it started.
    void EndTracking(bool cancelled, bool aborted) override;
    bool HandleKey(int /*keyCode*/) override { return false; }
    void GetStatusText(int, int, const PickHitList&, std::string&) override {}
    bool AcceptsHoverFeedback() override { return false; }
    void DrawFeedback() override {}
    void Commit() override;

    // The orbit point of the drag, in the camera's coordinates.
    const Vector3& GetPivot() const { return pivot_; }

private:
    // The camera the drag started with, while the view still shows it.
    TCameraBase* LiveCamera() const;
    void Orbit(ScreenPoint point);

    C3DOpenGLView& view_;
    TCameraBase* camera_ = nullptr;
    CoordinateFrame start_;
    Vector3 pivot_;
    ScreenPoint down_;
    bool moved_ = false;
};
