// The constraint solver: multipliers of the rows built by ConstraintSet.
// Equalities are solved exactly (LDLT of J M^-1 J^T, with pivots below a relative
// threshold treated as redundant), unilateral rows as a bounded complementarity
// problem by an active-set method. The same machinery projects velocities (which
// also gives the impulses of inelastic limits) and positions (drift removal,
// assembly) with the mass-weighted least change.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <Eigen/Core>

#include "Constraints.h"

namespace pdeng {

// Inverse mass properties of a movable body, world axes. Zero for a body that must not move.
struct MassInverse {
    double invMass = 0.0;
    Mat3 invInertia = Mat3::Zero();
};

struct BoundedResult {
    bool converged = true;
    bool rankDeficient = false;
};

// Finds x with w = A x - b: w_i = 0 for equality rows; x_i >= 0, w_i >= 0, x_i w_i = 0 for
// unilateral rows. A is symmetric positive semi-definite. x is the starting guess on entry.
BoundedResult SolveBounded(const Eigen::MatrixXd& A, const Eigen::VectorXd& b,
                           const std::vector<char>& unilateral, Eigen::VectorXd& x);

// A factorisation of a symmetric positive semi-definite A kept for solves with several
// right-hand sides; rows that depend on earlier ones are left out (their x is 0).
struct DenseFactor {
    bool deficient = false;   // some row was left out
    bool pivoted = false;     // too full for the envelope: A is kept and solved pivoted
    Eigen::MatrixXd A, U;
    std::vector<Eigen::Index> first;
    std::vector<double> D, wv;
    mutable Eigen::VectorXd y;
};
// Factors A into f.
void FactorDense(const Eigen::MatrixXd& A, DenseFactor& f);
// x = A^+ b; returns whether some row was left out.
bool SolveDense(const DenseFactor& f, const Eigen::VectorXd& b, Eigen::VectorXd& x);

// Index of a row of A (symmetric positive semi-definite) that depends on the others,
// -1 when A has full rank.
int FindRedundantRow(const Eigen::MatrixXd& A);

// Thresholds that decide whether a unilateral row is at its bound.
struct ContactTolerance {
    double position = 1e-9;   // measure within this of the bound [m or rad]
    double velocity = 1e-9;   // rate within this of the bound
};

// J M^-1 J^T of a row selection and helpers to apply multipliers.
class RowOperator {
public:
    // An operator of no rows, or of the selected rows with the bodies' inverse masses.
    RowOperator() = default;
    RowOperator(const std::vector<ConstraintRow>& rows, const std::vector<int>& selection,
                const std::vector<MassInverse>& minv);
    // Takes a new selection, keeping the storage of the last one.
    void Reset(const std::vector<ConstraintRow>& rows, const std::vector<int>& selection,
               const std::vector<MassInverse>& minv);
    int size() const { return int(sel_.size()); }
    Eigen::MatrixXd Matrix() const;
    void MatrixInto(Eigen::MatrixXd& A) const;   // the same, into A's storage
    double Rate(int i, const std::vector<Vec3>& lin, const std::vector<Vec3>& ang) const;  // J_i u
    // lin/ang += M^-1 J^T x
    void Apply(const Eigen::VectorXd& x, std::vector<Vec3>& lin, std::vector<Vec3>& ang) const;

private:
    friend class EnvelopeFactor;
    struct Entry { int row; int body; Vec3 jv, jw, mv, mw; };
    std::vector<int> sel_;
    std::vector<Entry> entries_, previous_;   // this selection's, the one before
    uint64_t generation_ = 0, previousGeneration_ = 0;   // their numbers (0: none)
    std::vector<int> first_;   // per selected row, its first entry; size()+1 entries
    mutable std::vector<int> matrixStart_, matrixOrder_, matrixFill_, matrixRowOf_;   // MatrixInto's
};

// LDL^T of the J M^-1 J^T of an equality selection, kept inside each row's envelope
// (from the first row sharing a body with it): rows of joints along a chain or around
// a loop touch only their neighbours, so the work and storage grow with the rows,
// not with their square or cube. A pivot below a small fraction of its row's diagonal
// marks a row that depends on earlier ones; it is left out (its multiplier is 0),
// which solves the consistent part of a redundant set.
class EnvelopeFactor {
public:
    // Assembles and factors; false when the envelope is too full for this to pay
    // (rows in no particular order), and nothing was factored.
    bool Factor(const RowOperator& op);
    bool RankDeficient() const { return deficient_; }
    int size() const { return int(first_.size()); }
    // x = A^+ b for the factored matrix.
    void Solve(const Eigen::VectorXd& b, Eigen::VectorXd& x) const;

private:
    std::vector<int> first_;        // per row, the first column of its envelope
    std::vector<size_t> start_;     // per row, where its envelope starts in val_
    std::vector<double> val_;       // row i, columns first_[i]..i (L below the diagonal)
    std::vector<double> dinv_, w_, gather_;   // 1/D (0 for rows left out), scratch
    // The structure the envelope was worked out for: the entries on each body in row
    // order, and where each product of two of them goes in val_.
    bool Analyse(const RowOperator& op);
    std::vector<int> rowStarts_, entryBodies_;
    // The selection the factorisation was last made (or kept) for, 0 when none.
    uint64_t factoredGeneration_ = 0;
    struct RowSlot {
        int row;          // the entry's row
        int64_t base;     // where that row's column 0 would sit in val_
    };
    std::vector<int> bodyStart_, bodyEntries_;
    std::vector<RowSlot> bodyRowSlot_;
    bool analysed_ = false, tooFull_ = false;
    bool deficient_ = false;
};

// Storage the solves reuse from call to call (one per caller; not shared between threads).
struct SolverScratch {
    RowOperator op;
    EnvelopeFactor factor;
    std::vector<int> sel;
    std::vector<Vec3> a, alf, v, w;
    Eigen::VectorXd b, x;
    std::vector<char> uni;
    // The rows (constraint, term) whose matrix the projection under way factored (empty
    // when it factored none), so that its later iterations may keep it (ProjectPositions).
    std::vector<std::pair<int, int>> factored;
    // The rows of ProjectPositions' last build (the poses it left).
    std::vector<ConstraintRow> rows;
};

struct AccelerationResult : BoundedResult {
    std::vector<double> lambda;   // per row, 0 for rows left out
};

// Accelerations from applied loads (force and torque about the centre of mass,
// world, gyroscopic terms included) under the rows.
AccelerationResult SolveAccelerations(const std::vector<ConstraintRow>& rows, const std::vector<MassInverse>& minv,
                                      const std::vector<BodyMotion>& bodies, const std::vector<BodyLoad>& loads,
                                      const ContactTolerance& tol, std::vector<BodyAccel>& accels,
                                      SolverScratch* scratch = nullptr);

struct ImpulseResult : BoundedResult {
    std::vector<double> impulse;  // per row
};

// Makes velocities satisfy the position and velocity rows (limits at their bound
// inelastic) with the least kinetic-energy-weighted change. Its factorisation stays in
// the scratch for an evaluation at the same poses.
ImpulseResult ProjectVelocities(const std::vector<ConstraintRow>& rows, const std::vector<MassInverse>& minv,
                                const ContactTolerance& tol, std::vector<BodyMotion>& bodies,
                                SolverScratch* scratch = nullptr);

struct ProjectionResult : BoundedResult {
    int iterations = 0;
    double positionError = 0.0;   // largest remaining violation of a translational row [m]
    double angleError = 0.0;      // of an angular row [rad]
    int positionConstraint = -1;  // index of the constraint holding it, -1 when none
    int angleConstraint = -1;
};

// Rebuilds the rows for a set of body poses (group-1 rows only are used); with
// errorsOnly, rows may come without Jacobians (only their violation is read).
using RowBuilder = std::function<void(const std::vector<BodyMotion>&, bool errorsOnly, std::vector<ConstraintRow>&)>;

// Largest violations of the position rows as they stand.
ProjectionResult MeasureViolation(const std::vector<ConstraintRow>& rows);

// Gauss-Newton on the position rows, moving bodies by M^-1 J^T nu, until both
// errors are within their bounds or maxIterations is reached. maxStep limits the
// translation [m] and rotation [rad] of one iteration (0: no limit).
ProjectionResult ProjectPositions(const RowBuilder& build, const std::vector<MassInverse>& minv,
                                  double positionTol, double angleTol, int maxIterations,
                                  std::vector<BodyMotion>& bodies, double maxStep = 0.0,
                                  SolverScratch* scratch = nullptr);

}  // namespace pdeng
