#pragma once
// "Select and Resize objects": selects as a click does, and a drag on one of
// the resize handles a selected body shows (one beyond each face of its
// bounding box) resizes the body through that face. The pointer's travel
// along the face's outward direction, snapped to the grid, is added to the
// body's size on that axis. Bodies that stay anchored (a box) keep the
// opposite face in place; others (a sphere, a cylinder's round side) grow on
// both sides about their centre. A size that would not stay positive is not
// applied: the body keeps its last valid size.
//
// The gesture is an undo step only once a handle is dragged: a click, a
// band or a drag elsewhere leaves nothing to undo.

#include "core/CoordinateFrame.h"
#include "interaction/TTrackingAction.h"
#include "resources/CommandIds.h"

class TMassBody;

class ResizeTracker : public TTrackingAction {
public:
    static constexpr unsigned kCommandId = cmd::kResizeObjects;
    // The hover text over a handle: "Resize %1" with the body's name.
    static constexpr unsigned kResizeHoverText = 1960;
    // The second pick name of a handle hit (the third is the face).
    static constexpr int kHandleName = 1;

    explicit ResizeTracker(C3DOpenGLView* view);

    // The body going away ends the resize.
    void OnObjectDeleted(Observable* object, bool flag) override;

    // The body of the first handle hit, remembered with its face; without
    // one the base choice.
    TWorldObject* PickObject(const PickHitList& hits) override;
    // Over a handle: the four-arrow cursor and "Resize" with the body's
    // name; elsewhere the arrow.
    void OnHover(int x, int y, const PickHitList& hits, std::string& statusText) override;
    // With a handle of the picked body: its size and frame, and the drawing
    // plane on the handle's face through the pick point.
    void OnButtonDown(ScreenPoint start, int clicks) override;
    // A handle dragged makes the gesture an undoable edit (which rewinds the
    // run); the size and frame it starts from are read afterwards, from the
    // rewound world.
    void BeginEdit() override;
    void OnMouseMove(ScreenPoint start, ScreenPoint previous, ScreenPoint point, bool moved, int clicks) override;
    // Records the body's size and placement and the goal flags of the
    // constraints on its coords.
    void Do() override;

    TMassBody* GetHandleObject() const { return handleObject_; }
    int GetHandlePart() const { return handlePart_; }
    // A handle is held: the drag resizes.
    bool IsResizing() const { return resizing_; }

private:
    void ReadStart();
    // Every constraint on one of the body's coords looks at its goal again.
    void RefreshConstraints();

    int handlePart_ = -1;
    TMassBody* handleObject_ = nullptr;
    double startSize_[3] = {0.0, 0.0, 0.0};
    CoordinateFrame startFrame_;
    CoordinateFrame workFrame_;
    // The body's box at the start, in its own coordinates: where the face
    // opposite the handle lies.
    double startMin_[3] = {0.0, 0.0, 0.0};
    double startMax_[3] = {0.0, 0.0, 0.0};
    bool resizing_ = false;
};
