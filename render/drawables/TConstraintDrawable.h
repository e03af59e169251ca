#pragma once
// Every constraint that is neither a force nor a torque. A joint is a line
// between its two attachment points and a symbol at one of them showing
// what the joint leaves free: a line for each free translation, an axle for
// each free rotation (with a motor block or a coil on a revolute motor or
// rotary spring-damper), a ball when all rotations are free, a cube when
// none is. A two-point element (spring, rope, rod, separator, actuator) is a
// shape stretched between the points. A constraint that a condition
// switches on and off is drawn in wire style (joints, at the first point) or
// dashed (two-point elements).
//
// Everything is sized from the world's symbol size. The render pass keeps
// the geometry in a display list, rebuilt when the constraint changes
// ("goal", "Move", "AttA", and for joints "LKsl", since the selection cube
// is part of the list) or the space manager announces "Grid". A selected
// two-point element only widens its lines, outside the list. Selection
// passes draw directly.

#include <GL/glu.h>

#include "render/drawables/DisplayList.h"
#include "render/drawables/TGLDrawable.h"

class TConstraint;

class TConstraintDrawable : public TGLDrawable {
public:
    TConstraintDrawable(const GLContextProvider* context, TConstraint* constraint);
    // Also lets go of the quadric all constraint drawables share; the next
    // drawing that needs one makes it again.
    ~TConstraintDrawable() override;

    void OnObjectDeleted(Observable* object, bool flag) override;
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void Draw(const RenderRequest& request) override;

    // Through the render pass's list, or directly in a selection pass.
    virtual void DrawConstraintGeometry(const RenderRequest& request, TConstraint* constraint);
    // The shape of a two-point element between the world points p1, p2.
    void DrawTwoPointElement(const Vector3& p1, const Vector3& p2, TConstraint* constraint);

    const DisplayList& GetList() const { return displayList_; }
    TConstraint* GetConstraint() const { return constraint_; }
    static bool HasSharedQuadric();

private:
    void DrawJointSymbol(const RenderRequest& request, const Vector3& p1, const Vector3& p2, TConstraint* constraint);
    void DrawActuator(const Vector3& p1, const Vector3& u, double r, const Vector3& dir, double len);
    void ReleaseLists();

    DisplayList displayList_;
    TWorldObject* spaceMgr_ = nullptr;
    TConstraint* constraint_;
};

// Whether a condition switches the constraint on and off: it can be
// switched, and "Always active" is not chosen.
bool IsConditional(const TConstraint& constraint);
