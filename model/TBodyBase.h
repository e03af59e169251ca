#pragma once
// What coords rely on of the body they sit on: a 3D object that moves with a
// linear and an angular velocity. The rigid-body class builds on it, so a
// coord links to any body without knowing the body's kinds.

#include "core/Vector3.h"
#include "model/T3DObject.h"

// Linear velocity vx, vy, vz, then angular velocity wx, wy, wz.
struct TVelocity {
    TVelocity() = default;
    TVelocity(double vx, double vy, double vz, double wx, double wy, double wz)
        : linear(vx, vy, vz), angular(wx, wy, wz) {}

    friend bool operator==(const TVelocity& a, const TVelocity& b) {
        return a.linear == b.linear && a.angular == b.angular;
    }
    friend bool operator!=(const TVelocity& a, const TVelocity& b) { return !(a == b); }

    Vector3 linear;   // of the body's reference point, in world axes
    Vector3 angular;  // in the body's own axes
};

class TBodyBase : public T3DObject {
public:
    // The body's current velocity (its initial velocity before a run).
    virtual void GetVelocity(TVelocity& out) const = 0;
};
