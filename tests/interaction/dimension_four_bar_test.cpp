// The dimension manager on a four-bar linkage, against the linkage's closed
// positions: closing an opened pin, dragging the crank round, pulling the
// rocker past its dead point, and grabs that cannot be satisfied.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "interaction/TDimensionMgr.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TSphereBody.h"
#include "support/dimension_test_support.h"

namespace dimension_four_bar_test_cpp {
namespace {

using namespace dimension_test;

// The rocker's smallest angle: crank and coupler in line, |AC| = 0.45.
constexpr double kRockerLimit = 101.415158 * kDegree;
const double kDown[3] = {0, 0, -1};

void ExpectSameFrame(const CoordinateFrame& a, const CoordinateFrame& b, double tolerance) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(a.GetOrigin()[i], b.GetOrigin()[i], tolerance);
    const Matrix3& ma = a.GetOrientation().GetMatrix();
    const Matrix3& mb = b.GetOrientation().GetMatrix();
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(ma.m[i][j], mb.m[i][j], tolerance);
}

class FourBarTest : public ::testing::Test {
protected:
    std::vector<CoordinateFrame> BodyFrames() const {
        std::vector<CoordinateFrame> frames;
        for (TSphereBody* body : bar.Bodies()) frames.push_back(body->GetWorldFrame());
        return frames;
    }
    void ExpectEveryJointHolds(double residual) {
        for (TConstraint* joint : bar.Joints()) {
            EXPECT_LE(LargestMagnitude(JointResiduals(joint)), residual);
            EXPECT_TRUE(joint->IsConditionMet());
        }
    }
    // A soft or hard step of the grab towards the vertical line through
    // (x, y); true when it succeeded (the results are applied then).
    bool Pull(DCMGeometryNode& grab, double x, double y, bool hard) {
        const double target[3] = {x, y, 1.0};
        const int result = manager.TransformAndEvaluate(&grab, target, kDown, hard);
        if (result == 0) manager.ApplyResults();
        manager.UndoEvaluation();
        return result == 0;
    }

    DimensionWorld w;
    FourBar bar{w, 90 * kDegree};
    TDimensionMgr& manager = w.Manager();
};

TEST_F(FourBarTest, ASolveClosesAnOpenedPinOnTheBranchItStartsNear) {
    bar.crank->SetAnchored(true);
    // The pin opened by 0.05, and split.
    bar.TurnRocker(-2 * std::asin(0.025 / kRocker));
    bar.couplerRocker->SetActive(false);
    ASSERT_NEAR((bar.couplerC->GetWorldFrame().GetOrigin() - bar.PinC()).Length(), 0.05, 1e-12);

    bar.Build(manager);
    manager.GetSolver().SetResolution(1e-10, 0.01);  // 1e-10 for lengths and angles
    ASSERT_EQ(manager.Evaluate(), 0);
    manager.ApplyResults();
    ExpectEveryJointHolds(1e-10);
    EXPECT_NEAR(bar.PinC().x, 0.298721895053, 1e-9);
    EXPECT_NEAR(bar.PinC().y, 0.282387580213, 1e-9);
    EXPECT_NEAR(bar.RockerAngle() / kDegree, 109.730335885, 1e-9);
    // The anchored crank stays.
    EXPECT_NEAR(bar.CrankAngle(), 90 * kDegree, 1e-15);
    std::vector<TWorldObject*> unsolved;
    EXPECT_FALSE(manager.CollectUnsolved(unsolved));
}

TEST_F(FourBarTest, SoftDraggingTheCrankRoundFollowsTheLinkageAndComesBack) {
    const std::vector<CoordinateFrame> start = BodyFrames();
    bar.Build(manager);
    manager.GetSolver().SetResolution(1e-10, 0.01);
    DCMGeometryNode grab(manager, bar.crank, Vector3(0, 0.05, 0));
    ASSERT_TRUE(grab.IsJoined());
    for (int step = 1; step <= 72; ++step) {
        const double angle = (90 + 5 * step) * kDegree;
        SCOPED_TRACE(step);
        ASSERT_TRUE(Pull(grab, 0.05 * std::cos(angle), 0.05 * std::sin(angle), false));
        const FourBarPose expected(angle);
        EXPECT_NEAR(bar.PinC().x, expected.c.x, 1e-8);
        EXPECT_NEAR(bar.PinC().y, expected.c.y, 1e-8);
        EXPECT_GT(bar.PinC().y, 0.0);
        EXPECT_NEAR(std::remainder(bar.CrankAngle() - angle, 2 * kPi), 0.0, 1e-8);
    }
    ExpectEveryJointHolds(1e-10);
    const std::vector<CoordinateFrame> end = BodyFrames();
    for (size_t i = 0; i < start.size(); ++i) ExpectSameFrame(end[i], start[i], 1e-8);
}

// The linkage lies in the plane z = 0. Grabbed above that plane and pulled
// along slanted rays, it turns in its plane: every body keeps z exactly 0
// (the position fields show 0, not the solver's rounding), while its x and
// y follow the linkage.
TEST_F(FourBarTest, PulledAlongSlantedRaysTheLinkageKeepsItsPlaneExactly) {
    bar.Build(manager);
    DCMGeometryNode grab(manager, bar.rocker, bar.rocker->GetWorldFrame().GetOrigin() + Vector3(0.01, 0.015, 0.02));
    ASSERT_TRUE(grab.IsJoined());
    const double slanted[3] = {0.3, -0.5, -0.8};
    int moved = 0;
    for (int step = 0; step < 8; ++step) {
        SCOPED_TRACE(step);
        const Vector3 at = bar.rocker->GetWorldFrame().GetOrigin();
        const double target[3] = {at.x - 0.02, at.y + 0.015, at.z + 0.1};
        const int result = manager.TransformAndEvaluate(&grab, target, slanted, false);
        if (result == 0) {
            manager.ApplyResults();
            ++moved;
        }
        manager.UndoEvaluation();
        ExpectEveryJointHolds(1e-4);
        for (TSphereBody* body : bar.Bodies()) EXPECT_EQ(body->GetWorldFrame().GetOrigin().z, 0.0);
    }
    EXPECT_GT(moved, 4);
}

TEST_F(FourBarTest, TheRockerPulledPastItsDeadPointStopsThereWhenSoftAndFailsWhenHard) {
    bar.Build(manager);
    DCMGeometryNode grab(manager, bar.rocker, bar.rocker->GetWorldFrame().GetOrigin());
    const double below = 95 * kDegree;
    const double x = kPivotD.x + 0.15 * std::cos(below), y = 0.15 * std::sin(below);

    const std::vector<CoordinateFrame> before = BodyFrames();
    EXPECT_FALSE(Pull(grab, x, y, true));
    const std::vector<CoordinateFrame> after = BodyFrames();
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i], before[i]);
        EXPECT_TRUE(std::isfinite(after[i].GetOrigin().x) && std::isfinite(after[i].GetOrientation().GetAngle(2)));
    }

    // Soft, in steps as a pointer would go, past the limit and on.
    for (double rocker = 108; rocker >= 85; rocker -= 1) {
        SCOPED_TRACE(rocker);
        const double at = rocker * kDegree;
        ASSERT_TRUE(Pull(grab, kPivotD.x + 0.15 * std::cos(at), 0.15 * std::sin(at), false));
        EXPECT_GT(bar.RockerAngle(), kRockerLimit - 0.05 * kDegree);
        EXPECT_GT(bar.PinC().y, 0.0);
    }
    EXPECT_NEAR(bar.RockerAngle(), kRockerLimit, 0.05 * kDegree);
    ExpectEveryJointHolds(1e-4);
}

TEST_F(FourBarTest, AHardGrabOutOfReachOfAnOpenLoopFailsAndMovesNothing) {
    // The coupler 0.05 short: the joined loop lies open.
    DimensionWorld w2;
    FourBar shortBar(w2, 90 * kDegree, kCoupler - 0.05);
    TDimensionMgr& manager2 = w2.Manager();
    std::vector<CoordinateFrame> before;
    for (TSphereBody* body : shortBar.Bodies()) before.push_back(body->GetWorldFrame());
    shortBar.Build(manager2);
    DCMGeometryNode grab(manager2, shortBar.crank, Vector3(0, 0.05, 0));
    // 0.3 from A: beyond the crank's middle.
    const double target[3] = {0.3, 0, 1};
    EXPECT_NE(manager2.TransformAndEvaluate(&grab, target, kDown, true), 0);
    manager2.UndoEvaluation();
    manager2.ApplyResults();
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(shortBar.Bodies()[i]->GetWorldFrame(), before[i]);
}

}  // namespace
}  // namespace dimension_four_bar_test_cpp
