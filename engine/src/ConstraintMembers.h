// The members of constraint[N] that formulas can read, and the slot ranges the
// model binds to them.
#pragma once

#include <cstdint>
#include <string>

namespace pdeng {

enum class ConstraintMember : uint8_t {
    P, V, A, R, W, Alf, ThetaX, ThetaY, ThetaZ, Length, Dv,
    Force, Torque, Impulse, MomentImpulse, Tension, TensionImpulse,
};

// Maps a lower-case member name to its member and width (3 for vectors); false when unknown.
bool LookupConstraintMember(const std::string& name, ConstraintMember& member, int& width);

// Accelerations, loads and impulses are read with a one-step delay inside a step.
bool IsLateConstraintMember(ConstraintMember member);
// The part of a constraint's measured relative motion a member reads (a KinematicsPart
// bit); 0 for loads and impulses, which the solve gives.
unsigned KinematicsPartOf(ConstraintMember member);

// One slot range bound to a constraint member (constraint = index into the model's constraints).
struct ConstraintSlot {
    ConstraintMember member;
    int constraint = 0;
    int first = 0;
    // Read by a formula evaluated within the steps; false when only the frame's outputs read it.
    bool duringSteps = true;
};

}  // namespace pdeng
