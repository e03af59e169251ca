// The body builder and Create Connecting Body: the two ends follow the
// selection (order, anything but two distinct coords, deselection, a coord
// destroyed), coincident ends, the rotation that carries z onto a direction,
// the command's state, the body it builds between a ground coord and a coord
// on a body as one undo step named "Create body", and the refusal of
// coincident ends with one message and nothing made.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/Orientation.h"
#include "core/StringTable.h"
#include "document/C3DDoc.h"
#include "document/TActionMgr.h"
#include "document/TSelectMgr.h"
#include "interaction/CConnectingBodyHandler.h"
#include "interaction/TBodyBldr.h"
#include "model/ConstraintTypeTable.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TCylinderBody.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/Guard.h"
#include "resources/CommandIds.h"
#include "support/tool_harness.h"

namespace body_builder_test_cpp {
namespace {

using tool_test::ToolFixture;

constexpr uint32_t kCreateBody = CConnectingBodyHandler::kCommand;

::testing::AssertionResult Near(const Vector3& actual, const Vector3& expected, double tolerance = 1e-12) {
    // The bound is inclusive, so a tolerance of 0 is usable and asks for an exactly equal vector;
    // the origin checks rely on that.
    if ((actual - expected).Length() <= tolerance) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") instead of ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// Where the frame's z axis points, in world axes.
Vector3 AxisOf(const CoordinateFrame& frame) {
    // RotateVector changes its argument in place, so the unit z vector goes in and its world
    // direction comes out.
    Vector3 z(0, 0, 1);
    frame.GetOrientation().RotateVector(z);
    return z;
}

// Finds the builder and the selection manager in the fixture's world by tag. The tests change only
// the selection and the objects, then read the builder, so its ends must follow without being
// told.
class BodyBuilderTest : public ToolFixture {
protected:
    BodyBuilderTest() {
        // The cast gives null both for a missing object and for one of another type. The first
        // test asserts on both pointers.
        builder = dynamic_cast<TBodyBldr*>(World().FindObjectByTag(FourCC("mkbd")));
        selection = dynamic_cast<TSelectMgr*>(World().FindObjectByTag(FourCC("Sele")));
    }

    // Selects the objects in this order, alone.
    void Select(std::initializer_list<TWorldObject*> objects) {
        // Clearing first makes the selection exactly the given list, and the order of the
        // SetSelected calls then decides which coord becomes end 1.
        selection->DeselectAll();
        for (TWorldObject* object : objects) object->SetSelected(true);
    }
    bool Enabled(uint32_t id) {
        ui::CmdUI state(id);
        // The document must handle the update, so a false result from this helper means a disabled
        // command and not one that nobody answered.
        EXPECT_TRUE(document->OnCmdMsg(id, ui::kUpdateCode, &state)) << id;
        return state.IsEnabled();
    }
    std::string MenuText(uint32_t id) {
        ui::CmdUI state(id);
        document->OnCmdMsg(id, ui::kUpdateCode, &state);
        // A command that sets no text gives an empty string, so a comparison with the expected
        // menu text fails instead of throwing.
        return state.text.value_or("");
    }
    // As the main frame carries a menu command out: a failure is shown.
    void Choose(uint32_t id) {
        // If the command throws, the inner expectation is never evaluated, so a refused command
        // can be chosen here and judged by its message.
        ui::CallGuarded([&] { EXPECT_TRUE(document->OnCmdMsg(id, ui::kCommandCode, nullptr)); });
    }
    template <class T>
    std::vector<T*> AllOf() {
        std::vector<T*> found;
        const ObservableList& children = World().GetChildren();
        // The child list counts from 1, so the last index is the count itself. Results keep child
        // order, which the rod test uses to pick out the newest constraint.
        for (long i = 1; i <= children.GetCount(); ++i)
            if (auto* object = dynamic_cast<T*>(children[i])) found.push_back(object);
        return found;
    }
    TCoord* AddCoordOn(TBoxBody* body, double x, double y, double z) {
        TCoord* coord = AddCoord(x, y, z);
        coord->SetBody(body, true);
        return coord;
    }

    // Neither pointer owns its object. A test that destroys one must reset the pointer.
    TBodyBldr* builder = nullptr;
    TSelectMgr* selection = nullptr;
};

TEST_F(BodyBuilderTest, TheEndsAreExactlyTwoDistinctSelectedCoordsInTheOrderChosen) {
    ASSERT_NE(builder, nullptr);
    ASSERT_NE(selection, nullptr);
    TCoord* c1 = AddCoord(0, 0, 0);
    TCoord* c2 = AddCoord(1, 0, 0);
    TCoord* c3 = AddCoord(2, 0, 0);
    TBoxBody* body = AddBox(0, 0, 3, 1);

    // A null end1 stands for a case without ends, and the expected HasTwoEnds is derived from it.
    struct Case {
        const char* name;
        std::vector<TWorldObject*> selected;
        TCoord* end1;
        TCoord* end2;
    } cases[] = {
        {"c1 then c2", {c1, c2}, c1, c2},
        {"c2 then c1", {c2, c1}, c2, c1},
        {"c1 alone", {c1}, nullptr, nullptr},
        {"two coords and a body", {c1, c2, body}, nullptr, nullptr},
        {"a body and two coords", {body, c1, c2}, nullptr, nullptr},
        {"three coords", {c1, c2, c3}, nullptr, nullptr},
        {"nothing", {}, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        selection->DeselectAll();
        // In the case of two coords and a body, the first two steps already form a valid pair, so
        // the third must clear both ends again.
        for (TWorldObject* object : c.selected) object->SetSelected(true);
        // Proves that the selection really holds the case's objects, so that null ends cannot come
        // from a selection that failed.
        ASSERT_EQ(selection->GetSelection().GetCount(), static_cast<long>(c.selected.size()));
        EXPECT_EQ(builder->GetEnd(1), c.end1);
        EXPECT_EQ(builder->GetEnd(2), c.end2);
        EXPECT_EQ(builder->HasTwoEnds(), c.end1 != nullptr);
        // Ends are numbered 1 and 2. The neighbouring numbers give null even while both ends are
        // set.
        EXPECT_EQ(builder->GetEnd(0), nullptr);
        EXPECT_EQ(builder->GetEnd(3), nullptr);
    }

    // Emptying the selection, or destroying a chosen coord, clears them.
    Select({c1, c2});
    ASSERT_TRUE(builder->HasTwoEnds());
    selection->DeselectAll();
    EXPECT_FALSE(builder->HasTwoEnds());
    EXPECT_EQ(builder->GetEnd(1), nullptr);
    Select({c1, c3});
    ASSERT_TRUE(builder->HasTwoEnds());
    World().RemoveChild(c3);
    c3->Destroy();
    // Only end 2 was destroyed and c1 was not deselected, yet both ends must go: there is never a
    // single end left.
    EXPECT_FALSE(builder->HasTwoEnds());
    EXPECT_EQ(builder->GetEnd(1), nullptr);
    EXPECT_EQ(builder->GetEnd(2), nullptr);
}

TEST_F(BodyBuilderTest, EndsCloserThanATenThousandthOfAMillimetreCoincide) {
    TCoord* c1 = AddCoord(0.5, -1, 2);
    // The pair 1e-6 apart must coincide and the pair 2e-5 apart must not, so the limit lies
    // between these distances.
    TCoord* near = AddCoord(0.5 + 1e-6, -1, 2);
    TCoord* apart = AddCoord(0.5, -1, 2 + 2e-5);
    Select({c1, near});
    EXPECT_TRUE(builder->AreEndsCoincident());
    Select({c1, apart});
    EXPECT_FALSE(builder->AreEndsCoincident());
    Select({c1});
    // With one coord there are no ends to compare, which counts as not coincident.
    EXPECT_FALSE(builder->AreEndsCoincident());
}

TEST_F(BodyBuilderTest, TheRotationCarriesZOntoTheDirectionAndKeepsTheOrigin) {
    // Includes z itself and its opposite, where the cross product with z vanishes and gives no
    // axis to turn about.
    const Vector3 directions[] = {{1, 0, 0},  {-1, 0, 0}, {0, 1, 0},   {0, -1, 0},
                                  {0, 0, 1},  {0, 0, -1}, {1, 2, 3},   {-3, 0.5, -2}};
    for (const Vector3& d : directions) {
        SCOPED_TRACE(::testing::Message() << d.x << ", " << d.y << ", " << d.z);
        const double origin[3] = {4, 5, 6};
        // Starts from an arbitrary rotation, so the result cannot depend on the frame having been
        // level before.
        CoordinateFrame frame(Orientation(0.3, -0.2, 1.1), origin);
        const double direction[3] = {d.x, d.y, d.z};
        builder->RotationFromDirection(direction, frame);
        // Directions need not be unit length: (1, 2, 3) has length 3.742, so z must point along
        // (0.267, 0.535, 0.802). The turn about that axis is left unchecked.
        EXPECT_TRUE(Near(AxisOf(frame), d * (1.0 / d.Length())));
        EXPECT_TRUE(Near(frame.GetOrigin(), Vector3(4, 5, 6), 0));
    }
    const double origin[3] = {1, 2, 3};
    CoordinateFrame frame(Orientation(0.3, -0.2, 1.1), origin);
    const double zero[3] = {0, 0, 0};
    builder->RotationFromDirection(zero, frame);
    // A zero direction resets the rotation to identity instead of keeping the old one. The
    // orientation is paired with a zero origin so that only the rotation is judged.
    EXPECT_TRUE(CoordinateFrame(frame.GetOrientation(), zero).IsIdentity());
    EXPECT_TRUE(Near(frame.GetOrigin(), Vector3(1, 2, 3), 0));
}

TEST_F(BodyBuilderTest, TheCommandIsEnabledForTwoCoordsOnly) {
    TCoord* c1 = AddCoord(0, 0, 0);
    TCoord* c2 = AddCoord(0, 0, 2);
    TBoxBody* body = AddBox(3, 0, 0, 1);
    Select({c1, c2});
    EXPECT_TRUE(Enabled(kCreateBody));
    Select({c1});
    EXPECT_FALSE(Enabled(kCreateBody));
    // Two coords among the selected objects are not enough; the extra body disables the command.
    Select({c1, c2, body});
    EXPECT_FALSE(Enabled(kCreateBody));
}

TEST_F(BodyBuilderTest, ARodFromAGroundCoordToACoordOnABodyIsOneUndoStepNamedCreateBody) {
    TBoxBody* b = AddBox(0, 0, 2.5, 1);
    TCoord* onGround = AddCoord(0, 0, 0);
    TCoord* onB = AddCoordOn(b, 0, 0, 2);
    // The ground coord is chosen first and so is end 1, which the checks below expect as the rod's
    // lower end.
    Select({onGround, onB});
    // Taken after the setup, since undoing must lead back to exactly this state.
    const tool_test::Blocks before = WorldBlocks();
    const size_t coords = AllOf<TCoord>().size();
    const size_t constraints = AllOf<TConstraint>().size();

    Choose(kCreateBody);
    EXPECT_TRUE(messages.messages.empty());
    const std::vector<TCylinderBody*> cylinders = AllOf<TCylinderBody>();
    ASSERT_EQ(cylinders.size(), 1u);
    TCylinderBody* rod = cylinders[0];
    EXPECT_NEAR(rod->GetRadius(), 0.2, 1e-15);
    EXPECT_NEAR(rod->GetHeight(), 2.0, 1e-15);
    // The ends lie at z = 0 and z = 2, so the rod is 2 high and its origin sits midway at z = 1.
    EXPECT_TRUE(Near(rod->GetWorldFrame().GetOrigin(), Vector3(0, 0, 1)));
    EXPECT_TRUE(Near(AxisOf(rod->GetWorldFrame()), Vector3(0, 0, 1)));

    // The ground coord is the rod's lower end now, where it was.
    EXPECT_EQ(onGround->GetBody(), rod);
    EXPECT_TRUE(Near(onGround->GetWorldFrame().GetOrigin(), Vector3(0, 0, 0)));
    // B's coord stays on B, held by one new joined spherical joint to one
    // new coord on the rod's upper end.
    EXPECT_EQ(onB->GetBody(), b);
    // One coord more, not two, because the ground coord is reused for the lower end.
    ASSERT_EQ(AllOf<TCoord>().size(), coords + 1);
    const std::vector<TConstraint*> all = AllOf<TConstraint>();
    ASSERT_EQ(all.size(), constraints + 1);
    TConstraint* joint = all.back();
    EXPECT_EQ(joint->GetTypeCode(), constraint_codes::kSpherical);
    EXPECT_TRUE(joint->IsActive());
    ASSERT_EQ(joint->GetAttachmentCount(), 2);
    // Attachments count from 1: the rod's new coord comes first, the coord that was selected
    // second.
    TCoord* upper = joint->GetAttachment(1);
    EXPECT_EQ(upper->GetBody(), rod);
    EXPECT_TRUE(Near(upper->GetWorldFrame().GetOrigin(), Vector3(0, 0, 2)));
    EXPECT_EQ(joint->GetAttachment(2), onB);

    EXPECT_EQ(MenuText(cmd::kUndo), "Undo Create body\tCtrl+Z");
    // A single undo must remove the rod, its coord and the joint, and also give the ground coord
    // back its former body.
    Choose(cmd::kUndo);
    EXPECT_TRUE(AllOf<TCylinderBody>().empty());
    EXPECT_TRUE(SameWorld(before));
}

TEST_F(BodyBuilderTest, CoincidentEndsShowOneMessageAndMakeNothing) {
    TCoord* a = AddCoord(0, 0, 0);
    TCoord* b = AddCoord(1, 0, 0);
    Select({a, b});
    Choose(kCreateBody);
    // This first rod leaves one step to undo, so the checks at the end can show that a refusal
    // neither adds a step nor drops an earlier one.
    ASSERT_EQ(Actions()->GetCount(), 1);

    TCoord* c = AddCoord(5, 5, 5);
    TCoord* d = AddCoord(5, 5, 5 + 1e-6);
    Select({c, d});
    // Taken after c and d are added, so any later difference comes from the refused command.
    const tool_test::Bytes before = WorldBytes();
    const long children = World().GetChildCount();
    Choose(kCreateBody);
    EXPECT_EQ(MessageTexts(), std::vector<std::string>{LoadStringResource(strings::kNoErrorMessage).value()});
    EXPECT_EQ(World().GetChildCount(), children);
    EXPECT_EQ(WorldBytes(), before);
    EXPECT_EQ(Actions()->GetCount(), 1);
    EXPECT_TRUE(Actions()->CanUndo());
}

TEST_F(BodyBuilderTest, TheSelectionManagerGoingFirstLeavesTheBuilderWithoutEnds) {
    TCoord* c1 = AddCoord(0, 0, 0);
    TCoord* c2 = AddCoord(0, 0, 1);
    Select({c1, c2});
    ASSERT_TRUE(builder->HasTwoEnds());
    // The list goes with its manager without a notice of its own.
    World().RemoveChild(selection);
    selection->Destroy();
    // The fixture's pointer would dangle otherwise. Select cannot be used after this.
    selection = nullptr;
    EXPECT_FALSE(builder->HasTwoEnds());
    // The command is still answered by the document without a selection manager, but as disabled.
    EXPECT_FALSE(Enabled(kCreateBody));
}

}  // namespace
}  // namespace body_builder_test_cpp
