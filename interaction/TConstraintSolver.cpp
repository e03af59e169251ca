/*
 * Adapts the solver core to plain callers: arrays, mode numbers and coordinate frames go in as
 * Eigen vectors, enums and poses, and statuses come back as ints.
 */
#include "interaction/TConstraintSolver.h"

#include "core/Matrix34.h"

TConstraintSolver::TConstraintSolver() : core_(kSmallestLength, kLargestCoordinate) {}

void TConstraintSolver::SetResolution(double a, double b) {
    resolutionA_ = a;
    resolutionB_ = b;
    // b must not be zero. TDimensionMgr passes b = 0.1 a / e for an orientation error e, so the
    // angle tolerance comes to e / 10 whatever a is.
    core_.SetTolerances(a, a / (100.0 * b));
}

int TConstraintSolver::Evaluate() { return static_cast<int>(core_.Solve()); }

int TConstraintSolver::TransformAndEvaluate(int grab, const double target[3], const double direction[3], int mode) {
    const solver::DragMode dragMode = mode == kHardMode ? solver::DragMode::kHard : solver::DragMode::kSoft;
    return static_cast<int>(core_.Drag(grab, Eigen::Vector3d(target[0], target[1], target[2]),
                                       Eigen::Vector3d(direction[0], direction[1], direction[2]), dragMode));
}

solver::RigidPose TConstraintSolver::PoseOf(const CoordinateFrame& frame) {
    const Matrix3& m = frame.GetOrientation().GetMatrix();
    solver::RigidPose pose;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) pose.rotation(i, j) = m.m[i][j];
    pose.origin = PointOf(frame.GetOrigin());
    return pose;
}

CoordinateFrame TConstraintSolver::FrameOf(const solver::RigidPose& pose) {
    Matrix34 m;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) m.m[i][j] = pose.rotation(i, j);
        // The fourth column holds the origin; the rotation keeps PoseOf's row and column order, so
        // neither direction transposes it.
        m.m[i][3] = pose.origin[i];
    }
    return CoordinateFrame(m);
}
