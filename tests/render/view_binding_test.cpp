// A concrete view's binding to its camera and world: the lens rebuilt for
// each camera, the grid and plane object made once, the managers it finds,
// what goes when the view or the world goes, and the view while a run goes
// on.

#include <gtest/gtest.h>

#include "document/run/KHistory.h"
#include "document/run/RunThreadControl.h"
#include "model/TPlaneObject.h"
#include "platform/HeadlessLoop.h"
#include "render/camera/TGrid.h"
#include "render/camera/TLens.h"
#include "render/drawables/TGridDisplay.h"
#include "render/drawables/TPlaneAxesDrawable.h"
#include "support/concrete_view.h"

namespace view_binding_test_cpp {
namespace {

using namespace view_test;

namespace {

class ViewBindingTest : public ConcreteViewFixture {};

TEST_F(ViewBindingTest, TheFirstCameraBringsTheGridAndPlaneObjectAndEveryCameraItsLens) {
    TGrid* grid = view->GetGrid();
    TPlaneObject* plane = view->GetPlaneObject();
    ASSERT_NE(grid, nullptr);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(World().FindObjectById(grid->GetId()), grid);
    EXPECT_EQ(World().FindObjectById(plane->GetId()), plane);
    EXPECT_NE(grid->GetId(), plane->GetId());
    EXPECT_NE(grid->GetId(), camera->GetId());
    ColorRGB color;
    plane->GetColor(color);
    EXPECT_EQ(color, ColorRGB(0.0, 0.75, 1.0));
    EXPECT_EQ(plane->GetAttachment(), grid);
    EXPECT_EQ(grid->GetCamera(), camera);
    EXPECT_FALSE(grid->IsShown());
    TLens* lens = view->GetLens();
    ASSERT_NE(lens, nullptr);
    EXPECT_EQ(lens->GetCamera(), camera);
    EXPECT_NE(view->GetDrawables().IndexOf(lens), 0);
    auto gridDisplays = [&] {
        long count = 0;
        DrawableList& list = view->GetDrawables();
        for (long i = 1; i <= list.GetCount(); ++i)
            if (auto* display = dynamic_cast<TGridDisplay*>(list[i])) count += display->GetBody() == grid;
        return count;
    };
    EXPECT_EQ(gridDisplays(), 1);

    // A second camera, orthographic with its own lens values.
    TCameraBase* other = AddCamera(0, 0, 20);
    other->SetIsoZoom(3.0);
    other->SetDepthAngle(0.5);
    other->SetPerspective(false, false);
    const long children = World().GetChildCount();
    view->AttachCamera(other);
    EXPECT_EQ(view->GetCamera(), other);
    EXPECT_EQ(view->GetGrid(), grid);
    EXPECT_EQ(view->GetPlaneObject(), plane);
    EXPECT_EQ(World().GetChildCount(), children);
    EXPECT_EQ(grid->GetCamera(), other);
    ASSERT_NE(view->GetLens(), nullptr);
    EXPECT_EQ(view->GetLens()->GetCamera(), other);
    // The old lens has gone: the new one, the grid display, the plane
    // cross and the plane axes remain.
    EXPECT_EQ(view->GetDrawables().GetCount(), 4);
    EXPECT_EQ(gridDisplays(), 1);
    EXPECT_FALSE(view->IsPerspective());
    EXPECT_EQ(view->GetIsoZoom(), 3.0);
    EXPECT_EQ(view->GetDepthAngle(), 0.5);
}

TEST_F(ViewBindingTest, TheWorldGivesTheViewItsHistoryAndSpaceManagerWhenItHasOne) {
    EXPECT_EQ(view->GetHistory(), World().FindObjectByTag(FourCC("Hist")));
    ASSERT_NE(view->GetHistory(), nullptr);
    // No space manager class without the interaction library.
    EXPECT_EQ(view->GetSpaceManager(), nullptr);
    double value = 0.3;
    EXPECT_FALSE(view->SnapValue(value, false));
    EXPECT_EQ(value, 0.3);

    // The world brings the edit plane's axes; attaching it again replaces them.
    TPlaneAxesDrawable* axes = view->GetPlaneAxes();
    ASSERT_NE(axes, nullptr);
    EXPECT_NE(view->GetDrawables().IndexOf(axes), 0);
    EXPECT_EQ(axes->GetObject(), &World());
    const long drawables = view->GetDrawables().GetCount();

    auto* space = new camera_test::FakeSpaceMgr();
    World().AddChild(space);
    view->AttachWorld(&World());
    EXPECT_EQ(view->GetSpaceManager(), space);
    ASSERT_NE(view->GetPlaneAxes(), nullptr);
    EXPECT_EQ(view->GetDrawables().GetCount(), drawables);
    EXPECT_NE(view->GetDrawables().IndexOf(view->GetPlaneAxes()), 0);
    // Axes taken away by hand are forgotten.
    view->GetPlaneAxes()->Destroy();
    EXPECT_EQ(view->GetPlaneAxes(), nullptr);
    // The view forgets it when it goes.
    space->Destroy();
    EXPECT_EQ(view->GetSpaceManager(), nullptr);
}

// Notes that the object it watches has gone.
class GoneWatcher : public Observable {
public:
    void OnObjectDeleted(Observable* object, bool) override { gone.push_back(object); }
    std::vector<Observable*> gone;
};

TEST_F(ViewBindingTest, AViewThatGoesTakesItsGridAndPlaneObjectAndTellsItsWatchers) {
    const int32_t gridId = view->GetGrid()->GetId();
    const int32_t planeId = view->GetPlaneObject()->GetId();
    GoneWatcher watcher;
    view->AddObserver(&watcher, false);
    Observable* asObservable = view.get();
    view.reset();
    EXPECT_EQ(World().FindObjectById(gridId), nullptr);
    EXPECT_EQ(World().FindObjectById(planeId), nullptr);
    EXPECT_TRUE(C3DOpenGLView::GetViews().empty());
    EXPECT_EQ(watcher.gone, std::vector<Observable*>{asObservable});
}

TEST_F(ViewBindingTest, AWorldThatGoesFirstLeavesTheViewWithoutItsObjects) {
    document.reset();
    EXPECT_EQ(view->GetGrid(), nullptr);
    EXPECT_EQ(view->GetPlaneObject(), nullptr);
    EXPECT_EQ(view->GetHistory(), nullptr);
    EXPECT_EQ(view->GetCamera(), nullptr);
    EXPECT_EQ(view->GetLens(), nullptr);
    EXPECT_EQ(view->GetWorld(), nullptr);
}

// The world's object that the overlay shows.
class Marked : public TWorldObject {};

TEST_F(ViewBindingTest, DuringARunHoverShowsTheArrowOnlyAndThePaintDropsTheOverlay) {
    auto* marked = new Marked();
    marked->SetId(World().NewObjectId());
    World().AddChild(marked);

    // Outside a run: hover reports what lies under the mouse (nothing
    // here, no GL) and a paint keeps the overlay.
    view->SetOverlayObject(marked);
    view->TrackHover(10, 10);
    EXPECT_EQ(host.statusTexts.size(), 1u);
    view->SetOverlayObject(marked);
    view->OnDraw();
    EXPECT_EQ(view->GetOverlayObject(), marked);

    // A run waiting for its first message to be handled.
    ui::HeadlessLoop loop;
    RegisterRunMessages();
    ui::MessageTarget target([](const ui::Message&) {}, &loop);
    SetRunMessageTarget(target.GetId());
    KHistory* history = view->GetHistory();
    history->StartRun(100);
    ASSERT_TRUE(history->IsRunning());

    host.statusTexts.clear();
    host.shownCursor = &host;
    view->TrackHover(10, 10);
    EXPECT_EQ(host.shownCursor, nullptr);
    EXPECT_TRUE(host.statusTexts.empty());
    EXPECT_EQ(view->GetOverlayObject(), marked);
    view->OnDraw();
    EXPECT_EQ(view->GetOverlayObject(), nullptr);

    RunThreadControl::Global().Stop();
    SetRunMessageTarget(0);
    EXPECT_FALSE(history->IsRunning());
}

}  // namespace

}  // namespace
}  // namespace view_binding_test_cpp
