// Typed positions that carry joined objects along: which objects a change
// lists, a chain of joined bodies moved and turned as one piece (anchored
// bodies and ground coords included, split joints, springs and forces left
// behind), a body hung below its neighbour moved once, an attachment point
// typed away from its partner and back, the moves refused with message 1903,
// every accepted move one undo step back to the world's bytes, and the
// position fields of the properties window making these moves.

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/Orientation.h"
#include "document/AttributeChangeRecord.h"
#include "document/C3DDoc.h"
#include "document/TActionMgr.h"
#include "document/dialogs/CPosPageHandler.h"
#include "document/dialogs/CValueEditDialog.h"
#include "interaction/TPositionChangeAction.h"
#include "model/ConstraintTypeTable.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TWorld.h"
#include "platform/Guard.h"
#include "resources/CommandIds.h"
#include "scripted_engine.h"
#include "support/tool_harness.h"

namespace position_change_action_test_cpp {
namespace {

using tool_test::ToolFixture;

// The same number is the id of the x edit field on the position page, which the last test types
// into.
const FourCC kX(1279u);
const FourCC kAngleZ(1053u);
// These two are given to a constraint and not to a coord: the record finds the first or second
// attachment and changes that coord's x on its body.
const FourCC kAt1X("At1X");
const FourCC kAt2X("At2X");
// Half of pi, as angles are typed in radians here.
constexpr double kQuarterTurn = 1.5707963267948966;
// Compared as a whole with the message shown, so even the two spaces after the first sentence
// count.
const char* const kWouldSplit =
    "You cannot move the objects this way because constraints would have to split.  Try moving one object at a time.";

::testing::AssertionResult At(const T3DObject* object, const Vector3& expected, double tolerance = 1e-12) {
    const Vector3 actual = object->GetWorldFrame().GetOrigin();
    if ((actual - expected).Length() <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << object->GetName() << " at (" << actual.x << ", " << actual.y << ", "
                                         << actual.z << ") instead of (" << expected.x << ", " << expected.y << ", "
                                         << expected.z << ")";
}

// A test builds bodies and joints at world points, types a value through a change record, checks
// where things ended up and then undoes the change against a snapshot taken before it.
class PositionChangeTest : public ToolFixture {
protected:
    TBoxBody* Body(const char* name, double x, double y, double z) {
        TBoxBody* box = AddBox(x, y, z, 0.2);
        // The name appears in the failure text of the position check, which tells the bodies of a
        // chain apart.
        box->SetName(name);
        return box;
    }
    // A coord at the world point, on the body (null: the ground).
    TCoord* CoordAt(T3DObject* body, double x, double y, double z) {
        TCoord* coord = AddCoord(x, y, z);
        // Casting a null pointer gives null, so such a coord simply stays on the ground. An object
        // that is no body leaves it there too.
        if (auto* onBody = dynamic_cast<TBodyBase*>(body)) coord->SetBody(onBody, true);
        return coord;
    }
    TConstraint* Link(long code, TCoord* a, TCoord* b, bool joined = true) {
        auto* constraint = new TConstraint(code);
        constraint->SetId(World().NewObjectId());
        World().AddChild(constraint);
        // The order of the two calls fixes the numbering: a becomes attachment 1 and b attachment
        // 2, which is what the attachment attributes go by.
        constraint->AddAttachment(a);
        constraint->AddAttachment(b);
        // Set last, when both attachments are in place. Passing false gives a split constraint,
        // whatever the distance between its coords.
        constraint->SetActive(joined);
        return constraint;
    }
    // A revolute joint between the two objects at the world point.
    TConstraint* Revolute(T3DObject* a, T3DObject* b, double x, double y, double z) {
        // C++ leaves open which of the two coords is created first, so a test should reach them
        // through the joint's attachments and not by the order they were made in.
        return Link(2004, CoordAt(a, x, y, z), CoordAt(b, x, y, z));
    }
    std::unique_ptr<AttachmentAttributeChange> Record(FourCC attribute, double value) {
        return MakePositionChange(cmd::kProperties, &World(), true, attribute, value, nullptr);
    }
    // Types the value as the position fields do; false when refused.
    bool Type(std::initializer_list<TWorldObject*> objects, FourCC attribute, double value) {
        std::unique_ptr<AttachmentAttributeChange> record = Record(attribute, value);
        // The list of objects has to be complete before the commit, as the whole change is worked
        // out and recorded in one go.
        for (TWorldObject* object : objects) record->AddObject(object);
        // The pointer is released because a committed change lives on as the undo step. A refusal
        // ends the guarded call early, and its false result is passed on.
        return ui::CallGuarded([&] { record.release()->Commit(); });
    }
    long Steps() { return Actions() ? Actions()->GetCount() : 0; }
    // One undo brings the world back to the bytes it had.
    ::testing::AssertionResult UndoneTo(const tool_test::Blocks& before) {
        // Checked first so that a missing step is reported as such, instead of appearing as a
        // difference between the worlds.
        if (!Actions() || !Actions()->CanUndo()) return ::testing::AssertionFailure() << "nothing to undo";
        Actions()->Undo();
        return SameWorld(before);
    }
};

// An object is left out when something above it is already listed, and it is dropped when
// something above it is added later. So a coord and its body give just the body, in either order.
TEST_F(PositionChangeTest, TheRecordListsEachMovedObjectOnceAndTheUpperOfAParentChain) {
    TBoxBody* box = Body("box", 0, 0, 0);
    TCoord* onBox = CoordAt(box, 0.1, 0, 0);
    TBoxBody* hung = Body("hung", 1, 0, 0);
    // Makes a chain of three levels, coord on hung on box, so that an ancestor that is not the
    // direct parent is tried as well.
    hung->SetParent(box, true);
    TCoord* onHung = CoordAt(hung, 1, 0.1, 0);
    TCoord* ground = CoordAt(nullptr, 2, 0, 0);
    // The coords lie at (1, 0.1, 0) and (2, 0, 0), so the constraint is made split rather than
    // joined.
    TConstraint* link = Link(2004, onHung, ground, false);
    // Built by hand because the helper adds two attachments, and this constraint needs to lack its
    // second.
    auto* single = new TConstraint(2004);
    single->SetId(World().NewObjectId());
    World().AddChild(single);
    single->AddAttachment(onBox);

    struct Case {
        const char* name;
        FourCC attribute;
        std::vector<TWorldObject*> added;
        std::vector<TWorldObject*> listed;
    } cases[] = {
        {"a coord, then its body", kX, {onBox, box}, {box}},
        {"a body, then its coord", kX, {box, onBox}, {box}},
        {"a coord two levels down, then the top", kX, {onHung, ground, box}, {ground, box}},
        {"the top, then a body below it", kX, {box, hung}, {box}},
        {"the same body twice", kX, {hung, hung}, {hung}},
        {"a constraint's first attachment", kAt1X, {link}, {onHung}},
        {"a constraint's second attachment", kAt2X, {link}, {ground}},
        {"a second attachment it does not have", kAt2X, {single}, {single}},
        {"an attachment and its body", kAt1X, {link, hung}, {hung}},
    };
    // In the third case the coord is listed first, then the ground coord, and adding the box
    // removes the coord again, which leaves the ground coord and the box. If the attachment asked
    // for does not exist, the constraint itself is listed.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Never committed, so the value 1.0 has no effect and the record is deleted at the end of
        // each round.
        std::unique_ptr<AttachmentAttributeChange> record = Record(c.attribute, 1.0);
        ASSERT_NE(dynamic_cast<TPositionChangeAction*>(record.get()), nullptr);
        for (TWorldObject* object : c.added) record->AddObject(object);
        std::vector<TWorldObject*> listed;
        // The record's list counts from 1, unlike the vector it is copied into.
        for (long i = 1; i <= record->GetObjects().GetCount(); ++i) listed.push_back(record->GetObjects()[i]);
        EXPECT_EQ(listed, c.listed);
    }
}

TEST_F(PositionChangeTest, AChainOfJoinedBodiesMovesAsOnePieceAndWhatIsNotJoinedStays) {
    TBoxBody* a = Body("A", 0, 0, 0);
    TBoxBody* b = Body("B", 1, 0, 0);
    TBoxBody* c = Body("C", 2, 0, 0);
    // Anchored, C is a body all the same: it goes with the chain.
    c->SetAnchored(true);
    TConstraint* ab = Revolute(a, b, 0.5, 0, 0);
    TConstraint* bc = Revolute(b, c, 1.5, 0, 0);
    TBoxBody* split = Body("split", 3, 0, 0);
    // Both coords lie at the same point, yet the joint is inactive. It shows that the active state
    // decides what is carried along, not the distance.
    TConstraint* splitJoint = Link(2004, CoordAt(c, 2.5, 0, 0), CoordAt(split, 2.5, 0, 0), false);
    TBoxBody* sprung = Body("sprung", 1, 1, 0);
    // The spring and the force below are both active, so it is their kind that keeps them from
    // carrying a body along.
    Link(constraint_codes::kSpringDamper, CoordAt(b, 1, 0.1, 0), CoordAt(sprung, 1, 0.9, 0));
    TBoxBody* pushed = Body("pushed", 0, -1, 0);
    Link(constraint_codes::kForce, CoordAt(a, 0, -0.1, 0), CoordAt(pushed, 0, -0.9, 0));
    const tool_test::Blocks before = WorldBlocks();

    // A goes from x = 0 to 1, so whatever is joined to it has to shift by 1 as well.
    ASSERT_TRUE(Type({a}, kX, 1.0));
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(At(a, Vector3(1, 0, 0)));
    EXPECT_TRUE(At(b, Vector3(2, 0, 0)));
    EXPECT_TRUE(At(c, Vector3(3, 0, 0)));
    // This is its starting place. C has moved onto the same point, which does not join the two.
    EXPECT_TRUE(At(split, Vector3(3, 0, 0)));
    EXPECT_TRUE(At(sprung, Vector3(1, 1, 0)));
    EXPECT_TRUE(At(pushed, Vector3(0, -1, 0)));
    // The joints inside the chain must still be joined, as their two coords moved by the same
    // amount.
    EXPECT_TRUE(ab->IsActive());
    EXPECT_TRUE(bc->IsActive());
    EXPECT_FALSE(splitJoint->IsActive());
    EXPECT_EQ(Steps(), 1);
    EXPECT_TRUE(UndoneTo(before));
}

TEST_F(PositionChangeTest, TurningABodyTurnsWhatIsJoinedToItAboutTheBody) {
    TBoxBody* a = Body("A", 0, 0, 0);
    TBoxBody* b = Body("B", 1, 0, 0);
    TConstraint* joint = Revolute(a, b, 1, 0, 0);
    const tool_test::Blocks before = WorldBlocks();

    ASSERT_TRUE(Type({a}, kAngleZ, kQuarterTurn));
    // B lies 1 along x from A, and a quarter turn about A's origin takes that offset to 1 along y.
    EXPECT_TRUE(At(b, Vector3(0, 1, 0)));
    Vector3 xAxis(1, 0, 0);
    // The position check says nothing about direction, so B's own x axis is followed too: it must
    // point along world y, which shows that B was turned and not just shifted.
    b->GetWorldFrame().GetOrientation().RotateVector(xAxis);
    EXPECT_NEAR(xAxis.x, 0.0, 1e-12);
    EXPECT_NEAR(xAxis.y, 1.0, 1e-12);
    EXPECT_TRUE(joint->IsActive());
    EXPECT_TRUE(UndoneTo(before));
}

TEST_F(PositionChangeTest, ABobCarriesTheGroundPivotItIsJoinedTo) {
    TCoord* pivot = CoordAt(nullptr, 0, 0, 0);
    TBoxBody* bob = Body("bob", 0, -1, 0);
    TConstraint* joint = Link(2004, pivot, CoordAt(bob, 0, 0, 0));
    const tool_test::Blocks before = WorldBlocks();

    ASSERT_TRUE(Type({bob}, kX, 2.0));
    EXPECT_TRUE(At(bob, Vector3(2, -1, 0)));
    // Only the bob was typed, from x = 0 to 2. The ground coord takes the same shift of 2 although
    // no body carries it.
    EXPECT_TRUE(At(pivot, Vector3(2, 0, 0)));
    // It is moved as a ground coord and must not end up hanging below the bob.
    EXPECT_EQ(pivot->GetParent(), nullptr);
    EXPECT_TRUE(joint->IsActive());
    EXPECT_TRUE(UndoneTo(before));
}

TEST_F(PositionChangeTest, ABodyHungBelowItsJoinedNeighbourMovesOnce) {
    TBoxBody* a = Body("A", 0, 0, 0);
    TBoxBody* b2 = Body("B2", 1, 0, 0);
    TBoxBody* b1 = Body("B1", 2, 0, 0);
    // B1 can now be reached in two ways, as a child of B2 and through its joint with B2.
    b1->SetParent(b2, true);
    TConstraint* below = Revolute(b1, b2, 1.5, 0, 0);
    Revolute(b2, a, 0.5, 0, 0);
    const tool_test::Blocks before = WorldBlocks();

    ASSERT_TRUE(Type({a}, kX, 1.0));
    EXPECT_TRUE(At(b2, Vector3(2, 0, 0)));
    // One shift of 1 takes B1 from 2 to 3. If it were moved with its parent and again for its
    // joint, it would land at 4.
    EXPECT_TRUE(At(b1, Vector3(3, 0, 0)));
    EXPECT_TRUE(below->IsActive());
    EXPECT_TRUE(UndoneTo(before));
}

TEST_F(PositionChangeTest, ABodyHungBelowAnotherCarriesWhatIsJoinedToItAndLeavesItsParent) {
    TBoxBody* parent = Body("parent", 0, 0, 0);
    TBoxBody* hung = Body("hung", 1, 0, 0);
    hung->SetParent(parent, true);
    TCoord* pivot = CoordAt(nullptr, 1, 1, 0);
    TConstraint* joint = Link(2004, pivot, CoordAt(hung, 1, 1, 0));
    const tool_test::Blocks before = WorldBlocks();

    // x in the parent's frame.
    ASSERT_TRUE(Type({hung}, kX, 2.0));
    // The parent sits unturned at the origin, so x = 2 in its frame is also x = 2 in the world.
    EXPECT_TRUE(At(hung, Vector3(2, 0, 0)));
    EXPECT_TRUE(At(pivot, Vector3(2, 1, 0)));
    // A child carries what is joined to it, but hanging below a parent is no joint, so the parent
    // stays behind.
    EXPECT_TRUE(At(parent, Vector3(0, 0, 0)));
    EXPECT_TRUE(joint->IsActive());
    EXPECT_TRUE(UndoneTo(before));
}

TEST_F(PositionChangeTest, AnAttachmentTypedAwayFromItsPartnerSplitsAndTypedBackJoins) {
    TBoxBody* a = Body("A", 0, 0, 0);
    TBoxBody* b = Body("B", 1.5, 0, 0);
    // The joint lies at world x = 1 and B at 1.5, so the second coord starts at x = -0.5 on B.
    TConstraint* joint = Revolute(a, b, 1, 0, 0);
    TCoord* first = joint->GetAttachment(1);
    TCoord* second = joint->GetAttachment(2);
    const tool_test::Blocks joined = WorldBlocks();

    // "At2X" is the second coord's x on its body.
    ASSERT_TRUE(Type({joint}, kAt2X, 0.0));
    // With x = 0 on B the coord sits at B's origin, 0.5 away from its partner. Neither body
    // follows, and the joint splits.
    EXPECT_TRUE(At(second, Vector3(1.5, 0, 0)));
    EXPECT_TRUE(At(first, Vector3(1, 0, 0)));
    EXPECT_TRUE(At(a, Vector3(0, 0, 0)));
    EXPECT_TRUE(At(b, Vector3(1.5, 0, 0)));
    EXPECT_FALSE(joint->IsActive());
    const tool_test::Blocks split = WorldBlocks();

    // Gives 1.5 - 0.5 = 1 in the world, back on the partner, and this alone must join the two
    // again.
    ASSERT_TRUE(Type({joint}, kAt2X, -0.5));
    EXPECT_TRUE(At(second, Vector3(1, 0, 0)));
    EXPECT_TRUE(joint->IsActive());
    EXPECT_EQ(Steps(), 2);
    // The steps come off in reverse order, so the split state has to be met before the joined one.
    EXPECT_TRUE(UndoneTo(split));
    EXPECT_TRUE(UndoneTo(joined));
}

TEST_F(PositionChangeTest, AMoveThatWouldPullJoinedObjectsApartIsRefusedAndChangesNothing) {
    TBoxBody* a = Body("A", 0, 0, 0);
    TBoxBody* b = Body("B", 1, 0, 0);
    TBoxBody* c = Body("C", 2, 0, 0);
    Revolute(a, b, 0.5, 0, 0);
    // Kept because two cases need it: one edits its second coord, which is on C, and the other
    // edits the constraint itself.
    TConstraint* bc = Revolute(b, c, 1.5, 0, 0);
    TCoord* pivot = CoordAt(nullptr, 5, 0, 0);
    TBoxBody* bob = Body("bob", 5, -1, 0);
    Link(2004, pivot, CoordAt(bob, 5, 0, 0));
    TBoxBody* other = Body("other", 6, 0, 0);
    TBoxBody* hung = Body("hung", 7, 0, 0);
    hung->SetParent(other, true);
    // Links the bob to the body that has another hung below it, so the bob carries that one too
    // without a joint of its own to it.
    Revolute(bob, other, 5.5, 0, 0);

    // The same value is typed for every edited object. With x = 3, A would have to go 3 to the
    // right but B only 2, and the joint between them cannot stay joined.
    struct Case {
        const char* name;
        std::vector<TWorldObject*> edited;
        FourCC attribute;
    } cases[] = {
        {"two bodies joined to each other", {a, b}, kX},
        {"the two ends of a chain", {c, a}, kX},
        {"a body and the ground coord it carries", {bob, pivot}, kX},
        {"a body and a coord on a body it carries", {a, bc->GetAttachment(2)}, kX},
        {"a body and a body below one it carries", {bob, hung}, kX},
        {"a body and the attachment of a joint it carries", {bc, a}, kAt2X},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Messages pile up over the cases, and each case must show exactly one.
        messages.messages.clear();
        const tool_test::Blocks before = WorldBlocks();
        std::unique_ptr<AttachmentAttributeChange> record = Record(k.attribute, 3.0);
        for (TWorldObject* object : k.edited) record->AddObject(object);
        EXPECT_FALSE(ui::CallGuarded([&] { record.release()->Commit(); }));
        EXPECT_EQ(MessageTexts(), std::vector<std::string>{kWouldSplit});
        EXPECT_TRUE(SameWorld(before));
        // Holds for each case in turn, as a refused change must not leave a step behind for the
        // next one.
        EXPECT_EQ(Steps(), 0);
    }
}

// The page of the properties window: the x field and one to move on to.
ui::DialogTemplate PositionPage() {
    ui::DialogTemplate t;
    t.id = 9401;
    t.caption = "Pos";
    // The second field is there only to take the focus, since a value is entered when the focus
    // leaves its field.
    for (int field : {1279, 1046}) {
        t.controls.push_back({field, ui::ControlKind::Edit, "", {}, 0});
        // Each edit field is followed by a text control without an id.
        t.controls.push_back({ui::kIdNone, ui::ControlKind::StaticText, "", {}, 0});
    }
    return t;
}

TEST_F(PositionChangeTest, TheXFieldOfThePositionPageMovesTheChainInOneStep) {
    TBoxBody* a = Body("A", 0, 0, 0);
    TBoxBody* b = Body("B", 1, 0, 0);
    TBoxBody* c = Body("C", 2, 0, 0);
    Revolute(a, b, 0.5, 0, 0);
    Revolute(b, c, 1.5, 0, 0);
    const tool_test::Blocks before = WorldBlocks();

    CValueEditDialog dialog(cmd::kProperties);
    // Added before the window is created, so the fields can be filled from it: the x field then
    // starts at A's x, 0.
    dialog.AddObject(a);
    new CPosPageHandler(&dialog);  // the binder deletes it
    dialog.Create(PositionPage());
    EXPECT_EQ(dialog.GetControl(1279).GetText(), "0");
    dialog.GetModel().UserFocus(1279);
    // The scripted engine reads every number typed as the one it is given.
    scripted::Script script;
    // Has to agree with the text typed below, because the number used comes from here.
    script.parseValue = 2.0;
    scripted::SetScript(script);
    dialog.GetModel().UserSetText(1279, "2");
    dialog.GetModel().UserFocus(1046);  // Tab
    // Lets queued messages run before the field and the world are looked at.
    loop.PumpUntilIdle();
    EXPECT_EQ(dialog.GetControl(1279).GetText(), "2");

    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(At(a, Vector3(2, 0, 0)));
    EXPECT_TRUE(At(b, Vector3(3, 0, 0)));
    // A went from 0 to 2, so the whole chain shifts by 2 and C ends at 4, just as when the change
    // record is committed directly.
    EXPECT_TRUE(At(c, Vector3(4, 0, 0)));
    EXPECT_EQ(Steps(), 1);
    EXPECT_TRUE(UndoneTo(before));
}

}  // namespace
}  // namespace position_change_action_test_cpp
