// Forces and accelerations at one instant: gravity, masses and inertias from their
// formulas, applied loads, the loads and reactions of joints and lines (ConstraintStage),
// then Newton-Euler for every free body.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "Kinematics.h"
#include "Model.h"
#include "State.h"

namespace pdeng {

class Articulation;
class ConstraintStage;
class ContactsStage;
struct AssemblyReport;
struct ContactPoint;

class Dynamics {
public:
    // slots: the formula slots of the frame being computed (see BeginFrame).
    Dynamics(const Model& model, std::vector<double>& slots);
    ~Dynamics();
    Dynamics(const Dynamics&) = delete;
    Dynamics& operator=(const Dynamics&) = delete;

    // Fills dy (the time derivative of the packed body states y) at time t.
    // Returns false when a load, gravity, mass or inertia was not finite at this instant
    // (those values then act as 0, so the result is not to be trusted for step control).
    // velocityStep > 0: the constraint loads are those of a first-order step of that
    // length (velocity-level rows), for semi-implicit Euler.
    bool Evaluate(double t, int32_t frame, const double* y, double* dy, double velocityStep = 0.0);

    // The next Evaluate records its accelerations and loads as those of the step
    // being taken; CommitStep publishes them to the formulas of later steps.
    void MarkStepStart() { capture_ = true; }
    // Between the first step of a frame and the evaluation at its end (see ConstraintStage).
    void SetWithinSteps(bool on);
// The accelerations and loads the step's first evaluation captured, published to the formulas.
    void CommitStep();

    // Joints and lines: frame-0 assembly, drift projection after an accepted step (with
    // 2130 noted when a violation is left above the position or orientation error),
    // where in a step a slack limit was reached, and one call of assembly mode.
    void AssembleFrameZero(double t, int32_t frame, double* y);
// Drift and velocities projected onto the joints after an accepted step.
    void ProjectStep(double t, int32_t frame, double* y);
// Fraction of the step just taken at which a slack limit was reached; 1 when none was.
    double EventFraction(double t, int32_t frame, const double* y);
// One call of assembly mode: at most `iterations` assembly iterations on y.
    AssemblyReport AssemblyCall(double t, int32_t frame, double* y, int iterations);
// The joints' unwrapped angles, carried from frame to frame with the state.
    const std::vector<ConstraintMemory>& ConstraintMemoryState() const;
    // Largest position [m] and angle [rad] violations left by the last projection.
    double PositionViolation() const { return positionViolation_; }
    double AngleViolation() const { return angleViolation_; }
// Takes the unwrapped angles a frame left (ConstraintMemoryState).
    void SetConstraintMemory(const std::vector<ConstraintMemory>& m);
    // How the tree's drift projection starts; carried from frame to frame with the state, so
    // that a frame run again gives the same result.
    bool ProjectionHint() const;
    void SetProjectionHint(bool on);

    // Whether contact points act in the step being taken (as its first evaluation found).
    bool ContactsActing() const { return contactsActing_; }
// Each body's pose, velocities and accelerations at the last evaluation.
    const std::vector<BodyKinematics>& Motions() const { return motions_; }
// Each coord's orientation at the last evaluation, continuous from step to step.
    const std::vector<Quat>& CoordQuats() const { return coordQuats_; }
// Uniform gravity at the last evaluation.
    const Vec3& Gravity() const { return gravity_; }
    // The state integrated: body states (13 values per body), or joint coordinates when
    // some body moves through a tree joint.
    int StateSize() const;
// Whether the state is joint coordinates on a tree.
    bool Articulated() const { return art_ != nullptr; }
    // The state of bodies given as body states, and body states of a state (for the frame
    // record, with each body's quaternion continuing the one it was given).
    void FromBodies(const std::vector<BodyState>& bodies, std::vector<double>& y);
    void ToBodies(const double* y, std::vector<BodyState>& bodies);
    // Signs of the written quaternions, carried from frame to frame with the state.
    const std::vector<int8_t>& QuatSigns() const { return quatSigns_; }
    void SetQuatSigns(const std::vector<int8_t>& s) { quatSigns_ = s; }
    // Semi-implicit Euler after Evaluate gave dy: velocities first, then positions with them.
    void EulerAdvance(double* y, const double* dy, double h);
    // Unit quaternions in the state again.
    void Normalize(double* y) const;

    // The next frame of a continuous run: its slots, fresh impulse sums and conditions.
    // Everything else (collision world, row structure, buffers) carries over.
    void BeginFrame(std::vector<double>& slots);
    // Conditions seen since the frame began, in detection order.
    const std::vector<Condition>& Conditions() const { return conditions_; }
    // The id of the first constraint whose drive came out not finite (it acted as 0); 0
    // while none has.
    int32_t NonFiniteDrive() const;

private:
    // The passes of Evaluate, in the order it runs them.
    const double* BodyMotions(const double* yIn);
    bool EvaluateGravity(const FormulaEnv& env, double t);
    bool BodyMasses(const FormulaEnv& env, double t);
    bool AppliedLoads(const FormulaEnv& env, double t);
    std::vector<ContactPoint>* ActingContacts(const FormulaEnv& env, const double* y, double t, int32_t frame);
    void TreeAccelerations(const double* yIn, double* dy, bool solved, double velocityStep);
    void FreeBodyAccelerations(const double* y, double* dy);

    // Notes a condition once per frame (the same code and objects are noted once).
    void Note(int32_t code, int32_t id, double time, double value, int32_t id2 = 0);
// Each body's mass and inertia about its centre of mass in world axes.
    void MassData(std::vector<double>& mass, std::vector<Mat3>& inertia) const;
    // Pairwise attraction of the bodies' centres of mass, added to forces_.
    void AddMutualGravity(double t);
// The formulas' environment at time t of a frame.
    FormulaEnv Env(double t, int32_t frame) const;

    const Model& model_;
    std::vector<double>* slots_;
    std::vector<BodyKinematics> motions_;
    std::vector<Quat> coordQuats_;
    std::vector<Vec3> forces_, torques_;              // per body, world, about the centre of mass
    std::vector<Mat3> inverseInertia_;
    std::vector<uint8_t> valid_;
    std::vector<Vec3> loadForces_, loadTorques_;       // per constraint, world
    std::vector<BodyKinematics> stepMotions_;
    std::vector<Vec3> stepLoadForces_, stepLoadTorques_;
    std::vector<Condition> conditions_;
    // Buffers of the evaluations, kept so that a step allocates nothing once warm.
    std::vector<double> mass_, friction_, restitution_;
    std::vector<Mat3> inertia_;
    std::vector<Vec3> gravityCentres_;
    std::vector<BodyMotion> contactMotions_;
    Vec3 gravity_;
    bool capture_ = false;
    bool contactsActing_ = false;
    std::unique_ptr<ConstraintStage> constraints_;
    std::unique_ptr<ContactsStage> contacts_;          // null when no pair of bodies can touch
    std::unique_ptr<Articulation> art_;                // null when every body is free
    std::vector<double> initialPacked_;                // frame 0: the body states as given
    std::vector<double> packed_;                       // body states projected with contacts
    std::vector<int8_t> quatSigns_;
    bool constantMasses_ = false;   // every mass and inertia is a number
    bool massesKnown_ = false;      // and they have been worked out
    bool constantMaterials_ = true; // every friction and restitution is a number
    std::vector<size_t> appliedLoads_; // the constraints that are applied loads (class 1)
    bool materialsKnown_ = false;   // and the contacts have them
    std::vector<uint8_t> massFinite_;
    double stepStart_ = 0.0;
    double positionViolation_ = 0.0, angleViolation_ = 0.0;
};

}  // namespace pdeng
