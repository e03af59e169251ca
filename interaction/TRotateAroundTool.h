#pragma once
// Rotate around: the camera orbits a pivot, or rolls about its view axis
// through the pivot. While the pointer hovers the tool keeps a pivot point
// in the window, shown as a dotted circle of a third of the client height
// (with a cross when the pivot sits on an object); a press inside the
// circle orbits, one outside it rolls.
//
// Orbiting turns one degree per pixel. A camera looking down on the scene
// (its z axis within 60 degrees of the up direction, its y axis within 30
// degrees of horizontal) orbits as a turntable, circling the vertical
// through the pivot; any other turns freely about its own axes. A roll that
// leaves the horizon within 7 degrees of level ends exactly level.

#include "core/Vector3.h"
#include "interaction/TCameraTool.h"
#include "platform/XorOverlay.h"

class TWorldObject;

class TRotateAroundTool : public TCameraTool {
public:
    // The cursors by the direction from the pivot to the pointer.
    static constexpr int kCursorRightDown = 9095;
    static constexpr int kCursorDownRight = 9096;
    static constexpr int kCursorRightUp = 9094;
    static constexpr int kCursorUpRight = 224;
    static constexpr int kCursorLeftUp = 9099;
    static constexpr int kCursorUpLeft = 9100;
    static constexpr int kCursorDownLeft = 9097;
    static constexpr int kCursorLeftDown = 9098;
    // Degrees.
    static constexpr double kTurntableTilt = 60.0;
    static constexpr double kTurntableLevel = 30.0;
    static constexpr double kLevelSnap = 7.0;
    // Segments of the circle's polyline; half the arm of the cross.
    static constexpr int kCircleSegments = 72;
    static constexpr int kCrossHalfSize = 6;

    TRotateAroundTool(unsigned commandId, C3DOpenGLView* view, TCameraBase* camera);
    ~TRotateAroundTool() override;

    // Updates the pivot from what lies under the pointer, redraws the circle
    // when the pivot moved, and chooses the cursor.
    void OnHover(int x, int y, const PickHitList& hits, std::string& statusText) override;
    // The pivot object going forgets the pivot; the world going is the
    // base's.
    void OnObjectDeleted(Observable* object, bool flag) override;
    // The circle (the base's lines), then the cross in a solid pen.
    void DrawFeedback() override;
    using TCameraTool::DrawFeedback;

    // The cursor for a pointer position (dragging: also within the circle).
    int ChooseCursor(ScreenPoint point, bool dragging);

    bool HasPivot() const { return hasPivot_; }
    ScreenPoint GetPivotPoint() const { return pivotPoint_; }
    TWorldObject* GetPivotObject() const { return pivotObject_; }
    bool IsPivotFromObject() const { return pivotFromObject_; }
    // The pivot in the camera's coordinates, found at the press.
    const Vector3& GetPivot3D() const { return pivot3D_; }
    const Vector3& GetUpDirection() const { return up_; }
    bool IsViewPlaneMode() const { return viewPlaneMode_; }
    bool IsTurntable() const { return turntable_; }
    const XorOverlay& GetCrossLines() const { return cross_; }
    // The circle's radius: a third of the client height.
    int GetRadius() const;

protected:
    void StartGesture(TCameraBase& camera, ScreenPoint start) override;
    void StepGesture(TCameraBase& camera, ScreenPoint start, ScreenPoint point) override;

private:
    // Step one of the hover: true when the pivot point moved.
    bool UpdatePivot(ScreenPoint point, const PickHitList& hits);
    // The first hit object the document lists, or null.
    TWorldObject* FindListedObject(const PickHitList& hits) const;
    // Where the object's world origin shows; false when not in the window.
    bool ProjectObjectOrigin(TWorldObject* object, ScreenPoint& at) const;
    void SetPivotObject(TWorldObject* object);
    void ForgetPivot();
    // Toggles the circle (and the cross) around the pivot point.
    void ToggleCircle(ScreenPoint centre, bool withCross);
    // Takes the drawn circle away and draws it at the pivot point, unless a
    // run goes on.
    void RedrawCircle();
    void Orbit(TCameraBase& camera, ScreenPoint start, ScreenPoint point);
    void Roll(TCameraBase& camera, ScreenPoint start, ScreenPoint point);
    // Turns a rolled orientation level when its horizon is within
    // kLevelSnap of level.
    void SnapLevel(CoordinateFrame& frame) const;

    Vector3 up_{0.0, 0.0, 1.0};
    bool hasPivot_ = false;
    ScreenPoint pivotPoint_{-1, -1};
    TWorldObject* pivotObject_ = nullptr;
    bool pivotFromObject_ = false;
    Vector3 pivot3D_;
    bool viewPlaneMode_ = false;
    bool turntable_ = true;
    // Where the circle is drawn, if it is.
    bool circleDrawn_ = false;
    ScreenPoint circleCentre_;
    bool crossDrawn_ = false;
    XorOverlay cross_;
};
