#include "interaction/TCameraTool.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "core/CVException.h"
#include "core/NumberFormat.h"
#include "core/Orientation.h"
#include "interaction/TBoxZoomTool.h"
#include "interaction/TRotateAroundTool.h"
#include "model/TWorld.h"
#include "platform/Clock.h"
#include "render/camera/TCameraBase.h"
#include "render/views/C3DOpenGLView.h"
#include "render/views/ViewTools.h"

namespace camera_tool_cpp {

constexpr double kPi = 3.14159265358979323846;
// The corner marks of the walk and pivot tools: each arm's length.
constexpr int kCornerMarkLength = 8;
// Dragging this many pixels multiplies the zoom by e (and moves in or out
// by the aim vector).
constexpr double kZoomPixels = 100.0;
constexpr double kMoveInOutPerPixel = 0.01;

C3DOpenGLView* RequireCameraView(C3DOpenGLView* view) {
    ThrowIfNull(view);
    return view;
}

// The world the tool's action belongs to: the camera's, or the view's when
// there is no camera.
TWorld* CameraToolWorld(C3DOpenGLView* view, TCameraBase* camera) {
    if (camera)
        if (TWorld* world = GetWorldOf(camera)) return world;
    return view->GetWorld();
}

}  // namespace camera_tool_cpp

// --- TCameraTool

TCameraTool::TCameraTool(unsigned commandId, C3DOpenGLView* view, TCameraBase* camera)
    : TToolBase(commandId, camera_tool_cpp::RequireCameraView(view),
                camera_tool_cpp::CameraToolWorld(view, camera), false),
      camera_(camera) {
    // Only the view changes: nothing for the undo history, the modified
    // flag or the run.
    SetModifies(false, false);
}

TCameraTool::~TCameraTool() = default;

TCameraBase* TCameraTool::GetLiveCamera() const {
    // The view forgets a camera that goes away; one it no longer shows is
    // not this tool's to move.
    C3DOpenGLView* view = GetView();
    return camera_ && view && view->GetCamera() == camera_ ? camera_ : nullptr;
}

bool TCameraTool::PassedThreshold(ScreenPoint& /*point*/) { return true; }

bool TCameraTool::HighlightsHover() { return false; }

void TCameraTool::OnHover(int x, int y, const PickHitList& /*hits*/, std::string& /*statusText*/) {
    HoverCursor(ScreenPoint{x, y});
}

void TCameraTool::HoverCursor(ScreenPoint /*point*/) {
    if (C3DOpenGLView* view = GetView()) view->SetSystemCursor(SystemCursor::SizeAll, true);
}

void TCameraTool::OnButtonDown(ScreenPoint start, int /*clicks*/) {
    TCameraBase* camera = GetLiveCamera();
    gestureStarted_ = camera != nullptr;
    if (!camera) return;
    startFrame_ = camera->GetLocalFrame();
    StartGesture(*camera, start);
}

void TCameraTool::OnMouseMove(ScreenPoint start, ScreenPoint /*previous*/, ScreenPoint point, bool /*moved*/,
                              int /*clicks*/) {
    TCameraBase* camera = GetLiveCamera();
    if (!camera || !gestureStarted_) return;
    StepGesture(*camera, start, point);
}

void TCameraTool::OnButtonUp(ScreenPoint start, ScreenPoint point) {
    TCameraBase* camera = GetLiveCamera();
    if (!camera || !gestureStarted_) return;
    gestureStarted_ = false;
    EndGesture(*camera, start, point);
    camera->UpdateView();
}

void TCameraTool::StartGesture(TCameraBase& /*camera*/, ScreenPoint /*start*/) {}

void TCameraTool::StepGesture(TCameraBase& /*camera*/, ScreenPoint /*start*/, ScreenPoint /*point*/) {}

void TCameraTool::EndGesture(TCameraBase& /*camera*/, ScreenPoint /*start*/, ScreenPoint /*point*/) {}

void TCameraTool::GetClientCentre(int& cx, int& cy, int& height) const {
    int width = 0;
    GetClientRect(width, height);
    cx = width / 2;
    cy = height / 2;
}

CoordinateFrame TCameraTool::Translated(const CoordinateFrame& frame, const Vector3& by) {
    CoordinateFrame moved = frame;
    const double shift[3] = {by.x, by.y, by.z};
    moved.TranslateLocal(shift);
    return moved;
}

// --- Walk and pivot

TRepeatCameraTool::TRepeatCameraTool(unsigned commandId, C3DOpenGLView* view, TCameraBase* camera)
    : TCameraTool(commandId, view, camera) {
    SetRepeatInterval(kRepeatInterval);
    ClientLineStyle solid;
    solid.dotted = false;
    solid.inverting = false;
    SetFeedbackStyle(solid);
}

void TRepeatCameraTool::StartGesture(TCameraBase& camera, ScreenPoint start) {
    lastTick_ = ui::TickCount();
    Vector3 base, aim;
    aimDistance_ = GetView()->GetPivotAtPoint(start.x, start.y, base, aim);
    camera.SetTrackedObject(&camera, 0.0, 0.0, -aimDistance_);
}

void TRepeatCameraTool::StepGesture(TCameraBase& camera, ScreenPoint start, ScreenPoint point) {
    const uint32_t now = ui::TickCount();
    // Unsigned: right across the wrap of the tick count.
    const double elapsed = static_cast<double>(now - lastTick_);
    const double t = std::clamp(elapsed * kTimeMultiplier, kMinStepTime, kMaxStepTime);
    CoordinateFrame frame = camera.GetLocalFrame();
    Step(frame, point.x - start.x, point.y - start.y, t);
    camera.SetLocalFrame(frame);
    lastTick_ = now;
}

void TRepeatCameraTool::DrawFeedback(ScreenPoint start, ScreenPoint point, bool show, bool moved) {
    // The marks stay at the press: drawn with the first feedback, taken away
    // and put back with every move, taken away at the end.
    const int d = kDeadZone;
    const int arm = camera_tool_cpp::kCornerMarkLength;
    for (const int sx : {-1, 1}) {
        for (const int sy : {-1, 1}) {
            const ScreenPoint corner{start.x + sx * d, start.y + sy * d};
            DrawFeedbackLine(corner, ScreenPoint{corner.x - sx * arm, corner.y});
            DrawFeedbackLine(corner, ScreenPoint{corner.x, corner.y - sy * arm});
        }
    }
    TCameraTool::DrawFeedback(start, point, show, moved);
}

void TWalkTool::Step(CoordinateFrame& frame, int dx, int dy, double t) {
    if (std::abs(dy) > kDeadZone) {
        // Below the press backwards, above it forwards: the view looks down -z.
        const double along[3] = {0.0, 0.0, t * (dy / static_cast<double>(kDeadZone)) * GetAimDistance() * kForwardFactor};
        frame.TranslateLocal(along);
    }
    if (std::abs(dx) > kDeadZone) {
        const double a = t * (-dx / static_cast<double>(kDeadZone)) * camera_tool_cpp::kPi * kTurnFactor;
        frame.PostRotate(Orientation(0.0, a, 0.0));
    }
}

void TPivotTool::Step(CoordinateFrame& frame, int dx, int dy, double t) {
    if (std::abs(dy) > kDeadZone) {
        const double a = t * (-dy / static_cast<double>(kDeadZone)) * camera_tool_cpp::kPi * kTurnFactor;
        frame.PostRotate(Orientation(a, 0.0, 0.0));
    }
    if (std::abs(dx) > kDeadZone) {
        const double a = t * (-dx / static_cast<double>(kDeadZone)) * camera_tool_cpp::kPi * kTurnFactor;
        frame.PostRotate(Orientation(0.0, 0.0, a));
    }
}

// --- Zoom

void TZoomTool::HoverCursor(ScreenPoint /*point*/) {
    if (C3DOpenGLView* view = GetView()) view->SetSystemCursor(SystemCursor::SizeNorthSouth, true);
}

void TZoomTool::StartGesture(TCameraBase& camera, ScreenPoint /*start*/) { startZoom_ = camera.GetIsoZoom(); }

void TZoomTool::StepGesture(TCameraBase& camera, ScreenPoint start, ScreenPoint point) {
    const double f = std::exp((start.y - point.y) / camera_tool_cpp::kZoomPixels);
    camera.SetIsoZoom(startZoom_ * f);
    int cx = 0, cy = 0, h = 0;
    GetClientCentre(cx, cy, h);
    if (h < 1) return;
    // The eye moves so that the point under the press stays put: a point u
    // view heights right of the centre lies u z from the eye's line.
    const double u = static_cast<double>(cx - start.x) / h;
    const double v = static_cast<double>(start.y - cy) / h;
    const double z = camera.GetIsoZoom();
    const double k = z * (1.0 - 1.0 / f);
    camera.SetLocalFrame(Translated(GetStartFrame(), Vector3(u * k, v * k, 0.0)));
}

// --- Pan

void TPanTool::StartGesture(TCameraBase& camera, ScreenPoint start) {
    GetView()->GetPixelSize(start.x, start.y, pixelWidth_, pixelHeight_);
    camera.SetTrackedObject(&camera, 0.0, 0.0, 0.0);
}

void TPanTool::StepGesture(TCameraBase& camera, ScreenPoint start, ScreenPoint point) {
    const Vector3 by(-pixelWidth_ * (point.x - start.x), -pixelHeight_ * (start.y - point.y), 0.0);
    camera.SetLocalFrame(Translated(GetStartFrame(), by));
}

// --- Move in or away

void TMoveInOutTool::HoverCursor(ScreenPoint /*point*/) {
    if (C3DOpenGLView* view = GetView()) view->SetSystemCursor(SystemCursor::SizeNorthSouth, true);
}

void TMoveInOutTool::StartGesture(TCameraBase& camera, ScreenPoint start) {
    GetView()->GetPivotAtPoint(start.x, start.y, base_, aim_);
    camera.SetTrackedObject(&camera, 0.0, 0.0, -aim_.Length());
}

void TMoveInOutTool::StepGesture(TCameraBase& camera, ScreenPoint start, ScreenPoint point) {
    const double k = (point.y - start.y) * camera_tool_cpp::kMoveInOutPerPixel;
    const Vector3 by(2.0 * aim_.x * k, 2.0 * aim_.y * k, aim_.z * k);
    camera.SetLocalFrame(Translated(GetStartFrame(), by));
}

// --- Makers

void RegisterCameraToolMakers() {
    struct Entry {
        ToolClass toolClass;
        std::unique_ptr<ViewTool> (*make)(const ToolRequest&);
    };
    static const Entry entries[] = {
        {ToolClass::TWalkTool,
         [](const ToolRequest& r) -> std::unique_ptr<ViewTool> {
             return std::make_unique<TWalkTool>(r.commandId, r.view, r.camera);
         }},
        {ToolClass::TPivotTool,
         [](const ToolRequest& r) -> std::unique_ptr<ViewTool> {
             return std::make_unique<TPivotTool>(r.commandId, r.view, r.camera);
         }},
        {ToolClass::TZoomTool,
         [](const ToolRequest& r) -> std::unique_ptr<ViewTool> {
             return std::make_unique<TZoomTool>(r.commandId, r.view, r.camera);
         }},
        {ToolClass::TBoxZoomTool,
         [](const ToolRequest& r) -> std::unique_ptr<ViewTool> {
             return std::make_unique<TBoxZoomTool>(r.commandId, r.view, r.camera);
         }},
        {ToolClass::TRotateAroundTool,
         [](const ToolRequest& r) -> std::unique_ptr<ViewTool> {
             return std::make_unique<TRotateAroundTool>(r.commandId, r.view, r.camera);
         }},
        {ToolClass::TPanTool,
         [](const ToolRequest& r) -> std::unique_ptr<ViewTool> {
             return std::make_unique<TPanTool>(r.commandId, r.view, r.camera);
         }},
        {ToolClass::TMoveInOutTool,
         [](const ToolRequest& r) -> std::unique_ptr<ViewTool> {
             return std::make_unique<TMoveInOutTool>(r.commandId, r.view, r.camera);
         }},
    };
    for (const Entry& entry : entries) SetToolMaker(entry.toolClass, entry.make);
}
