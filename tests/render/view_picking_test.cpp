// The geometric queries of the concrete view that need no GL: pick rays and
// where they meet the edit plane or the line along its normal, hit points in
// the camera's frame, and the turn onto a direction.

#include <gtest/gtest.h>

#include <cmath>

#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TPlaneObject.h"
#include "render/drawables/ViewGeometry.h"
#include "support/concrete_view.h"

namespace view_picking_test_cpp {
namespace {

using namespace view_test;
using camera_test::FrameAt;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kDegree = kPi / 180.0;
const double kTanHalfAngle = std::tan(20.0 * kDegree);

// A space manager that snaps to a spacing of 0.25 in a world of size 11.
class SnappingSpaceMgr : public camera_test::FakeSpaceMgr {
public:
    bool IsSnapOn() override { return true; }
    bool SnapValue(double* value, bool) override {
        *value = std::round(*value / 0.25) * 0.25;
        return true;
    }
    void SnapPoint(double p[3], bool onlyIfSnapOn) override {
        for (int i = 0; i < 3; ++i) SnapValue(&p[i], onlyIfSnapOn);
    }
};

class ViewPickingTest : public ConcreteViewFixture {
protected:
    void LookDownFrom(double height) {
        camera->SetLocalFrame(FrameAt(0, 0, height));
        ASSERT_TRUE(ui::RouteCommand(*view, 32843));  // the z plane
    }
    // A camera at the point whose view axis runs along +y, lowered by
    // `below` radians.
    void LookAlongY(const Vector3& eye, double below) {
        camera->SetLocalFrame(FrameAt(eye.x, eye.y, eye.z, Orientation(kPi / 2 - below, 0, 0)));
        ASSERT_TRUE(ui::RouteCommand(*view, 32843));
    }
    ScreenPoint Centre() const { return ScreenPoint{kWidth / 2, kHeight / 2}; }
};

TEST_F(ViewPickingTest, APixelsRayMeetsTheEditPlaneWhereItsProjectionSays) {
    LookDownFrom(10);
    ASSERT_TRUE(view->GetPlaneObject()->GetWorldFrame().IsIdentity());
    const double aspect = static_cast<double>(kWidth) / kHeight;
    for (const ScreenPoint p : {ScreenPoint{150, 100}, ScreenPoint{0, 0}, ScreenPoint{299, 199}, ScreenPoint{37, 163},
                                ScreenPoint{250, 20}}) {
        SCOPED_TRACE(::testing::Message() << p.x << "," << p.y);
        double point[2] = {};
        bool inside = true;
        ASSERT_TRUE(view->PickPointOnPlane(p, 0.0, false, point, inside));
        EXPECT_NEAR(point[0], 10 * (2.0 * p.x / kWidth - 1) * kTanHalfAngle * aspect, 1e-9);
        EXPECT_NEAR(point[1], -10 * (2.0 * p.y / kHeight - 1) * kTanHalfAngle, 1e-9);
        // No space manager: no grid area.
        EXPECT_FALSE(inside);

        // Two units up the plane is met four fifths of the way.
        ASSERT_TRUE(view->PickPointOnPlane(p, 2.0, false, point, inside));
        EXPECT_NEAR(point[0], 8 * (2.0 * p.x / kWidth - 1) * kTanHalfAngle * aspect, 1e-9);
    }

    World().AddChild(new SnappingSpaceMgr());
    view->AttachWorld(&World());
    double point[2] = {};
    bool inside = false;
    ASSERT_TRUE(view->PickPointOnPlane(ScreenPoint{37, 163}, 0.0, true, point, inside));
    EXPECT_EQ(std::fmod(point[0], 0.25), 0.0);
    EXPECT_EQ(std::fmod(point[1], 0.25), 0.0);
    EXPECT_NE(point[0], 0.0);
    EXPECT_TRUE(inside);
}

TEST_F(ViewPickingTest, ARayNearlyAlongThePlaneMeetsItNowhere) {
    double point[2] = {};
    bool inside = false;
    LookAlongY(Vector3(0, 0, 1), 5 * kDegree);
    EXPECT_FALSE(view->PickPointOnPlane(Centre(), 0.0, false, point, inside));
    LookAlongY(Vector3(0, 0, 1), 7 * kDegree);
    ASSERT_TRUE(view->PickPointOnPlane(Centre(), 0.0, false, point, inside));
    EXPECT_NEAR(point[0], 0.0, 1e-9);
    EXPECT_NEAR(point[1], 1.0 / std::tan(7 * kDegree), 1e-9);
}

// The plane behind the eye is not where the user pointed: a camera above
// the plane looking up meets it nowhere, one below it looking up does.
TEST_F(ViewPickingTest, APlaneBehindTheEyeIsNotMet) {
    double point[2] = {};
    bool inside = false;
    LookAlongY(Vector3(0, 0, 1), -30 * kDegree);
    EXPECT_FALSE(view->PickPointOnPlane(Centre(), 0.0, false, point, inside));
    LookAlongY(Vector3(0, 0, -1), -30 * kDegree);
    ASSERT_TRUE(view->PickPointOnPlane(Centre(), 0.0, false, point, inside));
    EXPECT_NEAR(point[0], 0.0, 1e-9);
    EXPECT_NEAR(point[1], 1.0 / std::tan(30 * kDegree), 1e-9);
}

TEST_F(ViewPickingTest, TheHeightOnTheNormalIsWhereTheRayPassesClosestToIt) {
    const double origin[2] = {0, 0};
    double height = 0;
    // Straight down the normal, and about a degree off it: no height.
    LookDownFrom(10);
    EXPECT_FALSE(view->PickPointOnGivenPlane(Centre(), origin, false, height));
    EXPECT_FALSE(view->PickPointOnGivenPlane(ScreenPoint{155, 100}, origin, false, height));
    EXPECT_TRUE(view->PickPointOnGivenPlane(ScreenPoint{157, 100}, origin, false, height));

    // A ray in the y-z plane, 30 degrees down from (0, -4, 3): it crosses
    // the normal (the z axis) at 3 - 4 tan 30.
    LookAlongY(Vector3(0, -4, 3), 30 * kDegree);
    ASSERT_TRUE(view->PickPointOnGivenPlane(Centre(), origin, false, height));
    EXPECT_NEAR(height, 3 - 4 * std::tan(30 * kDegree), 1e-9);
    // About a normal through (1, 0): the ray passes closest at the same
    // height, one unit to the side.
    const double aside[2] = {1, 0};
    ASSERT_TRUE(view->PickPointOnGivenPlane(Centre(), aside, false, height));
    EXPECT_NEAR(height, 3 - 4 * std::tan(30 * kDegree), 1e-9);

    World().AddChild(new SnappingSpaceMgr());
    view->AttachWorld(&World());
    ASSERT_TRUE(view->PickPointOnGivenPlane(Centre(), origin, true, height));
    EXPECT_EQ(height, 0.75);
}

TEST_F(ViewPickingTest, OrthographicRaysStartOnTheNearPlaneAndRunAlongTheCameraAxis) {
    LookDownFrom(10);
    camera->SetIsoZoom(4.0);
    camera->SetPerspective(false, false);
    ASSERT_FALSE(view->IsPerspective());
    Vector3 origin, direction;
    view->GetPickRay(ScreenPoint{0, 0}, Vector3(0, 0, 0), origin, direction);
    // The near plane lies 0.01 in front of the eye.
    EXPECT_NEAR(origin.x, -3.0, 1e-9);
    EXPECT_NEAR(origin.y, 2.0, 1e-9);
    EXPECT_NEAR(origin.z, 9.99, 1e-9);
    EXPECT_NEAR(direction.x, 0.0, 1e-12);
    EXPECT_NEAR(direction.y, 0.0, 1e-12);
    EXPECT_NEAR(direction.z, 1.0, 1e-12);
    // Taken relative to an offset of the plane's frame.
    view->GetPickRay(ScreenPoint{0, 0}, Vector3(1, 2, 3), origin, direction);
    EXPECT_NEAR(origin.x, -4.0, 1e-9);
    EXPECT_NEAR(origin.y, 0.0, 1e-9);
    EXPECT_NEAR(origin.z, 6.99, 1e-9);
}

TEST_F(ViewPickingTest, HitPointsAreThePointsOfTheHitObjectInTheCamerasFrame) {
    // The camera at (0, 0, 5): camera coordinates are world ones moved by
    // (0, 0, -5).
    auto* box = new TBoxBody();
    box->SetId(World().NewObjectId());
    World().AddChild(box);
    const double size[3] = {2, 2, 2};
    box->SetDimensions(size);
    box->SetLocalFrame(FrameAt(1, 0, 0));
    auto* coord = new TCoord();
    coord->SetId(World().NewObjectId());
    World().AddChild(coord);
    coord->SetLocalFrame(FrameAt(1, 2, 3));
    auto* constraint = new TConstraint();
    constraint->SetId(World().NewObjectId());
    World().AddChild(constraint);
    constraint->AddAttachment(coord);

    const auto hitOn = [](TWorldObject* object, int32_t second, int32_t third) {
        PickHit hit;
        hit.object = object;
        hit.secondName = second;
        hit.thirdName = third;
        return hit;
    };
    EXPECT_EQ(view->GetHitPoint(hitOn(coord, -1, -1), 0, 0), Vector3(1, 2, -2));
    EXPECT_EQ(view->GetHitPoint(hitOn(constraint, -1, -1), 0, 0), Vector3(1, 2, -2));
    // A resize handle on the +z face (4): a symbol size (1 without a space
    // manager) beyond the face.
    EXPECT_EQ(view->GetHitPoint(hitOn(box, 1, 4), 0, 0), Vector3(1, 0, -3));
    EXPECT_EQ(view->GetHitPoint(hitOn(box, 1, 1), 0, 0), Vector3(-1, 0, -5));
    // Any other part: the body's origin.
    EXPECT_EQ(view->GetHitPoint(hitOn(box, 7, 0), 0, 0), Vector3(1, 0, -5));
    // A face of the shape: the middle of that face, each face once.
    std::vector<Vector3> faceCentres;
    for (int face = 1; face <= 6; ++face) {
        const Vector3 p = view->GetHitPoint(hitOn(box, 0, face), 0, 0) - Vector3(1, 0, -5);
        faceCentres.push_back(p);
        EXPECT_NEAR(p.Length(), 1.0, 1e-12) << face;
        EXPECT_NEAR(std::fabs(p.x) + std::fabs(p.y) + std::fabs(p.z), 1.0, 1e-12) << face;
    }
    for (size_t i = 0; i < faceCentres.size(); ++i)
        for (size_t j = i + 1; j < faceCentres.size(); ++j) EXPECT_NE(faceCentres[i], faceCentres[j]);
    // Anything else: the camera's origin.
    EXPECT_EQ(view->GetHitPoint(hitOn(camera, -1, -1), 0, 0), Vector3(0, 0, 0));
    EXPECT_EQ(view->GetHitPoint(hitOn(nullptr, -1, -1), 0, 0), Vector3(0, 0, 0));

    auto* space = new camera_test::FakeSpaceMgr();
    space->symbolSize = 0.1;
    World().AddChild(space);
    view->AttachWorld(&World());
    const Vector3 handle = view->GetHitPoint(hitOn(box, 1, 4), 0, 0);
    EXPECT_NEAR(handle.z, -3.9, 1e-12);
}

TEST(MakeRotationFromDirectionTest, TheZAxisPointsAlongTheDirection) {
    const Vector3 directions[] = {{0, 0, 1},  {0, 0, -1},   {1, 0, 0},     {0, -2, 0},        {1, 1, 1},
                                  {-3, 0.5, -2}, {1e-8, 0, 1}, {0, 1e-9, -1}, {-1e-6, -1e-6, 1e3}};
    for (const Vector3& d : directions) {
        SCOPED_TRACE(::testing::Message() << d.x << "," << d.y << "," << d.z);
        const double origin[3] = {4, 5, 6};
        CoordinateFrame frame(Orientation(0.3, 0.2, 0.1), origin);
        MakeRotationFromDirection(d, frame);
        Vector3 z(0, 0, 1);
        frame.GetOrientation().RotateVector(z);
        const Vector3 unit = d * (1.0 / d.Length());
        EXPECT_NEAR(z.x, unit.x, 1e-12);
        EXPECT_NEAR(z.y, unit.y, 1e-12);
        EXPECT_NEAR(z.z, unit.z, 1e-12);
        EXPECT_EQ(frame.GetOrigin(), Vector3(4, 5, 6));
    }
    const double origin[3] = {4, 5, 6};
    CoordinateFrame frame(Orientation(0.3, 0.2, 0.1), origin);
    MakeRotationFromDirection(Vector3(0, 0, 0), frame);
    EXPECT_TRUE(frame.IsIdentity());
}

}  // namespace

}  // namespace
}  // namespace view_picking_test_cpp
