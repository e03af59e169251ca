// Questions about a body's surface: the box face a point belongs to, frames
// on box faces, normals and frames of shape faces, the frame on a face
// nearest a point or where a ray meets it, with and without grid snapping;
// and the sphere's analytic surface frames and picking.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/CoordinateFrame.h"
#include "model/TBoxBody.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "support/primitive_body_test_objects.h"

namespace body_faces_test_cpp {
namespace {

using primitive_test::AddSnappingSpaceManager;
using primitive_test::MeshTestBody;

namespace {

// Absolute slack for coordinates that went through a rotation, a root or a sine. Where a result
// should be reproduced bit for bit, the tests use EXPECT_EQ instead.
constexpr double kTol = 1e-12;

// The direction a frame faces: its local z axis turned into the coordinates the frame is given in.
// RotateVector works in place, so the unit vector is both input and result.
Vector3 ZAxis(const CoordinateFrame& frame) {
    Vector3 z(0, 0, 1);
    frame.GetOrientation().RotateVector(z);
    return z;
}

// Compares each component separately, so a failure names the axis that is off.
void ExpectNear(const Vector3& actual, const Vector3& expected, double tol = kTol) {
    EXPECT_NEAR(actual.x, expected.x, tol);
    EXPECT_NEAR(actual.y, expected.y, tol);
    EXPECT_NEAR(actual.z, expected.z, tol);
}

// Bodies are added to a world rather than tested alone because the grid setting comes from a space
// manager in that same world: adding one changes what the surface calls return for bodies already
// there.
class BodyFacesTest : public ::testing::Test {
protected:
    void SetUp() override { primitive_test::RegisterPrimitiveTestClasses(); }

    // The box is centred on its own origin, so w, l and h reach from minus half to plus half along
    // x, y and z. AddBox(2, 4, 6) spans x -1..1, y -2..2 and z -3..3.
    TBoxBody* AddBox(double w, double l, double h) {
        auto* box = new TBoxBody();
        box->SetId(world.NewObjectId());
        world.AddChild(box);
        const double size[3] = {w, l, h};
        box->SetDimensions(size);
        return box;
    }

    // The radius is set last, once the sphere has its id and its world.
    TSphereBody* AddSphere(double r) {
        auto* sphere = new TSphereBody();
        sphere->SetId(world.NewObjectId());
        world.AddChild(sphere);
        sphere->SetRadius(r);
        return sphere;
    }

    TWorld world;
};

// --- Box faces

TEST_F(BodyFacesTest, ByDirectionAPointBelongsToTheFaceItLiesToward) {
    TBoxBody* box = AddBox(2, 2, 2);
    const struct {
        double p[3];
        int face;
    } cases[] = {
        {{0.9, 0.2, 0.1}, 0}, {{0.1, -0.9, 0.0}, 2}, {{-0.9, 0.1, 0.3}, 1},
        {{0.0, 0.95, 0.2}, 3}, {{0.1, 0.1, 0.9}, 4},  {{0.2, 0.1, -0.9}, 5},
        {{0.5, 0.5, 0.0}, 3},  // x and y tie: y
        {{0.5, 0.0, 0.5}, 4},  // x and z tie: z
    };
    for (const auto& c : cases) {
        // Starts true so that a write of false would be noticed.
        bool below = true;
        EXPECT_EQ(box->FindBoxFace(c.p, 0, &below), c.face) << c.p[0] << " " << c.p[1] << " " << c.p[2];
        EXPECT_TRUE(below);  // not written in this mode
    }
    // Scaled by the extents: on a long box the same direction meets the side.
    TBoxBody* longBox = AddBox(10, 2, 2);
    // Each coordinate is divided by the half extent: x gives 2.0 / 5 = 0.4 and y gives 0.5 / 1 =
    // 0.5, so +y wins although x is the larger number.
    const double p[3] = {2.0, 0.5, 0.0};
    EXPECT_EQ(longBox->FindBoxFace(p, 0, nullptr), 3);
}

// With a height of 0 there is no half extent to scale z by, so the answer is fixed at face 4, even
// for a point below the box or far out along x.
TEST_F(BodyFacesTest, AFlatBoxAlwaysAnswersItsTopByDirection) {
    TBoxBody* flat = AddBox(2, 2, 0);
    const double points[][3] = {{0.9, 0.2, 0.1}, {0.1, -0.9, -0.3}, {-5, 0, 0}};
    for (const auto& p : points) EXPECT_EQ(flat->FindBoxFace(p, 0, nullptr), 4);
}

// Mode 1 picks the face whose plane is nearest, for points inside or outside. In the first case +x
// and +z are both 0.5 away and +z is kept.
TEST_F(BodyFacesTest, ByDistanceTheNearestFacePlaneWinsAndTiesKeepTheFirst) {
    TBoxBody* box = AddBox(2, 2, 2);
    // The flag tells whether the point's coordinate is less than the plane's along that axis, not
    // whether the point is inside. Near -y, the inner point at -0.9 is above the plane at -1 and
    // gives false, while the outer one at -1.3 gives true.
    const struct {
        double p[3];
        int face;
        bool below;
    } cases[] = {
        {{0.5, 0.0, 0.5}, 4, true},    // as far from +z as from +x
        {{1.2, 0.0, 0.0}, 0, false},   // outside, beyond +x
        {{0.0, -0.9, 0.0}, 2, false},  // inside, near -y
        {{0.0, -1.3, 0.2}, 2, true},   // outside, beyond -y
        {{0.0, 0.0, -0.99}, 5, false},
    };
    for (const auto& c : cases) {
        // Starts as the opposite of the expected answer, so a call that doesn't write the flag
        // fails.
        bool below = !c.below;
        EXPECT_EQ(box->FindBoxFace(c.p, 1, &below), c.face) << c.p[0] << " " << c.p[1] << " " << c.p[2];
        EXPECT_EQ(below, c.below);
    }
    // Comparisons with NaN are false, so no plane ever counts as nearest and the answer is
    // kNoBoxFace.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double nowhere[3] = {nan, nan, nan};
    bool below = false;
    EXPECT_EQ(box->FindBoxFace(nowhere, 1, &below), kNoBoxFace);
    CoordinateFrame frame;
    EXPECT_EQ(box->FrameOnBoxFace(nowhere, 1, false, frame), kNoBoxFace);
    // Without a face the frame is still the identity it was built as.
    EXPECT_TRUE(frame.IsIdentity());
}

// Frames from FrameOnBoxFace face outward, opposite to those of GetBoxFaceFrame in the next test.
TEST_F(BodyFacesTest, AFrameOnABoxFacePointsOutOfTheFace) {
    TBoxBody* box = AddBox(2, 2, 2);
    const double p[3] = {0.9, 0.2, 0.1};
    CoordinateFrame frame;
    EXPECT_EQ(box->FrameOnBoxFace(p, 0, false, frame), 0);
    // Only the coordinate along the normal changes, from 0.9 to the plane at 1; the other two stay
    // as given.
    ExpectNear(frame.GetOrigin(), Vector3(1, 0.2, 0.1));
    ExpectNear(ZAxis(frame), Vector3(1, 0, 0));
    // With the third argument true, 0.2 and 0.1 become 0, which puts the frame at the middle of
    // the face.
    EXPECT_EQ(box->FrameOnBoxFace(p, 0, true, frame), 0);
    ExpectNear(frame.GetOrigin(), Vector3(1, 0, 0));

    const double below[3] = {0.1, 0.2, -1.4};
    // The point is 0.4 beyond the -z plane and at least 0.8 from the others, so it is face 5 and
    // the frame faces down.
    EXPECT_EQ(box->FrameOnBoxFace(below, 1, false, frame), 5);
    ExpectNear(frame.GetOrigin(), Vector3(0.1, 0.2, -1));
    ExpectNear(ZAxis(frame), Vector3(0, 0, -1));
}

// The last argument of GetBoxFaceFrame chooses the origin: true gives a corner of the face, false
// its centre. The z axis points inward either way.
TEST_F(BodyFacesTest, BoxFaceFramesPointIntoTheBox) {
    TBoxBody* box = AddBox(2, 4, 6);  // x -1..1, y -2..2, z -3..3
    const struct {
        int face;
        Vector3 corner;
        Vector3 centre;
        Vector3 inward;
    } cases[] = {
        {0, {1, 2, -3}, {1, 0, 0}, {-1, 0, 0}},   {1, {-1, -2, -3}, {-1, 0, 0}, {1, 0, 0}},
        {2, {1, -2, -3}, {0, -2, 0}, {0, 1, 0}},  {3, {-1, 2, -3}, {0, 2, 0}, {0, -1, 0}},
        {4, {1, -2, 3}, {0, 0, 3}, {0, 0, -1}},   {5, {-1, -2, -3}, {0, 0, -3}, {0, 0, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.face);
        CoordinateFrame frame;
        box->GetBoxFaceFrame(c.face, frame, true);
        // Exact comparison is fine here, because the half extents 1, 2 and 3 have exact doubles.
        EXPECT_EQ(frame.GetOrigin(), c.corner);
        ExpectNear(ZAxis(frame), c.inward);
        box->GetBoxFaceFrame(c.face, frame, false);
        EXPECT_EQ(frame.GetOrigin(), c.centre);
        ExpectNear(ZAxis(frame), c.inward);
    }
    // Neither 6 nor -1 is a face number. The frame starts away from the origin so that even a
    // reset to identity would be caught.
    const double origin[3] = {7, 8, 9};
    CoordinateFrame untouched(origin);
    box->GetBoxFaceFrame(6, untouched, false);
    box->GetBoxFaceFrame(-1, untouched, true);
    EXPECT_EQ(untouched, CoordinateFrame(origin));

    TBoxBody* cube = AddBox(2, 2, 2);
    CoordinateFrame top;
    // Face 3 is +y, so this frame sits at y = 1 and not at the upper z side.
    cube->GetBoxFaceFrame(3, top, false);
    EXPECT_EQ(top.GetOrigin(), Vector3(0, 1, 0));
}

// --- Shape faces

TEST_F(BodyFacesTest, ShapeFaceNormalsOfABoxPointOutward) {
    TBoxBody* box = AddBox(2, 4, 6);
    // The box lists its faces +x, -x, +z, -z, +y, -y.
    const Vector3 outward[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 0, 1}, {0, 0, -1}, {0, 1, 0}, {0, -1, 0}};
    for (int face = 1; face <= 6; ++face) {
        SCOPED_TRACE(face);
        double normal[3];
        CoordinateFrame frame;
        box->GetFaceFrame(face, normal, frame);
        ExpectNear(Vector3(normal), outward[face - 1]);
        ExpectNear(ZAxis(frame), outward[face - 1]);
        // The call sets only the orientation; the place on the face comes from GetSurfaceFrame or
        // PickSurface.
        EXPECT_TRUE(frame.GetOrigin().IsZero());
    }
}

TEST_F(BodyFacesTest, ASlantedFaceGetsItsUnitNormalAndDegenerateFacesAZeroOne) {
    auto* body = new MeshTestBody();
    body->SetId(world.NewObjectId());
    world.AddChild(body);
    // Faces name their corners by position in the list, counting from 1. Face 1 spans the three
    // unit points, face 2 takes corners at x = 1, 2 and 3 on the x axis, and face 3 has two
    // corners only.
    body->SetMesh({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0}, {3, 0, 0}, {5, 5, 5}},
                  {{1, 2, 3}, {1, 4, 5}, {1, 6}});
    double normal[3];
    CoordinateFrame frame;
    body->GetFaceFrame(1, normal, frame);
    // The edges (-1, 1, 0) and (-1, 0, 1) have the cross product (1, 1, 1), whose length is
    // sqrt(3); divided by it, each component is 1/sqrt(3).
    const double k = 1 / std::sqrt(3.0);
    ExpectNear(Vector3(normal), Vector3(k, k, k));
    ExpectNear(ZAxis(frame), Vector3(k, k, k));

    for (int face : {2, 3}) {  // corners on one line; only two corners
        SCOPED_TRACE(face);
        body->GetFaceFrame(face, normal, frame);
        EXPECT_EQ(Vector3(normal), Vector3());
        const Vector3 z = ZAxis(frame);
        // A zero normal can't be scaled to unit length. The frame must still come out with finite
        // numbers, or NaN would spread into whatever is placed with it.
        EXPECT_TRUE(std::isfinite(z.x) && std::isfinite(z.y) && std::isfinite(z.z));
        // The surface operations then leave the point where it was given.
        const double p[3] = {4, 5, 6};
        body->GetSurfaceFrame(frame, face, p);
        EXPECT_EQ(frame.GetOrigin(), Vector3(4, 5, 6));
    }
}

TEST_F(BodyFacesTest, TheSurfaceFrameIsThePointProjectedOntoTheFace) {
    TBoxBody* box = AddBox(2, 2, 2);
    const double p[3] = {3, 0.3, -0.2};
    CoordinateFrame frame;
    box->GetSurfaceFrame(frame, 1, p);  // the +x face
    ExpectNear(frame.GetOrigin(), Vector3(1, 0.3, -0.2));
    ExpectNear(ZAxis(frame), Vector3(1, 0, 0));

    // With a grid the coordinates in the face plane snap; the one along the
    // normal stays on the face.
    AddSnappingSpaceManager(world, 0.5);
    // In steps of 0.5, y = 0.3 goes to the nearest step 0.5 and z = -0.2 to 0. This rounds to the
    // nearest step, while the sphere's angles below are cut toward zero.
    box->GetSurfaceFrame(frame, 1, p);
    ExpectNear(frame.GetOrigin(), Vector3(1, 0.5, 0));
}

TEST_F(BodyFacesTest, SnappingOffLeavesThePointAlone) {
    TBoxBody* box = AddBox(2, 2, 2);
    // The manager is there with the same spacing as above, so the false flag alone accounts for
    // the unsnapped result.
    AddSnappingSpaceManager(world, 0.5, false);
    const double p[3] = {3, 0.3, -0.2};
    CoordinateFrame frame;
    box->GetSurfaceFrame(frame, 1, p);
    ExpectNear(frame.GetOrigin(), Vector3(1, 0.3, -0.2));
}

// The two ray points are in world coordinates but the frame comes back in the body's own. The box
// stands at z = 5, so its top is at 6 in the world and at 1 in the result.
TEST_F(BodyFacesTest, APickedRayMeetsTheFacePlaneInBodyCoordinates) {
    TBoxBody* box = AddBox(2, 2, 2);
    const double at[3] = {0, 0, 5};
    box->SetWorldFrame(CoordinateFrame(at));
    // The slanted ray falls 1 while moving (0.5, 0.25), so the fall of 2 from 8 to the top at 6
    // lands on (1, 0.5). The parallel ray never meets the plane, and its first point is projected
    // onto it instead.
    const struct {
        const char* name;
        double p1[3];
        double p2[3];
        Vector3 hit;
    } cases[] = {
        {"straight down", {0.3, 0.4, 10}, {0.3, 0.4, 9}, {0.3, 0.4, 1}},
        {"slanted", {0, 0, 8}, {0.5, 0.25, 7}, {1, 0.5, 1}},
        {"parallel", {0.3, 0.4, 8}, {1.3, 0.4, 8}, {0.3, 0.4, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinateFrame frame;
        box->PickSurface(frame, 3, c.p1, c.p2);  // the +z face
        ExpectNear(frame.GetOrigin(), c.hit);
        ExpectNear(ZAxis(frame), Vector3(0, 0, 1));
    }
}

// --- Sphere

TEST_F(BodyFacesTest, ARayMeetsTheSphereAtItsNearerIntersection) {
    TSphereBody* sphere = AddSphere(1.0);
    // Of the two crossings the one met first counts, so the ray from z = 5 gives +1 and the one
    // from z = -5 gives -1. The ray that misses runs along x = 2, comes closest to the centre at
    // (2, 0, 0), and is pulled in to (1, 0, 0).
    const struct {
        const char* name;
        double p1[3];
        double p2[3];
        Vector3 point;
    } cases[] = {
        {"down the z axis", {0, 0, 5}, {0, 0, 4}, {0, 0, 1}},
        {"up the z axis", {0, 0, -5}, {0, 0, -3}, {0, 0, -1}},
        {"along x", {-4, 0, 0}, {-2, 0, 0}, {-1, 0, 0}},
        // Misses: the surface point toward the ray's point nearest the centre.
        {"missing", {2, 5, 0}, {2, 4, 0}, {1, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoordinateFrame frame;
        sphere->PickSurface(frame, 0, c.p1, c.p2);
        ExpectNear(frame.GetOrigin(), c.point);
        ExpectNear(ZAxis(frame), c.point);  // the outward normal of a unit sphere
    }
    // Two equal points give no direction. The frame is then reset to identity, not left at (1, 2,
    // 3) as GetBoxFaceFrame leaves its frame for a bad face number.
    const double same[3] = {0, 3, 3};
    const double origin[3] = {1, 2, 3};
    CoordinateFrame frame(origin);
    sphere->PickSurface(frame, 0, same, same);
    EXPECT_TRUE(frame.IsIdentity());
}

TEST_F(BodyFacesTest, PickingASphereWorksInItsOwnCoordinates) {
    TSphereBody* sphere = AddSphere(0.5);
    const double at[3] = {10, 0, 0};
    sphere->SetWorldFrame(CoordinateFrame(at));
    const double p1[3] = {10, 0, 5}, p2[3] = {10, 0, 4};
    CoordinateFrame frame;
    // The ray runs down at world x = 10, through the sphere's centre, so in the sphere's own
    // coordinates the hit is straight above it at the radius 0.5.
    sphere->PickSurface(frame, 0, p1, p2);
    ExpectNear(frame.GetOrigin(), Vector3(0, 0, 0.5));
}

TEST_F(BodyFacesTest, SphereSurfaceFramesSnapToTenDegreesTowardZero) {
    TSphereBody* sphere = AddSphere(2.0);
    const double deg = 3.141592653589793 / 180;
    // This point is 1 from the centre while the radius is 2: only its direction counts, and the
    // frame's origin is moved out to the surface.
    const double p[3] = {std::sin(47 * deg), 0, std::cos(47 * deg)};
    CoordinateFrame frame;
    sphere->GetSurfaceFrame(frame, 0, p);
    ExpectNear(ZAxis(frame), Vector3(p));
    ExpectNear(frame.GetOrigin(), 2.0 * Vector3(p));

    AddSnappingSpaceManager(world);
    sphere->GetSurfaceFrame(frame, 0, p);
    // The 47 degrees from the z axis are cut to 40; rounding to the nearest ten would give 50.
    const Vector3 snapped(std::sin(40 * deg), 0, std::cos(40 * deg));
    ExpectNear(ZAxis(frame), snapped);
    ExpectNear(frame.GetOrigin(), 2.0 * snapped);

    // The centre has no direction toward the surface, so the frame goes back to identity even
    // though it still held the previous result.
    const double centre[3] = {0, 0, 0};
    sphere->GetSurfaceFrame(frame, 0, centre);
    EXPECT_TRUE(frame.IsIdentity());
}

}  // namespace

}  // namespace
}  // namespace body_faces_test_cpp
