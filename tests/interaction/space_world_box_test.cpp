// The box the space manager keeps around the document's bodies and coords,
// and what follows from it: the fitted standard views, the published world
// size in the document's units, and the floor's box.

#include <gtest/gtest.h>

#include <cmath>

#include "core/CoordinateFrame.h"
#include "core/TBoundingBox.h"
#include "interaction/TSpaceMgr.h"
#include "model/TCoord.h"
#include "model/TSphereBody.h"
#include "support/space_test_support.h"

namespace space_world_box_test_cpp {
namespace {

using namespace space_test;

namespace {

void ExpectBox(const TBoundingBox& box, double x0, double y0, double z0, double x1, double y1, double z1,
               double tolerance = 1e-12) {
    const double lo[3] = {x0, y0, z0};
    const double hi[3] = {x1, y1, z1};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(box.Min()[i], lo[i], tolerance) << "min " << i;
        EXPECT_NEAR(box.Max()[i], hi[i], tolerance) << "max " << i;
    }
}

void ExpectPoint(const Vector3& p, double x, double y, double z) {
    EXPECT_NEAR(p.x, x, 1e-6);
    EXPECT_NEAR(p.y, y, 1e-6);
    EXPECT_NEAR(p.z, z, 1e-6);
}

class SpaceWorldBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSpaceTestClasses();
        manager = SpaceManagerOf(world);
        ASSERT_NE(manager, nullptr);
        manager->AddObserver(&notices, true);
    }
    void TearDown() override {
        if (manager) manager->RemoveObserver(&notices, true);
    }

    TWorld world;
    TSpaceMgr* manager = nullptr;
    NoticeRecorder notices;
};

TEST_F(SpaceWorldBoxTest, EmptyWorldReachesFromBelowTheOriginToTheWorldSize) {
    ExpectBox(manager->GetWorldBox(), -2.2, -2.2, -2.2, 11, 11, 11);
    TBoundingBox box;
    manager->GetExtentBoxWithCube(box);
    ExpectBox(box, -2.2, -2.2, -2.2, 11, 11, 11);
    // Nothing to publish from.
    manager->PublishWorldExtentSize();
    EXPECT_EQ(manager->GetWorldSize(), 11.0);
}

TEST_F(SpaceWorldBoxTest, BodiesJoinAsChildrenAndTheBoxHoldsTheirSpheres) {
    TSphereBody* first = AddSphere(world, 1, 0, 0, 0);
    EXPECT_EQ(notices.tags, Tags({"IAdd", "ClpP", "Spce", "Grid", "Grid"}));
    notices.tags.clear();
    AddSphere(world, 0.5, 3, 0, 0);
    EXPECT_EQ(notices.tags, Tags({"IAdd", "ClpP", "Spce", "Grid", "Grid"}));
    EXPECT_EQ(manager->GetChildCount(), 2);
    ExpectBox(manager->GetWorldBox(), -1, -1, -1, 3.5, 1, 1);

    // Moves and size changes are taken in quietly.
    notices.tags.clear();
    const double at[3] = {0, -4, 0};
    first->SetLocalFrame(CoordinateFrame(at));
    first->SetRadius(2);
    EXPECT_TRUE(notices.tags.empty());
    ExpectBox(manager->GetWorldBox(), -2, -6, -2, 3.5, 0.5, 2);

    // Extent boxes add the origin and the far corner of the world cube.
    TBoundingBox box;
    manager->GetExtentBox(box, false, true);
    ExpectBox(box, -2, -6, -2, 11, 11, 11);

    // A body that goes leaves the box.
    first->Destroy();
    EXPECT_EQ(notices.tags, Tags({"IRem", "ClpP", "Spce", "Grid"}));
    ExpectBox(manager->GetWorldBox(), 2.5, -0.5, -0.5, 3.5, 0.5, 0.5);
}

TEST_F(SpaceWorldBoxTest, ManagerArrivingLaterAdoptsTheBodiesAlreadyThere) {
    TWorld other;
    AddSphere(other, 1, 2, 0, 0);
    AddCoord(other, 0, 0, 5);
    TSpaceMgr* late = SpaceManagerOf(other);
    EXPECT_EQ(late->GetChildCount(), 2);
    ExpectBox(late->GetWorldBox(), 0, -1, -1, 3, 1, 5);
}

TEST_F(SpaceWorldBoxTest, StandardViewsLookAtTheBoxFromOutside) {
    AddSphere(world, 1, 0, 0, 0);
    AddSphere(world, 0.5, 3, 0, 0);
    struct Case {
        int direction;
        double eye[3];
        double extent;
    } cases[] = {
        {0, {8.296479, 0, 0}, 2},    // 2 / atan(1) + 4.5 beyond the centre
        {4, {1.25, 0, 7.729578}, 4.5},  // 4.5 / atan(1) + 2
        {1, {1.25 - 7.046479, 0, 0}, 2},
        {2, {1.25, -7.729578, 0}, 4.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        CoordinateFrame frame;
        double extent = 0;
        manager->FitStandardView(c.direction, 0.5, frame, extent);
        EXPECT_DOUBLE_EQ(extent, c.extent);
        ExpectPoint(frame.GetOrigin(), c.eye[0], c.eye[1], c.eye[2]);
        // The camera's -z axis passes through the box's centre.
        Vector3 forward(0, 0, -1);
        frame.GetOrientation().RotateVector(forward);
        const double toCentre[3] = {1.25 - c.eye[0], 0 - c.eye[1], 0 - c.eye[2]};
        const double length = std::sqrt(toCentre[0] * toCentre[0] + toCentre[1] * toCentre[1] +
                                        toCentre[2] * toCentre[2]);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(forward[i], toCentre[i] / length, 1e-9);
    }
}

TEST_F(SpaceWorldBoxTest, ViewAlongTheCameraAxisFitsTheBoxAsTheCameraSeesIt) {
    AddSphere(world, 1, 0, 0, 0);
    AddSphere(world, 0.5, 3, 0, 0);
    // The box: x from -1 to 3.5, y and z from -1 to 1; centre (1.25, 0, 0).
    CoordinateFrame frame;
    double extent = 0;
    // Looking down -z at a square picture: the 4.5 wide side, a tenth
    // larger, is the height; the eye backs off until 4.95 fills the lens's
    // 0.5 radians at the box's near face (z = 1): 2.475 / tan 0.25 + 1.
    manager->FitViewAlongAxis(CoordinateFrame(), 0.5, frame, extent);
    EXPECT_DOUBLE_EQ(extent, 4.95);
    ExpectPoint(frame.GetOrigin(), 1.25, 0, 10.692885);
    // A picture half as wide as it is high needs twice the height.
    manager->FitViewAlongAxisForAspect(CoordinateFrame(), 0.5, 0.5, frame, extent);
    EXPECT_DOUBLE_EQ(extent, 9.9);
    ExpectPoint(frame.GetOrigin(), 1.25, 0, 20.385771);

    // Along x the camera sees the 2 x 2 end: 2.2, its near face 2.25 from
    // the centre.
    CoordinateFrame turned;
    turned.SetStandardOrientation(0);  // its z along +x
    manager->FitViewAlongAxis(turned, 0.5, frame, extent);
    EXPECT_DOUBLE_EQ(extent, 2.2);
    ExpectPoint(frame.GetOrigin(), 7.807949, 0, 0);
    EXPECT_EQ(frame.GetOrientation().GetAngle(0), turned.GetOrientation().GetAngle(0));

    // Obliquely, 45 degrees about z, the picture's width is the box's
    // diagonal extent across: (4.5 + 2) / sqrt 2, wider than any side.
    const double origin[3] = {0, 0, 0};
    CoordinateFrame oblique(Orientation(0, 0, 0.7853981633974483), origin);
    manager->FitViewAlongAxis(oblique, 0.5, frame, extent);
    EXPECT_NEAR(extent, 1.1 * 6.5 / std::sqrt(2.0), 1e-9);
}

TEST_F(SpaceWorldBoxTest, ObjectsInOnePlaneGetTheSymbolSizeAsDepth) {
    AddCoord(world, 0, 0, 0);
    AddCoord(world, 2, 1, 0);
    // World size 11: symbols 0.55.
    ExpectBox(manager->GetWorldBox(), 0, 0, -0.55, 2, 1, 0.55);
    AddCoord(world, 1, 1, 0.25);
    ExpectBox(manager->GetWorldBox(), 0, 0, 0, 2, 1, 0.25);
}

TEST_F(SpaceWorldBoxTest, PublishedSizeIsTheLargestSideRoundedInTheDocumentsUnits) {
    AddSphere(world, 0.26, 0.335, 0, 0);
    // Metres: (0.075 .. 0.595) cut to one digit.
    ExpectBox(manager->GetSnappedWorldBox(), 0.07, -0.3, -0.3, 0.5, 0.2, 0.2);
    ASSERT_TRUE(manager->SetDoAttr(space_attributes::kFitGridToModel));
    EXPECT_DOUBLE_EQ(manager->GetWorldSize(), 0.5);

    // Inches: -10.2 in -> -20 in, 10.2 in -> 10 in.
    UseUnitPreset(world, 8);
    EXPECT_NEAR(manager->GetSnappedWorldBox().MaxExtent(), 30 * 0.0254, 1e-12);
    manager->PublishWorldExtentSize();
    EXPECT_NEAR(manager->GetWorldSize(), 0.762, 1e-12);
}

TEST_F(SpaceWorldBoxTest, SnappedBoxGivesAFlatAxisOneGridSpacing) {
    AddCoord(world, 0.3, 0.3, 0);
    AddCoord(world, 0.35, 5, 0);
    manager->SetBoolAttr(space_attributes::kAutoSymbolSize, false);
    manager->SetRealAttr(space_attributes::kFixedSymbolSize, 0.01);
    // x rounds to 0.3 at both ends, z to -0.01 and 0.01: both widened by 1.
    ExpectBox(manager->GetSnappedWorldBox(), -0.7, 0.3, -0.01, 1.3, 5, 0.01);
}

TEST_F(SpaceWorldBoxTest, FloorBoxSitsOnATenthOfTheDisplayUnit) {
    AddSphere(world, 0.26, 0.335, 0, 0);
    TBoundingBox floor;
    manager->GetWorkspaceExtent(floor);
    ExpectBox(floor, 0.1, -0.3, -0.3, 0.6, 0.3, 0.3);

    UseUnitPreset(world, 2);  // centimetres: a millimetre grid
    manager->GetWorkspaceExtent(floor);
    ExpectBox(floor, 0.075, -0.26, -0.26, 0.595, 0.26, 0.26, 1e-9);

    // A flat axis is widened by one step.
    UseUnitPreset(world, 1);
    TWorld flat;
    AddCoord(flat, 0, 0, 0.5);
    AddCoord(flat, 1, 1, 0.5);
    SpaceManagerOf(flat)->SetRealAttr(space_attributes::kFixedSymbolSize, 0.001);
    SpaceManagerOf(flat)->GetWorkspaceExtent(floor);
    ExpectBox(floor, 0, 0, 0.4, 1, 1, 0.6);
}

TEST_F(SpaceWorldBoxTest, ResetActionRestoresAutomaticSettingsAndPublishes) {
    AddSphere(world, 0.26, 0.335, 0, 0);
    manager->SetRealAttr(space_attributes::kBackClip, 7);
    manager->SetRealAttr(space_attributes::kFixedSymbolSize, 0.3);
    ASSERT_TRUE(manager->SetDoAttr(space_attributes::kResetAutomatic));
    EXPECT_TRUE(manager->IsAutoClipping());
    EXPECT_TRUE(manager->IsAutoSymbolSize());
    EXPECT_DOUBLE_EQ(manager->GetWorldSize(), 0.5);
    EXPECT_DOUBLE_EQ(manager->GetSymbolSize(), 0.025);
}

TEST(SpaceLifetimeTest, BodiesCoordsAndManagerEndInEitherOrder) {
    RegisterSpaceTestClasses();
    {
        // Objects first: the manager lets go of each.
        TWorld world;
        TSpaceMgr* manager = SpaceManagerOf(world);
        TSphereBody* sphere = AddSphere(world, 1, 0, 0, 0);
        TCoord* coord = AddCoord(world, 1, 0, 0);
        coord->Destroy();
        sphere->Destroy();
        EXPECT_EQ(manager->GetChildCount(), 0);
        ExpectBox(manager->GetWorldBox(), -2.2, -2.2, -2.2, 11, 11, 11);
    }
    {
        // The manager first: the objects live on without it.
        TWorld world;
        TSpaceMgr* manager = SpaceManagerOf(world);
        TSphereBody* sphere = AddSphere(world, 1, 0, 0, 0);
        AddCoord(world, 1, 0, 0);
        manager->Destroy();
        EXPECT_EQ(FindSpaceManager(&world), nullptr);
        sphere->SetRadius(3);
        const double at[3] = {1, 1, 1};
        sphere->SetLocalFrame(CoordinateFrame(at));
        EXPECT_EQ(sphere->GetRadius(), 3.0);
    }
}

}  // namespace

}  // namespace
}  // namespace space_world_box_test_cpp
