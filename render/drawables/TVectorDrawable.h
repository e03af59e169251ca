#pragma once
// Arrows at a body or coord for the vectors its vector display asks for
// (velocity, acceleration, force, rotational velocity, rotational
// acceleration, torque), each multiplied by its scale and drawn in its
// colour from the space manager. The linear vectors are given in world axes
// and turned into the object's; the rotational ones are drawn as given.
// Every draw reads the values of the shown frame, so stepping through the
// history moves the arrows. Arrows are never picked.
//
// "Vecd" from the object (a flag changed) or the space manager (a colour or
// scale changed) asks for a redraw.

#include "render/drawables/TObjectDrawable.h"

class SpaceManagerServices;
class TMassBody;
class TVectorDisplay;

// The parts of an arrow of length n (the scaled vector's length) at symbol
// size S: a cone S/2 long with a shaft before it, or, shorter than S/2, a
// cone alone as long as the vector; too short to show a direction (below
// S x 0.0001), a ball of radius S/6.
struct ArrowParts {
    bool ball = false;
    double shaftLength = 0.0;
    double headLength = 0.0;
    double headRadius = 0.0;
    double shaftRadius = 0.0;
};
ArrowParts MeasureArrow(double length, double symbolSize);

class TVectorDrawable : public TObjectDrawable {
public:
    TVectorDrawable(const GLContextProvider* context, T3DObject* object, TVectorDisplay* item);
    // Also lets go of the quadric all vector drawables share.
    ~TVectorDrawable() override;

    void OnObjectDeleted(Observable* object, bool flag) override;
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override;
    void DrawGeometry(const RenderRequest& request) override;

    // An arrow from the object's origin along v given in world axes.
    void DrawLinearArrow(const RenderRequest& request, const Vector3& v, double symbolSize);
    // An arrow from the object's origin along v in the object's axes.
    void DrawArrow(const RenderRequest& request, const Vector3& v, double symbolSize);

    TVectorDisplay* GetVectorDisplay() const { return vectorDisplay_; }
    static bool HasSharedQuadric();

private:
    // Observes the world's space manager once there is one.
    void FindSpace();

    TVectorDisplay* vectorDisplay_;
    TWorldObject* spaceMgr_ = nullptr;
    SpaceManagerServices* space_ = nullptr;
};

class TBodyVectorDrawable : public TVectorDrawable {
public:
    // With the body's own vector display.
    TBodyVectorDrawable(const GLContextProvider* context, TMassBody* body);
};
