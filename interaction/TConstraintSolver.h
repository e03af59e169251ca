#pragma once
// The dimension manager's solver: our geometric constraint solver with the
// resolution the document's engine settings ask for, and the conversions
// between the world's frames and the solver's poses.
//
// Results of Evaluate and TransformAndEvaluate are the solver's statuses as
// numbers: 0 when the step succeeded.

#include "core/CoordinateFrame.h"
#include "interaction/solver/GeometricSolver.h"

class TConstraintSolver {
public:
    // No length the solver tells apart from zero, and no coordinate it may
    // reach.
    static constexpr double kSmallestLength = 1e-08;
    static constexpr double kLargestCoordinate = 1000.0;

    // Solving modes of TransformAndEvaluate: the grab point must reach the
    // ray, or comes as near as the joined constraints allow.
    static constexpr int kHardMode = 0;
    static constexpr int kSoftMode = 1;

    TConstraintSolver();

    solver::GeometricSolver& GetCore() { return core_; }
    const solver::GeometricSolver& GetCore() const { return core_; }

    // Position rows hold within a, angle rows within a / (100 b).
    void SetResolution(double a, double b);
    double GetResolutionA() const { return resolutionA_; }
    double GetResolutionB() const { return resolutionB_; }
    double GetLengthResolution() const { return core_.GetLengthTolerance(); }
    double GetAngleResolution() const { return core_.GetAngleTolerance(); }

    // Closes every relation.
    int Evaluate();
    // Pulls the grab point onto the line through target along direction;
    // mode kHardMode must reach it, any other comes as near as it can.
    int TransformAndEvaluate(int grab, const double target[3], const double direction[3], int mode);
    // Back to the poses before the last evaluation.
    void UndoEvaluation() { core_.RollBack(); }
    int GetStatus() const { return static_cast<int>(core_.GetStatus()); }

    static solver::RigidPose PoseOf(const CoordinateFrame& frame);
    static CoordinateFrame FrameOf(const solver::RigidPose& pose);
    static Eigen::Vector3d PointOf(const Vector3& v) { return Eigen::Vector3d(v.x, v.y, v.z); }

private:
    solver::GeometricSolver core_;
    double resolutionA_ = 0.0;
    double resolutionB_ = 0.0;
};
