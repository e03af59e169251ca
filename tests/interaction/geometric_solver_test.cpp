// The geometric solver alone: what a failed step reports and leaves, merged
// sets riding with their root, and rolling back.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "interaction/solver/GeometricSolver.h"

namespace geometric_solver_test_cpp {
namespace {

using solver::DragMode;
using solver::GeometricSolver;
using solver::RigidPose;
using solver::SolveStatus;

RigidPose At(double x, double y, double z, double turnZ = 0) {
    return RigidPose(solver::RotationFromVector(Eigen::Vector3d(0, 0, turnZ)), Eigen::Vector3d(x, y, z));
}

bool SamePose(const RigidPose& a, const RigidPose& b) { return a.rotation == b.rotation && a.origin == b.origin; }

// A free set whose frame is pinned (translations locked) to a fixed ground
// frame at the origin, the pin open by `open` along y; a grab point 0.5
// along x.
struct Pendulum {
    explicit Pendulum(double open = 0) {
        solver.SetTolerances(1e-9, 1e-9);
        ground = solver.AddSet(RigidPose(), true);
        arm = solver.AddSet(At(0.5, 0, 0), false);
        pin = solver.AddRelation(solver.AddFrame(ground, At(0, 0, 0)), solver.AddFrame(arm, At(0, open, 0)),
                                 solver::kLockTranslations, true);
        grab = solver.AddGrab(arm, Eigen::Vector3d(0.5, 0, 0));
    }
    GeometricSolver solver{1e-8, 1000.0};
    int ground, arm, pin, grab;
};

TEST(GeometricSolverStatus, AFailedDragSaysWhyAndLeavesThePoses) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    const struct {
        const char* what;
        Eigen::Vector3d target;
        DragMode mode;
        SolveStatus expected;
        double open = 0;
    } cases[] = {
        {"target not finite", Eigen::Vector3d(kNaN, 0, 0), DragMode::kSoft, SolveStatus::kNonFinite},
        {"out of reach", Eigen::Vector3d(0, 0.9, 0), DragMode::kHard, SolveStatus::kInconsistent},
        // A drag does not assemble: it would close the pin with a jump.
        {"pin open, soft", Eigen::Vector3d(0, 0.5, 0), DragMode::kSoft, SolveStatus::kOpenAtStart, 0.01},
        {"pin open, hard", Eigen::Vector3d(0, 0.5, 0), DragMode::kHard, SolveStatus::kOpenAtStart, 0.01},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Pendulum p(c.open);
        const RigidPose before = p.solver.GetPose(p.arm);
        EXPECT_EQ(p.solver.Drag(p.grab, c.target, Eigen::Vector3d(0, 0, 1), c.mode), c.expected);
        EXPECT_EQ(p.solver.GetStatus(), c.expected);
        EXPECT_TRUE(SamePose(p.solver.GetPose(p.arm), before));
    }
    // A pin open within ten tolerances counts as closed, and is closed on
    // the way.
    Pendulum nearlyClosed(9e-9);
    EXPECT_EQ(nearlyClosed.solver.Drag(nearlyClosed.grab, Eigen::Vector3d(0, 0.5, 0), Eigen::Vector3d(0, 0, 1),
                                       DragMode::kSoft),
              SolveStatus::kSolved);
    EXPECT_TRUE(nearlyClosed.solver.IsRelationSatisfied(nearlyClosed.pin));
    EXPECT_NEAR(nearlyClosed.solver.GetGrabPoint(nearlyClosed.grab).y(), 0.5, 1e-6);

    Pendulum p;
    EXPECT_EQ(p.solver.Drag(p.grab + 1, Eigen::Vector3d(0, 0.5, 0), Eigen::Vector3d(0, 0, 1), DragMode::kHard),
              SolveStatus::kInvalid);
}

TEST(GeometricSolverStatus, NoCoordinateMayPassTheLargest) {
    // A free set held by nothing: a hard pull takes it anywhere, but not
    // beyond 1000; a soft one stops short.
    GeometricSolver solver(1e-8, 1000.0);
    const int free = solver.AddSet(At(999, 0, 0), false);
    const int grab = solver.AddGrab(free, Eigen::Vector3d(999, 0, 0));
    EXPECT_EQ(solver.Drag(grab, Eigen::Vector3d(999.5, 0, 0), Eigen::Vector3d(0, 0, 0), DragMode::kHard),
              SolveStatus::kSolved);
    EXPECT_NEAR(solver.GetGrabPoint(grab).x(), 999.5, 1e-9);
    EXPECT_EQ(solver.Drag(grab, Eigen::Vector3d(1000.5, 0, 0), Eigen::Vector3d(0, 0, 0), DragMode::kHard),
              SolveStatus::kBeyondLimit);
    EXPECT_NEAR(solver.GetGrabPoint(grab).x(), 999.5, 1e-9);
    EXPECT_EQ(solver.Drag(grab, Eigen::Vector3d(1000.5, 0, 0), Eigen::Vector3d(0, 0, 0), DragMode::kSoft),
              SolveStatus::kSolved);
    EXPECT_LE(solver.GetGrabPoint(grab).x(), 1000.0);
}

TEST(GeometricSolverStatus, FixedFramesApartAreInconsistentAndNamed) {
    GeometricSolver solver(1e-8, 1000.0);
    const int a = solver.AddSet(RigidPose(), true);
    const int b = solver.AddSet(At(1, 0, 0), true);
    const int fa = solver.AddFrame(a, At(0, 0, 0));
    const int fb = solver.AddFrame(b, At(1, 0.1, 0));
    const int apart = solver.AddRelation(fa, fb, solver::kLockAll, false);
    const int held = solver.AddRelation(fa, solver.AddFrame(b, At(0, 0, 0)), solver::kLockAll, true);
    EXPECT_EQ(solver.Solve(), SolveStatus::kInconsistent);
    EXPECT_FALSE(solver.IsRelationSatisfied(apart));
    EXPECT_TRUE(solver.IsRelationSatisfied(held));
    EXPECT_FALSE(solver.IsFrameSatisfied(fb));
}

TEST(GeometricSolverMerge, AMergedSetRidesWithItsRootAndAFixedMemberHoldsTheGroup) {
    GeometricSolver solver(1e-8, 1000.0);
    solver.SetTolerances(1e-12, 1e-12);
    const int ground = solver.AddSet(RigidPose(), true);
    const int root = solver.AddSet(At(0, 0, 0), false);
    const int member = solver.AddSet(At(1, 0, 0, 0.3), false);
    solver.MergeSet(member, root);
    ASSERT_EQ(solver.RootOf(member), root);
    // The member's frame at (1, 0, 0) must go to (1, 0.2, 0), all locked.
    solver.AddRelation(solver.AddFrame(ground, At(1, 0.2, 0)), solver.AddFrame(member, At(1, 0, 0)), solver::kLockAll,
                       true);
    ASSERT_EQ(solver.Solve(), SolveStatus::kSolved);
    // Only a shift does it: the pair moves by (0, 0.2, 0), keeping its shape.
    EXPECT_NEAR((solver.GetPose(root).origin - Eigen::Vector3d(0, 0.2, 0)).norm(), 0, 1e-11);
    EXPECT_NEAR((solver.GetPose(member).origin - Eigen::Vector3d(1, 0.2, 0)).norm(), 0, 1e-11);
    EXPECT_NEAR((solver.GetPose(member).rotation - At(0, 0, 0, 0.3).rotation).norm(), 0, 1e-11);

    solver.RollBack();
    EXPECT_TRUE(SamePose(solver.GetPose(member), At(1, 0, 0, 0.3)));
    EXPECT_TRUE(SamePose(solver.GetPose(root), At(0, 0, 0)));

    solver.SetFixed(member, true);
    EXPECT_TRUE(solver.IsHeld(root));
    EXPECT_EQ(solver.Solve(), SolveStatus::kInconsistent);
    EXPECT_TRUE(SamePose(solver.GetPose(root), At(0, 0, 0)));
}

}  // namespace
}  // namespace geometric_solver_test_cpp
