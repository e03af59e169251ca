// The selection rules of a gesture: click, Shift and Ctrl click, double
// click, the rubber band with and without Shift, a drag that starts on an
// object, the band's dotted rectangle, the right-button menu, and that
// selecting leaves the document, the world and the undo history alone.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/TGroup.h"
#include "document/TActionMgr.h"
#include "document/TEditAction.h"
#include "document/dialogs/CContextMenu.h"
#include "document/dialogs/PropertiesWindowServices.h"
#include "interaction/TTrackingAction.h"
#include "model/TBoxBody.h"
#include "model/TPlaneObject.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/PopupMenu.h"
#include "resources/CommandIds.h"
#include "properties_command_window.h"
#include "support/tool_harness.h"

namespace tracking_action_test_cpp {
namespace {

using namespace tool_test;

// Stands in for the properties window ("Flot").
class PropertiesStandIn : public TGroup, public PropertiesWindowServices {
public:
    PropertiesStandIn() : TGroup(true, true) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("Flot")); }
    void UpdatePages() override {}
    void ShowWindow() override { ++shown; }
    bool HasSelection() override { return true; }
    int shown = 0;
};

using PropertiesMainWindow = PropertiesCommandWindow<RecordingMainWindow>;

// The main window taking the commands of the menus.
class CommandMainWindow : public RecordingMainWindow, public ui::CommandTarget {
public:
    static const ui::CommandTable& ClassCommandTable() {
        static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(),
                                            {ui::CommandRange(1, 65535, &CommandMainWindow::OnCommand)});
        return table;
    }
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }
    std::vector<uint32_t> commands;

private:
    void OnCommand(uint32_t id) { commands.push_back(id); }
};

// A host whose window lies at (1000, 500) on the screen.
class PlacedHost : public RecordingViewHost {
public:
    ScreenPoint ClientToScreen(ScreenPoint p) const override { return ScreenPoint{p.x + 1000, p.y + 500}; }
};

// Three boxes seen from the top: A left, B below the middle, C right; each
// answers picks in a square of 40 pixels around its centre.
class TrackingActionTest : public ToolFixture {
protected:
    TrackingActionTest() {
        UseTopOrthographic();
        a = AddBox(-1.5, 0, 0, 1);
        b = AddBox(0, -1, 0, 1);
        c = AddBox(1.5, 0, 0, 1);
        for (TBoxBody* box : {a, b, c}) view->hits.push_back(HitAt(box, Centre(box), 0, 4, 20));
    }

    static Vector3 Centre(TBoxBody* box) { return box->GetWorldFrame().GetOrigin(); }
    ScreenPoint At(TBoxBody* box) {
        ScreenPoint p;
        view->ProjectToWindow(Centre(box), p);
        return p;
    }
    void Select(std::vector<TBoxBody*> boxes) {
        for (TBoxBody* box : {a, b, c})
            box->SetSelected(std::find(boxes.begin(), boxes.end(), box) != boxes.end());
    }
    std::vector<TBoxBody*> Selected() const {
        std::vector<TBoxBody*> selected;
        for (TBoxBody* box : {a, b, c})
            if (box->IsSelected()) selected.push_back(box);
        return selected;
    }
    void Modifiers(bool shift, bool ctrl) {
        host.shift = shift;
        host.ctrl = ctrl;
    }
    PropertiesStandIn* AddProperties() {
        auto* properties = new PropertiesStandIn();
        World().AddChild(properties);
        return properties;
    }

    TBoxBody* a = nullptr;
    TBoxBody* b = nullptr;
    TBoxBody* c = nullptr;
};

using Boxes = std::vector<TBoxBody*>;

TEST_F(TrackingActionTest, ClicksSelectToggleAndClearByTheirModifiers) {
    enum Target { kA, kB, kEmpty };
    struct Case {
        const char* what;
        std::vector<int> before;  // 0 a, 1 b, 2 c
        Target target;
        bool shift, ctrl;
        std::vector<int> after;
    };
    const Case cases[] = {
        {"click B with A selected", {0}, kB, false, false, {1}},
        {"click A with all selected", {0, 1, 2}, kA, false, false, {0, 1, 2}},
        {"click empty space", {0, 2}, kEmpty, false, false, {}},
        {"Shift-click selected A", {0, 1}, kA, true, false, {1}},
        {"Shift-click unselected B", {0}, kB, true, false, {0, 1}},
        {"Ctrl-click unselected B", {0}, kB, false, true, {0, 1}},
        {"Ctrl-click selected A", {0}, kA, false, true, {}},
        {"Shift-click empty space keeps the selection", {0, 1}, kEmpty, true, false, {0, 1}},
    };
    const Boxes all = {a, b, c};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Boxes before, after;
        for (int i : k.before) before.push_back(all[size_t(i)]);
        for (int i : k.after) after.push_back(all[size_t(i)]);
        Select(before);
        Modifiers(k.shift, k.ctrl);
        const ScreenPoint p = k.target == kA ? At(a) : k.target == kB ? At(b) : ScreenPoint{380, 20};
        Click(p.x, p.y);
        EXPECT_EQ(Selected(), after);
        EXPECT_EQ(view->GetTrackingTool(), nullptr);
    }
}

TEST_F(TrackingActionTest, AShiftDragFromAnObjectTakesTheClickBackAndDrawsABand) {
    Select({a});
    Modifiers(true, false);
    const ScreenPoint p = At(a);
    Press(p.x, p.y);
    // The Shift-click took A out of the selection...
    EXPECT_EQ(Selected(), Boxes{});
    auto* tool = dynamic_cast<TClickSelectTracker*>(view->GetTrackingTool());
    ASSERT_NE(tool, nullptr);
    EXPECT_FALSE(tool->IsRubberBanding());
    // ...and the drag puts it back and begins a band that holds nothing yet.
    Tick(200);
    Move(p.x + 8, p.y + 8);
    EXPECT_EQ(Selected(), Boxes{a});
    EXPECT_TRUE(tool->IsRubberBanding());
    // Dragged on over B: A stays as it was, B joins.
    Move(260, 290);
    EXPECT_EQ(Selected(), (Boxes{a, b}));
    Release(260, 290);

    // The same with an unselected object: the Shift-click's selection is
    // taken back.
    Select({});
    Press(p.x, p.y);
    EXPECT_EQ(Selected(), Boxes{a});
    Tick(200);
    Move(p.x + 8, p.y + 8);
    EXPECT_EQ(Selected(), Boxes{});
    Release(p.x + 8, p.y + 8);
}

TEST_F(TrackingActionTest, TheBandSelectsWhatIsInsideAndRestoresWhatItLeaves) {
    // From the top left over A and B (C stays outside), then back out.
    struct Case {
        const char* what;
        bool shift;
        Boxes before, inside, after;
    };
    const Case cases[] = {
        {"without Shift", false, {c}, {a, b}, {}},
        {"with Shift", true, {a, c}, {b, c}, {a, c}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Select(k.before);
        Modifiers(k.shift, false);
        Press(30, 100);
        Tick(200);
        Move(250, 280);
        EXPECT_EQ(Selected(), k.inside);
        Move(60, 120);
        EXPECT_EQ(Selected(), k.after);
        Move(250, 280);
        Release(250, 280);
        EXPECT_EQ(Selected(), k.inside);
    }
}

TEST_F(TrackingActionTest, ADragStartingOnAnObjectDrawsABandThatLeavesItOut) {
    const ScreenPoint p = At(a);
    Press(p.x, p.y);
    EXPECT_EQ(Selected(), Boxes{a});
    Tick(200);
    // A is cut by the band's edge; B lies wholly inside.
    Move(250, 280);
    EXPECT_EQ(Selected(), Boxes{b});
    Release(250, 280);
    EXPECT_EQ(Selected(), Boxes{b});
}

TEST_F(TrackingActionTest, AnObjectThatGoesAwayDuringTheGestureIsForgotten) {
    // Shift-clicked (toggled off), then banded: the press's object and the
    // band's objects both go while the button is down.
    Select({a, c});
    Modifiers(true, false);
    const ScreenPoint pa = At(a);
    Press(pa.x, pa.y);
    Tick(200);
    Move(250, 280);
    EXPECT_EQ(Selected(), (Boxes{a, b, c}));
    view->hits.erase(view->hits.begin(), view->hits.begin() + 2);
    a->Destroy();
    b->Destroy();
    a = b = nullptr;
    Move(60, 120);
    Release(60, 120);
    EXPECT_TRUE(c->IsSelected());
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
}

TEST_F(TrackingActionTest, AnObjectHitThroughTwoPartsIsBandedOnce) {
    // Its centre-of-mass marker answers inside the band too.
    view->hits.push_back(HitAt(a, Centre(a), 2, -1, 4));
    for (bool shift : {false, true}) {
        SCOPED_TRACE(shift);
        Select({});
        Modifiers(shift, false);
        Drag(30, 100, 250, 280);
        EXPECT_EQ(Selected(), (Boxes{a, b}));
    }
}

TEST_F(TrackingActionTest, PartsThatCannotBeSelectedCountAsEmptySpace) {
    // What lies in front of B but cannot be selected (the grid, the
    // drawing plane) is passed over by a click, and by a band.
    TWorldObject* plane = view->GetPlaneObject();
    ASSERT_NE(plane, nullptr);
    ASSERT_FALSE(plane->IsPickable());
    const ScreenPoint p = At(b);
    view->hits.insert(view->hits.begin(), ScriptedHit::At(plane, 0, 0, kWidth, kHeight, Vector3(0, 0, -4)));
    view->hits.insert(view->hits.begin(), ScriptedHit::At(nullptr, p.x - 2, p.y - 2, p.x + 2, p.y + 2, Vector3()));
    Select({a});
    Click(p.x, p.y);
    EXPECT_EQ(Selected(), Boxes{b});
    Click(380, 20);
    EXPECT_EQ(Selected(), Boxes{});
    Drag(30, 100, 250, 280);
    EXPECT_EQ(Selected(), (Boxes{a, b}));
}

TEST_F(TrackingActionTest, TheBandIsOneDottedRectangleFromThePressToThePointer) {
    auto tool = std::make_unique<TClickSelectTracker>(view.get());
    EXPECT_TRUE(tool->GetFeedbackStyle().dotted);
    EXPECT_TRUE(tool->GetFeedbackStyle().inverting);
    const ScreenPoint start{30, 100};
    tool->HandleMouse(0, start, 1);
    EXPECT_TRUE(tool->GetFeedbackLines().IsEmpty());
    Tick(200);
    const ScreenPoint steps[] = {{120, 180}, {250, 280}, {60, 40}, {60, 100}};
    for (const ScreenPoint& p : steps) {
        SCOPED_TRACE(::testing::Message() << p.x << ", " << p.y);
        tool->HandleMouse(1, p, 0);
        const std::vector<OverlayLine>& lines = tool->GetFeedbackLines().Lines();
        std::vector<OverlayLine> expected;
        if (p.y == start.y) {
            expected = {{{start.x, start.y}, {p.x, p.y}}};
        } else {
            const CanvasPoint corners[4] = {{start.x, start.y}, {p.x, start.y}, {p.x, p.y}, {start.x, p.y}};
            for (int i = 0; i < 4; ++i) expected.push_back({corners[i], corners[(i + 1) % 4]});
        }
        ASSERT_EQ(lines.size(), expected.size());
        for (const OverlayLine& line : expected) {
            auto same = [&](const OverlayLine& l) { return l.SameLine(line); };
            EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), same));
        }
    }
    tool->HandleMouse(2, steps[3], 0);
    EXPECT_TRUE(tool->GetFeedbackLines().IsEmpty());
}

TEST_F(TrackingActionTest, AClickDrawsNoRectangle) {
    auto tool = std::make_unique<TClickSelectTracker>(view.get());
    const ScreenPoint p = At(a);
    tool->HandleMouse(0, p, 1);
    // Within the drag threshold: the pointer is held at the press.
    tool->HandleMouse(1, ScreenPoint{p.x + 3, p.y + 3}, 0);
    EXPECT_TRUE(tool->GetFeedbackLines().IsEmpty());
    tool->HandleMouse(2, p, 0);
    EXPECT_TRUE(tool->GetFeedbackLines().IsEmpty());
    EXPECT_EQ(Selected(), Boxes{a});
}

TEST_F(TrackingActionTest, ADoubleClickSelectsTheObjectAloneAndShowsThePropertiesOnce) {
    PropertiesStandIn* properties = AddProperties();
    PropertiesMainWindow window(World());
    ScopedMainWindow windowInUse(window);
    Select({a, c});
    const ScreenPoint p = At(b);
    Click(p.x, p.y);
    DoubleClick(p.x, p.y);
    // Over before the button comes up.
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    EXPECT_FALSE(host.captured);
    EXPECT_EQ(Selected(), Boxes{b});
    EXPECT_EQ(properties->shown, 1);
    // As the menu item opens it: through the main window's routing.
    EXPECT_EQ(window.routed, 1);
    Release(p.x, p.y);
    EXPECT_EQ(properties->shown, 1);

    // With Shift the selection stays and the object joins it.
    Select({a});
    Modifiers(true, false);
    DoubleClick(p.x, p.y);
    EXPECT_EQ(Selected(), (Boxes{a, b}));
    EXPECT_EQ(properties->shown, 2);
}

TEST_F(TrackingActionTest, ARightClickSelectsLikeAClickThenShowsTheMenuAtTheScreenPoint) {
    CommandMainWindow window;
    ScopedMainWindow windowInUse(window);
    PlacedHost placed;
    placed.view = view.get();
    placed.width = kWidth;
    placed.height = kHeight;
    view->SetHost(&placed);
    const std::shared_ptr<void> restoreHost(nullptr, [this](void*) { view->SetHost(&host); });
    ui::ScriptedPopupMenus popups([](const std::string& why) { ADD_FAILURE() << why; });

    Select({a});
    const ScreenPoint p = At(b);
    popups.Answer([&](const ui::PopupMenu&, ui::ScreenPoint) {
        // The selection is made before the menu opens.
        EXPECT_EQ(Selected(), Boxes{b});
        return 0u;
    });
    view->OnButtonDown(1, p.x, p.y, false);
    // The gesture ends as the menu closes, with the button still down.
    EXPECT_EQ(view->GetTrackingTool(), nullptr);
    EXPECT_FALSE(placed.captured);
    view->OnButtonUp(1, p.x, p.y);
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0].at, (ui::ScreenPoint{p.x + 1000, p.y + 500}));
    const ui::PopupMenu& bodyMenu = popups.shown[0].menu;
    const ui::PopupMenu bodyItems = CContextMenu::LoadMenu(CContextMenu::kBodyMenu);
    ASSERT_FALSE(bodyItems.IsEmpty());
    for (const ui::PopupMenuItem& item : bodyItems.GetItems())
        if (!item.separator) {
            EXPECT_TRUE(bodyMenu.HasCommand(item.id)) << item.text;
        }

    // The item chosen reaches the main window once.
    const uint32_t chosen = bodyItems.GetItems().front().id;
    popups.Answer(chosen);
    RightClick(p.x, p.y);
    EXPECT_EQ(window.commands, std::vector<uint32_t>{chosen});

    // Over empty space the selection goes and the view's own menu shows.
    popups.Answer(0u);
    RightClick(380, 20);
    EXPECT_EQ(Selected(), Boxes{});
    ASSERT_EQ(popups.shown.size(), 3u);
    EXPECT_EQ(popups.shown[2].menu.GetItems(), CContextMenu::LoadMenu(CContextMenu::kSpaceMenu).GetItems());
    EXPECT_EQ(popups.shown[2].at, (ui::ScreenPoint{1380, 520}));
}

TEST_F(TrackingActionTest, SelectingLeavesTheWorldTheDocumentAndTheUndoHistoryAlone) {
    PropertiesStandIn* properties = AddProperties();
    PropertiesMainWindow window(World());
    ScopedMainWindow windowInUse(window);
    ui::ScriptedPopupMenus popups([](const std::string& why) { ADD_FAILURE() << why; });
    // An earlier step that can be undone, with the document saved since.
    auto* earlier = new TEditAction(32799, &World(), true);
    earlier->AddChange(a, 50006);
    earlier->Commit();
    document->SetModifiedFlag(false);
    Select({});
    const Blocks before = WorldBlocks();

    const ScreenPoint pa = At(a), pb = At(b);
    struct Gesture {
        const char* what;
        std::function<void()> run;
    };
    const Gesture gestures[] = {
        {"click", [&] { Click(pa.x, pa.y); }},
        {"Shift-click",
         [&] {
             Modifiers(true, false);
             Click(pb.x, pb.y);
             Modifiers(false, false);
         }},
        {"band", [&] { Drag(30, 100, 250, 280); }},
        {"drag from an object", [&] { Drag(pa.x, pa.y, 250, 280); }},
        {"double click",
         [&] {
             Click(pb.x, pb.y);
             DoubleClick(pb.x, pb.y);
             Release(pb.x, pb.y);
         }},
        {"right click",
         [&] {
             popups.Answer(0u);
             RightClick(pa.x, pa.y);
         }},
    };
    for (const Gesture& g : gestures) {
        SCOPED_TRACE(g.what);
        g.run();
        EXPECT_FALSE(Selected().empty());
        // Nothing but the selected states changed.
        Select({});
        EXPECT_TRUE(SameWorld(before));
        EXPECT_FALSE(document->IsModified());
        ASSERT_NE(Actions(), nullptr);
        EXPECT_EQ(Actions()->GetCount(), 1);
        EXPECT_TRUE(Actions()->CanUndo());
    }
    EXPECT_EQ(properties->shown, 1);
}

}  // namespace
}  // namespace tracking_action_test_cpp
