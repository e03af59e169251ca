// The triad at the edit plane: its size from the world size, its colour
// against the background, hidden during runs, following the plane.

#include <gtest/gtest.h>

#include "core/ClassRegistry.h"
#include "core/CoreClasses.h"
#include "core/TGroup.h"
#include "model/T3DObject.h"
#include "model/TEditPlaneMgr.h"
#include "render/drawables/TPlaneAxesDrawable.h"
#include "support/body_scene.h"

namespace plane_axes_test_cpp {
namespace {

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 360;
constexpr double kZoom = 8.0;  // 45 pixels per unit

// The world's "Hist": announces run starts and stops.
class RunAnnouncer : public TGroup {
public:
    RunAnnouncer() : TGroup(true, false) {}
    const ClassTagEntry& GetClassEntry() const override {
        static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(FourCC("Hist")));
        return entry;
    }
};

const ColorRGB kBlack(0.0, 0.0, 0.0);

struct AxesScene : BodyScene {
    AxesScene() : BodyScene(kWidth, kHeight, kZoom) {
        history = new RunAnnouncer;
        World().AddChild(history);
    }
    TPlaneAxesDrawable* AddAxes() {
        auto* axes = new TPlaneAxesDrawable(&View(), &World());
        View().AddDrawable(axes);
        return axes;
    }
    bool BlackAt(const QImage& image, double x, double y) {
        return ExactNear(image, Column(x), Row(y), kBlack);
    }
    bool WhiteAt(const QImage& image, double x, double y) {
        return WhiteAround(image, Column(x), Row(y), 1);
    }
    RunAnnouncer* history;
};

TEST(PlaneAxesTest, TheTriadIsAFifthOfTheWorldSizeWithItsHeadAndLetterBeyond) {
    AxesScene scene;
    TPlaneAxesDrawable* axes = scene.AddAxes();
    EXPECT_DOUBLE_EQ(axes->GetAxisLength(), 2.2);

    QImage image = scene.Grab();
    // Black on white along +x to 2.2, the arrowhead's tip at 2.42, the X
    // around 2.75, white in the gaps.
    for (double x : {0.3, 1.0, 1.7, 2.15}) EXPECT_TRUE(scene.BlackAt(image, x, 0)) << x;
    EXPECT_TRUE(scene.BlackAt(image, 2.40, 0));
    EXPECT_TRUE(scene.WhiteAt(image, 2.42 + 3.0 / scene.PixelsPerUnit(), 0));
    EXPECT_TRUE(scene.BlackAt(image, 2.75, 0));
    EXPECT_TRUE(scene.WhiteAt(image, 2.75, 0.3));
    EXPECT_TRUE(scene.WhiteAt(image, 3.0, 0));
    EXPECT_TRUE(scene.BlackAt(image, 0, 1.5));
    EXPECT_TRUE(scene.WhiteAt(image, 1.0, 1.0));

    // On black the axes are white.
    scene.View().SetBackgroundColor(ColorRGB(0.0, 0.0, 0.0));
    image = scene.Grab();
    EXPECT_TRUE(ExactNear(image, scene.Column(1.0), scene.Row(0), ColorRGB(1.0, 1.0, 1.0)));
}

TEST(PlaneAxesTest, ARunHidesTheAxesUntilItStops) {
    AxesScene scene;
    scene.AddAxes();
    EXPECT_TRUE(scene.BlackAt(scene.Grab(), 1.0, 0));
    scene.history->NotifyChange(FourCC("sTRT"));
    EXPECT_TRUE(scene.WhiteAt(scene.Grab(), 1.0, 0));
    scene.history->NotifyChange(FourCC("sTOP"));
    EXPECT_TRUE(scene.BlackAt(scene.Grab(), 1.0, 0));
}

TEST(PlaneAxesTest, ANewWorldSizeRecompilesTheTriadOnceAtItsNewLength) {
    AxesScene scene;
    TPlaneAxesDrawable* axes = scene.AddAxes();
    scene.Grab();
    EXPECT_EQ(axes->GetList().GetCompileCount(), 1);
    scene.Grab();
    EXPECT_EQ(axes->GetList().GetCompileCount(), 1);

    scene.Space().SetWorldSize(15.0);
    const QImage image = scene.Grab();
    EXPECT_EQ(axes->GetList().GetCompileCount(), 2);
    EXPECT_DOUBLE_EQ(axes->GetAxisLength(), 3.0);
    EXPECT_TRUE(scene.BlackAt(image, 2.9, 0));
    EXPECT_TRUE(scene.BlackAt(image, 3.28, 0));
    EXPECT_TRUE(scene.BlackAt(image, 3.75, 0));
    scene.Grab();
    EXPECT_EQ(axes->GetList().GetCompileCount(), 2);

    // The spacing alone leaves the length as it is.
    scene.Space().SetGridSpacing(0.5);
    scene.Grab();
    EXPECT_EQ(axes->GetList().GetCompileCount(), 2);
}

TEST(PlaneAxesTest, TheTriadFollowsTheEditPlaneAndOutlivesIt) {
    AxesScene scene;
    auto* planes = new TEditPlaneMgr;
    scene.World().AddChild(planes);
    T3DObject* plane = planes->GetPlaneObject();
    ASSERT_NE(plane, nullptr);
    TPlaneAxesDrawable* axes = scene.AddAxes();
    EXPECT_EQ(axes->GetFrameObject(), plane);

    const double at[3] = {-3, -2, 0};
    plane->SetWorldFrame(CoordinateFrame(at));
    QImage image = scene.Grab();
    EXPECT_TRUE(scene.BlackAt(image, -2.0, -2));
    EXPECT_TRUE(scene.WhiteAt(image, 1.0, 0));

    // A hidden plane hides its triad.
    plane->SetShown(false);
    EXPECT_TRUE(scene.WhiteAt(scene.Grab(), -2.0, -2));
    plane->SetShown(true);

    // The plane goes with its manager; the triad stays, at the origin.
    planes->Destroy();
    EXPECT_EQ(axes->GetFrameObject(), nullptr);
    image = scene.Grab();
    EXPECT_TRUE(scene.BlackAt(image, 1.0, 0));
    EXPECT_TRUE(scene.WhiteAt(image, -2.0, -2));
}

}  // namespace

}  // namespace
}  // namespace plane_axes_test_cpp
