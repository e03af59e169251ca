// The mutable side of a world: body states, time and the caches the next step reads.
#pragma once

#include <cstdint>
#include <vector>

#include "Constraints.h"
#include "Math3.h"

namespace pdeng {

// Integration variables of one body: centre of mass and its velocity in world axes,
// orientation, angular velocity in body axes.
struct BodyState {
    Vec3 com;
    Quat q;
    Vec3 comVelocity;
    Vec3 omega;
};

constexpr int kBodyStateSize = 13;

// Body states to and from the packed state vector (kBodyStateSize values a body).
void PackBodies(const std::vector<BodyState>& bodies, double* y);
void UnpackBodies(const double* y, std::vector<BodyState>& bodies);

struct State {
    double time = 0.0;
    std::vector<BodyState> bodies;
    std::vector<double> y;             // the integrated state (joint coordinates where the tree has them)
    std::vector<int8_t> quatSigns;     // per body: the sign its quaternion is written with
    std::vector<double> slots;         // formula slot array
    double nextStep = 0.0;             // variable step carried to the next frame; 0 = the setting
    std::vector<ConstraintMemory> constraintMemory;  // unwrapped joint angles; empty = restart
    bool presentJacobians = false;     // how the drift projection starts (Articulation::ProjectPositions)
};

}  // namespace pdeng
