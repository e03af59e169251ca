#pragma once
// The tools that draw a body on the view's drawing plane: a sphere, a box, a
// cylinder (here) and an extruded polygon (ExtrudedPolygonTool). The body is
// made at the press and shaped while the pointer moves; the box and the
// cylinder then take a height in a second stage, the polygon its extrusion.
//
// Either style works: press, drag, release; or click, move, click. A release
// within kClickLimit ms of its press counts as a click, and the gesture then
// goes on with clicks (click mode) until the body is complete. The tool
// keeps the mouse until StageDone says the gesture is complete, or a key or
// a failed height pick finished it.
//
// Points are coordinates of the plane frame taken at the press: x and y on
// the plane, z the height above it.

#include <cstdint>
#include <memory>

#include "core/CoordinateFrame.h"
#include "core/Vector3.h"
#include "interaction/TDragSketchToolBase.h"
#include "resources/CommandIds.h"

class TMassBody;

class TBodySketchTool : public TDragSketchToolBase {
public:
    // What the gesture draws.
    enum Kind : long { kPolygonKind = 0, kSphereKind = 1, kBoxKind = 2 };
    // A release this soon after its press (ms) is a click.
    static constexpr uint32_t kClickLimit = 300;
    // A press this close (pixels, in x and in y) to the gesture's first press
    // lands on the same place.
    static constexpr int kSamePlaceDistance = 4;

    // The kind: 1 sphere (one stage), 2 box or cylinder (two stages), 0
    // polygon.
    TBodySketchTool(unsigned commandId, C3DOpenGLView* view, long kind);
    ~TBodySketchTool() override;

    // The new body becomes the tool's body, with its read-out, then the
    // base.
    void OnObjectCreated(TWorldObject* object) override;
    // The body going away is forgotten.
    void OnObjectDeleted(Observable* object, bool flag) override;
    // Hovering over objects is hovering over empty space.
    bool HighlightsHover() override { return false; }
    // Any key finishes the gesture (at the next mouse message).
    bool OnKeyDown(int keyCode) override;
    // Finished, or else StageDone; a press renews the press time.
    bool ShouldRelease(bool buttonDown, int clicks) override;
    // Refuses a press off the drawing plane (CVException 1837) before
    // anything is made; otherwise performs the tool (which makes the body)
    // and shapes the body at the press point.
    void OnButtonDown(ScreenPoint start, int clicks) override;
    // With moved set or on a press: the pointer on the plane, or in the
    // height stage above the corner; a failed height pick finishes.
    void OnMouseMove(ScreenPoint start, ScreenPoint previous, ScreenPoint point, bool moved, int clicks) override;
    // The body takes a usable size where it has none and is selected.
    void OnButtonUp(ScreenPoint start, ScreenPoint point) override;
    // An abort destroys the body at once and undoes nothing else.
    void EndTracking(bool abort, bool revert) override;
    // The body's read-out while there is one.
    StatusPaneProvider* GetStatusProvider() override;

    // Shapes the body; here from the first and the current point.
    virtual void UpdateBody(const CoordinateFrame& frame, const Vector3& first, const Vector3& previous,
                            const Vector3& current, bool moved, int clicks);
    // Whether the gesture is complete after a message: a press (clicks
    // non-zero) or, with the button up, a release.
    virtual bool StageDone(bool buttonDown, int clicks);

    TMassBody* GetBody() const { return body_; }
    long GetKind() const { return kind_; }
    bool IsInClickMode() const { return clickMode_; }
    bool IsInHeightStage() const { return heightStage_; }
    bool IsSamePlaceClick() const { return samePlaceClick_; }
    const CoordinateFrame& GetPlaneFrame() const { return planeFrame_; }
    const Vector3& GetFirstPoint() const { return firstPoint_; }
    const Vector3& GetCurrentPoint() const { return currentPoint_; }

protected:
    void SetClickMode(bool on) { clickMode_ = on; }
    void EnterHeightStage() { heightStage_ = true; }
    // Whether the last press was more than the click limit ago.
    bool IsPressOlderThanClickLimit() const;
    // The body's bounding box is not flat in x or y.
    bool IsBodySizedOnPlane() const;

private:
    bool StageDoneOneStage(bool press, bool release);
    bool StageDoneTwoStages(bool press, bool release);
    void DropBody();

    TMassBody* body_ = nullptr;
    bool samePlaceClick_ = false;
    bool pressTimeSet_ = false;
    uint32_t pressTime_ = 0;
    bool clickMode_ = false;
    long kind_;
    bool heightStage_ = false;
    CoordinateFrame planeFrame_;
    Vector3 firstPoint_;
    Vector3 currentPoint_;
    std::unique_ptr<StatusPaneProvider> status_;
};

// "Draws a Sphere": its centre at the press, its radius out to the pointer.
class TSphereTool : public TBodySketchTool {
public:
    static constexpr unsigned kCommand = cmd::kDrawSphere;
    explicit TSphereTool(C3DOpenGLView* view) : TBodySketchTool(kCommand, view, kSphereKind) {}
    std::unique_ptr<TWorldObject> CreateObject() override;
};

// "Draws a Box": a rectangle on the plane between the press and the pointer,
// then its height.
class TBoxTool : public TBodySketchTool {
public:
    static constexpr unsigned kCommand = cmd::kDrawBox;
    explicit TBoxTool(C3DOpenGLView* view) : TBodySketchTool(kCommand, view, kBoxKind) {}
    std::unique_ptr<TWorldObject> CreateObject() override;
};

// "Draws a Cylinder": its axis through the press, its radius out to the
// pointer, then its height.
class TCylinderTool : public TBodySketchTool {
public:
    static constexpr unsigned kCommand = cmd::kDrawCylinder;
    explicit TCylinderTool(C3DOpenGLView* view) : TBodySketchTool(kCommand, view, kBoxKind) {}
    std::unique_ptr<TWorldObject> CreateObject() override;
};
