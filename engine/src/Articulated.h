// The bodies of a model moving in joint coordinates (Tree.h): their poses and
// velocities by forward kinematics, accelerations by the articulated-body method
// (linear in the bodies, no mass matrix is formed), the reactions of the tree joints
// by the recursive Newton-Euler pass, and the rows that do not fit the tree solved on
// the reduced system (J = J_body S) with M^-1 applied by the same passes.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "Constraints.h"
#include "Model.h"
#include "Solver.h"
#include "Spatial.h"
#include "State.h"
#include "Tree.h"

namespace pdeng {

class Articulation {
public:
    // The passes over the model's tree: per joint its packed link record, its columns and storage.
    Articulation(const Model& model, const TreeModel& tree);

    // The joints and state layout the articulation was made for.
    const TreeModel& tree() const { return tree_; }
// Number of values of the joint-coordinate state.
    int StateSize() const { return tree_.stateSize; }

    // Forward kinematics of a state: body poses (kept while the coordinates stay) and (with
    // velocities) their motion.
    void Kinematics(const double* y, bool velocities = true);
    // Marks the body velocities as those of y, for a later Kinematics of the same state.
    void RememberVelocities(const double* y);
    // Per body, as the rest of the engine reads bodies: centre of mass, axes, world velocities.
    const std::vector<BodyMotion>& Bodies() const { return bodies_; }
    // The same packed as body states (13 values per body; quaternions of bodies on tree
    // joints without sign care), made on demand from the state of the last kinematics,
    // which must still be there.
    const double* BodyStates();

    // Joint coordinates that put the bodies where `bodies` (packed body states) has them,
    // as far as the tree joints allow, with the velocities that come closest. With
    // keepTurns, angles stay within half a turn of the values y holds (else principal values).
    void Extract(const double* bodies, double* y, bool keepTurns);
    // Joint rates that come closest to the given body velocities at the pose of the last
    // kinematics, which stays as it is: after impulses the bodies have not moved, and
    // taking their poses back through the joints would only change the coordinates'
    // last bits (and with them every factorisation made at that pose).
    void TakeVelocities(const std::vector<BodyMotion>& bodies, double* y);
    // Output quaternions as `bodies` has them: the sign each body's quaternion is written
    // with, so that it continues the given one.
    void MatchSigns(const double* bodies, const double* y, std::vector<int8_t>& signs) const;
    // Body states of a state for the frame record and the checks (signs applied).
    void BodyStatesOf(const double* y, const std::vector<int8_t>& signs, std::vector<BodyState>& out);

    // Accelerations under per-body loads (world, force at the centre of mass, torque about
    // it; velocity products are the method's own). Bodies with valid = 0 keep the inertia
    // they last had. Results: JointAccelerations(), BodyAccelerations().
    void Factor(const std::vector<double>& mass, const std::vector<Mat3>& inertia, const std::vector<uint8_t>& valid);
    // Masses alone (kept until they change), and the factorisation for them at the poses
    // of the last kinematics.
    void SetMasses(const std::vector<double>& mass, const std::vector<Mat3>& inertia,
                   const std::vector<uint8_t>& valid);
// The articulated-body factorisation at the present pose (leaves in), unless it stands.
    void Refactor();
    // bodies: whether body accelerations are wanted too (rows, records, Euler steps use them).
    void Solve(const std::vector<Vec3>& forces, const std::vector<Vec3>& torques, bool bodies);
// The joint accelerations of the last solve.
    const std::vector<double>& JointAccelerations() const { return qdd_; }
    // Per body: angular acceleration (world) and acceleration of the centre of mass.
    const std::vector<BodyAccel>& BodyAccelerations() const { return accel_; }
    // Time derivative of the state from the last Solve.
    void Derivative(const double* y, double* dy) const;

    // Rows on the reduced system. The last Solve gives the free accelerations; the rows'
    // multipliers are added to it and written into `forces`/`torques` as loads. The result
    // stays valid until the next call (its storage is reused from step to step).
    const AccelerationResult& SolveRows(const std::vector<ConstraintRow>& rows, std::vector<Vec3>& forces,
                                         std::vector<Vec3>& torques, double tolerance);
    // The selected rows alone under per-body loads (x per row of rows, 0 elsewhere; body
    // accelerations after). Rows of no constraint (contacts) get `compliance` times their
    // diagonal (at least the mean diagonal) of give.
    BoundedResult SolveSelected(const std::vector<ConstraintRow>& rows, const std::vector<int>& sel,
                                const std::vector<Vec3>& forces, const std::vector<Vec3>& torques, double compliance,
                                std::vector<double>& x);
    // Multipliers of the selected rows that bring the body velocities `bodies` (consistent
    // with the tree at the pose of the last kinematics) to the rows' velocity targets, and
    // the bodies' velocities after them.
    BoundedResult VelocityChange(const std::vector<ConstraintRow>& rows, const std::vector<int>& sel,
                                 double compliance, std::vector<BodyMotion>& bodies, std::vector<double>& x);
    // Body velocities after impulses on the bodies (force at the centre of mass, moment).
    void ApplyBodyImpulses(const std::vector<Vec3>& force, const std::vector<Vec3>& moment,
                           std::vector<BodyMotion>& bodies);
    // Least change of the velocities of y (mass-weighted) that meets the rows' velocity
    // targets (limits at their bound inelastic); y and the body motions are updated. The
    // poses must be those of y; the body velocities need not be.
    // With jointImpulses, what passed through each tree joint is kept (JointImpulse).
    // The result stays valid until the next call.
    const ImpulseResult& ProjectVelocities(const std::vector<ConstraintRow>& rows, double* y, const ContactTolerance& tol,
                                    bool jointImpulses);
    // What passed through each tree joint (JointImpulse) when the bodies went from `before`
    // to the motion of the last kinematics under the impulses ext (per body, about its
    // centre of mass).
    void RecordJointImpulses(const std::vector<BodyMotion>& before, const std::vector<Wrench>& ext);
    // Gauss-Newton on the position rows moving the joint coordinates of y. Without
    // velocities, the body velocities are left as they were when the coordinates move (a
    // velocity projection that follows sets them).
    ProjectionResult ProjectPositions(const RowBuilder& build, double* y, double tolerance, int maxIterations,
                                      bool velocities = true);
    // Equality rows (constraint, term) at the pose of y that no motion of the tree changes at
    // first order although it changes them at second order: a line square to every motion its
    // ends can make. Leaves the kinematics at y.
    std::vector<std::pair<int, int>> RowsHeldAtSecondOrder(const RowBuilder& build, const double* y);
    // Whether the next projection's first iteration takes the rows' Jacobians at the present
    // pose (a chord iteration would not reach the tolerance); each projection updates it.
    bool PresentJacobians() const { return presentJacobians_; }
    void SetPresentJacobians(bool on) { presentJacobians_ = on; }
    // The rows of the last measure of ProjectPositions (full rows when it made no correction).
    std::vector<ConstraintRow>& ProjectionRows() { return projectionRows_; }
    // J_q of each row as the reduced rows see it, and whether a set of rows is dependent.
    int RedundantRow(const std::vector<ConstraintRow>& rows);
    // A tree joint of one freedom standing for a model constraint: a hinge about coord 1's
    // axis `axis` or a slider along it, with no fixed turn between its coords. Its coordinate
    // is what a measure of the coords' relative motion finds: the hinge's unwrapped angle,
    // the slider's offset.
    struct SimpleJoint {
        bool hinge = false;
        int axis = 0;
        Vec3 locked;   // a slider's held offsets along the other axes
        int q = 0;     // state index of its coordinate; its rate follows the coordinates
        int nq = 0;
    };
    // The constraint's simple joint; null when the constraint has no such joint.
    const SimpleJoint* SimpleJointOf(int constraint) const;
    // The state of the last kinematics (valid while that state is).
    const double* State() const { return lastState_; }
    // Changes whenever a kinematics finds a new pose (any coordinate changed).
    uint64_t PoseVersion() const { return poseVersion_; }
    // The next solve's rows are the very rows the last velocity projection prepared (the same
    // objects, at the same pose): its preparation stands without comparing them value by value.
    void RowsArePrepared() { rowsArePrepared_ = true; }
    // Whether every joint turns about one world direction or slides square to it, at the pose
    // of the last kinematics: then every pose has them so, and a row no motion of the tree
    // changes at one pose (a lock across the plane) is unchanged by it at every pose.
    bool Planar() const;
    // Whether some motion of the tree changes the row at the pose of the last kinematics (the
    // test by which a preparation leaves rows out).
    bool Moves(const ConstraintRow& row);

    // Load a tree joint carries from the parent side to the child side at the last solve
    // (force at coord 2's point and moment about it, world), as seen on coord 2's body.
    Wrench JointLoad(int constraint) const;
    // Impulse the last velocity projection passed through a tree joint, likewise.
    Wrench JointImpulse(int constraint) const;
    // Work out JointLoad values (needs the loads of the last solve, rows included).
    void ComputeJointLoads(const std::vector<Vec3>& forces, const std::vector<Vec3>& torques);

    // Semi-implicit Euler. At the velocity level a step changes the body velocities by h
    // times the accelerations of the applied loads alone (the joints' velocity products
    // left out), the joints move with the new velocities, and the body velocities reached
    // are carried onto the tree at its new pose with the least change of kinetic energy:
    // as a step of bodies held by joints at the velocity level, which never gains energy.
    void SetVelocityLevel(bool on) { velocityLevel_ = on; }
    // Whether the next solves must give body accelerations even without rows.
    void SetBodyAccelerationsWanted(bool on) { wantBodies_ = on; }
// Semi-implicit Euler on the joint coordinates: rates first, then positions with them.
    void EulerStep(double* y, const double* dy, double h);
    // The carrying of a step's body velocities onto the tree, once its pose is final (after
    // the drift correction); nothing when no Euler step waits for it. Returns whether it
    // changed the velocities (the kinematics then hold y's poses, not its velocities).
    bool TransferVelocities(double* y);
// Whether an Euler step's velocities still wait to be carried onto the tree.
    bool TransferPending() const { return transferPending_; }
    // Positions moved by the velocities of y.
    void AdvancePositions(double* y, double h) const;
// Unit quaternions in the state again (free bodies and joints, ball joints).
    void Normalize(double* y) const;

private:
    // A joint's columns (S, U) and D^-1 live in one pool of all joints, each joint's block
    // after its parent's: the passes walk them as one short array instead of picking them
    // out of whole joint records.
    struct Columns6 {
        double* p = nullptr;
        double* operator[](int c) const { return p + 6 * c; }
    };
    struct SquareN {
        double* p = nullptr;
        int n = 0;
        double* operator[](int row) const { return p + n * row; }
    };
    // What the articulated passes read and write of a joint at the present pose, in the order
    // the factorisation and the solve take them.
    struct Joint {
        SpatialMatrix IA;
        Mat3 Ic;                   // the body's inertia about its centre of mass, world axes
        Twist V, c, a;             // twist of the body, velocity-product acceleration, acceleration
        Wrench pA;
        Columns6 S;                // columns: twists about the tree's point, child sense
        Columns6 U;                // IA S, column k in U[k]
        SquareN Dinv;
        double* u = nullptr;
        Mat3 C1;                   // coord 1's axes (world)
        Vec3 o2;                   // coord 2's point (world)
    };
    // Per joint, what the passes read of its tree joint, packed (a tree joint's record is
    // hundreds of bytes, mostly its fixed frames).
    struct Link {
        int up = -1;               // the joint of the body it hangs from; -1: the world
        int body = 0;
        int dof = 0;
        int q = 0;
        int8_t nv = 0, nq = 0;
        int8_t translations = 0;   // free translation axes
        JointRotation rotation = JointRotation::Weld;
        bool loose = false, free = false, reversed = false;
        bool leaf = false;         // no joint hangs from its body
    };
    // What passed through a joint, about the tree's point: read by outputs alone.
    struct Transmitted {
        Wrench load, impulse;
    };
    // JointLoad and JointImpulse: one part of what a joint passed, as seen on coord 2's body.
    Wrench Transmission(int constraint, Wrench Transmitted::*what) const;

    // Inverse of a small symmetric positive definite matrix (n <= 6), written row by row to
    // out (n values a row); singular parts give 0. Out of line: the factorisation calls it
    // for joints of several freedoms alone.
    static void InvertSmall(const double D[6][6], int n, double* out);
// Body poses from the joint coordinates, from the roots out.
    void Poses(const double* y);
    void Velocities(const double* y);   // the poses must be those of y
    // A joint's coord frames (C1, o1 on the parent, C2, o2 on the child) and its child's
    // pose, from the parent's pose (Rp, op) and the joint's coordinates s; optionally the
    // translation p and rotation Rrel across the joint.
    void JointFrames(const TreeJoint& j, const double* s, const Mat3& Rp, const Vec3& op, Mat3& C1, Vec3& o1,
                     Mat3& C2, Vec3& o2, Mat3& Rchild, Vec3& originChild, Vec3* p = nullptr, Mat3* Rrel = nullptr) const;
    void Columns(const TreeJoint& j, const Joint& r, Vec3 O, const double* s, double cols[6][6]) const;
    // Extract's two halves for one joint: its coordinates from a given body state, then its
    // child's pose and the rates closest to the given velocities.
    void JointCoordinatesFrom(const TreeJoint& j, const double* g, const Mat3& Rg, const Mat3& Rp, const Vec3& op,
                              double* s, bool keepTurns) const;
    void JointMotionFrom(size_t k, const double* g, const Mat3& Rg, const Mat3& Rp, const Vec3& op, double* s);
    // qdd = M^-1 tau for generalized forces (no velocity terms), one or many at once.
    void Respond(const std::vector<double>& tau, std::vector<double>& qdd);
    void RespondMany(const Eigen::MatrixXd& T, Eigen::MatrixXd& Y);
    // The same for constraint rows on a tree without dense parts: each column loads only the
    // joints on the way from its bodies to the root, and the inward pass leaves out the others.
    void RespondRows(const Eigen::MatrixXd& T, Eigen::MatrixXd& Y);
    // The inward pass of one column, leaving each joint's u in y for RespondOutwardColumns.
    void RespondRowColumn(const double* tau, double* y);
    // The outward pass of m columns (Y column-major, tree dofs a column) after their inward passes.
    void RespondOutwardColumns(double* Y, int m);
    void RespondLoose(const Eigen::MatrixXd& T, Eigen::MatrixXd& Y) const;
    // Adds J_q of a row (dense over all tree velocities) to out.
    void RowJacobian(const ConstraintRow& row, double* out) const;
    // Inertia of joint k's body about its centre of mass, world axes, at the present pose.
    Mat3 InertiaAt(size_t k) const;
    // Wrench about the tree's point of a load on body b given at its centre of mass.
    Wrench AtPoint(int body, const Vec3& f, const Vec3& tau) const;
    // Selected rows: J_q, M^-1 J_q^T, A; returns the number of rows.
    // The selection loses the rows the tree alone holds; returns how many are left.
    // keep: remember what it was made for, so that the same rows at the same pose reuse it.
    int Prepare(const std::vector<ConstraintRow>& rows, std::vector<int>& sel, bool keep = false);
    // Whether the selected rows are the ones last prepared (constraint and term alike); if
    // so, the selection drops what the preparation dropped.
    bool SameRows(const std::vector<ConstraintRow>& rows, std::vector<int>& sel) const;
    // Prepare's parts in the order it runs them: the rows' entries written out and compared
    // with the kept ones, their Jacobians (without the rows the tree alone holds), and A.
    void WriteRowSignature(const std::vector<ConstraintRow>& rows, const std::vector<int>& sel,
                           std::vector<double>& out) const;
    bool SameRowSignature(const std::vector<ConstraintRow>& rows, const std::vector<int>& sel) const;
    int RowJacobians(const std::vector<ConstraintRow>& rows, std::vector<int>& sel);
    void RowMatrix(int m, bool sparse);
// Adds joint-rate changes to the rates of y.
    void ApplyVelocityChange(const std::vector<double>& dqd, double* y);
    // Joint coordinates of y moved along the velocity-space displacement dq.
    void MoveCoordinates(double* y, const double* dq) const;
    // The rows of sel (trimmed to those kept) added to the accelerations of the last Solve.
    BoundedResult AddRowAccelerations(const std::vector<ConstraintRow>& rows, std::vector<int>& sel,
                                      double compliance, std::vector<double>& x);
    // x_ for b_ and uni_ with the matrix A (A_ or its compliant copy).
    BoundedResult SolveMultipliers(const Eigen::MatrixXd& A);
    DenseFactor rowFactor_;
    uint64_t preparations_ = 0, factoredPreparation_ = 0;   // A_'s making, rowFactor_'s
    // A_, or a copy with the give of contact rows on its diagonal.
    const Eigen::MatrixXd& Compliant(const std::vector<ConstraintRow>& rows, double compliance);
    // Adds to each body's velocity what the joint velocity change dqd gives it.
    void BodyVelocityChange(const double* dqd, std::vector<BodyMotion>& bodies) const;
    void SetBodyAcceleration(size_t joint);

    const Model& model_;
    const TreeModel& tree_;
    std::vector<int> jointOfConstraint_;  // per model constraint: its first tree joint, -1 for none
    // Per joint: which of its fixed rotations are identities and whether its points coincide.
    struct Plain {
        bool parent, child, P, Q, locked;
    };
    std::vector<Plain> plain_;
    std::vector<Link> links_;
    std::vector<Joint> joints_;
    std::vector<double> columnPool_;      // the joints' S, U, D^-1 and u blocks
    std::vector<Transmitted> transmitted_;
    std::vector<Vec3> point_;             // per joint: its tree's reference point
    std::vector<BodyMotion> bodies_;
    std::vector<Vec3> origins_;           // per body: reference point (frame origin)
    std::vector<double> packed_;
    const double* lastState_ = nullptr;   // the state of the last kinematics, until packed
    bool packedReady_ = false;
    std::vector<double> mass_;
    std::vector<Mat3> inertiaBody_, invInertiaBody_;
    std::vector<double> qdd_;
    std::vector<BodyAccel> accel_;
    std::vector<Quat> mountQuats_;        // per joint: parent side, child side (2 each)
    // Reduced rows.
    Eigen::MatrixXd JT_, Y_, A_;          // J_q^T (dofs x rows), M^-1 J_q^T, J_q M^-1 J_q^T
    Eigen::MatrixXd Ac_, JTall_;
    std::vector<int> rowSel_;
    AccelerationResult rowsResult_;
    ImpulseResult impulseResult_;
    mutable std::vector<Twist> twistScratch_;
    Eigen::VectorXd b_, x_, dq_;
    Eigen::MatrixXd respIn_, respOut_;
    std::vector<double> respP_, respA_;
    std::vector<char> respLoaded_;        // per joint: the column loads it or a joint beyond it
    std::vector<int> nzIndex_, nzStart_;  // per prepared row of a large tree: where its J_q is not zero
    // Trees with few freedoms keep their joint-space mass matrix as well, factored: applying
    // its inverse to many rows then costs less than the articulated passes.
    struct DenseTree {
        size_t first = 0, end = 0;   // its joints
        int dof = 0, dofs = 0;
        std::vector<double> L;       // Cholesky factor of the mass matrix, row-major, lower part
        bool multi = false;          // some joint of it has several freedoms
    };
    std::vector<DenseTree> dense_;
    std::vector<uint8_t> inDense_;        // per joint
    std::vector<uint8_t> denseNow_;       // per joint: its tree answers the present call densely
    std::vector<SpatialMatrix> composite_;
    bool denseReady_ = false;             // the dense matrices are those of the last factorisation
    std::vector<size_t> looseJoints_;
    void MultiplyY();                     // dq_ = Y_ x_
    // Multipliers of a projection iteration that keeps the prepared Y_ (see the definition);
    // false when it left the chord's as they were. chordMiss: how far the chord's multipliers
    // leave the rows' linear model from holding.
    bool AlongKeptDirections(const std::vector<ConstraintRow>& rows, int m, double& chordMiss);
    bool presentJacobians_ = false;
    bool rowsArePrepared_ = false;
    int chordFirst_ = 0;                  // the last ProjectPositions in a row that began with a chord (at most 2)
    std::vector<double> newtonJ_, newtonB_, newtonX_;
    std::vector<double> movesScratch_;
    std::vector<SimpleJoint> simple_;     // per model constraint (hinge = false, q = -1: none)
// The joint-space mass matrix of a small tree, by composite inertias (once per pose).
    void DenseMass();
    // What the factorisation and the prepared rows were made for.
    int poseSize_ = 0;
    bool posesValid_ = false;
    std::vector<double> poseKey_;
    uint64_t poseVersion_ = 1, factoredVersion_ = 0, preparedVersion_ = 0;
    // The pose and joint velocities the body motions' velocities were last made for.
    uint64_t velocityVersion_ = 0;
    std::vector<double> velocityKey_;
    bool massesChanged_ = true;
    std::vector<double> signature_, preparedSignature_;
    std::vector<std::pair<int, int>> preparedIds_;   // the rows prepared, before any was dropped
    std::vector<char> keep_;
    std::vector<BodyMotion> before_;
    std::vector<Wrench> ext_;
    std::vector<ConstraintRow> projectionRows_;
    std::vector<double> tau_, resp_;
    std::vector<int> sel_;
    std::vector<char> uni_;
    std::vector<double> velocityScratch_;
    bool velocityLevel_ = false;
    bool wantBodies_ = true;
    bool transferPending_ = false;
    std::vector<Vec3> stepV_, stepW_;
    std::vector<Wrench> momentum_;
};

}  // namespace pdeng
