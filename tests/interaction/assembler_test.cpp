// Join and Split on a document: a spherical joint from the ground to a free
// body assembled and undone; the refusals (anchored, grounded, one body); a
// join whose constraints hold already; what follows a moved side and what
// stays; a four-bar closed by the geometric solver with a body hung on its
// crank and held rigidly to its coupler; a four-bar that cannot close; the
// Join Options choice; the commands' states, Split and its notice; and walks
// that grow with the mechanism, not with its number of paths.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/ObservableList.h"
#include "core/Orientation.h"
#include "core/StringTable.h"
#include "document/TActionMgr.h"
#include "document/TSelectMgr.h"
#include "document/dialogs/CJoinOptionsDlg.h"
#include "interaction/TAssembleAction.h"
#include "interaction/TAssembler.h"
#include "model/ConstraintTypeTable.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/DialogDriver.h"
#include "platform/Guard.h"
#include "resources/CommandIds.h"
#include "support/tool_harness.h"

namespace assembler_test_cpp {
namespace {

using tool_test::ToolFixture;

// Builds small mechanisms of boxes, coords and constraints in a world, sends Join, Split and Undo
// to the document, and compares the frames, joined flags, messages and undo count that result with
// values worked out beforehand. JoinSplitTest holds the builders, the command senders and the
// scripted answer to Join Options, which must be queued before the command that opens the dialog.
// JoinFourBarTest adds a planar loop with a chosen opening at one pin, and JoinChainTest a row of
// such loops whose last pin is joined by committing the action directly, so that its step count
// can be read. Snapshots are taken once the scene is built, so a refusal or an undo can be
// compared with the exact starting state.
constexpr uint32_t kJoin = TAssembler::kJoinCommand;
constexpr uint32_t kSplit = TAssembler::kSplitCommand;
constexpr uint32_t kJoinOrCreate = TAssembler::kJoinOrCreateCommand;
constexpr double kPi = 3.14159265358979323846;

::testing::AssertionResult Near(const Vector3& actual, const Vector3& expected, double tolerance) {
    // The bound is inclusive, so a tolerance of 0 passes only when the points coincide exactly;
    // the checks on ground coords use it that way.
    if ((actual - expected).Length() <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") instead of ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// Both frames carry points alike, within the tolerance.
::testing::AssertionResult SameFrame(const CoordinateFrame& a, const CoordinateFrame& b, double tolerance) {
    // The origin and the three unit points fix a rigid frame completely, so agreement on these
    // four covers position and orientation in one check. The first pair that differs is returned
    // with its coordinates.
    for (const Vector3& p : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)}) {
        const ::testing::AssertionResult near = Near(a.TransformPoint(p), b.TransformPoint(p), tolerance);
        if (!near) return near;
    }
    return ::testing::AssertionSuccess();
}

// The turn is in radians about z: callers pass 0.7, kPi / 2 or an atan2 result, and the links' x
// axes are expected to point that way.
CoordinateFrame Placed(double x, double y, double z, double turn = 0) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(Orientation(0, 0, turn), origin);
}

class JoinSplitTest : public ToolFixture {
protected:
    JoinSplitTest() {
        assembler = dynamic_cast<TAssembler*>(World().FindObjectByTag(TAssembler::kTag));
        selection = dynamic_cast<TSelectMgr*>(World().FindObjectByTag(FourCC("Sele")));
        // The remembered option is static and outlives a fixture, so without this reset the button
        // the dialog opens on would depend on which test ran before.
        CJoinOptionsDlg::SetRememberedOption(CJoinOptionsDlg::kAssemble);
    }

    // A box at the frame, `length` along its x axis.
    TBoxBody* Body(const CoordinateFrame& frame, double length = 0.05) {
        // The box is created at the origin and only then sized and placed, so the frame passed in
        // is its final world frame whatever AddBox chose.
        TBoxBody* box = AddBox(0, 0, 0, 0.04);
        const double size[3] = {length, 0.04, 0.04};
        box->SetSize(size);
        box->SetWorldFrame(frame);
        WorldBlocks();
        return box;
    }
    // A coord at the world point, on the body (null: the ground).
    TCoord* CoordAt(TBoxBody* body, const Vector3& at) {
        TCoord* coord = AddCoord(at.x, at.y, at.z);
        // The coord is made at its world point first and then handed to the body, and the tests
        // count on it keeping that point. A coord at (1, 2, 3.5) on a body at (1, 2, 3) therefore
        // sits 0.5 above the body's origin.
        if (body) coord->SetBody(body, true);
        return coord;
    }
    // The order of a and b matters: a becomes attachment 1 and b attachment 2, and which end moves
    // depends on it. A null b leaves a constraint with one end, as the forces here have. The
    // joined flag is set without moving anything, so a caller who wants a joined constraint that
    // also holds must give coords that already coincide.
    TConstraint* Joint(long code, TCoord* a, TCoord* b, bool joined, const char* name = nullptr) {
        auto* joint = new TConstraint(code);
        joint->SetId(World().NewObjectId());
        World().AddChild(joint);
        joint->AddAttachment(a);
        if (b) joint->AddAttachment(b);
        joint->SetActive(joined);
        if (name) joint->SetName(name);
        return joint;
    }
    void Select(std::initializer_list<TWorldObject*> objects) {
        // Clearing first makes the list the whole selection, so nothing left from an earlier step
        // can enable a command or be joined along with it.
        selection->DeselectAll();
        for (TWorldObject* object : objects) object->SetSelected(true);
    }
    bool Enabled(uint32_t id) {
        ui::CmdUI state(id);
        // The update request must be handled even when the command turns out disabled; an
        // unhandled one is a failure, not a plain "disabled".
        EXPECT_TRUE(document->OnCmdMsg(id, ui::kUpdateCode, &state)) << id;
        return state.IsEnabled();
    }
    void Choose(uint32_t id) {
        // The command takes the same route through the document as the query in Enabled, but
        // inside CallGuarded. A refusal is then checked through the recorded messages.
        ui::CallGuarded([&] { EXPECT_TRUE(document->OnCmdMsg(id, ui::kCommandCode, nullptr)); });
    }
    // Without an action manager there is nothing recorded, so the count is 0 rather than a
    // failure.
    long ActionCount() { return Actions() ? Actions()->GetCount() : 0; }
    // The next Join Options run: the button it opens on is noted, then the
    // option is clicked and OK (or Cancel) pressed.
    void AnswerJoinOptions(int option, bool ok = true) {
        // This only queues the answer; the lambda runs later, inside the Choose that opens the
        // dialog. The option is captured by value because the call has returned by then.
        dialogs.AddScript(CJoinOptionsDlg::kTemplateId, [this, option, ok](ui::Dialog& dialog) {
            // The checked button is read before the script clicks one, so it shows what the dialog
            // opened on. The results 0 and 1 stand for Assemble and Join in place and are compared
            // with the dialog's own constants; -1 means neither button was checked.
            shownOption = dialog.GetControl(CJoinOptionsDlg::kAssembleButton).GetCheck() != 0 ? 0
                          : dialog.GetControl(CJoinOptionsDlg::kJoinInPlaceButton).GetCheck() != 0 ? 1
                                                                                                 : -1;
            dialog.GetModel().UserClick(option == 0 ? CJoinOptionsDlg::kAssembleButton
                                                    : CJoinOptionsDlg::kJoinInPlaceButton);
            if (ok)
                dialog.GetModel().UserClick(1);
            else
                dialog.GetModel().UserCancel();
        });
    }

    TAssembler* assembler = nullptr;
    TSelectMgr* selection = nullptr;
    // The driver reports its complaints as test failures, so a dialog nobody scripted cannot pass
    // unnoticed.
    ui::DialogDriver dialogs{[](const std::string& why) { ADD_FAILURE() << why; }};
    // The starting value -2 differs from every result the script can store, so a dialog that never
    // ran cannot be mistaken for one that opened with no button checked.
    int shownOption = -2;
};

TEST_F(JoinSplitTest, ASphericalJointFromTheGroundMovesTheFreeBodyOntoItAndUndoPutsItBack) {
    ASSERT_NE(assembler, nullptr);
    TBoxBody* body = Body(Placed(1, 2, 3, 0.7));
    TCoord* ground = CoordAt(nullptr, Vector3(0, 0, 0));
    TCoord* onBody = CoordAt(body, Vector3(1, 2, 3.5));
    TConstraint* joint = Joint(constraint_codes::kSpherical, ground, onBody, false);
    Select({joint});
    const tool_test::Blocks before = WorldBlocks();
    ASSERT_TRUE(Enabled(kJoin));

    AnswerJoinOptions(CJoinOptionsDlg::kAssemble);
    Choose(kJoin);
    EXPECT_EQ(dialogs.runs, std::vector<uint32_t>{CJoinOptionsDlg::kTemplateId});
    EXPECT_TRUE(messages.messages.empty());
    // The body's coord must travel from (1, 2, 3.5) to the origin, a shift of (-1, -2, -3.5),
    // which takes the body from (1, 2, 3) to (0, 0, -0.5). A spherical joint leaves rotation free,
    // so the turn of 0.7 has to survive, as the next check shows.
    EXPECT_TRUE(Near(body->GetWorldFrame().GetOrigin(), Vector3(0, 0, -0.5), 1e-12));
    EXPECT_TRUE(SameFrame(body->GetWorldFrame(), Placed(0, 0, -0.5, 0.7), 1e-12));
    EXPECT_TRUE(Near(ground->GetWorldFrame().GetOrigin(), Vector3(0, 0, 0), 0));
    EXPECT_TRUE(joint->IsActive());
    EXPECT_TRUE(joint->IsConditionMet());
    // Moving the body and joining the constraint form one action, which is why a single Undo below
    // must reverse both.
    EXPECT_EQ(ActionCount(), 1);

    Choose(cmd::kUndo);
    EXPECT_FALSE(joint->IsActive());
    EXPECT_TRUE(SameWorld(before));
}

TEST_F(JoinSplitTest, AConstraintThatCannotMoveEitherSideIsRefusedWithItsMessageAndChangesNothing) {
    const std::string anchoredOrGrounded = LoadStringResource(TAssembleAction::kAnchoredOrGroundedMessage).value();
    const std::string sameBody = LoadStringResource(TAssembleAction::kSameBodyMessage).value();
    EXPECT_EQ(anchoredOrGrounded,
              "Can't join because the constraint:\n\n* connects an anchored body to the background or\n* connects "
              "two anchored bodies together or\n*  is not connected to a body.\n\nTry attaching one endpoint of the "
              "constraint to a different body.");
    EXPECT_EQ(sameBody,
              "Can't join because both endpoints of the constraint are attached to the same body.\n\nTry attaching "
              "one endpoint of the constraint to a different body.");
    // Only the text of this message is checked here. The case with both coords on the ground gets
    // the anchored-or-grounded message instead.
    EXPECT_EQ(LoadStringResource(TAssembleAction::kNoBodyMessage).value(),
              "Can't join because the constraint is not connected to a body.\n\nTry attaching one endpoint of the "
              "constraint to a body.");

    TBoxBody* anchored = Body(Placed(1, 0, 0));
    anchored->SetAnchored(true);
    TBoxBody* free = Body(Placed(-1, 0, 0));
    // The three constraints are created while this table is initialised, so all of them are in the
    // world during every case. The selection alone decides which one a case tests.
    struct Case {
        const char* name;
        TConstraint* joint;
        std::string message;
    } cases[] = {
        {"ground to an anchored body",
         Joint(constraint_codes::kSpherical, CoordAt(nullptr, Vector3(0, 0, 0)), CoordAt(anchored, Vector3(1, 0, 1)),
               false),
         anchoredOrGrounded},
        {"both coords on the ground",
         Joint(constraint_codes::kSpherical, CoordAt(nullptr, Vector3(0, 1, 0)), CoordAt(nullptr, Vector3(0, 2, 0)),
               false),
         anchoredOrGrounded},
        {"both coords on one free body",
         Joint(constraint_codes::kSpherical, CoordAt(free, Vector3(-1, 0, 0)), CoordAt(free, Vector3(-1, 0, 0.02)),
               false),
         sameBody},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Messages pile up across cases, so they are cleared to let the count of one below refer
        // to this case only.
        messages.messages.clear();
        Select({c.joint});
        const tool_test::Bytes before = WorldBytes();
        const long actions = ActionCount();
        AnswerJoinOptions(CJoinOptionsDlg::kAssemble);
        Choose(kJoin);
        ASSERT_EQ(messages.messages.size(), 1u);
        EXPECT_EQ(messages.messages[0].text, c.message);
        EXPECT_EQ(messages.messages[0].icon, MessageIcon::Warning);
        // A refusal has to leave no trace: the same bytes, the constraint still split and no new
        // entry in the undo list.
        EXPECT_EQ(WorldBytes(), before);
        EXPECT_FALSE(c.joint->IsActive());
        EXPECT_EQ(ActionCount(), actions);
    }
}

TEST_F(JoinSplitTest, ConstraintsThatHoldAlreadyAreJoinedInPlaceWithoutAskingOrMoving) {
    TBoxBody* a = Body(Placed(0, 0, 1));
    TBoxBody* b = Body(Placed(0, 0, 2));
    TConstraint* first = Joint(constraint_codes::kSpherical, CoordAt(nullptr, Vector3(0, 0, 0.5)),
                               CoordAt(a, Vector3(0, 0, 0.5)), false);
    // The second constraint links two free bodies instead of reaching the ground. Its coords
    // coincide at (0, 0, 1.5), so it too holds before the command.
    TConstraint* second = Joint(2004, CoordAt(a, Vector3(0, 0, 1.5)), CoordAt(b, Vector3(0, 0, 1.5)), false);
    Select({first, second});
    const CoordinateFrame aBefore = a->GetWorldFrame();
    const CoordinateFrame bBefore = b->GetWorldFrame();

    // No script for Join Options: a run of it would fail the test.
    Choose(kJoin);
    EXPECT_TRUE(dialogs.runs.empty());
    EXPECT_TRUE(first->IsActive());
    EXPECT_TRUE(second->IsActive());
    // Exact equality is used, not a tolerance: an in-place join must not rewrite the frames even
    // with a tiny rounding change.
    EXPECT_TRUE(a->GetWorldFrame() == aBefore);
    EXPECT_TRUE(b->GetWorldFrame() == bBefore);
    // Both constraints are joined by one action, not one each.
    EXPECT_EQ(ActionCount(), 1);
}

TEST_F(JoinSplitTest, JoinedNeighboursMoveWithTheSideWhileSplitAndSpringTiedBodiesStay) {
    TBoxBody* moving = Body(Placed(2, 0, 0));
    TBoxBody* joined = Body(Placed(3, 0, 0));
    TBoxBody* splitTied = Body(Placed(2, 1, 0));
    TBoxBody* springTied = Body(Placed(2, -1, 0));
    // The gap to close is (2, 0, 0.1), and the other end is on the ground, so the whole shift
    // falls on the side of the moving body.
    TConstraint* joint = Joint(constraint_codes::kSpherical, CoordAt(nullptr, Vector3(0, 0, 0)),
                               CoordAt(moving, Vector3(2, 0, 0.1)), false);
    TConstraint* rigid = Joint(constraint_codes::kRigid, CoordAt(moving, Vector3(2.5, 0, 0)),
                               CoordAt(joined, Vector3(2.5, 0, 0)), true);
    // This tie is split and its coords are 0.1 apart, so it must neither pull its second body
    // along nor be joined as a by-product.
    TConstraint* split = Joint(2004, CoordAt(moving, Vector3(2, 0.5, 0)), CoordAt(splitTied, Vector3(2, 0.6, 0)), false);
    // The spring is active and its two coords coincide, just like those of a closed joint. Only
    // its type tells the walk that it does not carry the body behind it.
    Joint(constraint_codes::kSpringDamper, CoordAt(moving, Vector3(2, -0.5, 0)),
          CoordAt(springTied, Vector3(2, -0.5, 0)), true);
    ASSERT_TRUE(rigid->IsConditionMet());
    const CoordinateFrame splitTiedBefore = splitTied->GetWorldFrame();
    const CoordinateFrame springTiedBefore = springTied->GetWorldFrame();
    Select({joint});

    AnswerJoinOptions(CJoinOptionsDlg::kAssemble);
    Choose(kJoin);
    EXPECT_TRUE(messages.messages.empty());
    // Coord 2 went from (2, 0, 0.1) to the origin: the whole side moved so.
    EXPECT_TRUE(Near(moving->GetWorldFrame().GetOrigin(), Vector3(0, 0, -0.1), 1e-12));
    // The same shift of (-2, 0, -0.1) applied to (3, 0, 0) gives (1, 0, -0.1), so the rigidly
    // joined body moves as one piece with its neighbour.
    EXPECT_TRUE(Near(joined->GetWorldFrame().GetOrigin(), Vector3(1, 0, -0.1), 1e-12));
    EXPECT_TRUE(rigid->IsActive());
    EXPECT_TRUE(rigid->IsConditionMet());
    EXPECT_TRUE(splitTied->GetWorldFrame() == splitTiedBefore);
    EXPECT_TRUE(springTied->GetWorldFrame() == springTiedBefore);
    EXPECT_FALSE(split->IsActive());
}

// The four-bar: ground pivots A (0, 0, 0) and D (1, 0, 0), the crank
// standing up from A, revolutes about z; each link's frame at its middle,
// x along it. The rocker is turned about D so that the coupler-rocker pin
// opens by `gap`.
struct FourBar {
    TBoxBody* crank = nullptr;
    TBoxBody* coupler = nullptr;
    TBoxBody* rocker = nullptr;
    TCoord* groundA = nullptr;
    TCoord* groundD = nullptr;
    // Holds the four pins in the order A, B, C, D; pinC below is the third of them again, not a
    // separate constraint.
    std::vector<TConstraint*> joints;
    TConstraint* pinC = nullptr;
};

class JoinFourBarTest : public JoinSplitTest {
protected:
    FourBar Build(double crankLength, double couplerLength, double rockerLength, double gap, bool closable) {
        FourBar bar;
        const Vector3 a(0, 0, 0), d(1, 0, 0), b(0, crankLength, 0);
        Vector3 c;
        // The pin C that closes the loop is where a circle of the coupler's length about b meets
        // one of the rocker's length about d. The foot of its height lies `along` from b towards
        // d, and the pin stands `across` to the left of that line. With 0.3, 1.0 and 0.8, dist is
        // about 1.044, along 0.694 and across 0.720, which puts c near (0.872, 0.790).
        if (closable) {
            const Vector3 bd = d - b;
            const double dist = bd.Length();
            const double along = (couplerLength * couplerLength - rockerLength * rockerLength + dist * dist) / (2 * dist);
            // The circles must meet, or the root is taken of a negative number and the frames
            // become NaN. Callers may pass closable only for lengths that can form the triangle b,
            // c, d.
            const double across = std::sqrt(couplerLength * couplerLength - along * along);
            c = Vector3(b.x + (along * bd.x - across * bd.y) / dist, b.y + (along * bd.y + across * bd.x) / dist, 0);
        } else {
            // With no closing point to compute, the coupler is simply laid along x from b, and the
            // rocker stands upright on d.
            c = Vector3(b.x + couplerLength, b.y, 0);
        }
        const double couplerAngle = std::atan2(c.y - b.y, c.x - b.x);
        double rockerAngle = closable ? std::atan2(c.y - d.y, c.x - d.x) : kPi / 2;
        // Turning a link of length r by an angle t moves its end by a chord of 2 r sin(t / 2), so
        // this is the turn whose chord is the gap. A gap of 0.05 on a rocker of 0.8 gives about
        // 0.0625 radians; a gap of 0 adds nothing.
        rockerAngle += 2 * std::asin(gap / (2 * rockerLength));
        const Vector3 rockerEnd(d.x + rockerLength * std::cos(rockerAngle), d.y + rockerLength * std::sin(rockerAngle), 0);
        bar.crank = Body(Placed(0, crankLength / 2, 0, kPi / 2), crankLength);
        bar.coupler = Body(Placed((b.x + c.x) / 2, (b.y + c.y) / 2, 0, couplerAngle), couplerLength);
        bar.rocker = Body(Placed((d.x + rockerEnd.x) / 2, (d.y + rockerEnd.y) / 2, 0, rockerAngle), rockerLength);
        bar.groundA = CoordAt(nullptr, a);
        bar.groundD = CoordAt(nullptr, d);
        bar.joints.push_back(Joint(2004, bar.groundA, CoordAt(bar.crank, a), true, "Pivot A"));
        bar.joints.push_back(Joint(2004, CoordAt(bar.crank, b), CoordAt(bar.coupler, b), true, "Pin B"));
        // The coupler's coord is end 1 and the rocker's end 2. The in-place tests depend on this,
        // since the second end is the coord that moves there.
        bar.pinC = Joint(2004, CoordAt(bar.coupler, c), CoordAt(bar.rocker, rockerEnd), false, "Pin C");
        bar.joints.push_back(bar.pinC);
        bar.joints.push_back(Joint(2004, CoordAt(bar.rocker, d), bar.groundD, true, "Pivot D"));
        return bar;
    }
};

TEST_F(JoinFourBarTest, JoinClosesTheLoopAndTheBodyHungOnTheCrankFollowsTheCouplerItIsHeldTo) {
    FourBar bar = Build(0.3, 1.0, 0.8, 0.05, true);
    // Hung on the crank, held rigidly to the coupler.
    TBoxBody* heia = Body(Placed(0.4, 0.8, 0.2));
    // The parent and the rigid partner are different links and can turn by different amounts while
    // the loop closes. Being carried along by the crank alone would therefore not keep the body in
    // place on the coupler.
    heia->SetParent(bar.crank, true);
    TConstraint* rigid = Joint(constraint_codes::kRigid, CoordAt(heia, Vector3(0.4, 0.8, 0.1)),
                               CoordAt(bar.coupler, Vector3(0.4, 0.8, 0.1)), true);
    ASSERT_TRUE(rigid->IsConditionMet());
    // The pin has to be open at the start, because a constraint that holds already is joined in
    // place without the dialog, and the solver would not be exercised.
    ASSERT_FALSE(bar.pinC->IsConditionMet());
    const CoordinateFrame heiaOnCoupler = heia->GetFrameRelativeTo(bar.coupler);
    const CoordinateFrame groundA = bar.groundA->GetWorldFrame();
    const CoordinateFrame groundD = bar.groundD->GetWorldFrame();
    Select({bar.pinC});
    const tool_test::Blocks before = WorldBlocks();

    AnswerJoinOptions(CJoinOptionsDlg::kAssemble);
    Choose(kJoin);
    EXPECT_TRUE(messages.messages.empty());
    for (TConstraint* joint : bar.joints) {
        SCOPED_TRACE(joint->GetName());
        EXPECT_TRUE(joint->IsActive());
        EXPECT_TRUE(joint->IsConditionMet());
    }
    EXPECT_TRUE(bar.groundA->GetWorldFrame() == groundA);
    EXPECT_TRUE(bar.groundD->GetWorldFrame() == groundD);
    // The body's motion must come from a new frame under the same parent, not from hanging it on
    // the coupler.
    EXPECT_EQ(heia->GetParent(), bar.crank);
    // The tolerance is wider than the 1e-12 used for a plain shift, because these frames come out
    // of the closing of a loop.
    EXPECT_TRUE(SameFrame(heia->GetFrameRelativeTo(bar.coupler), heiaOnCoupler, 1e-9));
    EXPECT_TRUE(rigid->IsActive());
    EXPECT_TRUE(rigid->IsConditionMet());

    Choose(cmd::kUndo);
    EXPECT_FALSE(bar.pinC->IsActive());
    EXPECT_TRUE(SameWorld(before));
}

TEST_F(JoinFourBarTest, ALoopThatCannotCloseNamesItsOpenJointAndCancelKeepsEverything) {
    // The links add up to 0.3 + 0.3 + 0.2 = 0.8, less than the distance of 1 between the ground
    // pivots, so no set of angles can close the loop.
    FourBar bar = Build(0.3, 0.3, 0.2, 0, false);
    Select({bar.pinC});
    const tool_test::Bytes before = WorldBytes();

    AnswerJoinOptions(CJoinOptionsDlg::kAssemble);
    Choose(kJoin);
    ASSERT_EQ(messages.messages.size(), 1u);
    const UserMessage& shown = messages.messages[0];
    // Of the four joints only the split one is listed, under the name Build gave it.
    EXPECT_EQ(shown.text,
              "Could not assemble.  Some parts may simply be positioned too far apart to assemble, or the following "
              "constraints may be inconsistent:\n\n Pin C\n\n* Click Cancel and try again after bringing disjoint "
              "parts closer together.\n\n* Click Retry to attempt a slower, dynamic assembly.");
    EXPECT_EQ(shown.icon, MessageIcon::Warning);
    EXPECT_EQ(shown.buttons, MessageButtons::RetryCancel);
    // Nothing tried before the message appeared may remain in the world, so the bytes are
    // compared, not just the flag.
    EXPECT_EQ(WorldBytes(), before);
    EXPECT_FALSE(bar.pinC->IsActive());
}

TEST_F(JoinFourBarTest, JoinOptionsOffersAssembleFirstThenTheLastConfirmedChoiceAndCancelChangesNothing) {
    FourBar bar = Build(0.3, 1.0, 0.8, 0.05, true);
    Select({bar.pinC});

    // Cancel: no change to the world, the undo list or the choice.
    const tool_test::Bytes before = WorldBytes();
    // The script clicks Join in place and then cancels. The next run must still open on Assemble,
    // which shows that a click counts only once OK confirms it.
    AnswerJoinOptions(CJoinOptionsDlg::kJoinInPlace, false);
    Choose(kJoin);
    EXPECT_EQ(shownOption, CJoinOptionsDlg::kAssemble);
    EXPECT_EQ(WorldBytes(), before);
    EXPECT_EQ(ActionCount(), 0);
    EXPECT_TRUE(messages.messages.empty());

    // "Join in place": the rocker's coord comes to the coupler's; no body
    // moves.
    const CoordinateFrame rockerBefore = bar.rocker->GetWorldFrame();
    AnswerJoinOptions(CJoinOptionsDlg::kJoinInPlace);
    Choose(kJoin);
    EXPECT_EQ(shownOption, CJoinOptionsDlg::kAssemble);
    EXPECT_TRUE(bar.pinC->IsActive());
    EXPECT_TRUE(bar.pinC->IsConditionMet());
    EXPECT_TRUE(bar.rocker->GetWorldFrame() == rockerBefore);
    EXPECT_EQ(ActionCount(), 1);

    // The next join opens on that choice.
    Choose(kSplit);
    // The in-place join left the two coords together, and Split does not part them, so another
    // Join would skip the dialog. The rocker's end is at 0.4 on its own x axis, and 0.45 moves the
    // coord off the coupler's again.
    bar.pinC->GetAttachment(2)->SetLocalFrame(Placed(0.45, 0, 0));
    Select({bar.pinC});
    AnswerJoinOptions(CJoinOptionsDlg::kJoinInPlace);
    Choose(kJoin);
    EXPECT_EQ(shownOption, CJoinOptionsDlg::kJoinInPlace);
    EXPECT_EQ(CJoinOptionsDlg::GetRememberedOption(), CJoinOptionsDlg::kJoinInPlace);
}

TEST_F(JoinFourBarTest, JoiningInPlaceSplitsTheOtherJointsLeftApartAtTheMovedCoord) {
    FourBar bar = Build(0.3, 1.0, 0.8, 0.05, true);
    // A second joined joint at the rocker's pin coord, to a body beside it.
    TBoxBody* extra = Body(Placed(2, 2, 0));
    TCoord* rockerPin = bar.pinC->GetAttachment(2);
    // This joint uses the rocker's pin coord itself, not a second coord at the same point. Moving
    // that one coord to the coupler opens this joint by the 0.05 gap, though no body moves.
    TConstraint* other =
        Joint(constraint_codes::kSpherical, CoordAt(extra, rockerPin->GetWorldFrame().GetOrigin()), rockerPin, true);
    ASSERT_TRUE(other->IsConditionMet());
    Select({bar.pinC});
    const tool_test::Blocks before = WorldBlocks();

    AnswerJoinOptions(CJoinOptionsDlg::kJoinInPlace);
    Choose(kJoin);
    EXPECT_TRUE(bar.pinC->IsActive());
    EXPECT_TRUE(bar.pinC->IsConditionMet());
    // The rocker's coord went to the coupler's: the other joint's coords are
    // apart now, and it says so instead of staying joined.
    EXPECT_FALSE(other->IsConditionMet());
    EXPECT_FALSE(other->IsActive());

    // The split of the other joint belongs to the same action as the join, so one Undo must bring
    // both back.
    Choose(cmd::kUndo);
    EXPECT_TRUE(other->IsActive());
    EXPECT_TRUE(SameWorld(before));
}

TEST_F(JoinSplitTest, JoiningInPlaceLeavesTheOtherSplitConstraintsAtItsCoordsSplit) {
    // K1 ties the ground to a1 and holds already, but the user split it; K2
    // from a1 to b1 is split and apart.
    TBoxBody* a = Body(Placed(0, 0, 1));
    TBoxBody* b = Body(Placed(0.5, 0, 1));
    TCoord* a1 = CoordAt(a, Vector3(0, 0, 0.5));
    TConstraint* k1 = Joint(constraint_codes::kSpherical, CoordAt(nullptr, Vector3(0, 0, 0.5)), a1, false, "K1");
    // End 1 is the shared a1 and end 2 is on b, so joining in place brings b's coord to a1 and K1
    // still holds afterwards. Holding is no reason to join it: only the selected constraint may
    // change its state.
    TConstraint* k2 = Joint(constraint_codes::kSpherical, a1, CoordAt(b, Vector3(0.4, 0, 0.6)), false, "K2");
    ASSERT_TRUE(k1->IsConditionMet());
    ASSERT_FALSE(k2->IsConditionMet());
    Select({k2});

    AnswerJoinOptions(CJoinOptionsDlg::kJoinInPlace);
    Choose(kJoin);
    EXPECT_TRUE(k2->IsActive());
    EXPECT_TRUE(k2->IsConditionMet());
    EXPECT_FALSE(k1->IsActive());
}

// The constraint's second end on the ground: the first end's side is the one
// that moves, by the inverse of the correction that would bring end 2 over.
TEST_F(JoinSplitTest, AFreeBodyAtTheFirstEndMovesOntoTheGroundCoordAtTheSecond) {
    TBoxBody* body = Body(Placed(1, 2, 3, 0.7));
    TCoord* ground = CoordAt(nullptr, Vector3(0, 0, 0));
    TCoord* onBody = CoordAt(body, Vector3(1, 2, 3.5));
    TConstraint* joint = Joint(constraint_codes::kSpherical, onBody, ground, false);
    Select({joint});
    const tool_test::Blocks before = WorldBlocks();

    AnswerJoinOptions(CJoinOptionsDlg::kAssemble);
    Choose(kJoin);
    EXPECT_TRUE(messages.messages.empty());
    // The shift that brings end 2 over to end 1 is (1, 2, 3.5). Its inverse applied to the body at
    // (1, 2, 3) gives (0, 0, -0.5), the same place as when the ground is the first end.
    EXPECT_TRUE(SameFrame(body->GetWorldFrame(), Placed(0, 0, -0.5, 0.7), 1e-12));
    EXPECT_TRUE(Near(ground->GetWorldFrame().GetOrigin(), Vector3(0, 0, 0), 0));
    EXPECT_TRUE(joint->IsActive());
    EXPECT_TRUE(joint->IsConditionMet());

    Choose(cmd::kUndo);
    EXPECT_FALSE(joint->IsActive());
    EXPECT_TRUE(SameWorld(before));
}

// Three free bodies in a triangle of spherical joints, the last one split:
// nothing holds the loop, so its first free body (the split joint's first
// end) stays where it is while the others close the loop, and no body is
// left anchored.
TEST_F(JoinSplitTest, ALoopHeldByNothingKeepsItsFirstFreeBodyStillAndLeavesNoAnchor) {
    TBoxBody* a = Body(Placed(0, 0, 0, 0.2));
    TBoxBody* b = Body(Placed(1, 0, 0));
    TBoxBody* c = Body(Placed(0.5, 0.8, 0));
    Joint(constraint_codes::kSpherical, CoordAt(a, Vector3(0.5, 0, 0)), CoordAt(b, Vector3(0.5, 0, 0)), true);
    Joint(constraint_codes::kSpherical, CoordAt(b, Vector3(0.75, 0.4, 0)), CoordAt(c, Vector3(0.75, 0.4, 0)), true);
    // The split pair is 0.05 apart in both x and y, so the loop starts about 0.07 open, while the
    // other two pairs coincide.
    TConstraint* closing =
        Joint(constraint_codes::kSpherical, CoordAt(a, Vector3(0.2, 0.35, 0)), CoordAt(c, Vector3(0.25, 0.4, 0)), false);
    const CoordinateFrame aBefore = a->GetWorldFrame();
    Select({closing});

    AnswerJoinOptions(CJoinOptionsDlg::kAssemble);
    Choose(kJoin);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(closing->IsActive());
    EXPECT_TRUE(closing->IsConditionMet());
    EXPECT_TRUE(a->GetWorldFrame() == aBefore);
    // At least one of the two other bodies must have moved, since the gap can't close with all
    // three where they were. Which of them moves, and how far, is left open.
    EXPECT_FALSE(b->GetWorldFrame() == Placed(1, 0, 0) && c->GetWorldFrame() == Placed(0.5, 0.8, 0));
    // A leftover anchor would change later joins, because an anchored body is refused as a side to
    // move.
    for (TBoxBody* body : {a, b, c}) EXPECT_FALSE(body->IsAnchored());
}

TEST_F(JoinSplitTest, JoinAndSplitFollowTheSelectedConstraintsAndSplitUndoes) {
    TBoxBody* a = Body(Placed(0, 0, 1));
    TBoxBody* b = Body(Placed(0, 0, 2));
    TConstraint* joined = Joint(constraint_codes::kSpherical, CoordAt(nullptr, Vector3(0, 0, 0.5)),
                                CoordAt(a, Vector3(0, 0, 0.5)), true);
    TConstraint* split = Joint(2004, CoordAt(a, Vector3(0, 0, 1.5)), CoordAt(b, Vector3(0, 0, 1.6)), false);
    // A force is active from the start but has no joined or split state to change, so it must
    // enable neither command even though its flag is set.
    TConstraint* force = Joint(constraint_codes::kForce, CoordAt(b, Vector3(0, 0, 2)), nullptr, true);

    struct Case {
        const char* name;
        std::vector<TWorldObject*> selected;
        bool join;
        bool split;
        bool joinOrCreate;
    } cases[] = {
        // F7 with nothing selected follows the joiner, which has nothing.
        {"nothing", {}, false, false, false},
        {"the joined one", {joined}, false, true, false},
        {"the split one", {split}, true, false, true},
        {"both", {joined, split}, true, true, true},
        {"a force", {force}, false, false, false},
        // A body alone: the joiner could join it to the ground.
        {"a body", {a}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection->DeselectAll();
        for (TWorldObject* object : c.selected) object->SetSelected(true);
        // One split constraint in the selection is enough for Join and one joined constraint for
        // Split, so a mixed selection enables both.
        EXPECT_EQ(Enabled(kJoin), c.join);
        EXPECT_EQ(Enabled(kSplit), c.split);
        EXPECT_EQ(Enabled(kJoinOrCreate), c.joinOrCreate);
    }

    // Split, then Undo: joined again.
    Select({joined});
    Choose(kSplit);
    EXPECT_FALSE(joined->IsActive());
    EXPECT_EQ(ActionCount(), 1);
    Choose(cmd::kUndo);
    EXPECT_TRUE(joined->IsActive());

    // F7 with a body and a split constraint selected joins (the joiner could
    // act too).
    Select({a, split});
    ASSERT_TRUE(Enabled(kJoinOrCreate));
    AnswerJoinOptions(CJoinOptionsDlg::kAssemble);
    Choose(kJoinOrCreate);
    EXPECT_TRUE(split->IsActive());
    // The body a is held to the ground by the joint the Undo above joined again, so b's side is
    // the one that moves. Its coord drops from 1.6 to 1.5, which takes b from 2 to 1.9.
    EXPECT_TRUE(Near(b->GetWorldFrame().GetOrigin(), Vector3(0, 0, 1.9), 1e-12));

    // F7 with nothing to join starts a constraint with the joiner: nothing
    // is recorded.
    const long actions = ActionCount();
    Select({b});
    Choose(kJoinOrCreate);
    EXPECT_EQ(ActionCount(), actions);
    EXPECT_TRUE(dialogs.failures.empty());
}

// Counts the assembler's notices.
class NoticeCounter : public Observable {
public:
    // Keeps just the tag of each notice in order of arrival, so a test can compare both the kind
    // and the number of notices.
    void Notify(const FourCC& tag, const ChangeNotice&, Observable*) override { tags.push_back(tag); }
    std::vector<FourCC> tags;
};

TEST_F(JoinSplitTest, TheConstraintListKeepsArrivalOrderAndSplitOnForcesOnlyAnnouncesJoin) {
    TCoord* g1 = CoordAt(nullptr, Vector3(0, 0, 0));
    TCoord* g2 = CoordAt(nullptr, Vector3(0, 0, 1));
    TConstraint* first = Joint(constraint_codes::kForce, g1, nullptr, true);
    TConstraint* second = Joint(constraint_codes::kTorque, g2, nullptr, true);
    TConstraint* third = Joint(constraint_codes::kSpherical, g1, g2, false);
    const ObservableList& list = assembler->GetConstraints();
    ASSERT_EQ(list.GetCount(), 3);
    // The list counts from 1, so its last element is at index GetCount().
    EXPECT_EQ(list[1], first);
    EXPECT_EQ(list[2], second);
    EXPECT_EQ(list[3], third);

    NoticeCounter counter;
    assembler->AddObserver(&counter, true);
    Select({first, second});
    EXPECT_EQ(counter.tags, (std::vector<FourCC>{TConstraint::kGoalNotice, TConstraint::kGoalNotice}));
    counter.tags.clear();
    const tool_test::Bytes before = WorldBytes();
    Choose(kSplit);
    // The forces stay active and the bytes stay the same, yet one notice goes out for the whole
    // command, not one per constraint.
    EXPECT_EQ(counter.tags, std::vector<FourCC>{TAssembler::kJoinNotice});
    EXPECT_TRUE(first->IsActive());
    EXPECT_TRUE(second->IsActive());
    EXPECT_EQ(WorldBytes(), before);

    // A constraint taken out of the world leaves the list.
    counter.tags.clear();
    World().RemoveChild(second);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(counter.tags, std::vector<FourCC>{TAssembler::kJoinNotice});
    // The counter lives on the stack and would be gone before the fixture's world, so it must be
    // detached here. Nothing between AddObserver and this line returns early, as the checks there
    // are all EXPECT.
    assembler->RemoveObserver(&counter, true);
    // Taken out of the world, the constraint is no longer destroyed with it, so the test does that
    // itself.
    second->Destroy();
}

// Chained four-bars: each rocker is the next loop's crank (pin 0.1 from its
// pivot), ground pivots 0.4 apart; the last coupler-rocker pin is split
// 0.02 apart. Join closes it (Assemble) and the walks' steps are counted.
class JoinChainTest : public JoinSplitTest {
protected:
    struct Result {
        long steps = 0;
        long constraints = 0;
        bool joined = false;
        bool holds = false;
    };
    Result JoinLastLoop(int loops) {
        constexpr double kSpacing = 0.4, kCrank = 0.1, kCoupler = 0.35, kRocker = 0.3;
        // Finds the rocker's angle at its own pivot for a given crank angle, from the same meeting
        // of two circles as in the single four-bar. For a crank at kPi / 2 the pin falls near
        // (0.299, 0.282), which is about 1.92 radians seen from the pivot at x = 0.4.
        auto rockerAngleFor = [&](double crank) {
            const double bx = kCrank * std::cos(crank), by = kCrank * std::sin(crank);
            const double dx = kSpacing - bx, dy = -by, d = std::hypot(dx, dy);
            const double along = (kCoupler * kCoupler - kRocker * kRocker + d * d) / (2 * d);
            // The distance d runs from 0.3 to 0.5 as the crank turns, within the 0.05 to 0.65 that
            // links of 0.35 and 0.3 can span. The root is therefore real for any crank angle, and
            // the chain can be made as long as wanted.
            const double across = std::sqrt(kCoupler * kCoupler - along * along);
            return std::atan2(by + (along * dy + across * dx) / d, bx + (along * dx - across * dy) / d - kSpacing);
        };
        Result result;
        double crank = kPi / 2;
        TBoxBody* crankBody = Body(Placed(0, kCrank / 2, 0, crank));
        Joint(2004, CoordAt(nullptr, Vector3(0, 0, 0)), CoordAt(crankBody, Vector3(0, 0, 0)), true);
        TConstraint* last = nullptr;
        for (int i = 0; i < loops; ++i) {
            const double x = kSpacing * i;
            const Vector3 b(x + kCrank * std::cos(crank), kCrank * std::sin(crank), 0);
            double rocker = rockerAngleFor(crank);
            const Vector3 c(x + kSpacing + kRocker * std::cos(rocker), kRocker * std::sin(rocker), 0);
            const bool open = i == loops - 1;
            // Only the last rocker is turned off its closing angle, by about 0.067 radians for the
            // 0.02 gap; the earlier loops stay closed and can be marked as joined.
            if (open) rocker += 2 * std::asin(0.02 / (2 * kRocker));
            const Vector3 rockerEnd(x + kSpacing + kRocker * std::cos(rocker), kRocker * std::sin(rocker), 0);
            // The boxes keep the default length of 0.05. The link lengths of 0.35 and 0.3 exist
            // only in the distances between the coords, which is what the joints act on.
            TBoxBody* coupler = Body(Placed((b.x + c.x) / 2, (b.y + c.y) / 2, 0, std::atan2(c.y - b.y, c.x - b.x)));
            TBoxBody* rockerBody = Body(Placed(x + kSpacing + kRocker / 2 * std::cos(rocker),
                                               kRocker / 2 * std::sin(rocker), 0, rocker));
            Joint(2004, CoordAt(crankBody, b), CoordAt(coupler, b), true);
            last = Joint(2004, CoordAt(coupler, c), CoordAt(rockerBody, rockerEnd), !open);
            Joint(2004, CoordAt(rockerBody, Vector3(x + kSpacing, 0, 0)), CoordAt(nullptr, Vector3(x + kSpacing, 0, 0)),
                  true);
            // The rocker now serves as the next loop's crank, so its angle becomes the next crank
            // angle and the new pin sits 0.1 from the pivot on the same body.
            crankBody = rockerBody;
            crank = rockerAngleFor(crank);
        }
        // One pivot and three joints per loop give 3 * 40 + 1 = 121 constraints for forty loops.
        result.constraints = assembler->GetConstraints().GetCount();
        lastJoint = last;
        JoinAgain(result);
        return result;
    }
    // Joins the last loop's pin as Join with "Assemble" does.
    void JoinAgain(Result& result) {
        Select({lastJoint});
        auto action = std::make_unique<TAssembleAction>(kJoin, &World(), TAssembleAction::kAssembleMode);
        // Ownership passes to CommitAction below, so the plain pointer is kept to find the action
        // again. It may be read only after Holds confirms that the action is still there.
        TAssembleAction* committed = action.get();
        ui::CallGuarded([&] { CommitAction(std::move(action)); });
        // The undo manager holds the action only when the commit went well.
        ASSERT_TRUE(Actions() && Actions()->Holds(committed));
        result.steps = committed->GetWalkSteps();
        result.joined = lastJoint->IsActive();
        result.holds = lastJoint->IsConditionMet();
    }

    TConstraint* lastJoint = nullptr;
};

TEST_F(JoinChainTest, JoiningTheLastOfFortyLoopsWalksEachConstraintABoundedNumberOfTimes) {
    const Result forty = JoinLastLoop(40);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(forty.joined);
    EXPECT_TRUE(forty.holds);
    // The side walks, the loop's blocks and the affected set each look at a
    // constraint from each of its two coords at most.
    EXPECT_GT(forty.steps, 0);
    // Three kinds of walk times two coords give the factor 6, so 121 constraints allow at most 726
    // steps. A walk that followed every path through the loops would far exceed that.
    EXPECT_LE(forty.steps, 6 * forty.constraints);
}

TEST_F(JoinChainTest, TheWalksCountTheSameOnEveryRun) {
    const Result first = JoinLastLoop(20);
    ASSERT_TRUE(first.joined);
    Choose(cmd::kUndo);
    ASSERT_FALSE(lastJoint->IsActive());
    // After the Undo the same chain is joined again instead of a new one being built, so equal
    // counts also show that the first join left nothing behind that changes the walks.
    Result second;
    JoinAgain(second);
    EXPECT_TRUE(second.joined);
    EXPECT_EQ(second.steps, first.steps);
}

}  // namespace
}  // namespace assembler_test_cpp
