// The view base without GL: hover text and overlay, rubber-band picks, the
// cursor cache, the projection setters and the context checks.

#include <gtest/gtest.h>

#include <vector>

#include "core/CoreClasses.h"
#include "core/TWorldObject.h"
#include "core/UserMessages.h"
#include "model/RenderServices.h"
#include "platform/FilePicker.h"
#include "support/scripted_view.h"

namespace view_base_test_cpp {
namespace {

namespace {

// Joins a view with a scripted scene to a host that records what the view asks of it. The tests
// drive the view through its handlers and setters and read the effects from the host's lists.
class ViewBaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterCoreClasses();
        view.SetHost(&host);
        host.view = &view;
        a->SetName("Arm");
        b->SetName("Base");
    }
    void TearDown() override {
        // The host is taken away before the objects go, so destroying them can no longer reach it
        // through the view.
        view.SetHost(nullptr);
        if (a) a->Destroy();
        if (b) b->Destroy();
    }

    static std::string Description(TWorldObject* object) {
        std::string text;
        object->GetDescription(text);
        return text;
    }

    RecordingViewHost host;
    ScriptedPickView view;
    // Owned by the fixture and freed with Destroy(). A test that destroys one itself must set its
    // pointer to null.
    TWorldObject* a = new TWorldObject;
    TWorldObject* b = new TWorldObject;
};

TEST_F(ViewBaseTest, HoverNamesEachObjectOnceInPickOrderAndHighlightsTheFirst) {
    // The rectangles overlap from 30 to 50 in both directions, so the point (40, 40) lies in both.
    view.scene = {{a, 10, 10, 50, 50}, {b, 30, 30, 80, 80}};
    view.extraHits = {a};
    view.OnMouseMove(40, 40);  // hits a, b, a
    ASSERT_FALSE(host.statusTexts.empty());
    EXPECT_EQ(host.statusTexts.back(), Description(a) + ", " + Description(b));
    EXPECT_EQ(view.GetOverlayObject(), a);
    // Three hits, but only one highlight is drawn.
    EXPECT_EQ(view.overlayDraws, 1);

    view.OnMouseMove(150, 120);  // nothing there
    EXPECT_EQ(host.statusTexts.back(), "");
    EXPECT_EQ(view.GetOverlayObject(), nullptr);
    EXPECT_EQ(view.overlayErases, 1);
    // Once the highlight is gone the view must no longer observe the object.
    EXPECT_EQ(a->GetObserverCount(), 0);
}

TEST_F(ViewBaseTest, DeletingTheHighlightedObjectClearsTheOverlay) {
    view.scene = {{a, 10, 10, 50, 50}};
    view.OnMouseMove(20, 20);
    ASSERT_EQ(view.GetOverlayObject(), a);
    // The scene holds plain pointers, so it is emptied before the object is destroyed.
    view.scene.clear();
    a->Destroy();
    // Keeps TearDown from destroying it a second time.
    a = nullptr;
    EXPECT_EQ(view.GetOverlayObject(), nullptr);
    EXPECT_EQ(view.overlayErases, 1);
    // Highlighting something else afterwards touches nothing of the old one.
    view.scene = {{b, 10, 10, 50, 50}};
    view.OnMouseMove(20, 20);
    EXPECT_EQ(view.GetOverlayObject(), b);
}

TEST_F(ViewBaseTest, AnObjectCrossingTheRubberBandIsNotInside) {
    // The first object lies within 10 to 100 on both axes. The second starts inside at 50 but ends
    // at 120, past the band's edge at 100.
    view.scene = {{a, 20, 20, 40, 40}, {b, 50, 20, 120, 40}};
    PickHitList hits;
    view.PickInsideRect(10, 10, 100, 100, hits);
    ASSERT_EQ(hits.GetCount(), 1);
    EXPECT_EQ(hits[0].object, a);
}

TEST_F(ViewBaseTest, EachViewLoadsACursorOnceFromItsOwnHostAndUnknownIdsGiveTheArrow) {
    host.cursorIds = {7001};
    view.SetCursorResource(7001, true);
    ASSERT_NE(host.shownCursor, nullptr);
    const CursorHandle loaded = host.shownCursor;
    // After the reset the same id must give the same handle without another load, so the host's
    // list still has one entry.
    view.ResetCursor();
    view.SetCursorResource(7001, true);
    EXPECT_EQ(host.shownCursor, loaded);
    EXPECT_EQ(host.loads, std::vector<int>{7001});

    // Another view shows its own host's cursor, never a handle of this one's.
    RecordingViewHost otherHost;
    otherHost.cursorIds = {7001};
    ScriptedPickView other;
    other.SetHost(&otherHost);
    other.SetCursorResource(7001, true);
    // The recording host hands out the address of its own list entry as the handle, which makes
    // handles of different hosts distinct.
    EXPECT_EQ(otherHost.shownCursor, &otherHost.cursorIds[0]);
    EXPECT_EQ(otherHost.loads, std::vector<int>{7001});

    // A new host is asked again.
    RecordingViewHost thirdHost;
    other.SetHost(&thirdHost);
    other.SetCursorResource(7001, true);
    // The view already had this cursor from its former host, yet it asks the new one. That host
    // knows no ids, so the cursor shown is null.
    EXPECT_EQ(thirdHost.loads, std::vector<int>{7001});
    EXPECT_EQ(thirdHost.shownCursor, nullptr);

    // With false the cursor is only remembered; it reaches the host when OnSetCursor() runs.
    view.SetCursorResource(7002, false);
    EXPECT_EQ(view.GetViewCursor(), nullptr);
    EXPECT_EQ(host.shownCursor, loaded);  // not applied
    view.OnSetCursor();
    EXPECT_EQ(host.shownCursor, nullptr);
    // thirdHost is declared after this view and therefore destroyed before it, so the view has to
    // let go of it first.
    other.SetHost(nullptr);
}

TEST_F(ViewBaseTest, ProjectionSettersActOnlyWhenTheirValueMatters) {
    ASSERT_TRUE(view.IsPerspective());
    // Starts the count at zero; from here on the size goes up by one for each setter that had a
    // visible effect.
    host.invalidations.clear();

    view.SetIsoZoom(0.5);  // unchanged
    view.SetIsoZoom(2.0);  // stored, but the perspective view does not show it
    EXPECT_TRUE(host.invalidations.empty());
    EXPECT_EQ(view.GetIsoZoom(), 2.0);
    view.SetDepthAngle(COpenGLView::kDefaultDepthAngle);
    EXPECT_TRUE(host.invalidations.empty());
    view.SetDepthAngle(0.5);
    EXPECT_EQ(host.invalidations.size(), 1u);

    view.SetPerspective(true);
    EXPECT_EQ(host.invalidations.size(), 1u);
    view.SetPerspective(false);
    EXPECT_EQ(host.invalidations.size(), 2u);
    // The view is no longer in perspective, so the angle is kept for later without a redraw. The
    // zoom, which did nothing in perspective, now counts.
    view.SetDepthAngle(0.7);  // stored only
    EXPECT_EQ(host.invalidations.size(), 2u);
    EXPECT_EQ(view.GetDepthAngle(), 0.7);
    view.SetIsoZoom(3.0);
    EXPECT_EQ(host.invalidations.size(), 3u);

    view.SetClipPlanes(view.GetNearPlane(), view.GetFarPlane());  // always acts
    EXPECT_EQ(host.invalidations.size(), 4u);
    // 0 is the mode already set, so only the change to 1 redraws.
    view.SetShadingMode(0);
    EXPECT_EQ(host.invalidations.size(), 4u);
    view.SetShadingMode(1);
    EXPECT_EQ(host.invalidations.size(), 5u);
}

TEST_F(ViewBaseTest, ASizeBelowOnePixelKeepsTheAspect) {
    view.OnSize(200, 100);
    EXPECT_EQ(view.GetAspect(), 2.0);
    // A zero height would divide by zero. The whole size is refused, so the valid 200 or 50 beside
    // the zero is not taken over either.
    view.OnSize(200, 0);
    view.OnSize(0, 50);
    EXPECT_EQ(view.GetAspect(), 2.0);
    EXPECT_EQ(view.GetWidth(), 200);
    EXPECT_EQ(view.GetHeight(), 100);
}

TEST_F(ViewBaseTest, AViewWithoutAUsableContextSaysWhyAndCannotDraw) {
    RecordingMessageSink messages;
    ScopedUserMessageSink sink(messages);
    // Each status fails with a message of its own, in the order of these two calls.
    EXPECT_FALSE(view.OnCreate(GLContextStatus{false, false}));
    EXPECT_FALSE(view.OnCreate(GLContextStatus{true, false}));
    ASSERT_EQ(messages.messages.size(), 2u);
    EXPECT_EQ(messages.messages[0].text, "Could not create a rendering context for OpenGL.");
    EXPECT_EQ(messages.messages[1].text,
              "Cannot initialize OpenGL. Try turning hardware acceleration off and restarting the program.");
    EXPECT_FALSE(view.HasGLContext());
}

// With points, a smaller z is less: -2 comes before -1. When the first points are equal the second
// ones decide, here -3 before -2.5.
TEST(PickHitOrderTest, PointsDecideWhenTheLeftRecordHasThemElseWindowDepths) {
    PickHit withPoints;
    withPoints.pointsValid = true;
    withPoints.firstPoint = Vector3(0, 0, -2);
    withPoints.secondPoint = Vector3(0, 0, -3);
    // Larger than the 100 used below, so the comparison by depths has a definite result.
    withPoints.nearestDepth = 900;
    PickHit nearer = withPoints;
    nearer.firstPoint.z = -1;
    PickHit sameFirst = withPoints;
    sameFirst.secondPoint.z = -2.5;
    EXPECT_TRUE(PickHitLess(withPoints, nearer));
    EXPECT_TRUE(PickHitGreater(nearer, withPoints));
    EXPECT_TRUE(PickHitLess(withPoints, sameFirst));
    EXPECT_FALSE(PickHitLess(withPoints, withPoints));
    EXPECT_FALSE(PickHitGreater(withPoints, withPoints));

    PickHit depthsOnly;
    depthsOnly.nearestDepth = 100;
    // The nearest depths are equal at 100, so the farthest ones decide.
    depthsOnly.farthestDepth = 0xFFFFFFF0u;
    PickHit fartherDepth = depthsOnly;
    fartherDepth.farthestDepth = 0xFFFFFFF1u;  // compared unsigned
    EXPECT_TRUE(PickHitLess(depthsOnly, fartherDepth));
    // The left record has no points: both are compared by window depth,
    // whatever the right one's points say.
    EXPECT_TRUE(PickHitLess(depthsOnly, withPoints));
    // The left record has points: both by z, so the right one's zero
    // points count.
    EXPECT_TRUE(PickHitLess(withPoints, depthsOnly));
}

TEST_F(ViewBaseTest, ViewCommandsRouteThroughTheViewsTable) {
    // This switch is not part of the view and would carry over into other tests, so the command is
    // sent a second time to restore it.
    const bool before = GetShowPlanarEdges();
    host.invalidations.clear();
    EXPECT_TRUE(ui::RouteCommand(view, 32869));
    EXPECT_NE(GetShowPlanarEdges(), before);
    EXPECT_EQ(host.invalidations.size(), 1u);
    ui::CmdUI planar(32869);
    ui::UpdateCommandState(view, planar);
    EXPECT_EQ(planar.check, GetShowPlanarEdges() ? 1 : 0);
    ui::RouteCommand(view, 32869);
    EXPECT_EQ(GetShowPlanarEdges(), before);

    ui::ScriptedColorPicker picker;
    // Keeps the former picker. It is put back before the fatal check on the requests, so that
    // leaving the test there cannot leave a pointer to the local one behind.
    ui::ColorPicker* previous = ui::SetColorPicker(&picker);
    view.SetBackgroundColor(ColorRGB(1.0, 0.0, 0.0));
    // The answers are used up in this order: the first command is cancelled and keeps red, the
    // second turns the background blue.
    picker.Answer(std::nullopt);  // cancelled
    picker.Answer(MakeColorRef(0, 0, 255));
    EXPECT_TRUE(ui::RouteCommand(view, 32815));
    EXPECT_EQ(view.GetBackgroundColor(), ColorRGB(1.0, 0.0, 0.0));
    EXPECT_TRUE(ui::RouteCommand(view, 32815));
    EXPECT_EQ(view.GetBackgroundColor().ToCOLORREF(), MakeColorRef(0, 0, 255));
    ui::SetColorPicker(previous);
    ASSERT_EQ(picker.requests.size(), 2u);
    // The dialog starts from the view's current colour.
    EXPECT_EQ(picker.requests[0].initial, MakeColorRef(255, 0, 0));
    for (uint32_t custom : picker.requests[0].custom) EXPECT_EQ(custom, 0xFFFFFFu);
    ui::CmdUI background(32815);
    ui::UpdateCommandState(view, background);
    EXPECT_TRUE(background.IsEnabled());

    // Embedded documents cannot exist here: their commands stay disabled.
    for (uint32_t id : {57856u, 32768u, 32769u}) {
        ui::CmdUI state(id);
        ui::UpdateCommandState(view, state);
        EXPECT_FALSE(state.IsEnabled()) << id;
    }
}

}  // namespace

}  // namespace
}  // namespace view_base_test_cpp
