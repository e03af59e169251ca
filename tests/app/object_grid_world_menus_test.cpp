// The Object menu's Collide, Penetrate and Penetrate All, the Grid menu's
// Grid Settings and Snap to Grid, the View menu's Vector Display and the
// World menu's Ground Plane in the running program: the collision items
// grey and ungrey with the selected bodies and show the dash when the
// selected bodies disagree; Snap to Grid and Ground Plane carry their checks;
// choosing the items does what they say.

#include <gtest/gtest.h>

#include <QAction>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

#include "app/C3DApp.h"
#include "app/CMainFrame.h"
#include "app/ProgramWiring.h"
#include "core/CoordinateFrame.h"
#include "document/C3DDoc.h"
#include "document/TSelectMgr.h"
#include "model/TBoxBody.h"
#include "model/TFloorMgr.h"
#include "model/InteractionServices.h"
#include "model/TWorld.h"
#include "platform/DialogDriver.h"
#include "platform/DialogModel.h"
#include "resources/CommandIds.h"
#include "scripted_engine.h"
#include "support/app_fixture.h"

namespace app_test::object_grid_world_menus_test_cpp {
namespace {


// Each test starts the program with no file named, puts three boxes into the active document's
// world and works through the main window's own menu actions. A state is read by refreshing the
// menus and finding the action by its command id; a choice is made by triggering that action,
// after which the tests look at the model, the menu or both. The frame, document, selection
// manager and boxes are borrowed pointers, fetched only once the program has started.
class ObjectGridWorldMenusTest : public AppTest {
protected:
    // A failed ASSERT here leaves at once and the test body is skipped, but TearDown still runs,
    // so it has to cope with a missing app_.
    void SetUp() override {
        AppTest::SetUp();
        app_ = std::make_unique<C3DApp>(*settings, scripted::ScriptedEngineApi(), C3DApp::Options{false});
        // The factory has to be in place before InitInstance, which is expected to leave a
        // document open.
        app_->SetChildFrameFactory(&MakeDocumentWindow);
        ASSERT_TRUE(app_->InitInstance({"-nologo"}));
        frame_ = app_->GetMainFrame();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_));
        document_ = frame_->GetActiveDocument();
        ASSERT_NE(document_, nullptr);
        selection_ = dynamic_cast<TSelectMgr*>(World().FindObjectByTag(FourCC("Sele")));
        ASSERT_NE(selection_, nullptr);
        // Origins at x = 0, 1.5 and 3 with sides of 1 leave gaps of 0.5, so no two boxes touch.
        for (int i = 0; i < 3; ++i) boxes_.push_back(AddBox(1.5 * i));
    }
    void TearDown() override {
        // The program was built on the base fixture's settings, so it is shut down and destroyed
        // before the base tears down.
        if (app_) app_->ExitInstance();
        app_.reset();
        AppTest::TearDown();
    }

    TWorld& World() { return document_->GetWorld(); }
    TBoxBody* AddBox(double x) {
        auto* box = new TBoxBody();
        box->SetId(World().NewObjectId());
        const double size[3] = {1, 1, 1};
        box->SetSize(size);
        const double origin[3] = {x, 0, 0.5};
        box->SetLocalFrame(CoordinateFrame(Orientation(), origin));
        World().AddChild(box);
        return box;
    }
    // Clearing first makes the list the whole selection; an empty list selects nothing.
    void Select(std::initializer_list<TBoxBody*> chosen) {
        selection_->DeselectAll();
        for (TBoxBody* box : chosen) box->SetSelected(true);
    }
    // The menu item as the menus show it now.
    QAction* Item(uint32_t id) {
        // The tests change the selection directly in the model, so the menus are refreshed before
        // every look. A missing item records a failure but still returns null, which callers must
        // check.
        frame_->UpdateCommandUI();
        QAction* item = FindMenuAction(frame_->GetMenu(129)->popups, id);
        EXPECT_NE(item, nullptr) << id;
        return item;
    }
    bool Enabled(uint32_t id) {
        QAction* item = Item(id);
        return item && item->isEnabled();
    }
    // Gives 0 for unchecked, 1 for checked and 2 for the dash, which QAction's own two-state check
    // cannot express; -1 means the item is missing or not checkable.
    int Check(uint32_t id) {
        QAction* item = Item(id);
        if (!item || !item->isCheckable()) return -1;
        return item->property("pd3CheckState").toInt();
    }
    void Trigger(uint32_t id) {
        QAction* item = Item(id);
        ASSERT_NE(item, nullptr);
        // Triggering a disabled QAction does nothing, so that is caught here. A failed ASSERT
        // leaves only this helper, not the calling test.
        ASSERT_TRUE(item->isEnabled()) << id;
        item->trigger();
        // Lets the event loop run, so that work queued by the command is done before the caller
        // looks.
        QTest::qWait(10);
    }

    std::unique_ptr<C3DApp> app_;
    CMainFrame* frame_ = nullptr;
    C3DDoc* document_ = nullptr;
    TSelectMgr* selection_ = nullptr;
    std::vector<TBoxBody*> boxes_;
};

TEST_F(ObjectGridWorldMenusTest, CollisionItemsFollowTheSelectedBodies) {
    Select({});
    EXPECT_FALSE(Enabled(cmd::kCollide));
    EXPECT_FALSE(Enabled(cmd::kPenetrate));
    EXPECT_FALSE(Enabled(cmd::kPenetrateAll));
    Select({boxes_[0]});
    EXPECT_FALSE(Enabled(cmd::kCollide));
    EXPECT_FALSE(Enabled(cmd::kPenetrate));
    EXPECT_TRUE(Enabled(cmd::kPenetrateAll));
    Select({boxes_[0], boxes_[1]});
    EXPECT_TRUE(Enabled(cmd::kCollide));
    EXPECT_TRUE(Enabled(cmd::kPenetrate));
    // New bodies penetrate each other.
    EXPECT_EQ(Check(cmd::kCollide), 0);
    EXPECT_EQ(Check(cmd::kPenetrate), 1);

    Trigger(cmd::kCollide);
    EXPECT_TRUE(boxes_[0]->CollidesWith(boxes_[1]));
    EXPECT_EQ(Check(cmd::kCollide), 1);
    EXPECT_EQ(Check(cmd::kPenetrate), 0);

    // One pair collides, the others do not: the dash, not the check mark.
    Select({boxes_[0], boxes_[1], boxes_[2]});
    // Three boxes make three pairs: 0-1 collides while 0-2 and 1-2 still penetrate, so both items
    // show 2.
    EXPECT_EQ(Check(cmd::kCollide), 2);
    EXPECT_EQ(Check(cmd::kPenetrate), 2);
    QAction* collide = Item(cmd::kCollide);
    EXPECT_FALSE(collide->icon().isNull());
    Select({boxes_[0], boxes_[1]});
    // The dash is drawn as the action's icon, so it must go again once the selected pair agrees.
    EXPECT_TRUE(Item(cmd::kCollide)->icon().isNull());
    Select({});
    EXPECT_FALSE(Enabled(cmd::kCollide));
}

TEST_F(ObjectGridWorldMenusTest, SnapAndGroundCarryTheirChecksAndTheSettingsItemsAreOffered) {
    EXPECT_TRUE(Enabled(cmd::kGridSettings));
    EXPECT_TRUE(Enabled(cmd::kVectorDisplay));
    SpaceManagerServices* space = FindSpaceManager(&World());
    ASSERT_NE(space, nullptr);
    EXPECT_EQ(Check(cmd::kSnapToGrid), space->IsSnapOn() ? 1 : 0);
    // The starting state is read, not assumed, and kept before the toggle: if snap was on, the
    // check goes from 1 to 0.
    const bool snap = space->IsSnapOn();
    Trigger(cmd::kSnapToGrid);
    EXPECT_EQ(space->IsSnapOn(), !snap);
    EXPECT_EQ(Check(cmd::kSnapToGrid), snap ? 0 : 1);

    auto* floor = dynamic_cast<TFloorMgr*>(World().FindObjectByTag(FourCC("tile")));
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(Check(cmd::kGroundPlane), 0);
    Trigger(cmd::kGroundPlane);
    EXPECT_NE(floor->GetFloor(), nullptr);
    EXPECT_EQ(Check(cmd::kGroundPlane), 1);
    Trigger(cmd::kGroundPlane);
    EXPECT_EQ(floor->GetFloor(), nullptr);
    EXPECT_EQ(Check(cmd::kGroundPlane), 0);

    // The settings items open their dialogs.
    ui::DialogDriver dialogs{[](const std::string& why) { ADD_FAILURE() << why; }};
    // The answers are registered before the items are chosen, because each dialog is cancelled by
    // its script while it runs; runs then holds the dialog ids in the order they opened.
    dialogs.AddScript(142, [](ui::Dialog& dialog) { dialog.GetModel().UserCancel(); });
    dialogs.AddScript(1323, [](ui::Dialog& dialog) { dialog.GetModel().UserCancel(); });
    Trigger(cmd::kGridSettings);
    Trigger(cmd::kVectorDisplay);
    EXPECT_EQ(dialogs.runs, (std::vector<uint32_t>{142, 1323}));
}

}  // namespace
}  // namespace app_test::object_grid_world_menus_test_cpp
