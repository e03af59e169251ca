// Selection-mode picks, the conversions between client pixels and eye
// space, and the pivot point.

#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <cmath>

#include "core/CoreClasses.h"
#include "core/TWorldObject.h"
#include "support/test_gl_view.h"

namespace gl_view_pick_test_cpp {
namespace {

namespace {

// Drives a real 200 x 150 view through its pick, projection and pivot calls and compares the
// answers with geometry worked out by hand. The fixture puts the camera at z = 5 looking down -z,
// so a unit cube at the origin has its front face at eye depth 4.5, under the centre pixel (100,
// 75). Picks fill a caller's buffer with raw GL selection records, which ReadSelectionRecords
// splits up, and tests match them to drawables by pick name. The expected numbers depend on the
// window size and the camera together, so changing either means working them out again.
constexpr int kWidth = 200;
constexpr int kHeight = 150;

CoordinateFrame FrameAt(double x, double y, double z) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(origin);
}

class GLViewPickTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterCoreClasses();
        shown = std::make_unique<ShownView>(kWidth, kHeight);
        view().SetCameraFrame(FrameAt(0, 0, 5));
        // Draws one frame, so that the tests start from a view that has already been painted with
        // this camera.
        shown->Grab();
    }
    TestGLView& view() { return shown->View(); }
    // The drawable is handed to the view's list. The returned pointer is for reading pick names
    // and setting flags, and the tests do not delete it.
    BoxDrawable* AddBox(Vector3 centre, double size) {
        auto* box = new BoxDrawable(&view(), centre, Vector3(size, size, size), ColorRGB(1, 0, 0));
        view().AddDrawable(box);
        return box;
    }
    // Picks the rectangle from (99, 74) to (101, 76), two pixels wide and high around the view
    // axis, so anything centred on x = y = 0 is under it. No objects are excluded.
    int PickCentre(uint32_t* buffer, int size) {
        return view().Pick(kWidth / 2 - 1, kHeight / 2 - 1, kWidth / 2 + 1, kHeight / 2 + 1, buffer, size, false,
                           nullptr);
    }

    std::unique_ptr<ShownView> shown;
};

TEST_F(GLViewPickTest, OverlappingDrawablesGiveOneRecordEachTheNearerWithTheSmallerDepth) {
    BoxDrawable* nearBox = AddBox(Vector3(0, 0, 0), 1.0);
    BoxDrawable* farBox = AddBox(Vector3(0, 0, -3), 1.0);
    // At eye depth 5 the view reaches about 5 * tan(20°) * 4/3 = 2.43 to each side, so this box,
    // starting at x = 2.75, is outside the picture altogether.
    AddBox(Vector3(3, 0, 0), 0.5);  // elsewhere
    uint32_t buffer[64];
    const int count = PickCentre(buffer, 64);
    ASSERT_EQ(count, 2);
    const auto records = ReadSelectionRecords(buffer, count);
    const SelectionRecord* nearRecord = nullptr;
    const SelectionRecord* farRecord = nullptr;
    for (const SelectionRecord& r : records) {
        ASSERT_EQ(r.names.size(), 1u);
        // Records are found by name because their order in the buffer is not part of what is
        // tested.
        if (r.names[0] == nearBox->GetPickName()) nearRecord = &r;
        if (r.names[0] == farBox->GetPickName()) farRecord = &r;
    }
    ASSERT_NE(nearRecord, nullptr);
    ASSERT_NE(farRecord, nullptr);
    EXPECT_LT(nearRecord->nearest, farRecord->nearest);
    EXPECT_EQ(view().FindDrawableByName(nearBox->GetPickName()), nearBox);
}

TEST_F(GLViewPickTest, AnEmptyRectangleHitsNothing) {
    AddBox(Vector3(0, 0, 0), 1.0);
    uint32_t buffer[64];
    // Left and right are both 100, so the rectangle has no width. The box does lie under that
    // column, so the zero comes from the empty rectangle and not from a miss.
    EXPECT_EQ(view().Pick(100, 75, 100, 80, buffer, 64, false, nullptr), 0);
}

// A GLU sphere drawn directly, as the select pass requires.
class SphereDrawable : public TGLDrawable {
public:
    explicit SphereDrawable(const GLContextProvider* context) : TGLDrawable(context, nullptr) {
        quadric_ = gluNewQuadric();
    }
    ~SphereDrawable() override { gluDeleteQuadric(quadric_); }
    void Draw(const RenderRequest& request) override {
        // Push and pop hang on the same condition. A name left on the stack would be reported with
        // the hits of whatever is drawn next.
        if (request.IsPicking()) PushPickName();
        gluQuadricDrawStyle(quadric_, GLU_FILL);
        gluQuadricNormals(quadric_, GLU_SMOOTH);
        gluSphere(quadric_, 0.5, 16, 12);
        if (request.IsPicking()) glPopName();
    }

private:
    GLUquadric* quadric_;
};

TEST_F(GLViewPickTest, ASphereInTheSelectPassIsPicked) {
    auto* sphere = new SphereDrawable(&view());
    view().AddDrawable(sphere);
    uint32_t buffer[64];
    const int count = PickCentre(buffer, 64);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ReadSelectionRecords(buffer, count)[0].names, std::vector<uint32_t>{sphere->GetPickName()});
}

TEST_F(GLViewPickTest, AnOverflowingPickGivesMinusOneAndKeepsTheProjection) {
    AddBox(Vector3(0, 0, 0), 1.0);
    AddBox(Vector3(0, 0, -3), 1.0);
    // Leaves the projection of an ordinary frame in GL, which is the state the pick has to put
    // back.
    shown->Grab();
    shown->Widget().makeCurrent();
    double before[16];
    glGetDoublev(GL_PROJECTION_MATRIX, before);
    shown->Widget().doneCurrent();

    // A record with one name takes four words: name count, nearest depth, farthest depth, name.
    // Two boxes need eight, so the second record does not fit into five.
    uint32_t buffer[5];
    EXPECT_EQ(PickCentre(buffer, 5), -1);

    shown->Widget().makeCurrent();
    double after[16];
    glGetDoublev(GL_PROJECTION_MATRIX, after);
    // Starts at a value other than GL_RENDER, so a query that wrote nothing could not pass the
    // check below.
    GLint mode = 0;
    glGetIntegerv(GL_RENDER_MODE, &mode);
    shown->Widget().doneCurrent();
    for (int i = 0; i < 16; ++i) EXPECT_DOUBLE_EQ(after[i], before[i]) << i;
    EXPECT_EQ(mode, GL_RENDER);
}

TEST_F(GLViewPickTest, ARecordWithFourNamesLeavesTheNextOneIntact) {
    // Both draw pick boxes, so the coarse pass's records decide which of
    // them the refine pass draws again.
    BoxDrawable* many = AddBox(Vector3(0, 0, 0), 1.0);
    many->usesPickBox = true;
    // With its own pick name this makes four names, so the record is 3 + 4 = 7 words long. A
    // reader stepping by a fixed four words would take the extra name 7 for the next record's name
    // count.
    many->extraNames = {7, 8, 9};
    BoxDrawable* plain = AddBox(Vector3(0, 0, -3), 1.0);
    plain->usesPickBox = true;

    uint32_t buffer[64];
    const int count = PickCentre(buffer, 64);
    ASSERT_EQ(count, 2);
    const auto records = ReadSelectionRecords(buffer, count);
    bool sawMany = false, sawPlain = false;
    for (const SelectionRecord& r : records) {
        // The comparison covers order too: the pick name comes first, then the extra names as
        // listed.
        if (r.names == std::vector<uint32_t>{many->GetPickName(), 7, 8, 9}) sawMany = true;
        if (r.names == std::vector<uint32_t>{plain->GetPickName()}) sawPlain = true;
    }
    EXPECT_TRUE(sawMany);
    EXPECT_TRUE(sawPlain);
}

TEST_F(GLViewPickTest, DrawablesOfExcludedObjectsAreNotPicked) {
    auto* nearObject = new TWorldObject;
    auto* farObject = new TWorldObject;
    auto* nearBox = new BoxDrawable(&view(), Vector3(0, 0, 0), Vector3(1, 1, 1), ColorRGB(1, 0, 0), nearObject);
    auto* farBox = new BoxDrawable(&view(), Vector3(0, 0, -3), Vector3(1, 1, 1), ColorRGB(0, 0, 1), farObject);
    view().AddDrawable(nearBox);
    view().AddDrawable(farBox);
    PickHitList excluded;
    PickHit hit;
    // Only the object is filled in, which is enough for the exclusion. Without it both boxes would
    // be hit, since selection reports covered drawables as well.
    hit.object = nearObject;
    excluded.Append(hit);
    uint32_t buffer[64];
    const int count =
        view().Pick(kWidth / 2 - 1, kHeight / 2 - 1, kWidth / 2 + 1, kHeight / 2 + 1, buffer, 64, false, &excluded);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(ReadSelectionRecords(buffer, count)[0].names, std::vector<uint32_t>{farBox->GetPickName()});

    // The drawables go with their objects, and the view lets them go.
    nearObject->Destroy();
    farObject->Destroy();
    EXPECT_EQ(view().GetDrawables().GetCount(), 0);
}

TEST_F(GLViewPickTest, ProjectionAndUnprojectionAgreeWithinAPixel) {
    const Vector3 world(0.3, -0.2, 0.1);
    ScreenPoint client;
    ASSERT_TRUE(view().ProjectToWindow(world, client));
    // Window depth of the point from the perspective equations: eye z is
    // world z - 5.
    const double n = 0.01, f = 1000.0, ze = world.z - 5.0;
    const double ndcZ = ((f + n) / (n - f) * ze + 2 * f * n / (n - f)) / -ze;
    // Depth is passed as a fraction of the full 32-bit range. Here ndcZ is about 0.99594, which
    // becomes 0.99797 of 2^32. A fraction of exactly 1 would not fit into uint32_t, so the point
    // must lie in front of the far plane.
    const auto depth = static_cast<uint32_t>((ndcZ * 0.5 + 0.5) * 4294967296.0);
    const Vector3 eye = view().UnProject(client.x, client.y, depth);
    // Height of one pixel in eye units at the point's depth: 2 * 4.9 * tan(20°) / 150, about
    // 0.024. The camera is shifted along z alone, so eye x and y equal world x and y.
    const double pixel = 2.0 * -ze * std::tan(20.0 * 3.14159265358979323846 / 180.0) / kHeight;
    EXPECT_NEAR(eye.x, world.x, 1.5 * pixel);
    EXPECT_NEAR(eye.y, world.y, 1.5 * pixel);
    EXPECT_NEAR(eye.z, ze, 1e-3);

    EXPECT_FALSE(view().ProjectToWindow(Vector3(100, 0, 0), client));
}

TEST_F(GLViewPickTest, ThePivotOverNothingIsTheLastDistanceAlongTheViewAxis) {
    // The nines show that the call really writes inPlane, which must come back as zero for the
    // centre pixel.
    Vector3 inPlane(9, 9, 9), depth;
    EXPECT_DOUBLE_EQ(view().GetPivotAtPoint(100, 75, inPlane, depth), 1.0);
    EXPECT_EQ(depth, Vector3(0, 0, -1.0));
    EXPECT_EQ(inPlane, Vector3(0, 0, 0));

    // Over the cube's front face at eye depth 4.5, the pivot is that face.
    AddBox(Vector3(0, 0, 0), 1.0);
    // This call also replaces the remembered distance of 1.0 with about 4.5. The last check
    // depends on that, so the three calls must stay in this order.
    EXPECT_NEAR(view().GetPivotAtPoint(100, 75, inPlane, depth), 4.5, 0.01);
    EXPECT_NEAR(depth.z, -4.5, 0.01);
    // Away from it again: the remembered distance.
    view().GetDrawables().DestroyAll();
    EXPECT_NEAR(view().GetPivotAtPoint(100, 75, inPlane, depth), 4.5, 0.01);
}

}  // namespace

}  // namespace
}  // namespace gl_view_pick_test_cpp
