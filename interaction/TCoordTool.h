#pragma once
// "Draws a Coord": a click puts a new coord where the pointer is. Over a
// body the coord sits on it, at the body's surface under the pointer; over
// empty space it goes on the ground, at the (snapped) point of the drawing
// plane under the pointer, turned as the plane is. A press whose ray misses
// the plane is refused (1837) before anything is made. The gesture ends at
// the press, with the coord selected.

#include <memory>

#include "core/CoordinateFrame.h"
#include "interaction/TDragSketchToolBase.h"
#include "resources/CommandIds.h"

class TCoord;
class TMassBody;

class TCoordTool : public TDragSketchToolBase {
public:
    static constexpr unsigned kCommand = cmd::kDrawCoord;

    explicit TCoordTool(C3DOpenGLView* view);
    ~TCoordTool() override;

    // Finds where the coord goes, refusing a press off the drawing plane
    // (CVException 1837) before anything is made; otherwise performs the
    // tool and finishes the gesture.
    void OnButtonDown(ScreenPoint start, int clicks) override;
    // A normal end selects the coord; an abort destroys it at once.
    void EndTracking(bool abort, bool revert) override;
    // A "Poit".
    std::unique_ptr<TWorldObject> CreateObject() override;
    // Places the coord and keeps it, then the base.
    void OnObjectCreated(TWorldObject* object) override;
    // The coord going away is forgotten.
    void OnObjectDeleted(Observable* object, bool flag) override;

    // The coord made, while it exists.
    TCoord* GetCoord() const { return coord_; }

private:
    void ForgetCoord();

    // Found at the press: the body (null: the ground) and the coord's frame
    // relative to it.
    TMassBody* body_ = nullptr;
    CoordinateFrame frame_;
    TCoord* coord_ = nullptr;
};
