// The tool mode all concrete views share, the tools each mode builds through
// the makers the interaction layer registers, and the one-shot modes that
// end with the gesture.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/camera/TGrid.h"
#include "support/concrete_view.h"

namespace view_tools_test_cpp {
namespace {

using namespace view_test;

namespace {

// What a maker was asked for.
struct Built {
    // One maker call, copied field by field from the ToolRequest, so that a test can look at the
    // request after the tool itself is gone.
    ToolClass toolClass;
    unsigned commandId;
    C3DOpenGLView* view;
    bool takesCamera;
    TCameraBase* camera;
    std::vector<long> extra;
};

class RecordedTool : public ViewTool {
public:
    // The counter is held by reference and belongs to the fixture, so every tool made in a test
    // adds to the same number when it is destroyed.
    RecordedTool(ToolClass toolClass, int& destroyed) : toolClass(toolClass), destroyed_(destroyed) {}
    ~RecordedTool() override { ++destroyed_; }
    void HandleMouse(int, ScreenPoint, int) override {}
    // Tracking ends as soon as no button is down. This is what lets OnButtonUp finish the gesture
    // in the one-shot test without any mouse movement being handled here.
    bool IsTrackingFinished(bool buttonDown, int) override { return !buttonDown; }
    void EndTracking(bool, bool) override {}
    bool HandleKey(int) override { return false; }
    void GetStatusText(int, int, const PickHitList&, std::string&) override {}
    bool AcceptsHoverFeedback() override { return true; }
    void DrawFeedback() override {}
    // The tool deletes itself here, so whoever calls Commit must have released it from its
    // unique_ptr first and must not touch it afterwards.
    void Commit() override { delete this; }

    ToolClass toolClass;

private:
    int& destroyed_;
};

const ToolClass kAllClasses[] = {
    ToolClass::TBoxTool,          ToolClass::TCylinderTool,       ToolClass::TSphereTool,
    ToolClass::ExtrudedPolygonTool, ToolClass::TCoordTool,        ToolClass::TForceTool,
    ToolClass::TTorqueTool,       ToolClass::TDragToolBase,       ToolClass::TRotateTool,
    ToolClass::ResizeTracker,     ToolClass::TDragTool,           ToolClass::TClickSelectTracker,
    ToolClass::TZoomTool,         ToolClass::TBoxZoomTool,        ToolClass::TPanTool,
    ToolClass::TMoveInOutTool,    ToolClass::TRotateAroundTool,   ToolClass::TWalkTool,
    ToolClass::TPivotTool,        ToolClass::TSelectionTool,      ToolClass::TContextMenuTracker,
};

class ViewToolsTest : public ConcreteViewFixture {
protected:
    // Every class gets a maker that records its request.
    void RegisterRecordingMakers() {
        // Each maker captures the fixture and writes to its members, so it may only be called
        // while the fixture is alive.
        for (ToolClass toolClass : kAllClasses)
            SetToolMaker(toolClass, [this](const ToolRequest& r) -> std::unique_ptr<ViewTool> {
                built.push_back(Built{r.toolClass, r.commandId, r.view, r.takesCamera, r.camera, r.extra});
                return std::make_unique<RecordedTool>(r.toolClass, destroyed);
            });
    }
    // The tool the mode builds in this view.
    Built BuildFor(unsigned mode) {
        // The mode is set before the log is cleared, so only requests made by TakeTool count.
        // Changing the mode also drops a held tool, which forces TakeTool(0) to ask a maker again.
        C3DOpenGLView::SetToolMode(mode, false);
        built.clear();
        std::unique_ptr<ViewTool> tool = view->TakeTool(0);
        EXPECT_NE(tool, nullptr);
        EXPECT_EQ(built.size(), 1u);
        // EXPECT_EQ does not stop the function, so an empty log can reach this line. Built{} then
        // gives null pointers and command 0 instead of calling back() on an empty vector.
        return built.empty() ? Built{} : built.back();
    }

    std::vector<Built> built;
    int destroyed = 0;
};

TEST_F(ViewToolsTest, EachModeBuildsItsToolClassWithItsArguments) {
    RegisterRecordingMakers();
    using C = ToolClass;
    const struct {
        unsigned mode;
        ToolClass toolClass;
        // The command id in the request is usually the mode itself, but not for aliases: mode
        // 32871 asks for TRotateAroundTool with 32862, and mode 32922 asks for TMoveInOutTool with
        // 32861.
        unsigned commandId;
        bool takesCamera;
        std::vector<long> extra;
    } rows[] = {
        {32772, C::TBoxTool, 32772, false, {}},
        {32779, C::TCylinderTool, 32779, false, {}},
        {32775, C::TSphereTool, 32775, false, {}},
        {32774, C::ExtrudedPolygonTool, 32774, false, {}},
        {32866, C::TCoordTool, 32866, false, {}},
        {32867, C::TForceTool, 32867, false, {}},
        {32868, C::TTorqueTool, 32868, false, {}},
        {32870, C::TDragToolBase, 32870, false, {0}},
        {32872, C::TDragToolBase, 32872, false, {1}},
        {32899, C::TRotateTool, 32899, false, {}},
        {32905, C::ResizeTracker, 32905, false, {}},
        {32964, C::TDragTool, 32964, false, {}},
        {32903, C::TClickSelectTracker, 32903, false, {}},
        {2005, C::TZoomTool, 2005, true, {}},
        {32892, C::TBoxZoomTool, 32892, true, {}},
        {32860, C::TPanTool, 32860, true, {}},
        {32861, C::TMoveInOutTool, 32861, true, {}},
        {32862, C::TRotateAroundTool, 32862, true, {}},
        {32871, C::TRotateAroundTool, 32862, true, {}},
        {32897, C::TWalkTool, 32897, true, {}},
        {32898, C::TPivotTool, 32898, true, {}},
        // In perspective 32922 moves the camera in or out.
        {32922, C::TMoveInOutTool, 32861, true, {}},
        // Modes without a tool of their own select.
        {32807, C::TSelectionTool, 32807, false, {0, 1}},
        {12345, C::TSelectionTool, 12345, false, {0, 1}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mode);
        const Built b = BuildFor(row.mode);
        EXPECT_EQ(b.toolClass, row.toolClass);
        EXPECT_EQ(b.commandId, row.commandId);
        EXPECT_EQ(b.view, view.get());
        EXPECT_EQ(b.takesCamera, row.takesCamera);
        // The camera is handed over only to tools that take one; the others must get null, not
        // merely a cleared flag.
        EXPECT_EQ(b.camera, row.takesCamera ? camera : nullptr);
        EXPECT_EQ(b.extra, row.extra);
    }
    // In an orthographic view it zooms.
    camera->SetPerspective(false, false);
    // The projection is switched before the mode is set and the tool built. The loop ended on mode
    // 12345, so choosing 32922 here is a real change of mode and a new tool is requested.
    const Built zoom = BuildFor(32922);
    EXPECT_EQ(zoom.toolClass, ToolClass::TZoomTool);
    EXPECT_EQ(zoom.commandId, 2005u);
}

TEST_F(ViewToolsTest, TheHeldToolIsHandedOverAndTheRightButtonLeavesItAlone) {
    RegisterRecordingMakers();
    // The first GetTool builds the tool and the view keeps it; the second call must return the
    // same pointer and not build another.
    ViewTool* held = view->GetTool();
    ASSERT_NE(held, nullptr);
    EXPECT_EQ(view->GetTool(), held);

    std::unique_ptr<ViewTool> menu = view->TakeTool(1);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(static_cast<RecordedTool*>(menu.get())->toolClass, ToolClass::TContextMenuTracker);
    // The menu tool is requested with 32903 although it was not chosen as a mode; built.back() is
    // the latest request, the one TakeTool(1) just made.
    EXPECT_EQ(built.back().commandId, 32903u);
    EXPECT_EQ(view->GetHeldTool(), held);

    // Ownership of the held tool moves to the caller, so the view is left with none and would have
    // to build a new one next time.
    std::unique_ptr<ViewTool> taken = view->TakeTool(0);
    EXPECT_EQ(taken.get(), held);
    EXPECT_EQ(view->GetHeldTool(), nullptr);

    // Without its maker the right button has no tool; the left gets the
    // stand-in navigation tool for a class without one.
    ClearToolMakers();
    EXPECT_EQ(view->TakeTool(1), nullptr);
    // The temporary unique_ptr lives until the end of the statement, so the cast looks at a live
    // tool, which is destroyed right after the check.
    EXPECT_NE(dynamic_cast<StandInNavigationTool*>(view->TakeTool(0).get()), nullptr);
}

TEST_F(ViewToolsTest, AClassWithoutAMakerSelectsUnlessItTurnsTheCamera) {
    // Only the selection tool gets a maker here, so whatever else is asked for has to show its
    // fallback.
    SetToolMaker(ToolClass::TSelectionTool, [this](const ToolRequest& r) -> std::unique_ptr<ViewTool> {
        built.push_back(Built{r.toolClass, r.commandId, r.view, r.takesCamera, r.camera, r.extra});
        return std::make_unique<RecordedTool>(r.toolClass, destroyed);
    });
    // A tool not made yet changes nothing: the selection tool of its mode.
    const Built box = BuildFor(32772);
    EXPECT_EQ(box.toolClass, ToolClass::TSelectionTool);
    // The fallback changes the class but keeps the command id of the chosen mode: 32772 stays
    // 32772, while the extra arguments become those of the selection tool, 0 and 1.
    EXPECT_EQ(box.commandId, 32772u);
    EXPECT_EQ(box.extra, (std::vector<long>{0, 1}));
    // A camera tool not made yet still turns the camera.
    C3DOpenGLView::SetToolMode(32860, false);
    built.clear();
    EXPECT_NE(dynamic_cast<StandInNavigationTool*>(view->TakeTool(0).get()), nullptr);
    // An empty log shows that the selection maker, though registered, was not asked on behalf of a
    // camera mode.
    EXPECT_TRUE(built.empty());

    // Which modes have a maker of their own.
    EXPECT_FALSE(HasToolMakerForMode(32772, true));
    // Mode 12345 has no tool class of its own and maps to TSelectionTool, whose maker is
    // registered, so the answer is true.
    EXPECT_TRUE(HasToolMakerForMode(12345, true));
    // The maker returns null, yet it still counts as registered. The second argument selects the
    // projection: for 32922, false leads to TZoomTool, which has a maker, and true leads to
    // TMoveInOutTool, which has none.
    SetToolMaker(ToolClass::TZoomTool, [](const ToolRequest&) { return std::unique_ptr<ViewTool>(); });
    EXPECT_TRUE(HasToolMakerForMode(32922, false));
    EXPECT_FALSE(HasToolMakerForMode(32922, true));
}

TEST_F(ViewToolsTest, ANewModeDestroysEveryViewsToolAndChoosingItAgainMakesItSticky) {
    RegisterRecordingMakers();
    RecordingViewHost otherHost;
    std::unique_ptr<C3DOpenGLView> other = MakeView(otherHost, camera);
    ASSERT_EQ(C3DOpenGLView::GetViews().size(), 2u);
    // Tools are built on demand, so both views need this call; without it there would be nothing
    // for the mode change to destroy.
    view->GetTool();
    other->GetTool();
    // Any pointer that is not null would do. It only has to be visible that the mode change resets
    // it.
    host.shownCursor = &host;

    C3DOpenGLView::SetToolMode(32860, false);
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(view->GetHeldTool(), nullptr);
    EXPECT_EQ(other->GetHeldTool(), nullptr);
    EXPECT_EQ(host.shownCursor, nullptr);
    EXPECT_EQ(C3DOpenGLView::GetToolMode(), 32860u);
    EXPECT_FALSE(C3DOpenGLView::IsToolModeSticky());

    // Again: sticky, and the tools stay.
    view->GetTool();
    C3DOpenGLView::SetToolMode(32860, false);
    // The argument was false, so the stickiness comes from choosing the current mode a second
    // time.
    EXPECT_TRUE(C3DOpenGLView::IsToolModeSticky());
    EXPECT_NE(view->GetHeldTool(), nullptr);
    EXPECT_EQ(destroyed, 2);

    // Editing tools show the grid in every view; selecting and resizing
    // repaint every view with its background.
    C3DOpenGLView::SetToolMode(32772, false);
    EXPECT_TRUE(view->IsEditToolActive());
    EXPECT_TRUE(other->IsEditToolActive());
    EXPECT_TRUE(other->GetGrid()->IsShown());
    for (unsigned mode : {32905u, 32903u}) {
        // Cleared before each command, so that repaints left over from the previous mode cannot
        // satisfy the checks below.
        otherHost.invalidations.clear();
        ASSERT_TRUE(ui::RouteCommand(*view, mode));
        EXPECT_EQ(C3DOpenGLView::GetToolMode(), mode);
        EXPECT_TRUE(C3DOpenGLView::IsToolModeSticky()) << mode;
        // Hiding the grid also asks for a redraw; the background repaint
        // comes last.
        ASSERT_FALSE(otherHost.invalidations.empty()) << mode;
        EXPECT_TRUE(otherHost.invalidations.back()) << mode;
    }
    EXPECT_FALSE(other->GetGrid()->IsShown());
    // Other tool commands are one-shot.
    ASSERT_TRUE(ui::RouteCommand(*view, 32892));
    EXPECT_FALSE(C3DOpenGLView::IsToolModeSticky());
}

TEST_F(ViewToolsTest, AOneShotModeEndsWithItsGestureAndAStickyOneStays) {
    RegisterRecordingMakers();
    for (bool sticky : {false, true}) {
        SCOPED_TRACE(sticky);
        C3DOpenGLView::SetToolMode(32860, sticky);
        view->OnButtonDown(0, 10, 10, false);
        ASSERT_NE(view->GetTrackingTool(), nullptr);
        EXPECT_TRUE(host.captured);
        view->OnButtonUp(0, 12, 12);
        EXPECT_FALSE(host.captured);
        // The one-shot pass falls back to mode 32903 when the button goes up; the sticky pass
        // stays in 32860.
        EXPECT_EQ(C3DOpenGLView::GetToolMode(), sticky ? 32860u : 32903u);
        // Leaves 32860 so that the next pass begins with a change of mode; choosing a mode that is
        // already current takes the other path, which makes it sticky and keeps the tools.
        C3DOpenGLView::SetToolMode(32903, false);
    }
}

}  // namespace

}  // namespace
}  // namespace view_tools_test_cpp
