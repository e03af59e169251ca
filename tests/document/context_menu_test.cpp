// The right-button menu: which sections the selection gives and in what
// order, the fallbacks of the 3D views and the list views, and the chosen
// command reaching the owner's route once.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/TSelectMgr.h"
#include "document/dialogs/CContextMenu.h"
#include "document/meters/TMeter.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/PopupMenu.h"
#include "support/document_fixture.h"
#include "support/edit_world.h"

namespace context_menu_test_cpp {
namespace {

using Texts = std::vector<std::string>;

// The fallback of the 3D views. An ampersand marks the letter after it as the item's keyboard
// shortcut, and "-" stands for a separator as in TextsOf.
const Texts kSpaceMenu = {"&Wire Frame", "&Shaded", "&Kinematic", "-", "&Perspective", "&Isometric"};

// The items as shown, "-" for a separator.
Texts TextsOf(const ui::PopupMenu& menu) {
    Texts texts;
    for (const ui::PopupMenuItem& item : menu.GetItems()) texts.push_back(item.separator ? "-" : item.text);
    return texts;
}

// A window whose table takes every command of the menus.
class Owner : public ui::CommandTarget {
public:
    static const ui::CommandTable& ClassCommandTable() {
        // Built on first use and chained to the base class's table, so commands outside the range
        // can still be looked up there. The range covers the ids the menus are expected to send,
        // such as 32805 and 32961.
        static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(),
                                            {ui::CommandRange(32768, 33000, &Owner::OnCommand)});
        return table;
    }
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }

    std::vector<uint32_t> commands;

private:
    void OnCommand(uint32_t id) { commands.push_back(id); }
};

class ContextMenuTest : public doc_test::DocumentTest {
protected:
    TWorld& World() { return w.World(); }
    // Adds to the selection without clearing it first, one object at a time in the order given.
    // The order of the menu's sections depends on that.
    void Select(std::vector<TWorldObject*> objects) {
        for (TWorldObject* object : objects) object->SetSelected(true);
    }
    TMeter* AddMeter() {
        auto* meter = new TMeter();
        // The id comes from the world and is set before the meter is added to it.
        meter->SetId(World().NewObjectId());
        World().AddChild(meter);
        return meter;
    }

    edit_test::EditWorld w;
    // Stands in for the real popup and answers from a script. A menu shown with no answer ready
    // reports through this callback and fails the test.
    ui::ScriptedPopupMenus popups{[](const std::string& why) { ADD_FAILURE() << why; }};
};

TEST_F(ContextMenuTest, TheSelectionGivesOneSectionPerKindInTheOrderTheKindsAppear) {
    TMeter* meter = AddMeter();
    struct Case {
        const char* what;
        std::vector<TWorldObject*> selected;
        uint32_t fallback;
        Texts items;
    };
    // A meter gives no section of its own. Alone it leaves the 3D view with its fallback menu, and
    // a list view with only the properties. Objects of one kind share a section, placed where the
    // first of them was selected: coord3 before body1 puts the coord commands ahead of the
    // collision ones.
    const Case cases[] = {
        {"nothing, 3D view", {}, 229, kSpaceMenu},
        {"only a meter, list view", {meter}, 0, {"P&roperties"}},
        {"only a meter, 3D view", {meter}, 229, kSpaceMenu},
        {"two constraints", {w.joint, w.spring}, 0,
         {"&Zoom to Selection", "-", "&Join", "&Split", "-", "P&roperties"}},
        {"two bodies and a coord", {w.body1, w.body2, w.coord1}, 229,
         {"&Zoom to Selection", "-", "&Collide", "&Penetrate", "Penetrates &All", "-", "&Create Constraint...",
          "&Attach Coord to Body", "&Detach Coord from Body", "-", "P&roperties"}},
        {"a coord before a body, and a meter among them", {w.coord3, meter, w.body1}, 0,
         {"&Zoom to Selection", "-", "&Create Constraint...", "&Attach Coord to Body", "&Detach Coord from Body", "-",
          "&Collide", "&Penetrate", "Penetrates &All", "-", "P&roperties"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one world, so the last case's selection has to be cleared. If no
        // selection manager is found, the cast gives null and the step is skipped.
        if (auto* manager = dynamic_cast<TSelectMgr*>(FindSelectionManager(&World()))) manager->DeselectAll();
        Select(c.selected);
        CContextMenu menu(&World(), c.fallback);
        EXPECT_EQ(menu.GetState(), 1);
        EXPECT_EQ(TextsOf(menu.GetMenu()), c.items);
    }
}

TEST_F(ContextMenuTest, TheSpaceMenuCarriesItsCommands) {
    CContextMenu menu(&World(), CContextMenu::kSpaceMenu);
    std::vector<uint32_t> ids;
    for (const ui::PopupMenuItem& item : menu.GetMenu().GetItems()) ids.push_back(item.id);
    // A separator carries id 0, hence the fourth entry. The others follow the order of the texts
    // in kSpaceMenu.
    EXPECT_EQ(ids, (std::vector<uint32_t>{32805, 32807, 32961, 0, 32813, 32814}));
}

TEST_F(ContextMenuTest, NothingSelectedInAListViewShowsNothing) {
    CContextMenu menu(&World(), 0);
    // State 0 goes with an empty menu, and Track then returns 0 without opening a popup or routing
    // a command.
    EXPECT_EQ(menu.GetState(), 0);
    EXPECT_TRUE(menu.GetMenu().IsEmpty());
    Owner owner;
    // No answer is scripted: a menu shown would fail the test.
    EXPECT_EQ(menu.Track({10, 20}, &owner), 0u);
    EXPECT_TRUE(popups.shown.empty());
    EXPECT_TRUE(owner.commands.empty());
}

TEST_F(ContextMenuTest, TheChosenCommandReachesTheOwnerOnceAfterTheMenuClosed) {
    Select({w.joint});
    CContextMenu menu(&World(), 229);
    Owner owner;
    // The function runs while the menu is up, so it can see that the owner has received nothing
    // yet. The id it returns is the user's choice and must be one the menu holds.
    popups.Answer([&](const ui::PopupMenu&, ui::ScreenPoint) {
        // Still open: nothing has been routed yet.
        EXPECT_TRUE(owner.commands.empty());
        return 32838u;
    });
    EXPECT_EQ(menu.Track({300, 200}, &owner), 32838u);
    ASSERT_EQ(popups.shown.size(), 1u);
    EXPECT_EQ(popups.shown[0].at, (ui::ScreenPoint{300, 200}));
    EXPECT_EQ(owner.commands, std::vector<uint32_t>{32838});

    // Dismissed: nothing is routed.
    popups.Answer(0u);
    // An answer of 0 stands for closing the menu without a choice. The owner's count stays at 1,
    // the command from the first time.
    EXPECT_EQ(menu.Track({300, 200}, &owner), 0u);
    EXPECT_EQ(owner.commands.size(), 1u);
}

TEST(ScriptedPopupMenusTest, AMenuWithoutAnAnswerOrAnAnswerItDoesNotHoldFails) {
    std::vector<std::string> failures;
    // Failures are expected here, so they are collected in a list instead of failing the test.
    ui::ScriptedPopupMenus popups([&](const std::string& why) { failures.push_back(why); });
    ui::PopupMenu menu;
    menu.AppendItem(32798, "P&roperties");
    // The first call has no answer scripted. The second is answered with 32837, while the menu
    // holds only 32798. Each returns 0 and reports one failure, which makes two.
    EXPECT_EQ(ui::TrackPopupMenu(menu, {0, 0}, nullptr), 0u);
    popups.Answer(32837u);
    EXPECT_EQ(ui::TrackPopupMenu(menu, {0, 0}, nullptr), 0u);
    EXPECT_EQ(failures.size(), 2u);
}

}  // namespace
}  // namespace context_menu_test_cpp
