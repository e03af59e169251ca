// Tracks in a shown view, through runs of our real engine: a ball thrown
// along +x under gravity, seen from the side by an orthographic camera,
// leaves a trail along its parabola that follows the frames as they step
// back and forth, empties on Erase Track, and takes a new colour without
// being compiled again. Coords track the body they sit on.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/EngineApi.h"
#include "core/Orientation.h"
#include "core/linked/LinkedEngine.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "model/TCoord.h"
#include "model/TGravity.h"
#include "model/TSphereBody.h"
#include "model/TTrackAttribute.h"
#include "render/drawables/TTrackDrawable.h"
#include "support/body_scene.h"

namespace track_drawable_test_cpp {
namespace {

namespace {

constexpr int kSize = 300;
constexpr double kZoom = 6.0;  // 50 pixels per unit
constexpr double kFrameTime = 0.0025;
constexpr double kG = TGravity::kStandardGravity;
// Where the camera looks: the middle of the first second's fall.
constexpr double kCentreX = 0.0;
constexpr double kCentreZ = -2.45;

// Where a ball let go at the origin with velocity (vx, 0, 0) is at a frame.
Vector3 Thrown(double vx, long frame) {
    const double t = static_cast<double>(frame) * kFrameTime;
    return Vector3(vx * t, 0.0, -0.5 * kG * t * t);
}

class TrackTest : public ::testing::Test {
protected:
    TrackTest() : scene(kSize, kSize, kZoom) {
        // From -y, looking along +y with +z up: x to the right, z up.
        const double eye[3] = {kCentreX, -10.0, kCentreZ};
        scene.View().SetCameraFrame(CoordinateFrame(Orientation(std::numbers::pi / 2, 0.0, 0.0), eye));
        TWorld& world = scene.World();
        world.GetObjectByTag(FourCC("Grav"));
        auto* settings = dynamic_cast<TEngineSettings*>(world.GetObjectByTag(FourCC("KEng")));
        EXPECT_NE(settings, nullptr);
        if (settings) {
            EXPECT_TRUE(settings->SetBoolAttr(FourCC(1154u), true));  // fixed steps
            EXPECT_TRUE(settings->SetRealAttr(FourCC(201u), kFrameTime));
            EXPECT_TRUE(settings->SetLongAttr(FourCC(1327u), 5));
        }
        history = dynamic_cast<KHistory*>(world.GetObjectByTag(FourCC("Hist")));
    }

    TSphereBody* Throw(double vx, const ColorRGB& color) {
        TSphereBody* ball = scene.AddSphere(0.01, Vector3(0, 0, 0), color);
        ball->SetInitialVelocity(TVelocity(vx, 0, 0, 0, 0, 0));
        ball->GetTrackAttribute()->SetTrackLength(150);
        return ball;
    }

    // The pixel that shows a world point of the x-z plane.
    int Column(const Vector3& p) const {
        return static_cast<int>(std::floor(kSize / 2.0 + (p.x - kCentreX) * scene.PixelsPerUnit()));
    }
    int Row(const Vector3& p) const {
        return static_cast<int>(std::floor(kSize / 2.0 - (p.z - kCentreZ) * scene.PixelsPerUnit()));
    }
    bool Drawn(const QImage& image, const Vector3& p, const ColorRGB& color) {
        return ExactNear(image, Column(p), Row(p), color, 2);
    }
    // Frames whose places show the colour and frames whose places do not.
    void ExpectTrack(const QImage& image, double vx, const ColorRGB& color, std::initializer_list<long> shown,
                     std::initializer_list<long> absent, const Vector3& offset = Vector3(0, 0, 0)) {
        for (long f : shown) EXPECT_TRUE(Drawn(image, Thrown(vx, f) + offset, color)) << "frame " << f;
        for (long f : absent) EXPECT_FALSE(Drawn(image, Thrown(vx, f) + offset, color)) << "frame " << f;
    }
    static long CountExact(const QImage& image, const ColorRGB& color) {
        long count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) count += IsExactly(PixelAt(image, x, y), color);
        return count;
    }

    EngineApi api_ = LinkedEngineApi();
    ScopedEngineApi scope_{&api_};
    BodyScene scene;
    KHistory* history = nullptr;
};

TEST_F(TrackTest, ARunShowsTheLastTrackLengthOfFramesAlongTheParabolaAndStepsBackWithTheFrame) {
    TSphereBody* ball = Throw(1.0, kRed);
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->RunTo(400, true));
    ASSERT_EQ(ball->GetLastFrame(), 400);
    // The engine's ball is where the analytic throw puts it.
    const Vector3 at = ball->GetWorldFrame().GetOrigin();
    EXPECT_NEAR(at.x, 1.0, 1e-6);
    EXPECT_NEAR(at.z, -0.5 * kG, 5e-3);

    QImage image = scene.Grab();
    ExpectTrack(image, 1.0, kRed, {250, 265, 300, 330, 360, 399}, {100, 200});

    history->GoToFrame(100);
    image = scene.Grab();
    ExpectTrack(image, 1.0, kRed, {100, 150, 200, 245}, {300, 380});
}

TEST_F(TrackTest, EraseTrackEmptiesItAndTheNextFrameShowsTheTrackLengthBeforeIt) {
    Throw(1.0, kRed);
    ASSERT_TRUE(history->RunTo(400, true));
    scene.View().NotifyChange(FourCC("TrkX"));
    EXPECT_EQ(CountExact(scene.Grab(), kRed), 0);

    history->GoToFrame(300);
    ExpectTrack(scene.Grab(), 1.0, kRed, {155, 200, 295}, {100, 350});
}

TEST_F(TrackTest, ATrackLengthOfZeroDrawsNothing) {
    TSphereBody* ball = Throw(1.0, kRed);
    ASSERT_TRUE(history->RunTo(400, true));
    ASSERT_GT(CountExact(scene.Grab(), kRed), 0);
    ball->GetTrackAttribute()->SetTrackLength(0);
    EXPECT_EQ(CountExact(scene.Grab(), kRed), 0);
}

TEST_F(TrackTest, AfterARunAColourChangeRedrawsTheTrackInTheNewColourWithoutCompilingIt) {
    TSphereBody* ball = Throw(1.0, kRed);
    ASSERT_TRUE(history->RunTo(400, true));
    auto* track = scene.DrawableOf<TGLDrawable>(ball);
    TBodyTrackDrawable* bodyTrack = nullptr;
    DrawableList& list = scene.View().GetDrawables();
    for (long i = 1; i <= list.GetCount(); ++i)
        if (auto* t = dynamic_cast<TBodyTrackDrawable*>(list[i])) bodyTrack = t;
    ASSERT_NE(track, nullptr);
    ASSERT_NE(bodyTrack, nullptr);

    // While the window moved the strip was drawn directly; standing, it is
    // compiled once.
    EXPECT_EQ(bodyTrack->GetList().GetCompileCount(), 0);
    scene.Grab();
    scene.Grab();
    const long compiled = bodyTrack->GetList().GetCompileCount();
    EXPECT_EQ(compiled, 1);

    ball->SetColor(kBlue);
    const QImage image = scene.Grab();
    ExpectTrack(image, 1.0, kBlue, {260, 300, 390}, {});
    EXPECT_EQ(CountExact(image, kRed), 0);
    EXPECT_EQ(bodyTrack->GetList().GetCompileCount(), compiled);
}

TEST_F(TrackTest, ACoordTracksTheBodyItSitsOnAndNothingOnTheGround) {
    // The kinematic mode draws neither body shapes nor coord symbols: what
    // shows in the coord's colour is its track.
    scene.View().SetShadingMode(2);
    TSphereBody* right = Throw(1.0, kRed);
    TSphereBody* left = Throw(-1.0, kBlue);
    right->GetTrackAttribute()->SetTrackLength(0);
    left->GetTrackAttribute()->SetTrackLength(0);
    auto* coord = new TCoord;
    coord->SetId(scene.World().NewObjectId());
    coord->SetColor(kGreen);
    scene.World().AddChild(coord);
    coord->GetTrackAttribute()->SetTrackLength(150);

    ASSERT_TRUE(history->RunTo(400, true));
    EXPECT_EQ(CountExact(scene.Grab(), kGreen), 0);

    // Half a unit above the ball's centre, on one ball and then the other;
    // the run starts again from the first frame's pose.
    history->GoToFrame(0);
    const double above[3] = {0.0, 0.0, 0.5};
    coord->SetBody(right, false);
    coord->SetLocalFrame(CoordinateFrame(above));
    coord->SetBody(left, false);
    ASSERT_TRUE(history->RunTo(400, true));
    const Vector3 offset(0, 0, 0.5);
    const QImage image = scene.Grab();
    ExpectTrack(image, -1.0, kGreen, {260, 300, 390}, {100}, offset);
    ExpectTrack(image, 1.0, kGreen, {}, {300, 390}, offset);
}

}  // namespace

}  // namespace
}  // namespace track_drawable_test_cpp
