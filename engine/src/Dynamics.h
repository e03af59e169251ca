// Forces and accelerations at one instant: gravity, masses and inertias from their
// formulas, applied loads, then Newton-Euler for every free body. The constraint
// solver will add its reaction forces between the applied loads and the accelerations.
#pragma once

#include <cstdint>
#include <vector>

#include "Kinematics.h"
#include "Model.h"
#include "State.h"

namespace pdeng {

class Dynamics {
public:
    Dynamics(const Model& model, std::vector<double>& slots);

    // Fills dy (the time derivative of the packed body states y) at time t.
    // Returns false when a load, gravity, mass or inertia was not finite at this instant
    // (those values then act as 0, so the result is not to be trusted for step control).
    bool Evaluate(double t, int32_t frame, const double* y, double* dy);

    // The next Evaluate records its accelerations and loads as those of the step
    // being taken; CommitStep publishes them to the formulas of later steps.
    void MarkStepStart() { capture_ = true; }
    void CommitStep();

    const std::vector<BodyKinematics>& Motions() const { return motions_; }
    const std::vector<Quat>& CoordQuats() const { return coordQuats_; }
    const Vec3& Gravity() const { return gravity_; }
    int StateSize() const { return int(model_.bodies.size()) * kBodyStateSize; }

    // Conditions seen since the last Reset, in detection order.
    void ResetConditions();
    const std::vector<Condition>& Conditions() const { return conditions_; }

private:
    void Note(int32_t code, int32_t id, double time, double value);
    FormulaEnv Env(double t, int32_t frame) const;

    const Model& model_;
    std::vector<double>& slots_;
    std::vector<BodyKinematics> motions_;
    std::vector<Quat> coordQuats_;
    std::vector<Vec3> forces_, torques_;              // per body, world, about the centre of mass
    std::vector<Mat3> inverseInertia_;
    std::vector<uint8_t> valid_;
    std::vector<Vec3> loadForces_, loadTorques_;       // per constraint, world
    std::vector<BodyKinematics> stepMotions_;
    std::vector<Vec3> stepLoadForces_, stepLoadTorques_;
    std::vector<Condition> conditions_;
    Vec3 gravity_;
    bool capture_ = false;
};

}  // namespace pdeng
