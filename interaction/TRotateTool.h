#pragma once
// "Select and Rotate objects": a drag that starts on a body turns what the
// drag command collects about the axis through the face of the body's box
// under the press (the face's normal through the middle of the face); on a
// coord, about the coord's z axis. The turn is the pointer's angle about
// that axis, seen in the face's plane, less its angle at the press; with
// snapping on it goes in steps of 5 degrees.
//
// The coordinate pane shows the angles of the target.

#include "core/CoordinateFrame.h"
#include "document/StatusPaneProvider.h"
#include "interaction/TDragCommand.h"
#include "resources/CommandIds.h"

class TRotateTool : public TDragCommand {
public:
    static constexpr unsigned kCommandId = cmd::kRotateObjects;
    // The snapping step: 5 degrees.
    static constexpr double kSnapStep = 0.08726646259971647;

    explicit TRotateTool(C3DOpenGLView* view);

    void OnObjectDeleted(Observable* object, bool flag) override;

    // A body, with the face of its box under the press; a coord; nothing
    // else turns.
    TWorldObject* GetDragTarget(TWorldObject* object, ScreenPoint point, const Vector3& pickPoint) override;
    void MoveTo(ScreenPoint start, ScreenPoint previous, ScreenPoint point) override;
    StatusPaneProvider* GetStatusProvider() override { return &pane_; }

    // The frame turned about (its z axis), in world coordinates.
    const CoordinateFrame& GetRotationFrame() const { return GetStartPlaneFrame(); }
    // The press's angle in the rotation frame's plane (never snapped).
    double GetStartAngle() const { return startAngle_; }
    // The turn of the last step.
    double GetAngle() const { return angle_; }
    // Where the view shows the rotation frame's origin.
    ScreenPoint GetOriginPoint() const { return originPoint_; }
    // The box face of the body target (-1 for a coord).
    int GetFace() const { return face_; }

protected:
    // The plane object onto the rotation frame of the target where it is
    // now, and the press's angle in it.
    void PlaceDragPlane() override;

private:
    // The pointer's angle in the plane; false when its ray misses the plane.
    bool AngleAt(ScreenPoint point, double& angle);

    RotationStatusPane pane_;
    double startAngle_ = 0.0;
    double angle_ = 0.0;
    ScreenPoint originPoint_{0, 0};
    int face_ = -1;
};
