// The construction grid in a shown view, seen from above by an orthographic
// camera: its lines and ticks at the steps the world size gives, the faded
// colour while snapping is off, hidden during a run, nothing for a spacing
// of 0, and when its list is compiled.

#include <gtest/gtest.h>

#include <cstdlib>

#include "core/EngineApi.h"
#include "core/Tags.h"
#include "render/camera/TGrid.h"
#include "render/drawables/TGridDisplay.h"
#include "scripted_engine.h"
#include "support/body_scene.h"

namespace grid_display_test_cpp {
namespace {

namespace {

constexpr int kSize = 300;

// A pixel within a step of each channel of the colour (the grid's colour is
// not whole steps of 1/255).
bool Near(Rgb p, const ColorRGB& c) {
    return std::abs(p.r - int(c.r * 255 + 0.5)) <= 2 && std::abs(p.g - int(c.g * 255 + 0.5)) <= 2 &&
           std::abs(p.b - int(c.b * 255 + 0.5)) <= 2;
}

class GridDisplayTest : public ::testing::Test {
protected:
    GridDisplayTest() : scene(kSize, kSize, 12.0) {
        scripted::SetScript(scripted::Script{});
        history = scene.World().GetObjectByTag(FourCC("Hist"));
        grid = new TGrid;
        grid->SetId(scene.World().NewObjectId());
        scene.World().AddChild(grid);
        grid->SetShown(true);
        display = new TGridDisplay(&scene.View(), grid);
        scene.View().AddDrawable(display);
        scene.Space().SetSnap(true);
        LookAt(5.5, 5.5, 12.0);
    }

    // Looks down at (x, y) with a window `zoom` units high.
    void LookAt(double x, double y, double zoom) {
        cx = x;
        cy = y;
        ppu = kSize / zoom;
        scene.View().SetIsoZoom(zoom);
        const double eye[3] = {x, y, 10.0};
        scene.View().SetCameraFrame(CoordinateFrame(eye));
    }
    // Some pixel within one of the one showing (x, y) has the colour.
    bool ShowsNear(const QImage& image, double x, double y, const ColorRGB& color) {
        const int col = int(std::floor(kSize / 2.0 + (x - cx) * ppu));
        const int row = int(std::floor(kSize / 2.0 - (y - cy) * ppu));
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (Near(PixelAt(image, col + dx, row + dy), color)) return true;
        return false;
    }
    bool WhiteNear(const QImage& image, double x, double y) {
        const int col = int(std::floor(kSize / 2.0 + (x - cx) * ppu));
        const int row = int(std::floor(kSize / 2.0 - (y - cy) * ppu));
        return WhiteAround(image, col, row, 1);
    }

    ScopedEngineApi engine_{&scripted::ScriptedEngineApi()};
    BodyScene scene;
    TWorldObject* history = nullptr;
    TGrid* grid = nullptr;
    TGridDisplay* display = nullptr;
    double cx = 0, cy = 0, ppu = 1;
};

TEST_F(GridDisplayTest, ASmallWorldHasALineAtEveryUnitInBothDirectionsAndNoTicks) {
    const QImage image = scene.Grab();
    const ColorRGB& color = TGrid::kGridColor;
    for (int i = 0; i <= 11; ++i) {
        EXPECT_TRUE(ShowsNear(image, i, 2.5, color)) << "x = " << i;
        EXPECT_TRUE(ShowsNear(image, 7.5, i, color)) << "y = " << i;
        EXPECT_TRUE(WhiteNear(image, i + 0.5, 2.5)) << "between x = " << i;
        EXPECT_TRUE(WhiteNear(image, 7.5, i + 0.5)) << "between y = " << i;
    }
    // Nothing beyond the world size, below zero, or as ticks off the axes.
    EXPECT_TRUE(WhiteNear(image, 11.5, 2.5));
    EXPECT_TRUE(WhiteNear(image, -0.4, 2.5));
    EXPECT_TRUE(WhiteNear(image, 2.5, 11.5));
    EXPECT_TRUE(WhiteNear(image, 0.5, 0.12));
    EXPECT_TRUE(WhiteNear(image, 0.12, 0.5));
}

TEST_F(GridDisplayTest, ALargeWorldHasLinesEveryHundredAndTicksEveryTenAlongTheAxes) {
    scene.Space().SetWorldSize(1000.0);
    LookAt(140.5, 140.5, 300.0);  // one pixel per unit
    const QImage image = scene.Grab();
    const ColorRGB& color = TGrid::kGridColor;
    for (double at : {0.0, 100.0, 200.0}) {
        EXPECT_TRUE(ShowsNear(image, at, 50, color)) << "x = " << at;
        EXPECT_TRUE(ShowsNear(image, 50, at, color)) << "y = " << at;
    }
    EXPECT_TRUE(WhiteNear(image, 150, 50));
    EXPECT_TRUE(WhiteNear(image, 50, 150));
    // Ticks 25 long every 10 along both axes, none between.
    for (double d : {10.0, 50.0, 150.0, 190.0}) {
        EXPECT_TRUE(ShowsNear(image, d, 12, color)) << "tick at x = " << d;
        EXPECT_TRUE(ShowsNear(image, 12, d, color)) << "tick at y = " << d;
        EXPECT_TRUE(WhiteNear(image, d + 5, 12)) << "between ticks at x = " << d;
        EXPECT_TRUE(WhiteNear(image, d, 35)) << "beyond the tick at x = " << d;
    }
}

TEST_F(GridDisplayTest, WithSnappingOffTheGridFadesTowardsTheBackground) {
    scene.Space().SetSnap(false);
    const ColorRGB& c = TGrid::kGridColor;
    const ColorRGB faded(0.75 + 0.25 * c.r, 0.75 + 0.25 * c.g, 0.75 + 0.25 * c.b);
    const QImage image = scene.Grab();
    EXPECT_TRUE(ShowsNear(image, 3, 2.5, faded));
    EXPECT_FALSE(ShowsNear(image, 3, 2.5, c));
}

TEST_F(GridDisplayTest, ARunHidesTheGridUntilItStops) {
    history->NotifyChange(tags::kRunStarted);
    EXPECT_TRUE(WhiteNear(scene.Grab(), 3, 2.5));
    history->NotifyChange(tags::kRunStopped);
    EXPECT_TRUE(ShowsNear(scene.Grab(), 3, 2.5, TGrid::kGridColor));
}

TEST_F(GridDisplayTest, ASpacingOfZeroDrawsNoLinesAndTheDrawEnds) {
    scene.Space().SetGridSpacing(0.0);
    const QImage image = scene.Grab();
    for (int i = 0; i <= 11; ++i) EXPECT_TRUE(WhiteNear(image, i, 2.5)) << i;
    scene.Space().SetGridSpacing(-1.0);
    EXPECT_TRUE(WhiteNear(scene.Grab(), 3, 2.5));
}

TEST_F(GridDisplayTest, GridAndSnapChangesCompileTheLinesAgainOnceEachAndACameraMoveNot) {
    scene.Grab();
    EXPECT_EQ(display->GetList().GetCompileCount(), 1);
    scene.Space().SetGridSpacing(1.0);
    scene.Grab();
    scene.Grab();
    EXPECT_EQ(display->GetList().GetCompileCount(), 2);
    scene.Space().SetSnap(false);
    scene.Grab();
    EXPECT_EQ(display->GetList().GetCompileCount(), 3);
    LookAt(4.0, 4.0, 10.0);
    scene.Grab();
    EXPECT_EQ(display->GetList().GetCompileCount(), 3);
}

}  // namespace

}  // namespace
}  // namespace grid_display_test_cpp
