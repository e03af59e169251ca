// Bodies in a shown view, seen from +z by an orthographic camera: their
// colours, outlines and lighting, wire frames, the selection box, what is
// compiled and when, and picks.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/RenderServices.h"
#include "model/TBoxBody.h"
#include "model/TCylinderBody.h"
#include "model/TMeshBody.h"
#include "model/TPolygonBody.h"
#include "model/TSphereBody.h"
#include "platform/CommandTarget.h"
#include "render/drawables/DisplayList.h"
#include "render/drawables/TBodyDrawable.h"
#include "render/drawables/TCylinderDrawable.h"
#include "render/drawables/TSphereDrawable.h"
#include "support/body_scene.h"

namespace body_drawables_test_cpp {
namespace {

namespace {

constexpr int kWidth = 480;
constexpr int kHeight = 360;
// The zoom is the visible height in units: 360 / 9 = 40 pixels each. The 480 x 360 view thus
// covers 12 x 9 units, and the bodies of Scene are placed to fit into it.
constexpr double kZoom = 9.0;  // 40 pixels per unit

// One body of every kind, apart from each other.
struct Scene : BodyScene {
    // The bodies keep clear of each other as seen from +z, so a pixel or a pick belongs to one
    // body at most. The box, for example, spans x -4.1 to -2.9 and the sphere -0.8 to 0.8.
    Scene() : BodyScene(kWidth, kHeight, kZoom) {
        box = AddBox(Vector3(1.2, 1.2, 1.2), Vector3(-3.5, 2, 0), kRed);
        sphere = AddSphere(0.8, Vector3(0, 2, 0), kGreen);
        cylinder = AddCylinder(0.7, 1.0, Vector3(3.5, 2, 0), kBlue);
        l = AddL(Vector3(-5, -3.5, 0), 1.0, kMagenta);
        mesh = AddCubeMesh(1.2, Vector3(3.5, -2, 0), kCyan);
    }
    // Takes scene units, so the probes can be written in the same coordinates as the bodies.
    Rgb At(const QImage& image, double x, double y) { return PixelAt(image, Column(x), Row(y)); }

    TBoxBody* box;
    TSphereBody* sphere;
    TCylinderBody* cylinder;
    TPolygonBody* l;
    TMeshBody* mesh;
};

// The selection records of a pick in the 3 x 3 pixels around a point.
std::vector<SelectionRecord> PickAt(BodyScene& scene, double x, double y, bool naming) {
    // The buffer is static and overwritten by each pick, so the records are read out of it before
    // returning.
    static uint32_t buffer[4096];
    const int cx = scene.Column(x), cy = scene.Row(y);
    // The right and bottom limits are exclusive: cx - 1 to cx + 2 covers the three columns cx - 1,
    // cx and cx + 1.
    const int count = scene.View().Pick(cx - 1, cy - 1, cx + 2, cy + 2, buffer, 4096, naming, nullptr);
    if (count < 0) return {};
    return ReadSelectionRecords(buffer, count);
}

TEST(BodyDrawablesTest, ShadedBodiesShowTheirLitColoursInsideTheirOutlinesOnly) {
    Scene scene;
    const QImage image = scene.Grab();

    struct Probe {
        const char* name;
        double x, y;
        // A reference, so it must be bound to one of the named colour constants, which outlive the
        // probe.
        const ColorRGB& color;
    };
    // Well inside each body's projected outline, then just outside it.
    for (const Probe& p : {Probe{"box", -3.5, 2, kRed}, Probe{"sphere", 0, 2, kGreen}, Probe{"cylinder", 3.5, 2, kBlue},
                           Probe{"L", -4.5, -3, kMagenta}, Probe{"L arm", -3.3, -3.2, kMagenta},
                           Probe{"L other arm", -4.7, -1.8, kMagenta}, Probe{"mesh", 3.5, -2, kCyan}}) {
        const Rgb pixel = scene.At(image, p.x, p.y);
        // Lighting changes the brightness of a face, so only the hue is compared here; the exact
        // colour is expected of lines alone.
        EXPECT_TRUE(HasLitHue(pixel, p.color)) << p.name << ": " << pixel.r << " " << pixel.g << " " << pixel.b;
    }
    // Three pixels, 3 / 40 = 0.075 units, keep the probe off the edge pixels. The box ends at -3.5
    // - 0.6 = -4.1, so the probe to its left is at -4.175.
    const double gap = 3.0 / scene.PixelsPerUnit();
    struct Outside {
        const char* name;
        double x, y;
    };
    for (const Outside& p : {Outside{"left of the box", -4.1 - gap, 2}, Outside{"above the box", -3.5, 2.6 + gap},
                             Outside{"right of the sphere", 0.8 + gap, 2}, Outside{"below the sphere", 0, 1.2 - gap},
                             Outside{"right of the cylinder", 4.2 + gap, 2},
                             Outside{"above the cylinder", 3.5, 2.7 + gap}, Outside{"the L's notch", -3.5, -2},
                             Outside{"left of the L", -5 - gap, -2.5}, Outside{"below the L", -4.5, -3.5 - gap},
                             Outside{"left of the mesh", 2.9 - gap, -2}, Outside{"above the mesh", 3.5, -1.4 + gap}})
        EXPECT_TRUE(IsWhite(scene.At(image, p.x, p.y))) << p.name;

    // The sphere's silhouette through its centre: r H / h pixels each side.
    const int row = scene.Row(2.0);
    // Finds the first and last coloured pixel of the row. The scan runs from -1.5 to 1.5, where
    // only the sphere lies: the box ends at -2.9 and the cylinder begins at 2.8.
    int first = -1, last = -1;
    for (int x = scene.Column(-1.5); x <= scene.Column(1.5); ++x) {
        if (IsWhite(PixelAt(image, x, row))) continue;
        if (first < 0) first = x;
        last = x;
    }
    // Both end pixels belong to the sphere, hence the + 1. Half the width should be the radius,
    // 0.8 * 40 = 32 pixels, give or take one.
    EXPECT_NEAR((last + 1 - first) / 2.0, 0.8 * scene.PixelsPerUnit(), 1.0);
}

TEST(BodyDrawablesTest, WireFramesDrawTheEdgesInTheBodysColourAndModeTwoDrawsNoBody) {
    Scene scene;
    scene.View().SetShadingMode(0);
    QImage image = scene.Grab();
    // The box's outline in its exact colour, nothing inside.
    EXPECT_TRUE(ExactNear(image, scene.Column(-4.1), scene.Row(2), kRed));
    EXPECT_TRUE(ExactNear(image, scene.Column(-3.5), scene.Row(2.6), kRed));
    // This point is 0.2 right of and 0.2 above the centre, on a diagonal of the square face, so
    // white here also shows that no diagonal is drawn.
    EXPECT_TRUE(WhiteAround(image, scene.Column(-3.3), scene.Row(2.2), 2));
    // The L's edges run round the notch.
    EXPECT_TRUE(ExactNear(image, scene.Column(-3.5), scene.Row(-2.5), kMagenta));
    // The notch has to stay empty: an outline drawn round the convex hull or a filled face would
    // not follow the L.
    EXPECT_TRUE(WhiteAround(image, scene.Column(-3.5), scene.Row(-2), 2));

    // A cylinder of height 0: its circle and nothing else.
    scene.cylinder->SetRadiusAndHeight(0.7, 0.0);
    image = scene.Grab();
    // The radius in pixels is 0.7 * 40 = 28. Points on the circle are measured from the middle of
    // the centre pixel, hence the 0.5 added below, and the sine is subtracted because image rows
    // run downwards.
    const double r = 0.7 * scene.PixelsPerUnit();
    const int cx = scene.Column(3.5), cy = scene.Row(2);
    for (double angle : {0.0, 0.9, 2.0, 3.5, 5.0})
        EXPECT_TRUE(ExactNear(image, static_cast<int>(std::floor(cx + 0.5 + r * std::cos(angle))),
                              static_cast<int>(std::floor(cy + 0.5 - r * std::sin(angle))), kBlue))
            << angle;
    // With height 0 both end circles fall together, and no cap, spoke or axis may cross the
    // middle.
    EXPECT_TRUE(WhiteAround(image, cx, cy, 5));

    scene.View().SetShadingMode(2);
    image = scene.Grab();
    // The last point is on the box's left edge, where wire frame mode drew a red line, so the
    // edges are shown to be gone as well as the faces.
    for (const auto& [x, y] : {std::pair{-3.5, 2.0}, {0.0, 2.0}, {-4.5, -3.0}, {3.5, -2.0}, {-4.1, 2.0}})
        EXPECT_TRUE(WhiteAround(image, scene.Column(x), scene.Row(y))) << x << ", " << y;
}

TEST(BodyDrawablesTest, ASelectedShadedBoxShowsItsBoxWidenedByTwoAndAHalfPercentOfItsSizeAtEachSide) {
    BodyScene scene(kWidth, kHeight, 3.0);  // 120 pixels per unit
    TBoxBody* box = scene.AddBox(Vector3(1.2, 1.2, 1.2), Vector3(0, 0, 0), kRed);
    const double ppu = scene.PixelsPerUnit();
    // A row away from the middle and from the corners, so that the scan to the right crosses only
    // the vertical side of the box and of its selection line.
    const int row = scene.Row(0.3);
    const int boxEdge = scene.Column(0.6) - 1;              // the last column inside the box
    const int between = scene.Column(0.6 + 0.5 / ppu) + 1;  // clear of the box and of the line
    // The size is 1.2, and 2.5 percent of it is 0.03 at each side, so the line is at 0.63 = 0.6 *
    // 1.05. At 120 pixels per unit that is 3.6 pixels outside the box, enough to leave a white
    // gap.
    const int line = scene.Column(0.6 * 1.05);

    QImage image = scene.Grab();
    EXPECT_TRUE(HasLitHue(PixelAt(image, boxEdge, row), kRed));
    // Taken before selecting, so the red line found later at this place can only come from the
    // selection.
    EXPECT_TRUE(WhiteAround(image, line, row, 1));

    box->SetSelected(true);
    image = scene.Grab();
    EXPECT_TRUE(HasLitHue(PixelAt(image, boxEdge, row), kRed));
    EXPECT_TRUE(IsWhite(PixelAt(image, between, row)));
    EXPECT_TRUE(ExactNear(image, line, row, kRed));
    EXPECT_TRUE(ExactNear(image, scene.Column(0.3), scene.Row(-0.6 * 1.05), kRed));
    // Four pixels beyond the line it is white again, so the selection is drawn as a thin line and
    // not as a filled larger box.
    EXPECT_TRUE(IsWhite(PixelAt(image, scene.Column(0.6 * 1.05) + 4, row)));
}

TEST(BodyDrawablesTest, ListsAreCompiledOnceAndRebuiltOnlyForANewSizeOrTransparency) {
    BodyScene scene(kWidth, kHeight, kZoom);
    TBoxBody* box = scene.AddBox(Vector3(1, 1, 1), Vector3(0, 0, 0), kRed);
    auto* drawable = scene.DrawableOf<TBodyDrawable>(box);
    ASSERT_NE(drawable, nullptr);
    // Reads the count anew at every call. The tests compare it before and after a change to see
    // whether the next draw rebuilt the list.
    auto compiled = [&] { return drawable->GetShadedList().GetCompileCount(); };
    auto at = [&](const QImage& image, double x, double y) { return PixelAt(image, scene.Column(x), scene.Row(y)); };

    QImage image = scene.Grab();
    EXPECT_EQ(compiled(), 1);
    // The wire list is built only when it is drawn, so a view that has shown nothing but shaded
    // bodies leaves it at 0.
    EXPECT_EQ(drawable->GetWireList().GetCompileCount(), 0);
    EXPECT_TRUE(HasLitHue(at(image, 0, 0), kRed));
    scene.Grab();
    EXPECT_EQ(compiled(), 1);

    const double moved[3] = {2, 1, 0};
    // Position, colour and selection are applied around the list and are not part of it, so all
    // three changes show in the picture while the count stays at 1.
    box->SetWorldFrame(CoordinateFrame(moved));
    image = scene.Grab();
    EXPECT_TRUE(IsWhite(at(image, 0, 0)));
    EXPECT_TRUE(HasLitHue(at(image, 2, 1), kRed));
    box->SetColor(kBlue);
    image = scene.Grab();
    EXPECT_TRUE(HasLitHue(at(image, 2, 1), kBlue));
    box->SetSelected(true);
    image = scene.Grab();
    // Half the size is 0.5, widened to 0.5 * 1.05 = 0.525, and the box is now centred at x = 2, so
    // the line is at 2.525.
    EXPECT_TRUE(ExactNear(image, scene.Column(2.525), scene.Row(1), kBlue));
    EXPECT_EQ(compiled(), 1);

    const double bigger[3] = {2, 2, 2};
    box->SetDimensions(bigger);
    image = scene.Grab();
    EXPECT_EQ(compiled(), 2);
    // The new box reaches to x = 3 and the old one ended at 2.5, so 2.8 is blue only if the list
    // was really rebuilt.
    EXPECT_TRUE(HasLitHue(at(image, 2.8, 1), kBlue));
    box->SetTransparency(1);
    image = scene.Grab();
    EXPECT_EQ(compiled(), 3);
    // Blended with the white behind it: paler than the opaque body (away
    // from the selected box's axes).
    const Rgb faded = at(image, 1.6, 0.6);
    // An opaque blue body would have hardly any red; the white showing through raises it, while
    // blue must still lead clearly.
    EXPECT_GT(faded.r, 75);
    EXPECT_GT(faded.b, faded.r + 40);

    // No list name to be had: the body is drawn all the same, and the next
    // draw compiles.
    box->SetTransparency(0);
    // Makes only the next request for a list name fail. The grab after it has to draw without a
    // list, and the one after that succeeds.
    DisplayList::FailNextAllocations(1);
    const double smaller[3] = {0.5, 0.5, 0.5};
    box->SetDimensions(smaller);
    image = scene.Grab();
    // Two changes are pending, size and transparency, but nothing was compiled, so the count is
    // still 3. The next grab settles both in one compilation and brings it to 4.
    EXPECT_EQ(compiled(), 3);
    EXPECT_FALSE(drawable->GetShadedList().IsCompiled());
    EXPECT_TRUE(HasLitHue(at(image, 2, 1), kBlue));
    // The box now ends at 2 + 0.25 = 2.25, so white at 2.4 shows that the fallback drew the new
    // size and not the old list.
    EXPECT_TRUE(IsWhite(at(image, 2.4, 1)));
    image = scene.Grab();
    EXPECT_EQ(compiled(), 4);
    EXPECT_TRUE(drawable->GetShadedList().IsCompiled());
    EXPECT_TRUE(HasLitHue(at(image, 2, 1), kBlue));
}

TEST(BodyDrawablesTest, FlippingShowPlanarEdgesRebuildsAMeshsWireList) {
    BodyScene scene(kWidth, kHeight, kZoom);
    // The setting is global and not part of the scene, so it is put into a known state before the
    // mesh is drawn and put back at the end for the tests that follow.
    SetShowPlanarEdges(false);
    TMeshBody* mesh = scene.AddCubeMesh(2.0, Vector3(0, 0, 0), kCyan);
    auto* drawable = scene.DrawableOf<TBodyDrawable>(mesh);
    ASSERT_NE(drawable, nullptr);
    scene.View().SetShadingMode(0);

    // The faces' diagonals run from (-1, -1) to (1, 1) seen from +z.
    QImage image = scene.Grab();
    EXPECT_EQ(drawable->GetWireList().GetCompileCount(), 1);
    EXPECT_TRUE(ExactNear(image, scene.Column(-1), scene.Row(0), kCyan));
    // The point (0.4, 0.4) lies on the diagonal between the two triangles of the face, so it is
    // white as long as planar edges are hidden.
    EXPECT_TRUE(WhiteAround(image, scene.Column(0.4), scene.Row(0.4), 2));

    // The command only flips the setting. The wire list notices it at the next draw, compiles a
    // second time and stays at 2 while the setting is unchanged.
    EXPECT_TRUE(ui::RouteCommand(scene.View(), 32869));
    image = scene.Grab();
    EXPECT_EQ(drawable->GetWireList().GetCompileCount(), 2);
    EXPECT_TRUE(ExactNear(image, scene.Column(0.4), scene.Row(0.4), kCyan));
    scene.Grab();
    EXPECT_EQ(drawable->GetWireList().GetCompileCount(), 2);
    SetShowPlanarEdges(false);
}

TEST(BodyDrawablesTest, PicksHitTheBodyUnderThePointAndNameItsFace) {
    Scene scene;
    scene.Grab();
    struct Expected {
        TMassBody* body;
        double x, y;
    };
    for (const Expected& e : {Expected{scene.box, -3.5, 2}, Expected{scene.sphere, 0, 2}, Expected{scene.cylinder, 3.5, 2},
                              Expected{scene.l, -4.5, -3}, Expected{scene.mesh, 3.5, -2}}) {
        const auto records = PickAt(scene, e.x, e.y, false);
        // Stops the test at a miss, since the lines below use records[0] and its first name.
        ASSERT_EQ(records.size(), 1u) << e.x << ", " << e.y;
        ASSERT_FALSE(records[0].names.empty());
        // The first name of a record identifies the drawable, and from the drawable the check gets
        // back to the body in the model.
        EXPECT_EQ(scene.View().FindDrawableByName(records[0].names[0])->GetObject(), e.body);
    }
    EXPECT_TRUE(PickAt(scene, -3.5, -2, false).empty());  // the L's notch

    // Naming picks: the box's third face is its +z side; a sphere has none.
    const uint32_t boxName = scene.DrawableOf<TBodyDrawable>(scene.box)->GetPickName();
    auto records = PickAt(scene, -3.5, 2, true);
    ASSERT_EQ(records.size(), 1u);
    // The names go from the body's pick name down to the face, which is counted from 1; a body
    // without faces, such as the sphere, reports 0 in that place.
    EXPECT_EQ(records[0].names, (std::vector<uint32_t>{boxName, 0, 3}));
    const uint32_t sphereName = scene.DrawableOf<TSphereDrawable>(scene.sphere)->GetPickName();
    records = PickAt(scene, 0, 2, true);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].names, (std::vector<uint32_t>{sphereName, 0, 0}));

    // A hidden body is neither drawn nor hit.
    scene.box->SetShown(false);
    EXPECT_TRUE(WhiteAround(scene.Grab(), scene.Column(-3.5), scene.Row(2), 3));
    EXPECT_TRUE(PickAt(scene, -3.5, 2, false).empty());
    EXPECT_TRUE(PickAt(scene, -3.5, 2, true).empty());
}

TEST(BodyDrawablesTest, ATransparentBoxShowsTheOpaqueOneBehindIt) {
    BodyScene scene(kWidth, kHeight, kZoom);
    // The transparent box is nearer to the viewer but is added first. Drawn in that order, it
    // would blend with the white background and then hide the blue box by its depth, so opaque
    // bodies have to be drawn before it.
    TBoxBody* front = scene.AddBox(Vector3(1, 1, 1), Vector3(0, 0, 1), kRed);
    scene.AddBox(Vector3(2, 2, 1), Vector3(0, 0, -1), kBlue);
    front->SetTransparency(1);
    // Red over blue: both above green (red over white would leave blue
    // level with green).
    const Rgb both = PixelAt(scene.Grab(), scene.Column(0), scene.Row(0));
    EXPECT_GT(both.r, both.g + 50);
    // Blue above green can only come from the box behind, so the margin of 20 proves that it shows
    // through and does not depend on the exact blend.
    EXPECT_GT(both.b, both.g + 20);
}

}  // namespace

}  // namespace
}  // namespace body_drawables_test_cpp
