#pragma once
// Our geometric constraint solver: rigid sets that carry frames and grab
// points, relations between two frames that lock some of their relative
// freedoms, and a Newton iteration on the relations' residuals that moves the
// sets until every relation holds.
//
// - A rigid set has a world pose and a fixed flag. A set merged into another
//   keeps its place relative to that set's root and moves with it; a group
//   of merged sets stays still when any of its members is fixed.
// - A frame rides on a set. A relation ties frame a to frame b; it is hard
//   (must hold) or soft (held as far as the hard ones allow while dragging).
// - A grab point rides on a set; a drag pulls it onto a ray.
//
// Solve closes every relation from the current poses. Drag pulls a grab
// point onto a ray: a hard drag must reach it with every relation closed; a
// soft drag keeps the hard relations and comes as near to the ray (and to
// closing the soft relations) as they allow. A drag that finds a hard
// relation open by more than the slack the joints count as closed moves
// nothing at all. Each step is a damped Newton
// step limited in size, so the solution found is the one the current poses
// lead to continuously, never another assembly of the same mechanism. A step
// that fails leaves every pose as it was and says why; RollBack returns to
// the poses before the last solve or drag.
//
// Identifiers are indices handed out by the Add calls; Clear forgets them.

#include <vector>

#include <Eigen/Core>

#include "interaction/solver/DampedLeastSquares.h"
#include "interaction/solver/JointResidual.h"
#include "interaction/solver/RigidPose.h"

namespace solver {

enum class SolveStatus : int {
    kSolved = 0,
    // The iteration cap came first.
    kNotConverged = 1,
    // The relations (and target) cannot all hold: the residuals stopped
    // falling short of their tolerances.
    kInconsistent = 2,
    // A pose, target or residual was not finite.
    kNonFinite = 3,
    // A coordinate went beyond the largest allowed.
    kBeyondLimit = 4,
    // An identifier named nothing.
    kInvalid = 5,
    // A drag began with a hard relation open: a drag moves a mechanism that
    // holds together, it does not assemble one.
    kOpenAtStart = 6,
};

enum class DragMode { kHard, kSoft };

class GeometricSolver {
public:
    // Lengths below smallestLength count as zero (a ray without direction);
    // no coordinate may pass largestCoordinate.
    GeometricSolver(double smallestLength, double largestCoordinate);

    double GetSmallestLength() const { return smallestLength_; }
    double GetLargestCoordinate() const { return largestCoordinate_; }
    // A row holds when its length (or angle) is within its tolerance.
    void SetTolerances(double length, double angle);
    double GetLengthTolerance() const { return lengthTolerance_; }
    double GetAngleTolerance() const { return angleTolerance_; }

    // Forgets every set, frame, relation and grab point.
    void Clear();

    // --- Rigid sets
    int AddSet(const RigidPose& pose, bool fixed);
    // Also removes its frames and grab points and the relations on them;
    // sets merged into it become roots of their own.
    void RemoveSet(int set);
    bool HasSet(int set) const;
    void SetFixed(int set, bool fixed);
    bool IsFixed(int set) const;
    // The set's group stays still: one of its members is fixed.
    bool IsHeld(int set) const;
    // The member's group joins the root's group; nothing when they are one
    // group already.
    void MergeSet(int member, int root);
    int RootOf(int set) const;
    // Warm start: the set's pose as the world has it now.
    void SetPose(int set, const RigidPose& pose);
    const RigidPose& GetPose(int set) const;

    // --- Frames (given and read in world coordinates)
    int AddFrame(int set, const RigidPose& world);
    void RemoveFrame(int frame);
    bool HasFrame(int frame) const;
    // Places the frame on its set so that it is at `world` now.
    void SetFramePose(int frame, const RigidPose& world);
    RigidPose GetFramePose(int frame) const;
    int GetFrameSet(int frame) const;

    // --- Relations
    int AddRelation(int frameA, int frameB, unsigned locked, bool hard);
    void RemoveRelation(int relation);
    bool HasRelation(int relation) const;
    void SetRelationHard(int relation, bool hard);
    // The residuals at the current poses, in freedom order.
    std::vector<double> GetRelationResiduals(int relation) const;
    // After a solve or drag: whether every row of the relation was within
    // its tolerance where the iteration ended (for a failed one, before the
    // poses were put back); otherwise at the current poses.
    bool IsRelationSatisfied(int relation) const;
    // Every relation on the frame is satisfied.
    bool IsFrameSatisfied(int frame) const;

    // --- Grab points
    int AddGrab(int set, const Eigen::Vector3d& worldPoint);
    void RemoveGrab(int grab);
    bool HasGrab(int grab) const;
    Eigen::Vector3d GetGrabPoint(int grab) const;

    // --- Solving
    // Every relation, soft ones too, must hold.
    SolveStatus Solve();
    // The grab point onto the line through target along direction.
    SolveStatus Drag(int grab, const Eigen::Vector3d& target, const Eigen::Vector3d& direction, DragMode mode);
    // The poses before the last Solve or Drag.
    void RollBack();
    SolveStatus GetStatus() const { return status_; }
    // Linearisations of the last Solve or Drag.
    int GetIterationCount() const { return iterations_; }

private:
    struct SetEntry {
        RigidPose pose;
        RigidPose offset;  // in its root's pose, while solving
        int root = 0;
        bool fixed = false;
        bool alive = false;
    };
    struct FrameEntry {
        int set = 0;
        RigidPose local;
        bool alive = false;
    };
    struct RelationEntry {
        int a = 0;
        int b = 0;
        unsigned locked = 0;
        bool hard = true;
        bool alive = false;
        bool satisfied = false;
    };
    struct GrabEntry {
        int set = 0;
        Eigen::Vector3d local = Eigen::Vector3d::Zero();
        bool alive = false;
    };
    // What a row list is made of: relations and at most one grab.
    struct RowSources {
        std::vector<int> relations;
        int grab = -1;
        Eigen::Vector3d target = Eigen::Vector3d::Zero();
        Eigen::Vector3d direction = Eigen::Vector3d::Zero();
    };
    struct Rows {
        std::vector<ResidualRow> rows;
        std::vector<int> firstSet;   // root of each row's first set
        std::vector<int> secondSet;  // root of its second set, -1 for a grab
    };

    // Which moving roots a row list touches, numbered as blocks of the
    // linear system, and the length scale of each block.
    struct Layout {
        std::vector<int> blockOfSet;  // -1: does not move
        std::vector<int> rootOfBlock;
        std::vector<double> lengthScales;
    };

    template <class Entry>
    static bool IsLive(const std::vector<Entry>& entries, int i) {
        return i >= 0 && i < static_cast<int>(entries.size()) && entries[i].alive;
    }
    bool RelationUsable(const RelationEntry& relation) const;
    // The usable relations that are hard, soft, or either.
    std::vector<int> RelationsWhere(bool hard, bool soft) const;

    void BeginStep();
    SolveStatus FinishStep(SolveStatus status);
    void PlaceMembers();
    void UpdateStatuses();

    void Evaluate(const RowSources& sources, Rows& out) const;
    double Merit(const Rows& rows) const;
    // Every row within `fraction` of its tolerance.
    bool WithinTolerance(const Rows& rows, double fraction) const;
    double ToleranceOf(const ResidualRow& row) const;
    bool BeyondLimit() const;

    void MakeLayout(const Rows& first, const Rows* second, Layout& layout) const;
    void AddRows(const Rows& rows, const Layout& layout, double weight, DampedLeastSquares& system) const;
    void LimitStep(const Layout& layout, Eigen::VectorXd& twists) const;
    void ApplyStep(const Layout& layout, const Eigen::VectorXd& twists);
    void SavePoses(std::vector<RigidPose>& out) const;
    // How far the blocks' points have moved at most since `before`.
    double LargestMove(const std::vector<RigidPose>& before, const Layout& layout) const;
    void RestorePoses(const std::vector<RigidPose>& poses);

    // Damped Newton on the rows until they hold within `fraction` of their
    // tolerances, at most `cap` steps.
    SolveStatus Newton(const RowSources& sources, int cap, double fraction);
    // Brings the hard rows well within their tolerances (or, where that
    // cannot be had, within them); the status of failing that.
    SolveStatus Settle(const RowSources& hard, int cap);
    // A soft drag from poses where the hard rows hold.
    SolveStatus PullSoftly(const RowSources& hard, const RowSources& soft);

    double smallestLength_;
    double largestCoordinate_;
    double lengthTolerance_ = 1e-4;
    double angleTolerance_ = 1e-4;

    std::vector<SetEntry> sets_;
    std::vector<FrameEntry> frames_;
    std::vector<RelationEntry> relations_;
    std::vector<GrabEntry> grabs_;

    std::vector<RigidPose> before_;  // poses at the start of the last step
    bool haveBefore_ = false;
    bool statusesValid_ = false;
    SolveStatus status_ = SolveStatus::kSolved;
    int iterations_ = 0;
    // The extent of the model at the start of the step.
    double modelScale_ = 1.0;
    // The linear systems of Newton's steps and of soft pulls, kept so that
    // their factorisations' orderings serve the next steps.
    DampedLeastSquares newtonSystem_;
    DampedLeastSquares pullSystem_;
};

}  // namespace solver
