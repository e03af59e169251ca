// The constraint stage of a step: joint-like and point-to-point constraints of the
// model turned into rows, their drive values and activations evaluated, the
// multipliers solved for at every evaluation of the derivatives, drift projected away
// after every accepted step, the frame-0 assembly, assembly mode, and the values
// constraint[N] members read.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Assembly.h"
#include "ConstraintMembers.h"
#include "Constraints.h"
#include "ContactsStage.h"
#include "Formula.h"
#include "Model.h"
#include "Solver.h"
#include "Spatial.h"

namespace pdeng {

class Articulation;

// What a constraint reports at the end of a frame (axes as its members define them).
struct ConstraintReport {
    Vec3 force, torque;             // load on coord 2's body (class 3: in coord 1's axes)
    Vec3 impulse, momentImpulse;    // impulsive part of that load over the frame
    double tension = 0.0, tensionImpulse = 0.0;
    ConstraintKinematics kin;
};

class ConstraintStage {
public:
    // slots: the constraint members the model's formulas read (kept by reference).
    ConstraintStage(const Model& model, const std::vector<ConstraintSlot>& slots);

// Whether there are no joints or lines to solve.
    bool Empty() const { return !set_ || set_->defs().empty(); }

    // Bodies move in joint coordinates: the locks of tree joints are the tree's, the other
    // rows are solved on the reduced system (while no contact acts), and tree joints report
    // the loads the articulated passes find.
    void SetArticulation(Articulation* tree);
    // Whether some active row is left once the tree joints hold their locks.
    bool HasOpenRows() const;

    // Persistent values (unwrapped angles) carried from frame to frame.
    const std::vector<ConstraintMemory>& Memory() const { return memory_; }
// Takes the unwrapped angles a frame left.
    void SetMemory(const std::vector<ConstraintMemory>& m);

    // Evaluates activations (kept for the following step) and decides which limits
    // touch. y are the packed body states.
    void BeginStep(const FormulaEnv& env, const double* y, const std::vector<double>& mass,
                   const std::vector<Mat3>& inertia, const std::vector<uint8_t>& valid);

    // Adds group-0 loads and the reactions of the rows to the per-body forces and
    // torques (world, about the centre of mass), so that Newton-Euler on them gives
    // the constrained accelerations. With capture, the multipliers are kept as those
    // of the step being taken. Writes the kinematic constraint slots first, since
    // element formulas read them.
    // Contact points acting (contacts may be null) are solved together with the rows,
    // their forces added to the bodies and written into the points.
    // velocityStep > 0: the rows of position and velocity terms aim at their velocity
    // target at the end of a step of that length instead of at the acceleration the
    // motion implies (see AddLoads).
    void AddLoads(const FormulaEnv& env, const double* y, const std::vector<double>& mass,
                  const std::vector<Mat3>& inertia, const std::vector<uint8_t>& valid,
                  std::vector<Vec3>& forces, std::vector<Vec3>& torques, bool capture, double* slots,
                  std::vector<ContactPoint>* contacts = nullptr, double velocityStep = 0.0);

    // Where in the step just taken (y at its end) a limit that was clear at the step's
    // start was reached, as a fraction of the step (linear in its measure); 1 when none was.
    double EventFraction(const FormulaEnv& env, const double* y);
    // Whether a limit clear at the step's start is watched for (EventFraction can be below 1).
    bool WatchesLimits() const { return !clear_.empty(); }

    // After an accepted step: positions and velocities projected onto the rows,
    // impulses added to the frame's sums, free-axis angles brought forward.
    // Returns the violations left.
    // With contacts, their depth beyond the overlap tolerance is projected away with the
    // rows, and the impulses of impacts pass through the rows.
    ProjectionResult EndStep(const FormulaEnv& env, double* y, const std::vector<double>& mass,
                             const std::vector<Mat3>& inertia, const std::vector<uint8_t>& valid,
                             ContactsStage* contacts = nullptr);
    // The same in joint coordinates: the rows the tree leaves open, and contacts, are
    // projected on the reduced state yq (mass data are read with contacts only).
    ProjectionResult EndStepReduced(const FormulaEnv& env, double* yq, ContactsStage* contacts = nullptr,
                                    const std::vector<double>* mass = nullptr,
                                    const std::vector<Mat3>* inertia = nullptr,
                                    const std::vector<uint8_t>* valid = nullptr);

    // Frame 0: assembly to the assembly error, velocities made consistent.
    InitialAssembly AssembleFrameZero(const FormulaEnv& env, double* y, const std::vector<double>& mass,
                                      const std::vector<Mat3>& inertia, const std::vector<uint8_t>& valid,
                                      double assemblyError);

    // Assembly mode: a bounded number of iterations with unit weights.
    AssemblyReport AssemblyCall(const FormulaEnv& env, double* y, const std::vector<uint8_t>& movable,
                                double assemblyError, int iterations);

    // The id of the first constraint whose drive (a term of group 1 or more)
    // came out not finite; 0 while none has. Such a drive acts as 0.
    int32_t NonFiniteDrive() const { return nonFiniteDrive_; }
    // The id of a constraint whose load (a term of group 0) came out not finite since the
    // last call, or 0; such a load acts as 0.
    int32_t TakeNonFiniteLoad() { return std::exchange(nonFiniteLoad_, 0); }

    // Frame-level impulse sums start again.
    void ResetImpulses();
    // Within the steps of a frame the loads and relative motion of constraints that only the
    // frame's outputs read are not worked out: the evaluation at the frame's end gives them.
    void SetWithinSteps(bool on) { withinSteps_ = on; }

    // Checks at set-up: a redundant row set (constraint index into the model, -1 none),
    // free bodies joined directly with masses more than 1e6 apart, coincident line coords.
    int RedundantConstraint() const { return redundant_; }
    // In joint coordinates: the same check on the rows the tree leaves open, at the
    // articulation's present state yq (kinematics and factorisation done), and lines
    // held at second order only (SquareLine).
    void CheckOpenRows(const double* yq);
    // A point-to-point constraint (model index, -1 none) whose line is square to every
    // motion its ends can make while its length changes as they move.
    int SquareLine() const { return squareLine_; }
// Two free bodies joined directly whose masses are more than 1e6 apart (a < 0: none).
    BodyPair MassRatioPair(const std::vector<double>& mass) const;
// A point-to-point constraint with a load term whose coords coincide (model index, -1 none).
    int CoincidentLine(const double* y) const;

    // Writes the accelerations, loads and impulses of the last captured evaluation.
    void FillLateSlots(double* out) const;
// The loads and impulses of a constraint (by model index) for the outputs.
    const ConstraintReport& Report(int modelConstraint) const;

// The model index of a constraint of the set.
    int ModelIndex(int def) const { return modelIndex_[size_t(def)]; }

private:
    // The step's impulses added to the constraints' reports: those of the rows, and those
    // the tree joints passed.
    void ReportRowImpulses(const std::vector<ConstraintRow>& rows, const std::vector<double>& impulse,
                           const std::vector<BodyMotion>& m);
    void ReportTreeImpulses(const std::vector<BodyMotion>& m);
    // EndStepReduced with contacts: their depth and impacts on the tree.
    ProjectionResult EndStepReducedContacts(const FormulaEnv& env, double* yq, ContactsStage& contacts,
                                            const std::vector<double>& mass, const std::vector<Mat3>& inertia,
                                            const std::vector<uint8_t>& valid);

    // AddLoads' parts, in the order it runs them: the evaluation's rows, their solve with
    // the bodies' accelerations, the loads onto the bodies, the constraints' reported loads.
    void RowsOfEvaluation(const FormulaEnv& env, const std::vector<BodyMotion>& m, bool reduced,
                          bool withContacts, double velocityStep);
    void SolveEvaluationRows(const std::vector<BodyMotion>& m, const std::vector<Mat3>& inertia,
                             std::vector<Vec3>& forces, std::vector<Vec3>& torques,
                             std::vector<ContactPoint>* contacts, bool reduced);
    void AddRowLoads(size_t nb, std::vector<Vec3>& forces, std::vector<Vec3>& torques);
    void ReportLoads(const std::vector<BodyMotion>& m, bool reduced, std::vector<Vec3>& forces,
                     std::vector<Vec3>& torques);

    // The constructor's parts, in order: the constraint set, what formulas read of it, and
    // the terms' values with what they depend on.
    void MakeSet();
    void FindReadMembers();
    void PrepareValues();

    // Body motions of packed body states y (13 values a body).
    void Motions(const double* y, std::vector<BodyMotion>& out) const;
    // Body motions of packed states y; with no states, the articulation's present ones.
    const std::vector<BodyMotion>& BodiesAt(const double* y);
    // Poses and velocities into the packed states; velocities only with poses = false.
    void WriteBack(const std::vector<BodyMotion>& m, double* y, bool poses = true) const;
    // Term values; which: kAll, kDrives (groups 1-3) or kLoads (group 0).
    static constexpr int kAll = 0, kDrives = 1, kLoads = 2;
    void Values(const FormulaEnv& env, bool derivatives, int which);
    void MassInverses(const std::vector<BodyMotion>& m, const std::vector<double>& mass,
                      const std::vector<Mat3>& inertia, const std::vector<uint8_t>& valid);
    // accelerationsOnly: only the constraints whose read members need the bodies' accelerations.
    void Measure(const std::vector<BodyMotion>& m, const std::vector<BodyAccel>& acc, bool accelerationsOnly = false);

    // Writes the constraint members formulas read into their slots: those known before the
    // solve, or (late) those that need its loads and accelerations.
    void FillSlots(bool late, double* out) const;
    // In joint coordinates: marks the rows a planar tree can never change (ConstraintSet::SetStill).
    void FindStillRows(const std::vector<BodyMotion>& m);
    bool stillChecked_ = false;

    const Model& model_;
    const std::vector<ConstraintSlot>& slots_;
    std::vector<int> modelIndex_;                    // def -> model constraint
    std::vector<int> defOf_;                         // model constraint -> def, -1 when none
    std::vector<std::vector<const Formula*>> termFormulas_;
    std::vector<std::vector<Formula>> ownFormulas_;  // assembly terms compiled here
    std::vector<const Formula*> activation_;
    bool activationsConstant_ = true;                // every activation is a number
    std::unique_ptr<ConstraintSet> set_;
    std::vector<ConstraintMemory> memory_;
    std::vector<char> active_;
    std::vector<std::vector<DriveValue>> values_;
    int32_t nonFiniteDrive_ = 0;
    int32_t nonFiniteLoad_ = 0;
    // Per term: whether its formula reads time (and frame) only, and for when its value stands.
    struct TimeValue {
        double time = 0.0;
        int32_t frame = 0;
        bool set = false;
        bool derivatives = false;
        bool frameRead = false;   // the formula reads frame(): its value stands within one frame only
    };
    std::vector<std::vector<uint8_t>> timeOnly_;
    std::vector<std::vector<TimeValue>> timeValues_;
    std::vector<std::pair<int, int>> varying_;       // (def, term) of the terms whose value changes
    std::vector<int> memoryDefs_;                    // joint coordinates: the angles kept unwrapped
    bool readsTreeImpulses_ = false;                 // formulas read the impulses of some tree joint
    std::vector<MassInverse> minv_;
    std::vector<Mat3> inertiaSeen_, inertiaInverse_;  // body axes, the last inertia inverted
    std::vector<uint8_t> inverseOk_;
    std::vector<std::pair<int, int>> touching_;      // (def, term) of limits at their bound
    struct Clear { int def, term; double err; };
    std::vector<Clear> clear_;                       // limits clear of their bound at the step's start
    std::vector<ConstraintRow> rows_;
    // ReportLoads' links from each constraint to its rows.
    std::vector<int> rowHead_, rowNext_;
    std::vector<ConstraintReport> reports_;          // per model constraint
    std::vector<BodyAccel> accels_;
    AccelerationResult accResult_;
    ImpulseResult impResult_;
    SolverScratch scratch_;
    // Buffers of the evaluations, kept so that a step allocates nothing once warm.
    std::vector<BodyMotion> motions_;
    std::vector<BodyMotion> before_;
    std::vector<Vec3> extF_, extT_;
    std::vector<Wrench> ext_;
    std::vector<BodyLoad> loads_, total_;
    std::vector<Vec3> tforce_, ttorque_;
    std::vector<ConstraintLoad> constraintLoads_;
    std::vector<BodyAccel> acc_;
    std::vector<Vec3> treeForces_, treeTorques_;   // loads handed to the tree's contact solves
    bool hasLimits_ = false;    // some term is a limit (unilateral)
    // The rows the last velocity projection left in rows_ (whole, at the final pose, without
    // velocity products) serve the next velocity-level step at that pose as they are, when
    // they hang on the pose and the time alone: what they were made for.
    bool rowsOfPoseAndTime_ = false;   // no limits, no acceleration terms, drives of time alone
    bool rowsKept_ = false;
    uint64_t rowsPose_ = 0;
    double rowsTime_ = 0.0;
    int32_t rowsFrame_ = 0;
    bool rowsFrameRead_ = false;       // some drive reads frame(): the rows stand within their frame only
    bool rowsAnyTime_ = false;         // no drive varies: the time they were made at does not matter
    std::vector<char> rowsActive_;
    bool constantDrivesSet_ = false, constantLoadsSet_ = false;   // constant terms evaluated
    bool reportsRead_ = false;  // some entry of read_ is set
    std::vector<char> stepRead_;   // per definition: a formula the steps evaluate reads its members
    bool withinSteps_ = false;
    // Whether definition c's members are worked out at this evaluation.
    bool Wanted(size_t c) const { return !withinSteps_ || stepRead_[c]; }
    Articulation* tree_ = nullptr;
    std::vector<char> read_;    // per definition: some formula reads its members
    std::vector<unsigned> measured_;   // per definition: the parts of its relative motion formulas read (KinematicsPart)
    std::vector<char> fromJoint_;      // per definition: what formulas read of it is its tree joint's coordinate
    std::vector<char> impulseRead_;   // per definition: some formula reads its impulses
    bool impulsesRead_ = false;       // some entry of impulseRead_ is set
    int redundant_ = -1;
    int squareLine_ = -1;
    bool earlySlots_ = false;   // some formula reads a constraint's kinematic members
};

}  // namespace pdeng
