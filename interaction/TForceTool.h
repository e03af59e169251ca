#pragma once
// "Draws a Force" and "Draws a Torque": a click on a body puts a load on it.
// The load acts at the coord under the pointer when that coord sits on the
// body clicked; otherwise at a new coord on the body's surface under the
// pointer, and then it follows the body and points into the surface: its
// components are (0, 0, -1) in the coord's axes, given in the body's.
//
// Both objects are looked for at the press, before anything is made, so a
// press off every body is refused (silently) without touching the world or
// its run. The new coord and the load are made together in Do, before the
// before state is taken: the gesture's one undo step, or an abort, takes
// both away. The gesture ends at the press, with the load selected.

#include <memory>

#include "core/CoordinateFrame.h"
#include "interaction/TDragSketchToolBase.h"
#include "resources/CommandIds.h"

class TCoord;
class TLoadConstraint;
class TMassBody;

class TForceTool : public TDragSketchToolBase {
public:
    static constexpr unsigned kCommand = cmd::kDrawForce;

    explicit TForceTool(C3DOpenGLView* view) : TForceTool(kCommand, view) {}
    ~TForceTool() override;

    // Picks the body and coord; refuses a press off every body
    // (CVException 0) before anything is made; otherwise performs the tool
    // and finishes the gesture.
    void OnButtonDown(ScreenPoint start, int clicks) override;
    // The new coord when the press needs one, then the base (the load).
    void Do() override;
    // A normal end selects the load; an abort destroys the load and the
    // coord made for it at once.
    void EndTracking(bool abort, bool revert) override;
    // A "forc" attached to the picked or made coord.
    std::unique_ptr<TWorldObject> CreateObject() override;
    // Keeps the load, then the base.
    void OnObjectCreated(TWorldObject* object) override;
    // A load or coord of the tool going away is forgotten.
    void OnObjectDeleted(Observable* object, bool flag) override;

    // The load made, while it exists.
    TLoadConstraint* GetElement() const { return element_; }
    // The coord made for it, while it exists; null when the load went on a
    // coord that was there.
    TCoord* GetMadeCoord() const { return madeCoord_; }

protected:
    TForceTool(unsigned commandId, C3DOpenGLView* view);
    // The new load of the tool's kind, not attached yet.
    virtual std::unique_ptr<TLoadConstraint> CreateLoad();

private:
    // Stops watching what the tool made.
    void ForgetMadeObjects();

    // Found at the press and used while it performs the tool.
    TMassBody* body_ = nullptr;
    TCoord* coord_ = nullptr;
    // The body's frame at the surface point under the pointer, in the
    // body's coordinates.
    CoordinateFrame surface_;
    // Made by the tool (observed, so that their deletion is noticed).
    TLoadConstraint* element_ = nullptr;
    TCoord* madeCoord_ = nullptr;
};

// "Draws a Torque": the same gesture with a "torq".
class TTorqueTool : public TForceTool {
public:
    static constexpr unsigned kCommand = cmd::kDrawTorque;

    explicit TTorqueTool(C3DOpenGLView* view) : TForceTool(kCommand, view) {}

protected:
    std::unique_ptr<TLoadConstraint> CreateLoad() override;
};
