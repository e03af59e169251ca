// The Create Constraint dialog on a document's joiner: Create enabled only
// for a pending join and making one undo step; the kind, the ends and the
// way of joining set on the joiner without a step; the end boxes choosing
// the object the user saw; and the one dialog of the program following the
// document that is active, letting go of a document that closes.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/ObservableList.h"
#include "core/Orientation.h"
#include "document/TActionMgr.h"
#include "document/TSelectMgr.h"
#include "document/dialogs/DialogValueBinder.h"
#include "document/dialogs/JointPropertyPage.h"
#include "model/Joiner.h"
#include "model/RunServices.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/DialogDriver.h"
#include "platform/DialogModel.h"
#include "platform/Guard.h"
#include "resources/CommandIds.h"
#include "support/tool_harness.h"

namespace create_constraint_dialog_test_cpp {
namespace {

using tool_test::ToolFixture;
using Page = JointPropertyPage;

// Rows of the kind list.
constexpr int kRevoluteRow = 1;
// Row numbers follow the order of the kind list: choosing row 9 must give the joiner type code
// 3201, row 1 gives 2004. A change in that order breaks the tests here.
constexpr int kRopeRow = 9;

CoordinateFrame Placed(double x, double y, double z) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(Orientation(0, 0, 0), origin);
}

// The page is one object for the whole program, so its state outlives a test. The constructor
// registers it and the destructor deletes its dialog, which lets each test start with no dialog at
// all; the activation test relies on that.
class CreateConstraintDialogTest : public ToolFixture {
protected:
    CreateConstraintDialogTest() {
        SetJointPageServices(&page);
        // Both objects live in the fixture's world and are just borrowed here. After
        // document.reset() in the closing test neither pointer may be used.
        joiner = dynamic_cast<Joiner*>(World().FindObjectByTag(FourCC("Join")));
        selection = dynamic_cast<TSelectMgr*>(World().FindObjectByTag(FourCC("Sele")));
    }
    ~CreateConstraintDialogTest() override {
        // The window goes while the dialog driver that shows it is there.
        page.DeleteDialog();
        // Takes back the constructor's registration, so that later tests start with no services
        // set.
        SetJointPageServices(nullptr);
    }

    // The box is made at the origin and then placed by its frame. The name matters: the body boxes
    // list it, and the Join button's text is built from it.
    TBoxBody* Body(const char* name, const CoordinateFrame& frame) {
        TBoxBody* box = AddBox(0, 0, 0, 0.1);
        box->SetWorldFrame(frame);
        box->SetName(name);
        return box;
    }
    // The coord gets its position before it gets its body, so callers give world positions: "B" on
    // the body at x = 2 is written as 1.7, not as -0.3.
    TCoord* CoordOn(TBoxBody* body, const Vector3& at, const char* name) {
        TCoord* coord = AddCoord(at.x, at.y, at.z);
        coord->SetBody(body, true);
        coord->SetName(name);
        return coord;
    }
    // Replaces the selection, and the order of the objects counts: Pick({first, third}) makes
    // first end 1 and third end 2. The refresh at the end is needed when the dialog is already
    // open, since it would otherwise still show the old selection.
    void Pick(std::initializer_list<TWorldObject*> objects) {
        selection->DeselectAll();
        for (TWorldObject* object : objects) object->SetSelected(true);
        // As the program does when it goes idle.
        DialogValueBinder::RefreshStaleBinders();
    }
    // Shows the dialog through the fixture's joiner, which also becomes the current one. The
    // reference stays good after the dialog is hidden, because hiding does not delete it.
    CreateConstraintDialog& Open() {
        joiner->ShowJointPage();
        CreateConstraintDialog* dialog = page.GetDialog();
        EXPECT_NE(dialog, nullptr);
        return *dialog;
    }
    // This and Model() reach through the page's dialog on each call, so a test must call Open()
    // first.
    ui::Control& Control(int id) { return page.GetDialog()->GetControl(id); }
    ui::DialogModel& Model() { return page.GetDialog()->GetModel(); }
    bool Checked(int id) { return Control(id).GetCheck() == 1; }
    // A document without an action manager counts as having no undo steps.
    long ActionCount() { return Actions() ? Actions()->GetCount() : 0; }
    long ConstraintCount() {
        long count = 0;
        const ObservableList& children = World().GetChildren();
        // ObservableList counts from 1, so the last child is at GetCount() itself.
        for (long i = 1; i <= children.GetCount(); ++i)
            if (dynamic_cast<TConstraint*>(children[i])) ++count;
        return count;
    }

    // Complaints of the driver become test failures. As a member it is still alive while the
    // destructor body above deletes the dialog.
    ui::DialogDriver dialogs{[](const std::string& why) { ADD_FAILURE() << why; }};
    JointPageWindow& page = JointPageWindow::Instance();
    Joiner* joiner = nullptr;
    TSelectMgr* selection = nullptr;
};

TEST_F(CreateConstraintDialogTest, CreateIsOfferedForAPendingJoinAndMakesOneConstraintInOneStepThenHides) {
    TBoxBody* box = Body("Box", Placed(0, 0, 0));
    TBoxBody* ball = Body("Ball", Placed(1, 0, 0));
    TCoord* onBox = CoordOn(box, Vector3(0.5, 0, 0), "Pivot");
    Open();
    EXPECT_TRUE(page.GetDialog()->IsShown());
    EXPECT_FALSE(Control(Page::kCreateButton).IsEnabled());
    // Nothing to join: a click on the disabled button does nothing either.
    Model().UserClick(Page::kCreateButton);
    EXPECT_EQ(ConstraintCount(), 0);

    // The dialog is already open here, so this also checks that a new selection enables the
    // button. One coord and one body without a coord are enough for a pending join.
    Pick({onBox, ball});
    ASSERT_TRUE(Control(Page::kCreateButton).IsEnabled());
    Model().UserSelectRows(ConstraintTypeListener::kControlId, {kRevoluteRow});
    Model().UserClick(Page::kCreateButton);
    EXPECT_EQ(ConstraintCount(), 1);
    EXPECT_EQ(ActionCount(), 1);
    EXPECT_FALSE(page.GetDialog()->IsShown());
    EXPECT_TRUE(dialogs.modeless.empty());

    // Undo is sent as a command to the document, not called on the action manager, so the
    // command's route is tested too. One undo must remove the whole constraint.
    ui::CallGuarded([&] { EXPECT_TRUE(document->OnCmdMsg(cmd::kUndo, ui::kCommandCode, nullptr)); });
    EXPECT_EQ(ConstraintCount(), 0);
}

TEST_F(CreateConstraintDialogTest, ChoosingTheKindAndTheWayOfJoiningSetsTheJoinerWithoutAStepOrAChange) {
    TBoxBody* left = Body("Left", Placed(0, 0, 0));
    TBoxBody* right = Body("Right", Placed(2, 0, 0));
    TCoord* onLeft = CoordOn(left, Vector3(0.3, 0, 0), "A");
    TCoord* onRight = CoordOn(right, Vector3(1.7, 0, 0), "B");
    Pick({onLeft, onRight});
    // Building the bodies may have marked the document as modified. Clearing the flag here makes
    // the check at the end speak for the dialog alone.
    document->SetModifiedFlag(false);
    Open();

    // A rope has one way of joining, so that button is checked and moving is disabled. Its ends
    // are equal, hence "between" and "and"; the joint chosen next has a direction and reads "from"
    // and "to".
    Model().UserSelectRows(ConstraintTypeListener::kControlId, {kRopeRow});
    EXPECT_EQ(joiner->GetTypeCode(), 3201);
    EXPECT_EQ(Control(Page::kKeepCoordsButton).GetText(), "Don't move coords");
    EXPECT_TRUE(Checked(Page::kKeepCoordsButton));
    EXPECT_FALSE(Control(Page::kMoveButton).IsEnabled());
    EXPECT_EQ(Control(Page::kFromWord).GetText(), "between");
    EXPECT_TRUE(Control(Page::kFromWord).IsEnabled());
    EXPECT_EQ(Control(Page::kToWord).GetText(), "and");
    EXPECT_EQ(Control(Page::kFirstOfWord).GetText(), "on");

    Model().UserSelectRows(ConstraintTypeListener::kControlId, {kRevoluteRow});
    EXPECT_EQ(joiner->GetTypeCode(), 2004);
    EXPECT_EQ(Control(Page::kKeepCoordsButton).GetText(), "Split constraint (Don't move anything)");
    EXPECT_EQ(Control(Page::kMoveButton).GetText(), "Join (move Left to Right)");
    EXPECT_EQ(Control(Page::kFromWord).GetText(), "from");
    EXPECT_EQ(Control(Page::kToWord).GetText(), "to");
    // Moving is the joiner's first choice for two coords of a joint; the
    // flip is on.
    EXPECT_TRUE(Checked(Page::kFlipButton));
    EXPECT_FALSE(Checked(Page::kInPlaceButton));

    struct Choice {
        int button;
        long mode;
    } choices[] = {
        {Page::kInPlaceButton, Joiner::kJoinInPlace},
        {Page::kKeepCoordsButton, Joiner::kKeepCoords},
        {Page::kMoveButton, Joiner::kJoinMove},
    };
    // The four buttons act as one group: after each click just the clicked one is checked. The
    // flip button has no row in the table, but it starts checked and must go off with the first
    // click.
    for (const Choice& c : choices) {
        SCOPED_TRACE(c.button);
        Model().UserClick(c.button);
        EXPECT_EQ(joiner->GetJoinMode(), c.mode);
        for (int button : {Page::kInPlaceButton, Page::kKeepCoordsButton, Page::kMoveButton, Page::kFlipButton})
            EXPECT_EQ(Checked(button), button == c.button) << button;
    }
    EXPECT_FALSE(joiner->IsFlipSet());

    // An end chosen in its box: coord B as end 1's coord.
    Model().UserSelect(Page::kCoord1Box, 2);
    // Item 0 is the fixed "New coord", so "A" is item 1 and "B" item 2. B was picked for end 2,
    // yet end 1 may take it as well.
    EXPECT_EQ(joiner->GetCoord1(), onRight);

    EXPECT_EQ(ActionCount(), 0);
    EXPECT_FALSE(document->IsModified());
    EXPECT_EQ(ConstraintCount(), 0);
}

TEST_F(CreateConstraintDialogTest, EndBoxesShowTheCandidatesAndAChoiceSetsTheObjectItsItemShowed) {
    TBoxBody* first = Body("First", Placed(0, 0, 0));
    TBoxBody* second = Body("Second", Placed(1, 0, 0));
    TBoxBody* third = Body("Third", Placed(2, 0, 0));
    CoordOn(first, Vector3(0.2, 0, 0), "Pin");
    Pick({first});
    Open();

    EXPECT_EQ(Control(Page::kCoord1Box).GetItems(), (std::vector<std::string>{"New coord", "Pin"}));
    EXPECT_EQ(Control(Page::kBody1Box).GetItems(),
              (std::vector<std::string>{"Background", "First", "Second", "Third"}));
    // Item 0 is the fixed "Background", so the picked body "First" is item 1.
    EXPECT_EQ(Control(Page::kBody1Box).GetSelection(), 1);
    // Values that are no candidate (no coord, no second end) show the fixed
    // first item.
    EXPECT_EQ(Control(Page::kCoord1Box).GetSelection(), 0);
    EXPECT_EQ(Control(Page::kCoord2Box).GetSelection(), 0);
    EXPECT_EQ(Control(Page::kBody2Box).GetSelection(), 0);

    // "Second" goes after the boxes were filled; the item after it still
    // stands for "Third".
    second->Destroy();
    // Only items 0 to 2 would exist in a fresh list, so 3 makes sense just for the list as it was
    // filled. After the choice the box is filled again and "Third" moves from 3 to 2.
    Model().UserSelect(Page::kBody2Box, 3);
    EXPECT_EQ(joiner->GetBody1(), first);
    EXPECT_EQ(joiner->GetBody2(), third);
    EXPECT_EQ(Control(Page::kBody2Box).GetItems(), (std::vector<std::string>{"Background", "First", "Third"}));
    EXPECT_EQ(Control(Page::kBody2Box).GetSelection(), 2);
}

TEST_F(CreateConstraintDialogTest, AnItemWhoseObjectWasDeletedSetsNoEnd) {
    TBoxBody* first = Body("First", Placed(0, 0, 0));
    TBoxBody* second = Body("Second", Placed(1, 0, 0));
    TBoxBody* third = Body("Third", Placed(2, 0, 0));
    Pick({first, third});
    Open();
    // Makes sure that end 2 holds "Third" beforehand, so the null checked below comes from the
    // choice and not from an end that was empty all along.
    ASSERT_EQ(Control(Page::kBody2Box).GetSelection(), 3);
    second->Destroy();
    // Item 2 showed "Second": now the list's second body is "Third".
    Model().UserSelect(Page::kBody2Box, 2);
    EXPECT_EQ(joiner->GetBody1(), first);
    // The choice empties the end: it neither keeps "Third" nor takes it again by position, and the
    // box falls back to "Background".
    EXPECT_EQ(joiner->GetBody2(), nullptr);
    EXPECT_EQ(Control(Page::kBody2Box).GetSelection(), 0);
}

TEST_F(CreateConstraintDialogTest, ClosingTheDocumentHidesTheDialogAndLeavesNothingOfItsWorldInIt) {
    TBoxBody* box = Body("Box", Placed(0, 0, 0));
    TBoxBody* ball = Body("Ball", Placed(1, 0, 0));
    Pick({CoordOn(box, Vector3(0.5, 0, 0), "Pivot"), ball});
    CreateConstraintDialog& dialog = Open();
    ASSERT_TRUE(dialog.IsShown());

    // The view goes before the document it shows.
    view.reset();
    document.reset();
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_TRUE(dialogs.modeless.empty());
    EXPECT_EQ(dialog.GetObjectList().GetCount(), 0);
    EXPECT_EQ(dialog.GetWorld(), nullptr);
    EXPECT_EQ(Joiner::GetCurrentJoiner(), nullptr);
    // What the user may still do with the window touches no freed object.
    dialog.MarkOutOfDate();
    // With no world left, a refresh must still succeed. The user actions after it have no
    // expectations of their own; they have to run through without touching the closed document.
    EXPECT_TRUE(dialog.RefreshIfStale());
    Model().UserSelect(Page::kBody2Box, 1);
    Model().UserSelectRows(ConstraintTypeListener::kControlId, {kRopeRow});
    Model().UserClick(Page::kMoveButton);
    Model().UserClick(Page::kCreateButton);
}

TEST_F(CreateConstraintDialogTest, ActivatingAnotherDocumentMovesAShownDialogToItsJoinerAndOpensNoHiddenOne) {
    // This world is destroyed at the end of the test body, before the fixture deletes the dialog,
    // so the dialog must let go of it in time.
    TWorld other;
    auto* otherJoiner = dynamic_cast<Joiner*>(other.GetObjectByTag(FourCC("Join")));
    ASSERT_NE(otherJoiner, nullptr);

    // No dialog yet: activation makes none.
    otherJoiner->Activate(true);
    EXPECT_EQ(page.GetDialog(), nullptr);
    EXPECT_EQ(Joiner::GetCurrentJoiner(), otherJoiner);

    CreateConstraintDialog& dialog = Open();
    EXPECT_EQ(Joiner::GetCurrentJoiner(), joiner);
    Model().UserClick(ui::kIdCancel);
    EXPECT_FALSE(dialog.IsShown());
    // A hidden dialog still follows the active joiner, but without being shown: its object list
    // changes while the window stays closed.
    otherJoiner->Activate(true);
    EXPECT_FALSE(dialog.IsShown());
    EXPECT_TRUE(dialogs.modeless.empty());
    ASSERT_EQ(dialog.GetObjectList().GetCount(), 1);
    EXPECT_EQ(dialog.GetObjectList()[1], static_cast<TWorldObject*>(otherJoiner));

    // The same steps with the dialog shown: it moves to the other joiner and its world, and stays
    // open.
    joiner->ShowJointPage();
    otherJoiner->Activate(true);
    EXPECT_TRUE(dialog.IsShown());
    ASSERT_EQ(dialog.GetObjectList().GetCount(), 1);
    EXPECT_EQ(dialog.GetObjectList()[1], static_cast<TWorldObject*>(otherJoiner));
    EXPECT_EQ(dialog.GetWorld(), &other);
}

}  // namespace
}  // namespace create_constraint_dialog_test_cpp
