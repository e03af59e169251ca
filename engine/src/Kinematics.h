// Positions, velocities and accelerations of bodies and coords derived from the
// integration variables, and the slot values formulas read from them.
#pragma once

#include <vector>

#include "Model.h"
#include "State.h"

namespace pdeng {

// A body's motion as the rest of the engine reads it.
struct BodyKinematics {
    Mat3 R;              // body to world
    Vec3 origin;         // reference point, world
    Vec3 velocity;       // of the reference point, world
    Vec3 omegaWorld;
    Vec3 acceleration;   // of the reference point, world (last computed)
    Vec3 comAcceleration;
    Vec3 alpha;          // body axes (last computed)
    double mass = 0.0;
    Mat3 inertia;        // about the centre of mass, body axes
};

// A body's world pose and motion from its state.
BodyKinematics KinematicsOf(const BodyModel& model, const BodyState& state);

// The point and frame of a coord in the world, with its velocity and acceleration.
struct CoordKinematics {
    Vec3 origin;
    Mat3 R;
    Quat q;
    Vec3 velocity, acceleration;   // world
    Vec3 omega, alpha;             // coord axes
};

// A coord's world frame and motion, carried by its body (null: fixed in the world).
CoordKinematics CoordKinematicsOf(const CoordModel& coord, const Quat& localQuat, const BodyKinematics* body);

// Writes every slot whose value depends on positions and velocities only.
void FillKinematicSlots(const Model& model, const std::vector<BodyKinematics>& bodies,
                        const std::vector<Quat>& coordQuats, const Vec3& gravity, double* slots);
// Writes the slots of accelerations and loads (read with a one-step delay inside the step).
void FillLateSlots(const Model& model, const std::vector<BodyKinematics>& bodies, const std::vector<Quat>& coordQuats,
                   const std::vector<Vec3>& loadForces, const std::vector<Vec3>& loadTorques, double* slots);

}  // namespace pdeng
