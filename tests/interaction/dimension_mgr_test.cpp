// The dimension manager's model: rigid joints folding bodies into groups
// that stay still when any member is held, coords that no body of the model
// carries, soft and hard grabs, writing results back to bodies that hang on
// each other, the list of joints a failed solve leaves open, and the model's
// lifetime against the world's objects.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "core/TObjectStreamWriter.h"
#include "core/MemoryBlock.h"
#include "interaction/TDimensionMgr.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TSphereBody.h"
#include "support/dimension_test_support.h"

namespace dimension_mgr_test_cpp {
namespace {

using namespace dimension_test;

const double kDown[3] = {0, 0, -1};

// A body hinged about z to a ground coord at the origin, its frame and a
// coord 0.1 along x.
struct Arm {
    explicit Arm(DimensionWorld& w, double angle = 0) {
        body = w.AddBody(Placed(0.1 * std::cos(angle), 0.1 * std::sin(angle), 0, 0, 0, angle));
        ground = w.AddCoord(nullptr, Placed(0, 0, 0));
        pivot = w.AddCoord(body, Placed(0, 0, 0));
        hinge = w.AddJoint(2004, ground, pivot);
    }
    TSphereBody* body;
    TCoord* ground;
    TCoord* pivot;
    TConstraint* hinge;
};

// One drag step of the grab towards the vertical line through (x, y).
int Pull(TDimensionMgr& manager, DCMGeometryNode& grab, double x, double y, bool hard) {
    const double target[3] = {x, y, 1};
    const int result = manager.TransformAndEvaluate(&grab, target, kDown, hard);
    if (result == 0) manager.ApplyResults();
    manager.UndoEvaluation();
    return result;
}

double AngleOf(const TSphereBody* body) {
    const Vector3 o = body->GetWorldFrame().GetOrigin();
    return std::atan2(o.y, o.x);
}

TEST(DimensionGrab, SoftComesAsNearAsTheJointsAllowAndHardMustReach) {
    DimensionWorld w;
    Arm arm(w);
    TDimensionMgr& manager = w.Manager();
    std::vector<TConstraint*> joints = {arm.hinge};
    manager.BuildModel(joints, {arm.body});
    manager.Reset();
    manager.GetSolver().SetResolution(1e-10, 0.01);
    DCMGeometryNode grab(manager, arm.body, Vector3(0.1, 0, 0));

    // Out of reach at 0.3 from the pivot, towards 60 degrees.
    const double far = 0.3, at = 60 * kDegree;
    const CoordinateFrame before = arm.body->GetWorldFrame();
    EXPECT_NE(Pull(manager, grab, far * std::cos(at), far * std::sin(at), true), 0);
    EXPECT_EQ(arm.body->GetWorldFrame(), before);
    manager.SetSolvingMode(TConstraintSolver::kHardMode);
    EXPECT_NE(Pull(manager, grab, far * std::cos(at), far * std::sin(at), false), 0);
    EXPECT_EQ(arm.body->GetWorldFrame(), before);

    manager.SetSolvingMode(TConstraintSolver::kSoftMode);
    EXPECT_EQ(Pull(manager, grab, far * std::cos(at), far * std::sin(at), false), 0);
    EXPECT_NEAR(AngleOf(arm.body), at, 1e-4);
    EXPECT_TRUE(arm.hinge->IsConditionMet());
    // Within reach, hard reaches it.
    EXPECT_EQ(Pull(manager, grab, 0.1 * std::cos(-at), 0.1 * std::sin(-at), true), 0);
    EXPECT_NEAR(AngleOf(arm.body), -at, 1e-8);
    EXPECT_TRUE(arm.hinge->IsConditionMet());
}

// --- Folding

// Three bodies in a row on closed rigid joints; which of them is anchored.
class RigidChain : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        for (int i = 0; i < 3; ++i) bodies[i] = w.AddBody(Placed(0.2 * i, 0, 0, 0, 0, 0.3 * i));
        for (int i = 0; i < 2; ++i) {
            TCoord* a = w.AddCoord(bodies[i], Placed(0.2 * i + 0.1, 0.05, 0, 0.1, 0.2, 0.3));
            TCoord* b = w.AddCoord(bodies[i + 1], Placed(0.2 * i + 0.1, 0.05, 0, 0.1, 0.2, 0.3));
            rigid[i] = w.AddJoint(2000, a, b);
        }
        bodies[GetParam()]->SetAnchored(true);
    }
    DimensionWorld w;
    TSphereBody* bodies[3] = {};
    TConstraint* rigid[2] = {};
};

TEST_P(RigidChain, AGroupWithAnAnchoredMemberDoesNotMove) {
    TDimensionMgr& manager = w.Manager();
    std::vector<TConstraint*> joints = {rigid[0], rigid[1]};
    manager.BuildModel(joints, {bodies[0], bodies[1], bodies[2]});
    manager.Reset();
    EXPECT_TRUE(joints.empty());
    EXPECT_EQ(manager.FindDimensionSet(rigid[0]), nullptr);
    for (TSphereBody* body : bodies) EXPECT_TRUE(manager.FindBodyNode(body)->IsHeld());

    std::vector<CoordinateFrame> before;
    for (TSphereBody* body : bodies) before.push_back(body->GetWorldFrame());
    DCMGeometryNode grab(manager, bodies[0], Vector3(0, 0, 0));
    EXPECT_EQ(Pull(manager, grab, 0.5, 0.5, false), 0);
    EXPECT_NE(Pull(manager, grab, 0.5, 0.5, true), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bodies[i]->GetWorldFrame(), before[i]);
}

INSTANTIATE_TEST_SUITE_P(AnchoredMember, RigidChain, ::testing::Values(0, 1, 2));

TEST(DimensionFolding, ABodyRigidlyJoinedToTheGroundStaysWhicheverEndTheGroundIs) {
    for (bool groundFirst : {true, false}) {
        SCOPED_TRACE(groundFirst);
        DimensionWorld w;
        TSphereBody* body = w.AddBody(Placed(0.3, 0, 0));
        TCoord* ground = w.AddCoord(nullptr, Placed(0.2, 0, 0));
        TCoord* onBody = w.AddCoord(body, Placed(0.2, 0, 0));
        TConstraint* rigid = groundFirst ? w.AddJoint(2000, ground, onBody) : w.AddJoint(2000, onBody, ground);
        TDimensionMgr& manager = w.Manager();
        std::vector<TConstraint*> joints = {rigid};
        manager.BuildModel(joints, {body});
        manager.Reset();
        const CoordinateFrame before = body->GetWorldFrame();
        DCMGeometryNode grab(manager, body, Vector3(0.3, 0, 0));
        EXPECT_EQ(Pull(manager, grab, 0.6, 0.4, false), 0);
        EXPECT_EQ(body->GetWorldFrame(), before);
    }
}

TEST(DimensionFolding, ARigidJointThatIsOpenOrSplitIsClosedNotFolded) {
    for (bool joined : {true, false}) {
        SCOPED_TRACE(joined);
        DimensionWorld w;
        TSphereBody* body1 = w.AddBody(Placed(0, 0, 0));
        TSphereBody* body2 = w.AddBody(Placed(0.3, 0, 0));
        TCoord* a = w.AddCoord(body1, Placed(0.1, 0, 0));
        TCoord* b = w.AddCoord(body2, Placed(0.15, 0.02, 0, 0, 0, 0.1));
        TConstraint* rigid = w.AddJoint(2000, a, b);
        rigid->SetActive(joined);
        ASSERT_FALSE(rigid->IsConditionMet());
        TDimensionMgr& manager = w.Manager();
        std::vector<TConstraint*> joints = {rigid};
        manager.BuildModel(joints, {body1, body2});
        manager.Reset();
        EXPECT_EQ(joints.size(), 1u);
        ASSERT_NE(manager.FindDimensionSet(rigid), nullptr);
        EXPECT_EQ(manager.FindDimensionSet(rigid)->IsHard(), joined);
        EXPECT_FALSE(manager.FindBodyNode(body2)->IsMerged());
        ASSERT_EQ(manager.Evaluate(), 0);
        manager.ApplyResults();
        EXPECT_TRUE(rigid->IsConditionMet());
    }
}

// --- Coords no body of the model carries

TEST(DimensionGround, GroundCoordsAndCoordsOfBodiesOutsideTheModelStay) {
    DimensionWorld w;
    Arm arm(w);
    // A second hinge to a body left out of the model.
    TSphereBody* outside = w.AddBody(Placed(0.1, 0.3, 0));
    TCoord* onOutside = w.AddCoord(outside, Placed(0.1, 0.2, 0));
    TCoord* onArm = w.AddCoord(arm.body, Placed(0.1, 0.2, 0));
    TConstraint* second = w.AddJoint(2007, onOutside, onArm);
    TDimensionMgr& manager = w.Manager();
    std::vector<TConstraint*> joints = {arm.hinge, second};
    manager.BuildModel(joints, {arm.body});
    manager.Reset();
    const CoordinateFrame ground = arm.ground->GetWorldFrame();
    const CoordinateFrame outsideFrame = outside->GetWorldFrame();
    DCMGeometryNode grab(manager, arm.body, Vector3(0.1, 0, 0));
    // The arm is held by both: it cannot follow.
    EXPECT_EQ(Pull(manager, grab, 0, 0.1, false), 0);
    EXPECT_EQ(arm.ground->GetWorldFrame(), ground);
    EXPECT_EQ(outside->GetWorldFrame(), outsideFrame);
    EXPECT_TRUE(arm.hinge->IsConditionMet());
    EXPECT_TRUE(second->IsConditionMet());

    // With the second joint gone the arm swings round its ground pivot.
    manager.ClearModel();
    joints = {arm.hinge};
    manager.BuildModel(joints, {arm.body});
    manager.Reset();
    manager.GetSolver().SetResolution(1e-10, 0.01);
    DCMGeometryNode grab2(manager, arm.body, Vector3(0.1, 0, 0));
    for (int step = 1; step <= 8; ++step) {
        const double at = 10 * step * kDegree;
        ASSERT_EQ(Pull(manager, grab2, 0.1 * std::cos(at), 0.1 * std::sin(at), false), 0);
        EXPECT_EQ(arm.ground->GetWorldFrame(), ground);
        EXPECT_NEAR(AngleOf(arm.body), at, 1e-8);
        EXPECT_TRUE(arm.hinge->IsConditionMet());
    }
}

// --- Results

TEST(DimensionResults, ABodyHangingOnAMovedBodyKeepsItsOwnSolvedFrame) {
    DimensionWorld w;
    Arm arm(w);
    // A second arm hinged to the ground at (0, 0.5), hanging under the first
    // in the tree of objects, and listed before it.
    TSphereBody* child = w.AddBody(Placed(0.1, 0.5, 0));
    TCoord* ground2 = w.AddCoord(nullptr, Placed(0, 0.5, 0));
    TCoord* pivot2 = w.AddCoord(child, Placed(0, 0.5, 0));
    TConstraint* hinge2 = w.AddJoint(2004, ground2, pivot2);
    child->SetParent(arm.body, true);
    const CoordinateFrame childBefore = child->GetWorldFrame();

    TDimensionMgr& manager = w.Manager();
    std::vector<TConstraint*> joints = {hinge2, arm.hinge};
    manager.BuildModel(joints, {child, arm.body});
    manager.Reset();
    manager.GetSolver().SetResolution(1e-10, 0.01);
    DCMGeometryNode grab(manager, arm.body, Vector3(0.1, 0, 0));
    ASSERT_EQ(Pull(manager, grab, 0, -0.1, false), 0);
    EXPECT_NEAR(AngleOf(arm.body), -90 * kDegree, 1e-8);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(child->GetWorldFrame().GetOrigin()[i], childBefore.GetOrigin()[i], 1e-12);
    EXPECT_TRUE(hinge2->IsConditionMet());
}

TEST(DimensionResults, AFailedSolveNamesTheJointsLeftOpen) {
    DimensionWorld w;
    Arm arm(w, 0.2);
    // Two ground coords apart: nothing can close their joint.
    TCoord* g1 = w.AddCoord(nullptr, Placed(1, 0, 0));
    TCoord* g2 = w.AddCoord(nullptr, Placed(1, 0.1, 0));
    TConstraint* apart = w.AddJoint(2007, g1, g2);
    apart->SetActive(false);
    TDimensionMgr& manager = w.Manager();
    std::vector<TConstraint*> joints = {arm.hinge, apart};
    manager.BuildModel(joints, {arm.body});
    manager.Reset();
    const CoordinateFrame before = arm.body->GetWorldFrame();
    EXPECT_NE(manager.Evaluate(), 0);
    std::vector<TWorldObject*> unsolved;
    EXPECT_TRUE(manager.CollectUnsolved(unsolved));
    EXPECT_EQ(unsolved, std::vector<TWorldObject*>{apart});
    manager.ApplyResults();
    EXPECT_EQ(arm.body->GetWorldFrame(), before);
}

// --- Lifetime

TEST(DimensionLifetime, ADocumentWrittenAfterADragHoldsNoManager) {
    DimensionWorld w;
    Arm arm(w);
    TDimensionMgr& manager = w.Manager();
    std::vector<TConstraint*> joints = {arm.hinge};
    manager.BuildModel(joints, {arm.body});
    manager.Reset();
    {
        DCMGeometryNode grab(manager, arm.body, Vector3(0.1, 0, 0));
        ASSERT_EQ(Pull(manager, grab, 0, 0.1, false), 0);
    }
    manager.ClearModel();
    ASSERT_EQ(w.world.FindObjectByTag(FourCC("DcMm")), &manager);

    TObjectStreamWriter writer(nullptr, 0);
    w.world.WriteObjects(writer);
    const MemoryBlock& buffer = *writer.GetBuffer();
    const std::vector<unsigned char> written(buffer.Data(), buffer.Data() + buffer.GetSize());
    const std::vector<unsigned char> tag = {'D', 'c', 'M', 'm'};
    EXPECT_EQ(std::search(written.begin(), written.end(), tag.begin(), tag.end()), written.end());
    // The body was written, moved.
    const std::vector<unsigned char> sphere = {'S', 'p', 'h', 'r'};
    EXPECT_NE(std::search(written.begin(), written.end(), sphere.begin(), sphere.end()), written.end());
}

TEST(DimensionLifetime, ObjectsThatGoAwayWhileBuiltAreForgotten) {
    auto w = std::make_unique<DimensionWorld>();
    FourBar bar(*w, 90 * kDegree);
    TDimensionMgr& manager = w->Manager();
    bar.Build(manager);
    auto grab = std::make_unique<DCMGeometryNode>(manager, bar.crank, Vector3(0, 0.05, 0));

    // The coupler goes, and with its coords' joints.
    bar.coupler->Destroy();
    manager.Reset();
    const double target[3] = {0.05, 0, 1};
    manager.TransformAndEvaluate(grab.get(), target, kDown, false);
    manager.ApplyResults();
    manager.UndoEvaluation();
    std::vector<TWorldObject*> unsolved;
    manager.CollectUnsolved(unsolved);
    EXPECT_TRUE(std::find(unsolved.begin(), unsolved.end(), nullptr) == unsolved.end());
    bar.crank->Destroy();
    manager.ApplyResults();
    manager.ClearModel();

    // A grab of a cleared model is no longer joined, and dropping it leaves
    // the next model's grab alone.
    EXPECT_FALSE(grab->IsJoined());
    std::vector<TConstraint*> joints = {bar.groundD};
    manager.BuildModel(joints, {bar.rocker});
    manager.Reset();
    DCMGeometryNode next(manager, bar.rocker, bar.rocker->GetWorldFrame().GetOrigin());
    ASSERT_TRUE(next.IsJoined());
    grab.reset();
    EXPECT_EQ(Pull(manager, next, 0.4, 0.15, false), 0);

    // A grab that outlives the world and its manager.
    auto late = std::make_unique<DCMGeometryNode>(manager, bar.rocker, Vector3(0.4, 0.1, 0));
    w.reset();
    EXPECT_FALSE(late->IsJoined());
    late.reset();
}

}  // namespace
}  // namespace dimension_mgr_test_cpp
