#pragma once
// The camera navigation tools: mouse gestures that fly the camera of a 3D
// view. They write the camera's local frame and zoom directly and never touch
// the model: each is an edit action that is neither undoable nor modifying,
// so committing it leaves the undo history, the modified flag and the run as
// they were. The end of a gesture records the camera's view in its history.
//
// A tool is bound to the camera its view showed when it was made; when the
// view has no camera, or shows another one by the time the mouse goes down,
// every step of the gesture does nothing.
//
// This header holds the shared base and the small tools; the box zoom and
// the rotate-around tool have headers of their own.

#include <cstdint>

#include "core/CoordinateFrame.h"
#include "core/Vector3.h"
#include "interaction/TToolBase.h"

class TCameraBase;

class TCameraTool : public TToolBase {
public:
    // Throws CVException when the view is null. The camera may be null.
    TCameraTool(unsigned commandId, C3DOpenGLView* view, TCameraBase* camera);
    ~TCameraTool() override;

    // A drag begins with the first move: no delay, no distance.
    bool PassedThreshold(ScreenPoint& point) override;
    // Hovering over objects does not highlight them.
    bool HighlightsHover() override;
    // Shows the tool's cursor (HoverCursor).
    void OnHover(int x, int y, const PickHitList& hits, std::string& statusText) override;

    // Save the start frame, then StartGesture; a move runs StepGesture; the
    // release runs EndGesture and records the camera's view. All of them do
    // nothing without a live camera.
    void OnButtonDown(ScreenPoint start, int clicks) override;
    void OnMouseMove(ScreenPoint start, ScreenPoint previous, ScreenPoint point, bool moved, int clicks) override;
    void OnButtonUp(ScreenPoint start, ScreenPoint point) override;

    // The camera the tool was made for while its view still shows it, else
    // null.
    TCameraBase* GetLiveCamera() const;
    // The camera's local frame at the press.
    const CoordinateFrame& GetStartFrame() const { return startFrame_; }

protected:
    // The camera's frame is saved before StartGesture runs.
    virtual void StartGesture(TCameraBase& camera, ScreenPoint start);
    // A move, or a tick of the repeat timer (point unchanged).
    virtual void StepGesture(TCameraBase& camera, ScreenPoint start, ScreenPoint point);
    virtual void EndGesture(TCameraBase& camera, ScreenPoint start, ScreenPoint point);
    // The four arrows unless a tool says otherwise.
    virtual void HoverCursor(ScreenPoint point);

    // The client centre in whole pixels and the client height.
    void GetClientCentre(int& cx, int& cy, int& height) const;
    // The frame translated along its own axes.
    static CoordinateFrame Translated(const CoordinateFrame& frame, const Vector3& by);

private:
    TCameraBase* camera_;
    CoordinateFrame startFrame_;
    bool gestureStarted_ = false;
};

// Walking and pivoting: the camera keeps moving while the button is held
// with the pointer outside a dead zone around the press, faster the longer
// the time since the last step. Each move and each tick of the 50 ms repeat
// timer is one step.
class TRepeatCameraTool : public TCameraTool {
public:
    static constexpr uint32_t kRepeatInterval = 50;
    static constexpr int kDeadZone = 20;
    static constexpr double kTimeMultiplier = 3.0;
    static constexpr double kMinStepTime = 1.0;
    static constexpr double kMaxStepTime = 1000.0;
    static constexpr double kForwardFactor = 1e-5;
    // Multiplied by pi.
    static constexpr double kTurnFactor = 5e-6;

    TRepeatCameraTool(unsigned commandId, C3DOpenGLView* view, TCameraBase* camera);

    using TToolBase::DrawFeedback;
    // The corner marks of the dead zone around the press.
    void DrawFeedback(ScreenPoint start, ScreenPoint point, bool show, bool moved) override;

    // The distance to the scene under the press.
    double GetAimDistance() const { return aimDistance_; }

protected:
    void StartGesture(TCameraBase& camera, ScreenPoint start) override;
    void StepGesture(TCameraBase& camera, ScreenPoint start, ScreenPoint point) override;
    // Moves the frame for offsets (dx, dy) from the press and the step time t.
    virtual void Step(CoordinateFrame& frame, int dx, int dy, double t) = 0;

private:
    uint32_t lastTick_ = 0;
    double aimDistance_ = 0.0;
};

// Walk: up and down move along the view direction, left and right turn the
// camera about its own y axis.
class TWalkTool : public TRepeatCameraTool {
public:
    using TRepeatCameraTool::TRepeatCameraTool;

protected:
    void Step(CoordinateFrame& frame, int dx, int dy, double t) override;
};

// Pivot: up and down turn the camera about its own x axis, left and right
// about its own z axis.
class TPivotTool : public TRepeatCameraTool {
public:
    using TRepeatCameraTool::TRepeatCameraTool;

protected:
    void Step(CoordinateFrame& frame, int dx, int dy, double t) override;
};

// Zoom: dragging up 100 pixels multiplies the orthographic zoom by e; the
// point under the press stays where it is.
class TZoomTool : public TCameraTool {
public:
    using TCameraTool::TCameraTool;

protected:
    void StartGesture(TCameraBase& camera, ScreenPoint start) override;
    void StepGesture(TCameraBase& camera, ScreenPoint start, ScreenPoint point) override;
    void HoverCursor(ScreenPoint point) override;

private:
    double startZoom_ = 1.0;
};

// Pan: the camera moves parallel to the view plane so that the scene follows
// the pointer.
class TPanTool : public TCameraTool {
public:
    using TCameraTool::TCameraTool;

protected:
    void StartGesture(TCameraBase& camera, ScreenPoint start) override;
    void StepGesture(TCameraBase& camera, ScreenPoint start, ScreenPoint point) override;

private:
    double pixelWidth_ = 0.0;
    double pixelHeight_ = 0.0;
};

// Move in or away: dragging down 100 pixels moves the camera by the aim
// vector to the scene under the press, its sideways part doubled.
class TMoveInOutTool : public TCameraTool {
public:
    using TCameraTool::TCameraTool;

    const Vector3& GetAimVector() const { return aim_; }
    const Vector3& GetBasePoint() const { return base_; }

protected:
    void StartGesture(TCameraBase& camera, ScreenPoint start) override;
    void StepGesture(TCameraBase& camera, ScreenPoint start, ScreenPoint point) override;
    void HoverCursor(ScreenPoint point) override;

private:
    Vector3 aim_{0.0, 0.0, 1.0};
    Vector3 base_;
};

// Gives the 3D views the makers of the camera tools.
void RegisterCameraToolMakers();
