// Creating one constraint between the joiner's ends: each join mode on a
// document (in place, moving a free body onto an anchored one, keeping the
// coords), the refusals that leave the world as it was, the selection
// afterwards, one Undo for everything the join moved, and the Object menu's
// Create Constraint command.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/CoordinateFrame.h"
#include "core/ObservableList.h"
#include "core/Orientation.h"
#include "core/StringTable.h"
#include "core/UserMessages.h"
#include "document/TActionMgr.h"
#include "document/TEditAction.h"
#include "document/TSelectMgr.h"
#include "document/dialogs/JointPropertyPage.h"
#include "interaction/TAssembleAction.h"
#include "interaction/TJoinConstraintAction.h"
#include "model/ConstraintTypeTable.h"
#include "model/Joiner.h"
#include "model/RunServices.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/DialogDriver.h"
#include "platform/Guard.h"
#include "resources/CommandIds.h"
#include "support/tool_harness.h"

namespace join_constraint_test_cpp {
namespace {

using tool_test::ToolFixture;

constexpr long kRevolute = 2004;

::testing::AssertionResult Near(const Vector3& actual, const Vector3& expected, double tolerance) {
    // A tolerance of 0 demands exact equality, and a coordinate that is not a number fails at any
    // tolerance.
    if ((actual - expected).Length() <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") instead of ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// Both frames carry points alike, within the tolerance.
::testing::AssertionResult SameFrame(const CoordinateFrame& a, const CoordinateFrame& b, double tolerance) {
    // The origin and the three unit points fix a frame completely, so position and rotation are
    // both compared without regard to how the frame stores them.
    for (const Vector3& p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)}) {
        const ::testing::AssertionResult near = Near(a.TransformPoint(p), b.TransformPoint(p), tolerance);
        if (!near) return near;
    }
    return ::testing::AssertionSuccess();
}

// A nonzero turn lets a test see that a join which shifts a body leaves its rotation alone.
CoordinateFrame Placed(double x, double y, double z, double turn = 0) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(Orientation(0, 0, turn), origin);
}

// A document with its joiner and selection manager at hand. A test builds bodies and coords, picks
// the two ends, sets the joiner's type and then its options, and calls Create, which commits the
// join as one action. The result is found through the selection, where the new constraint is left
// alone, and Undo is checked by comparing the world with a snapshot taken just before Create.
class JoinConstraintTest : public ToolFixture {
protected:
    // Both are looked up by tag and stay owned by the world; a missing object gives null.
    JoinConstraintTest() {
        joiner = dynamic_cast<Joiner*>(World().FindObjectByTag(FourCC("Join")));
        selection = dynamic_cast<TSelectMgr*>(World().FindObjectByTag(FourCC("Sele")));
    }

    // The box is made at the origin and then placed, since AddBox takes a position but no
    // rotation.
    TBoxBody* Body(const CoordinateFrame& frame) {
        TBoxBody* box = AddBox(0, 0, 0, 0.1);
        box->SetWorldFrame(frame);
        return box;
    }
    // A coord at the world point, on the body (null: the ground).
    TCoord* CoordAt(TBoxBody* body, const Vector3& at) {
        // The coord is placed in the world first and attached afterwards, so the point given is a
        // world point even on a moved or turned body.
        TCoord* coord = AddCoord(at.x, at.y, at.z);
        if (body) coord->SetBody(body, true);
        return coord;
    }
    // Builds the constraint directly, without an action, so the undo list stays as it was. With
    // joined false it is a split joint, whose ends may lie apart.
    TConstraint* Joint(long code, TCoord* a, TCoord* b, bool joined) {
        auto* joint = new TConstraint(code);
        joint->SetId(World().NewObjectId());
        World().AddChild(joint);
        joint->AddAttachment(a);
        joint->AddAttachment(b);
        joint->SetActive(joined);
        return joint;
    }
    // Selects the objects alone, in order: the joiner takes its ends from
    // them.
    void Pick(std::initializer_list<TWorldObject*> objects) {
        // The order of the list matters: the first coord becomes end one, the one that gets moved
        // in these tests, and the second becomes end two.
        selection->DeselectAll();
        for (TWorldObject* object : objects) object->SetSelected(true);
    }
    // The join action committed as the dialog's Create commits it.
    void Create() {
        try {
            CommitAction(TJoinConstraintAction::Make(cmd::kCreateConstraint, &World(), *joiner));
        } catch (const CVException& e) {
            // A refused join arrives as an exception with code 0. It is swallowed so the test can
            // go on to inspect the world; any other code is a real error and fails.
            EXPECT_EQ(e.GetCode(), 0);
        }
    }
    // The one selected object, as a constraint; null otherwise.
    TConstraint* SelectedConstraint() {
        const ObservableList& selected = selection->GetSelection();
        // Callers check for null, which also covers a refused join that left both ends selected.
        if (selected.GetCount() != 1) return nullptr;
        return dynamic_cast<TConstraint*>(selected[1]);
    }
    // Counts as zero when there is no action manager.
    long ActionCount() { return Actions() ? Actions()->GetCount() : 0; }
    long ConstraintCount() {
        long count = 0;
        // The list is indexed from 1, so the last valid index is GetCount() itself.
        const ObservableList& children = World().GetChildren();
        for (long i = 1; i <= children.GetCount(); ++i)
            if (dynamic_cast<TConstraint*>(children[i])) ++count;
        return count;
    }
    void Choose(uint32_t id) {
        ui::CallGuarded([&] { EXPECT_TRUE(document->OnCmdMsg(id, ui::kCommandCode, nullptr)); });
    }
    // Returns the whole state, since the Undo entry's text is wanted as well as whether an entry
    // is enabled.
    ui::CmdUI State(uint32_t id) {
        ui::CmdUI state(id);
        EXPECT_TRUE(document->OnCmdMsg(id, ui::kUpdateCode, &state)) << id;
        return state;
    }

    Joiner* joiner = nullptr;
    TSelectMgr* selection = nullptr;
};

TEST_F(JoinConstraintTest, InPlaceMovesNoBodyJoinsAndPutsEndOnesCoordOnEndTwosAndUndoesAsOneStep) {
    ASSERT_NE(joiner, nullptr);
    TBoxBody* a = Body(Placed(0, 0, 0, 0.3));
    TBoxBody* b = Body(Placed(1, 0, 0));
    TCoord* onA = CoordAt(a, Vector3(0.2, 0, 0));
    TCoord* onB = CoordAt(b, Vector3(0.8, 0, 0.1));
    Pick({onA, onB});
    joiner->SetTypeCode(kRevolute);
    // Options are set after the type code, because the type has a say in the join mode: a rope
    // keeps its coords without being told to.
    ASSERT_TRUE(joiner->SetBoolAttr(FourCC("JnFC"), true));
    ASSERT_EQ(joiner->GetJoinMode(), Joiner::kJoinInPlace);
    const CoordinateFrame frameA = a->GetWorldFrame();
    const CoordinateFrame frameB = b->GetWorldFrame();
    const CoordinateFrame atB = onB->GetWorldFrame();
    // Taken after the joiner is set up, so that the comparison after Undo covers the join and
    // nothing else.
    const tool_test::Blocks before = WorldBlocks();

    Create();
    TConstraint* joint = SelectedConstraint();
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->GetTypeCode(), kRevolute);
    EXPECT_TRUE(joint->IsActive());
    // The attachments are in the reverse of the picking order: end two's coord comes first.
    EXPECT_EQ(joint->GetAttachment(1), onB);
    EXPECT_EQ(joint->GetAttachment(2), onA);
    // Nothing here may be moved and put back with rounding, so the tolerance is 0. The coord on a
    // is the one thing that moves, to (0.8, 0, 0.1), while its body stays put.
    EXPECT_TRUE(SameFrame(a->GetWorldFrame(), frameA, 0));
    EXPECT_TRUE(SameFrame(b->GetWorldFrame(), frameB, 0));
    EXPECT_TRUE(SameFrame(onB->GetWorldFrame(), atB, 0));
    EXPECT_TRUE(Near(onA->GetWorldFrame().GetOrigin(), atB.GetOrigin(), 1e-12));
    EXPECT_EQ(ActionCount(), 1);
    EXPECT_EQ(State(cmd::kUndo).text.value_or(""), "Undo Create Constraint\tCtrl+Z");

    Choose(cmd::kUndo);
    EXPECT_EQ(ConstraintCount(), 0);
    EXPECT_TRUE(SameWorld(before));
}

TEST_F(JoinConstraintTest, MovingTranslatesTheFreeBodyOntoTheAnchoredOneAndJoinsTheSelectedSplitJointWithIt) {
    // A spherical joint from a coord on a free body to one on an anchored
    // body, with an unrelated split spherical joint selected as well: both
    // are joined, each free body moving by the gap of its joint, and one
    // Undo puts both bodies back.
    TBoxBody* free = Body(Placed(0, 0, 0, 0.4));
    TBoxBody* anchored = Body(Placed(2, 0, 0));
    anchored->SetAnchored(true);
    TCoord* onFree = CoordAt(free, Vector3(0.1, 0, 0));
    TCoord* onAnchored = CoordAt(anchored, Vector3(1.5, 0.3, 0));
    TBoxBody* other = Body(Placed(0, 3, 0));
    TConstraint* split =
        Joint(constraint_codes::kSpherical, CoordAt(nullptr, Vector3(0, 3.5, 0)), CoordAt(other, Vector3(0, 3.2, 0)),
              false);
    // The split joint is picked first, yet the joiner still takes its two ends from the coords.
    Pick({split, onFree, onAnchored});
    joiner->SetTypeCode(constraint_codes::kSpherical);
    // No option was set: for this spherical joint, moving is the mode the joiner arrives at by
    // itself.
    ASSERT_EQ(joiner->GetJoinMode(), Joiner::kJoinMove);
    const CoordinateFrame freeBefore = free->GetWorldFrame();
    const tool_test::Blocks before = WorldBlocks();

    Create();
    EXPECT_TRUE(messages.messages.empty());
    TConstraint* joint = SelectedConstraint();
    ASSERT_NE(joint, nullptr);
    EXPECT_NE(joint, split);
    EXPECT_TRUE(joint->IsActive());
    EXPECT_TRUE(split->IsActive());
    // The gap runs from (0.1, 0, 0) to (1.5, 0.3, 0), so the body shifts by (1.4, 0.3, 0) and
    // keeps its turn of 0.4.
    EXPECT_TRUE(SameFrame(free->GetWorldFrame(), Placed(1.4, 0.3, 0, 0.4), 1e-12));
    EXPECT_TRUE(Near(onFree->GetWorldFrame().GetOrigin(), Vector3(1.5, 0.3, 0), 1e-12));
    EXPECT_TRUE(SameFrame(anchored->GetWorldFrame(), Placed(2, 0, 0), 0));
    // This joint's gap is 3.5 - 3.2 = 0.3 along y, which takes the body from y = 3 to 3.3.
    EXPECT_TRUE(Near(other->GetWorldFrame().GetOrigin(), Vector3(0, 3.3, 0), 1e-12));
    EXPECT_EQ(ActionCount(), 1);

    Choose(cmd::kUndo);
    // Undo has to restore the stored place exactly; moving the body back by the gap could leave a
    // rounding error.
    EXPECT_TRUE(SameFrame(free->GetWorldFrame(), freeBefore, 0));
    EXPECT_TRUE(Near(other->GetWorldFrame().GetOrigin(), Vector3(0, 3, 0), 0));
    EXPECT_FALSE(split->IsActive());
    EXPECT_TRUE(SameWorld(before));
}

TEST_F(JoinConstraintTest, UndoTakesABodyHungUnderTheOtherEndBackToItsOwnParent) {
    // With the hierarchy option on, end 1's body is hung under end 2's in
    // place or while it moves; Undo gives it back its parent (the world, or
    // the body it hung under before) as well as its place.
    TBoxBody* holder = Body(Placed(0, -3, 0));
    // choice is the joiner option that selects the way of joining, and oldParent is null for a
    // body that starts directly in the world.
    struct Case {
        const char* name;
        long code;
        const char* choice;
        bool anchorEndTwo;
        TBoxBody* oldParent;
    } cases[] = {
        {"in place, from the world", kRevolute, "JnFC", false, nullptr},
        {"moving, from the world", constraint_codes::kSpherical, "JnFB", true, nullptr},
        {"in place, from another body", kRevolute, "JnFC", false, holder},
        {"coords kept", kRevolute, "JnKS", false, nullptr},
        {"face to face", kRevolute, "Flip", true, holder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TBoxBody* a = Body(Placed(0, 0, 0, 0.2));
        if (c.oldParent) a->SetParent(c.oldParent, true);
        TBoxBody* b = Body(Placed(2, 0, 0));
        b->SetAnchored(c.anchorEndTwo);
        TCoord* onA = CoordAt(a, Vector3(0.3, 0, 0));
        TCoord* onB = CoordAt(b, Vector3(1.6, 0.2, 0));
        Pick({onA, onB});
        joiner->SetTypeCode(c.code);
        ASSERT_TRUE(joiner->SetBoolAttr(FourCC(c.choice), true));
        // The hierarchy option is set before the snapshot, as it is part of the world being
        // compared.
        ASSERT_TRUE(joiner->SetBoolAttr(FourCC("Heia"), true));
        const CoordinateFrame placeA = a->GetWorldFrame();
        const tool_test::Blocks before = WorldBlocks();

        Create();
        ASSERT_NE(SelectedConstraint(), nullptr);
        ASSERT_EQ(a->GetParent(), b);

        Choose(cmd::kUndo);
        EXPECT_EQ(a->GetParent(), c.oldParent);
        // FindObservable gives 0 for "not in the list", as positions count from 1. The body must
        // leave b's children, not just change its own parent pointer.
        EXPECT_EQ(b->GetChildren().FindObservable(a), 0);
        EXPECT_TRUE(SameFrame(a->GetWorldFrame(), placeA, 1e-12));
        EXPECT_TRUE(SameWorld(before));
        // Moving b now leaves a where it is.
        b->SetWorldFrame(Placed(5, 5, 0));
        EXPECT_TRUE(SameFrame(a->GetWorldFrame(), placeA, 1e-12));
        // b goes back to where the join found it, so that Redo starts from the state the action
        // was made in.
        b->SetWorldFrame(Placed(2, 0, 0));
        Choose(cmd::kRedo);
        EXPECT_EQ(a->GetParent(), b);
        // A second Undo after Redo shows that the old parent is still remembered.
        Choose(cmd::kUndo);
        EXPECT_EQ(a->GetParent(), c.oldParent);
    }
}

TEST_F(JoinConstraintTest, KeepingCoordsMovesNothingARopeTakesTheirDistanceAndAJointStaysSplit) {
    TBoxBody* a = Body(Placed(0, 0, 0));
    TBoxBody* b = Body(Placed(2, 0, 0));
    TCoord* onA = CoordAt(a, Vector3(0.3, 0, 0));
    // The offset is (0, 1.2, 0.5), and sqrt(1.44 + 0.25) = 1.3.
    TCoord* onB = CoordAt(b, Vector3(0.3, 1.2, 0.5));  // 1.3 from the first
    struct Case {
        const char* name;
        long code;
        bool chooseKeep;
        double length;
        bool joined;
    } cases[] = {
        {"rope", constraint_codes::kRope, false, 1.3, true},
        {"revolute joint", kRevolute, true, 0.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pick({onA, onB});
        joiner->SetTypeCode(c.code);
        // A rope ends up in this mode by itself; the revolute joint has to be told to keep its
        // coords.
        if (c.chooseKeep) {
            ASSERT_TRUE(joiner->SetBoolAttr(FourCC("JnKS"), true));
        }
        ASSERT_EQ(joiner->GetJoinMode(), Joiner::kKeepCoords);
        const CoordinateFrame atA = onA->GetWorldFrame();
        const CoordinateFrame atB = onB->GetWorldFrame();

        Create();
        TConstraint* made = SelectedConstraint();
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetTypeCode(), c.code);
        // The rope takes the present distance as its length, so it is satisfied as it stands and
        // is joined. A revolute joint has no length to take up the gap and stays split.
        EXPECT_NEAR(made->GetLinkLength(), c.length, 1e-12);
        EXPECT_EQ(made->IsActive(), c.joined);
        EXPECT_TRUE(SameFrame(onA->GetWorldFrame(), atA, 0));
        EXPECT_TRUE(SameFrame(onB->GetWorldFrame(), atB, 0));
        EXPECT_TRUE(SameFrame(a->GetWorldFrame(), Placed(0, 0, 0), 0));
        EXPECT_TRUE(SameFrame(b->GetWorldFrame(), Placed(2, 0, 0), 0));
    }
    // Both cases run on the same document, so their steps add up.
    EXPECT_EQ(ActionCount(), 2);
}

TEST_F(JoinConstraintTest, ARefusalOrANoToTheCollisionQuestionLeavesTheWorldAndTheUndoListAsTheyWere) {
    // If a string resource cannot be loaded, the fallback text will not match the message shown,
    // and the test fails instead of comparing two empty strings.
    const std::string anchoredOrGrounded =
        LoadStringResource(TAssembleAction::kAnchoredOrGroundedMessage).value_or("(none)");
    const std::string collidingQuestion = LoadStringResource(Joiner::kCollidingBodiesQuestion).value_or("(none)");
    // rfind with position 0 can match only at the start, so this tests how the text begins.
    EXPECT_EQ(collidingQuestion.rfind("You are about to create a joint-type constraint between two bodies that are "
                                      "set to collide.",
                                      0),
              0u);

    TBoxBody* anchored = Body(Placed(2, 0, 0));
    anchored->SetAnchored(true);
    TCoord* onAnchored = CoordAt(anchored, Vector3(2, 0.5, 0));
    TCoord* ground = CoordAt(nullptr, Vector3(0, 0, 1));
    TBoxBody* a = Body(Placed(0, 0, 0));
    TBoxBody* b = Body(Placed(0, 2, 0));
    // This setting is what makes the joiner ask its question when a and b are to be joined.
    a->SetCollidesWith(b, true);
    TCoord* onA = CoordAt(a, Vector3(0, 0.5, 0));
    TCoord* onB = CoordAt(b, Vector3(0, 1.5, 0));
    // A named variable, because the case table and the message fake hold its address while the
    // join runs.
    const MessageReply no = MessageReply::No;

    struct Case {
        const char* name;
        TCoord* first;
        TCoord* second;
        long code;
        const MessageReply* reply;
        std::string message;
    } cases[] = {
        {"both ends held", ground, onAnchored, constraint_codes::kSpherical, nullptr, anchoredOrGrounded},
        {"No to joining colliding bodies", onA, onB, kRevolute, &no, collidingQuestion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // In the first case one coord is on the ground and the other on an anchored body, so
        // neither end can move to the other.
        Pick({c.first, c.second});
        joiner->SetTypeCode(c.code);
        ASSERT_EQ(joiner->GetJoinMode(), Joiner::kJoinMove);
        // Messages pile up from case to case, and exactly one is expected from this join.
        messages.messages.clear();
        messages.replyOverride = c.reply;
        // Taken after picking and setting the type, so any difference later comes from the refused
        // join.
        const tool_test::Bytes before = WorldBytes();

        Create();
        // Put back before the assertions, which may leave the test early.
        messages.replyOverride = nullptr;
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, c.message);
        EXPECT_EQ(WorldBytes(), before);
        EXPECT_EQ(ConstraintCount(), 0);
        EXPECT_EQ(ActionCount(), 0);
    }
}

TEST_F(JoinConstraintTest, CreateConstraintCommandIsEnabledForAPendingJoinAndOpensTheDialogWithoutAStep) {
    ui::DialogDriver dialogs([](const std::string& why) { ADD_FAILURE() << why; });
    JointPageWindow& page = JointPageWindow::Instance();
    SetJointPageServices(&page);
    // Cleans up on every way out, including a failed ASSERT: the dialog is deleted first and the
    // page is then withdrawn as the service. It is declared after the dialog driver, so it runs
    // while the driver still exists.
    struct Release {
        JointPageWindow& page;
        ~Release() {
            page.DeleteDialog();
            SetJointPageServices(nullptr);
        }
    } release{page};

    TBoxBody* box = Body(Placed(0, 0, 0));
    TBoxBody* ball = Body(Placed(1, 0, 0));
    TCoord* onBox = CoordAt(box, Vector3(0.5, 0, 0));
    // Building the scene may have marked the document as modified. Clearing the flag here lets the
    // last check show that picking the ends and opening the dialog do not set it.
    document->SetModifiedFlag(false);
    EXPECT_FALSE(State(cmd::kCreateConstraint).IsEnabled());
    // An end need not be a coord: a coord and a body are enough for a pending join.
    Pick({onBox, ball});
    EXPECT_TRUE(State(cmd::kCreateConstraint).IsEnabled());

    Choose(cmd::kCreateConstraint);
    ASSERT_NE(page.GetDialog(), nullptr);
    EXPECT_TRUE(page.GetDialog()->IsShown());
    EXPECT_EQ(page.GetDialog()->GetTemplate().id, JointPropertyPage::kTemplateId);
    EXPECT_EQ(page.GetDialog()->GetModel().GetCaption(), "Create Constraint");
    // Exactly one modeless dialog was opened, and it is the one the page holds.
    EXPECT_EQ(dialogs.modeless, std::vector<ui::Dialog*>{page.GetDialog()});
    // Opening the dialog makes no constraint yet, so there must be nothing to undo.
    EXPECT_EQ(ActionCount(), 0);
    EXPECT_FALSE(document->IsModified());
}

}  // namespace
}  // namespace join_constraint_test_cpp
