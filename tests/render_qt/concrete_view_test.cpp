// The concrete 3D view shown on screen with its document's scene: what it
// draws through its camera, what its picks find and in which order, the
// size of a pixel, the stand-in navigation drag, and frames painted from the
// history.

#include <gtest/gtest.h>

#include <QTest>

#include <cmath>
#include <functional>
#include <utility>

#include "document/TActionMgr.h"
#include "document/run/KHistory.h"
#include "model/TConstraint.h"
#include "model/TMassBody.h"
#include "render/views/ViewPixelFormat.h"
#include "scripted_engine.h"
#include "support/body_scene.h"  // IsWhite
#include "support/scene_view.h"
#include "support/test_gl_view.h"

namespace concrete_view_test_cpp {
namespace {

namespace {

constexpr int kW = SceneView::kWidth;
constexpr int kH = SceneView::kHeight;
constexpr double kDepthAngle = 0.6981317007977318;
constexpr double kPi = 3.14159265358979323846;

bool IsRed(Rgb p) { return p.r == 255 && p.g == 0 && p.b == 0; }

CoordinateFrame FrameAt(double x, double y, double z) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(origin);
}

// The red pixels of the image: their bounding rectangle (right and bottom
// exclusive); left is -1 when there are none.
struct RedExtent {
    int left = -1, top = -1, right = -1, bottom = -1;
};
RedExtent RedPixels(const QImage& image) {
    RedExtent e;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (!IsRed(PixelAt(image, x, y))) continue;
            if (e.left < 0 || x < e.left) e.left = x;
            if (e.top < 0 || y < e.top) e.top = y;
            e.right = std::max(e.right, x + 1);
            e.bottom = std::max(e.bottom, y + 1);
        }
    return e;
}

// The red area lies within a pixel of the box's projected outline and,
// when asked, the background shows two pixels outside it.
void ExpectBoxSilhouette(const QImage& image, const CoordinateFrame& camera, bool backgroundAround = true) {
    const PixelBounds expected = ProjectedBoxBounds(camera, kDepthAngle, Vector3(0, 0, 0), Vector3(1, 1, 1));
    const RedExtent red = RedPixels(image);
    ASSERT_GE(red.left, 0) << "no red at all";
    EXPECT_NEAR(red.left, expected.left, 1.0);
    EXPECT_NEAR(red.right, expected.right, 1.0);
    EXPECT_NEAR(red.top, expected.top, 1.0);
    EXPECT_NEAR(red.bottom, expected.bottom, 1.0);
    if (!backgroundAround) return;
    const int midX = static_cast<int>((expected.left + expected.right) / 2);
    const int midY = static_cast<int>((expected.top + expected.bottom) / 2);
    EXPECT_TRUE(IsWhite(PixelAt(image, static_cast<int>(expected.left) - 2, midY)));
    EXPECT_TRUE(IsWhite(PixelAt(image, static_cast<int>(expected.right) + 2, midY)));
    EXPECT_TRUE(IsWhite(PixelAt(image, midX, static_cast<int>(expected.top) - 2)));
    EXPECT_TRUE(IsWhite(PixelAt(image, midX, static_cast<int>(expected.bottom) + 2)));
}

class ConcreteViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearToolMakers();
        scene = std::make_unique<SceneView>();
        ASSERT_TRUE(scene->Widget().IsViewReady());
        scene->Grab();
    }
    void TearDown() override {
        SetWorkaroundFlags(0);
        scene.reset();
    }
    C3DOpenGLView& view() { return scene->View(); }
    PickHitList PickCentre() {
        PickHitList hits;
        view().PickAtPoint(kW / 2, kH / 2, hits, 0, 0);
        return hits;
    }

    std::unique_ptr<SceneView> scene;
};

TEST_F(ConcreteViewTest, TheSceneIsDrawnThroughItsCameraAndFollowsIt) {
    EXPECT_EQ(view().GetCamera(), scene->Camera());
    EXPECT_TRUE(view().IsPerspective());
    QImage image = scene->Grab();
    const Rgb centre = PixelAt(image, kW / 2, kH / 2);
    EXPECT_EQ(centre.r, 255);
    EXPECT_EQ(centre.g, 0);
    EXPECT_EQ(centre.b, 0);
    ExpectBoxSilhouette(image, FrameAt(0, 0, 5));

    scene->Camera()->SetLocalFrame(FrameAt(0.5, 0, 5));
    ExpectBoxSilhouette(scene->Grab(), FrameAt(0.5, 0, 5));

    // Isometric through the view's command: the box is iso-zoom-th of the
    // view's height per unit.
    scene->Camera()->SetIsoZoom(2.0);
    ASSERT_TRUE(ui::RouteCommand(view(), 32814));
    EXPECT_FALSE(view().IsPerspective());
    const RedExtent red = RedPixels(scene->Grab());
    EXPECT_NEAR(red.bottom - red.top, 100, 1);
    EXPECT_NEAR(red.right - red.left, 100, 1);
}

TEST_F(ConcreteViewTest, APickFindsTheBoxThenTheSphereWithTheirEyeDepths) {
    view().SetShadingMode(1);
    const PickHitList hits = PickCentre();
    ASSERT_EQ(hits.GetCount(), 2);
    EXPECT_EQ(hits[0].object, scene->Box());
    EXPECT_EQ(hits[0].drawable, scene->BoxDrawable());
    EXPECT_EQ(hits[1].object, scene->Sphere());
    EXPECT_EQ(hits[1].drawable, scene->SphereDrawable());
    for (const PickHit& hit : hits) {
        EXPECT_TRUE(hit.filled);
        EXPECT_TRUE(hit.pointsValid);
        EXPECT_EQ(hit.secondName, -1);
        EXPECT_EQ(hit.thirdName, -1);
    }
    // The front faces, in the camera's frame (picks see no back faces).
    EXPECT_NEAR(hits[0].firstPoint.z, -4.5, 0.01);
    EXPECT_NEAR(hits[0].secondPoint.z, -4.5, 0.01);
    EXPECT_NEAR(hits[1].firstPoint.z, -6.5, 0.01);
    EXPECT_NEAR(hits[1].secondPoint.z, -6.5, 0.01);
    EXPECT_NEAR(hits[0].firstPoint.x, 0.0, 0.01);

    PickHitList empty;
    view().PickAtPoint(5, 5, empty, 0, 0);
    EXPECT_TRUE(empty.IsEmpty());

    // A name no drawable of the view has.
    scene->BoxDrawable()->pickName = 0x7FFFFF00u;
    const PickHitList foreign = PickCentre();
    ASSERT_EQ(foreign.GetCount(), 2);
    EXPECT_EQ(foreign[0].object, nullptr);
    EXPECT_EQ(foreign[0].drawable, nullptr);
    EXPECT_EQ(foreign[1].object, scene->Sphere());
}

TEST_F(ConcreteViewTest, WithTheWorkaroundNoPointsAreKnownAndTheNearestStillComesFirst) {
    view().SetShadingMode(1);
    SetWorkaroundFlags(1);
    const PickHitList hits = PickCentre();
    ASSERT_EQ(hits.GetCount(), 2);
    EXPECT_FALSE(hits[0].pointsValid);
    EXPECT_FALSE(hits[1].pointsValid);
    EXPECT_EQ(hits[0].object, scene->Box());
    EXPECT_EQ(hits[1].object, scene->Sphere());
    EXPECT_LT(hits[0].nearestDepth, hits[1].nearestDepth);
}

TEST_F(ConcreteViewTest, InWireFrameAConstraintComesBeforeBodiesWhateverItsDepth) {
    // A constraint drawn between the box and the sphere.
    auto* constraint = new TConstraint();
    constraint->SetId(scene->World().NewObjectId());
    scene->World().AddChild(constraint);
    view().AddDrawable(
        new ObjectBoxDrawable(&view(), constraint, Vector3(0, 0, -1), Vector3(0.5, 0.5, 0.5), ColorRGB(0, 1, 0)));

    view().SetShadingMode(1);
    PickHitList hits = PickCentre();
    ASSERT_EQ(hits.GetCount(), 3);
    EXPECT_EQ(hits[0].object, scene->Box());
    EXPECT_EQ(hits[1].object, constraint);
    EXPECT_EQ(hits[2].object, scene->Sphere());

    view().SetShadingMode(0);
    hits = PickCentre();
    ASSERT_EQ(hits.GetCount(), 3);
    EXPECT_EQ(hits[0].object, constraint);
    EXPECT_EQ(hits[1].object, scene->Box());
    EXPECT_EQ(hits[2].object, scene->Sphere());
}

TEST_F(ConcreteViewTest, APixelSizedStepMovesAPointByAPixel) {
    // On the box's front face, under the centre pixel.
    const Vector3 onFace(0, 0, 0.5);
    double width = 0, height = 0;
    view().GetPixelSize(kW / 2, kH / 2, width, height);
    EXPECT_EQ(width, height);
    for (int n : {10, 40}) {
        const ClientPoint a = ProjectPerspective(FrameAt(0, 0, 5), kDepthAngle, onFace);
        const ClientPoint b = ProjectPerspective(FrameAt(0, 0, 5), kDepthAngle, onFace + Vector3(n * width, 0, 0));
        EXPECT_NEAR(b.x - a.x, n, 0.5) << n;
        const ClientPoint c = ProjectPerspective(FrameAt(0, 0, 5), kDepthAngle, onFace + Vector3(0, n * height, 0));
        EXPECT_NEAR(a.y - c.y, n, 0.5) << n;
    }

    scene->Camera()->SetIsoZoom(2.0);
    scene->Camera()->SetPerspective(false, false);
    ASSERT_FALSE(view().IsPerspective());
    view().GetPixelSize(kW / 2, kH / 2, width, height);
    for (int n : {10, 40}) {
        const ClientPoint a = ProjectOrthographic(FrameAt(0, 0, 5), 2.0, onFace);
        const ClientPoint b = ProjectOrthographic(FrameAt(0, 0, 5), 2.0, onFace + Vector3(n * width, 0, 0));
        EXPECT_NEAR(b.x - a.x, n, 0.5) << n;
    }
}

TEST_F(ConcreteViewTest, WithoutToolMakersALeftDragOrbitsTheCameraADegreePerPixel) {
    TActionMgr* actions = dynamic_cast<TActionMgr*>(scene->World().GetObjectByTag(FourCC("Amgr")));
    ASSERT_NE(actions, nullptr);
    const long actionCount = actions->GetCount();
    scene->Document().SetModifiedFlag(false);
    const RedExtent before = RedPixels(scene->Grab());

    GLViewWidget& widget = scene->Widget();
    widget.activateWindow();
    QTest::mousePress(&widget, Qt::LeftButton, {}, QPoint(kW / 2, kH / 2));
    QTest::mouseMove(&widget, QPoint(kW / 2 + 15, kH / 2));
    QTest::mouseMove(&widget, QPoint(kW / 2 + 30, kH / 2));
    QTest::mouseRelease(&widget, Qt::LeftButton, {}, QPoint(kW / 2 + 30, kH / 2));
    EXPECT_EQ(view().GetTrackingTool(), nullptr);

    // A turn of -30 degrees about the camera's own y axis.
    const CoordinateFrame after = scene->Camera()->GetLocalFrame();
    const Matrix3& m = after.GetOrientation().GetMatrix();
    const double c = std::cos(-kPi / 6), s = std::sin(-kPi / 6);
    const double expected[3][3] = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
    for (int r = 0; r < 3; ++r)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(m.m[r][k], expected[r][k], 1e-9) << r << "," << k;
    // About the point under the button: the middle of the box's front face.
    const Vector3 pivot = after.TransformPoint(Vector3(0, 0, -4.5));
    EXPECT_NEAR(pivot.x, 0.0, 0.01);
    EXPECT_NEAR(pivot.y, 0.0, 1e-9);
    EXPECT_NEAR(pivot.z, 0.5, 0.01);

    const QImage image = scene->Grab();
    const RedExtent moved = RedPixels(image);
    EXPECT_GT(std::abs(moved.right - moved.left - (before.right - before.left)), 2);
    // The sphere may show beside the box now.
    ExpectBoxSilhouette(image, after, false);

    // The end of the drag recorded the view; nothing else changed.
    ASSERT_GE(scene->Camera()->GetViewCount(), 1);
    EXPECT_EQ(scene->Camera()->GetStoredView(scene->Camera()->GetViewCount()).frame, after);
    EXPECT_EQ(actions->GetCount(), actionCount);
    EXPECT_FALSE(scene->Document().IsModified());
}

TEST_F(ConcreteViewTest, AFramePaintShowsTheHistorysNextFrame) {
    KHistory* history = view().GetHistory();
    ASSERT_NE(history, nullptr);
    ASSERT_EQ(history->GetCurrentFrame(), -1);
    EXPECT_TRUE(IsRed(PixelAt(scene->Grab(), kW / 2, kH / 2)));

    // The history asks its document's view to paint the next frame: the
    // box is drawn where the frame puts it (the scripted engine's values).
    ASSERT_TRUE(history->RepaintViewNow());
    EXPECT_FALSE(view().GetFramePaint());
    EXPECT_EQ(history->GetCurrentFrame(), 0);
    const Vector3 frame0(scripted::FrameValue(0, 0), scripted::FrameValue(0, 1), scripted::FrameValue(0, 2));
    EXPECT_EQ(scene->Box()->GetWorldFrame().GetOrigin(), frame0);
    ASSERT_FALSE(scene->BoxDrawable()->drawnAt.empty());
    EXPECT_EQ(scene->BoxDrawable()->drawnAt.back(), frame0);

    // An ordinary paint does not move on; the box has left the centre.
    EXPECT_TRUE(IsWhite(PixelAt(scene->Grab(), kW / 2, kH / 2)));
    EXPECT_EQ(history->GetCurrentFrame(), 0);

    // With the flag set by hand, the next paint goes on to frame 1.
    view().SetFramePaint(true);
    scene->Grab();
    view().SetFramePaint(false);
    EXPECT_EQ(history->GetCurrentFrame(), 1);
    const Vector3 frame1(scripted::FrameValue(1, 0), scripted::FrameValue(1, 1), scripted::FrameValue(1, 2));
    EXPECT_EQ(scene->BoxDrawable()->drawnAt.back(), frame1);
}

// Counts its draws; while `during` is set, runs it from its first draw.
class PaintProbe : public TGLDrawable {
public:
    explicit PaintProbe(const GLContextProvider* context) : TGLDrawable(context, nullptr) {}
    void Draw(const RenderRequest& request) override {
        if (request.IsPicking()) return;
        ++draws;
        if (during) std::exchange(during, nullptr)();
    }
    int draws = 0;
    std::function<void()> during;
};

TEST_F(ConcreteViewTest, AViewWhosePaintWasPutOffIsPaintedOnceTheOtherPaintEnds) {
    // A second window on the same document.
    auto second = std::make_unique<C3DOpenGLView>();
    C3DOpenGLView& other = *second;
    GLViewWidget otherWidget(std::move(second));
    scene->Document().AddView(&other);
    other.AttachWorld(&scene->World());
    other.AttachCamera(scene->Camera());
    auto* otherProbe = new PaintProbe(&other);
    other.AddDrawable(otherProbe);
    otherWidget.resize(100, 100);
    otherWidget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&otherWidget));
    ASSERT_TRUE(QTest::qWaitFor([&] { return otherProbe->draws > 0; }, 10000));
    QTest::qWait(100);
    const int before = otherProbe->draws;

    // While this view paints, the other is asked to paint at once (as a
    // restored frame asks every view of the document).
    auto* probe = new PaintProbe(&view());
    probe->during = [&] { other.OnDraw(); };
    view().AddDrawable(probe);
    scene->Grab();
    EXPECT_EQ(probe->draws, 1);
    EXPECT_EQ(otherProbe->draws, before);
    EXPECT_TRUE(QTest::qWaitFor([&] { return otherProbe->draws > before; }, 10000));
}

}  // namespace

}  // namespace
}  // namespace concrete_view_test_cpp
