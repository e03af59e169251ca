#pragma once
// "Select and drag objects parallel to edit grid" and "... perpendicular to
// edit grid". A drag that starts on a 3D object moves everything the drag
// command collects by the pointer's travel: parallel, on a plane like the
// edit plane through the picked point; perpendicular, along the edit plane's
// normal through that point. The pointer's travel from the press is snapped
// to the grid when snapping is on, so objects move by whole grid steps from
// where they were (also when the run went back to frame 0 as the drag began
// and the picked point now lies elsewhere).
//
// A coord is dragged alone: one on a body slides over the surface of the
// body under the pointer (and goes onto that body); one on the ground
// follows the pointer on the edit plane, or its height does.
//
// The coordinate pane shows where the target is.

#include "document/StatusPaneProvider.h"
#include "interaction/TDragCommand.h"
#include "resources/CommandIds.h"

class TCoord;

class TDragToolBase : public TDragCommand {
public:
    static constexpr unsigned kParallelCommand = cmd::kDragParallel;
    static constexpr unsigned kPerpendicularCommand = cmd::kDragPerpendicular;

    // The command of the mode.
    TDragToolBase(C3DOpenGLView* view, bool perpendicular);
    // Another command on the same drag (a drag that keeps constraints).
    TDragToolBase(unsigned commandId, C3DOpenGLView* view, bool perpendicular);

    void OnObjectDeleted(Observable* object, bool flag) override;

    // Only 3D objects are dragged. A coord becomes the dragged coord; for
    // anything else the drag measures from the picked point.
    TWorldObject* GetDragTarget(TWorldObject* object, ScreenPoint point, const Vector3& pickPoint) override;
    void MoveTo(ScreenPoint start, ScreenPoint previous, ScreenPoint point) override;
    // A dragged coord moves alone: only the constraints on it are looked at
    // again. Otherwise as the drag command collects.
    void CollectDragObjects() override;
    // As the drag command, and the dragged coord's placement and body.
    void Do() override;
    // Picks by depth.
    bool ForceAlternatePick() override { return false; }
    StatusPaneProvider* GetStatusProvider() override { return &pane_; }
    // The dragged coord is let go with the rest.
    void EndTracking(bool abort, bool revert) override;

    TCoord* GetDraggedCoord() const { return draggedCoord_; }
    // A coord that faced into its body keeps facing into the body it is
    // dragged onto.
    bool IsFlipped() const { return flip_; }
    bool IsPerpendicular() const { return perpendicular_; }

protected:
    // A coord's drag works on the edit plane where it is; any other drag on
    // a plane like it through the picked point.
    void PlaceDragPlane() override;

private:
    void MoveCoordTo(ScreenPoint point);
    // Where the pointer meets the drag's plane (x, y) or its normal (z), in
    // the plane's coordinates and unsnapped; false when its ray misses.
    bool PointerOnPlane(ScreenPoint point, double out[3]);

    DragStatusPane pane_;
    TCoord* draggedCoord_ = nullptr;
    // The press point on the drag's plane: the travel is measured from it.
    double pressOnPlane_[3] = {0.0, 0.0, 0.0};
    bool flip_ = false;
    bool perpendicular_;
};
