// The point-body joiner and Attach / Detach Coord: which command the
// selection allows, the state following a coord moved to another body by
// something else, attaching (two coords at once, and through the menu) and
// detaching, each keeping the coords' world place as one undo step, and the
// joiner outliving the selection manager.

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/ObservableList.h"
#include "core/Orientation.h"
#include "document/C3DDoc.h"
#include "document/TActionMgr.h"
#include "document/TAttachCoordAction.h"
#include "document/TSelectMgr.h"
#include "interaction/TPointBodyJoiner.h"
#include "model/TBoxBody.h"
#include "model/TCoord.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/Guard.h"
#include "resources/CommandIds.h"
#include "support/tool_harness.h"

namespace point_body_joiner_test_cpp {
namespace {

using tool_test::ToolFixture;

constexpr uint32_t kAttach = TPointBodyJoiner::kAttachCommand;
// Both ids are sent through the document's command routing and passed straight to the joiner, so
// the tests can compare the two answers.
constexpr uint32_t kDetach = TPointBodyJoiner::kDetachCommand;

::testing::AssertionResult At(const TCoord* coord, const Vector3& expected) {
    const Vector3 actual = coord->GetWorldFrame().GetOrigin();
    // The distance is held against a tolerance rather than tested for equality, because a place
    // worked out again through a body's frame can differ in its last bits. A NaN distance fails
    // the comparison and so counts as a miss.
    if ((actual - expected).Length() <= 1e-12) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << ") instead of ("
                                         << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

// At (x, y, z), turned about z.
CoordinateFrame Frame(double x, double y, double z, double turn = 0) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(Orientation(0, 0, turn), origin);
}

// Each test arranges coords and boxes, selects some of them and then asks for or gives commands
// through the document. The joiner is never told about the selection by the test; it has to follow
// it by itself.
class PointBodyJoinerTest : public ToolFixture {
protected:
    PointBodyJoinerTest() {
        // Both objects are looked up in the world by tag. The cast yields null if the tag finds
        // nothing or an object of another type, which the first test asserts against.
        joiner = dynamic_cast<TPointBodyJoiner*>(World().FindObjectByTag(TPointBodyJoiner::kTag));
        selection = dynamic_cast<TSelectMgr*>(World().FindObjectByTag(FourCC("Sele")));
    }

    // The old selection is cleared first and the objects are then selected in list order. That
    // order matters, since the joiner keeps its coords in it.
    void Select(std::initializer_list<TWorldObject*> objects) {
        selection->DeselectAll();
        for (TWorldObject* object : objects) object->SetSelected(true);
    }
    bool Enabled(uint32_t id) {
        ui::CmdUI state(id);
        // The routing has to report the command as handled. Without this check, a command that
        // nobody answers could pass for one that is merely disabled.
        EXPECT_TRUE(document->OnCmdMsg(id, ui::kUpdateCode, &state)) << id;
        return state.IsEnabled();
    }
    std::string MenuText(uint32_t id) {
        ui::CmdUI state(id);
        document->OnCmdMsg(id, ui::kUpdateCode, &state);
        // The text is optional and stays unset unless a handler fills it in, which reads here as
        // an empty string.
        return state.text.value_or("");
    }
    void Choose(uint32_t id) {
        // The command must count as handled even when it is disabled, as the test that gives a
        // disabled Attach relies on.
        ui::CallGuarded([&] { EXPECT_TRUE(document->OnCmdMsg(id, ui::kCommandCode, nullptr)); });
    }
    TCoord* CoordOn(TBoxBody* body, double x, double y, double z) {
        TCoord* coord = AddCoord(x, y, z);
        // The coord is made at the world point first and put on the body afterwards, so x, y and z
        // are world coordinates and not the body's. With a null body it stays on the ground.
        if (body) coord->SetBody(body, true);
        return coord;
    }
    // A missing action manager counts as no steps.
    long Steps() { return Actions() ? Actions()->GetCount() : 0; }

    TPointBodyJoiner* joiner = nullptr;
    TSelectMgr* selection = nullptr;
};

// Attach needs exactly one coord and exactly one body that the coord is not already on. Detach
// needs exactly one coord, on a body, with its own body or no single body chosen beside it. Two
// coords rule out both commands.
TEST_F(PointBodyJoinerTest, TheSelectionDecidesWhichCommandIsEnabled) {
    ASSERT_NE(joiner, nullptr);
    ASSERT_NE(selection, nullptr);
    TBoxBody* box = AddBox(0, 0, 0, 1);
    TBoxBody* other = AddBox(3, 0, 0, 1);
    TCoord* onGround = AddCoord(0, 2, 0);
    TCoord* onOther = CoordOn(other, 3, 0.5, 0);
    TCoord* onBox = CoordOn(box, 0, 0.5, 0);

    struct Case {
        const char* name;
        // Selected from first to last, so the same objects can be listed in different orders to
        // show whether the order matters.
        std::vector<TWorldObject*> selected;
        bool attach;
        bool detach;
    } cases[] = {
        {"a coord on another body and a box", {onOther, box}, true, false},
        {"a box and a coord on the ground", {box, onGround}, true, false},
        {"a coord on the box and the box", {onBox, box}, false, true},
        {"a coord alone on a body", {onOther}, false, true},
        {"a coord alone on the ground", {onGround}, false, false},
        {"two coords", {onBox, onOther}, false, false},
        {"two coords and a box", {onGround, onOther, box}, false, false},
        // A second body leaves none chosen: the coord alone decides.
        {"a coord on a body and two bodies", {onOther, box, other}, false, true},
        {"two bodies and then a coord on a body", {box, other, onOther}, false, true},
        {"two bodies and a coord on the ground", {box, other, onGround}, false, false},
        {"a body alone", {box}, false, false},
        {"nothing", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without this the objects of the previous case would stay selected and be counted in the
        // next one.
        selection->DeselectAll();
        for (TWorldObject* object : c.selected) object->SetSelected(true);
        EXPECT_EQ(Enabled(kAttach), c.attach);
        EXPECT_EQ(Enabled(kDetach), c.detach);
        // Asked of the joiner directly as well, so that a wrong answer can be told apart from a
        // fault in the routing.
        EXPECT_EQ(joiner->IsCommandEnabled(kAttach), c.attach);
        EXPECT_EQ(joiner->IsCommandEnabled(kDetach), c.detach);
    }

    // What the joiner keeps, in selection order; other commands are never its.
    Select({onOther, box, onGround});
    // The box selected between the two coords takes no place in this list, whose indices start at
    // 1.
    ASSERT_EQ(joiner->GetCoords().GetCount(), 2);
    EXPECT_EQ(joiner->GetCoords()[1], onOther);
    EXPECT_EQ(joiner->GetCoords()[2], onGround);
    EXPECT_EQ(joiner->GetBody(), box);
    // This selection allows Attach, so the refusal that follows comes from the command id and not
    // from the selection.
    Select({onOther, box});
    EXPECT_FALSE(joiner->IsCommandEnabled(32836));
}

TEST_F(PointBodyJoinerTest, ACoordMovedToAnotherBodyBySomethingElseChangesTheState) {
    TBoxBody* box = AddBox(0, 0, 0, 1);
    TBoxBody* other = AddBox(3, 0, 0, 1);
    TCoord* coord = CoordOn(other, 3, 0.5, 0);
    Select({coord, box});
    ASSERT_TRUE(Enabled(kAttach));
    ASSERT_FALSE(Enabled(kDetach));
    const long notices = selection->GetSelection().GetCount();

    // No selection notice: the coord announces its new body.
    coord->SetBody(box, true);
    // The unchanged count shows that the selection itself was not touched, so the new state can
    // only come from the coord's change of body.
    EXPECT_EQ(selection->GetSelection().GetCount(), notices);
    EXPECT_FALSE(Enabled(kAttach));
    EXPECT_TRUE(Enabled(kDetach));
    // Off every body, the coord is again one that the selected box could take, so Attach returns.
    coord->SetBody(nullptr, true);
    EXPECT_TRUE(Enabled(kAttach));
    EXPECT_FALSE(Enabled(kDetach));
}

TEST_F(PointBodyJoinerTest, AttachingKeepsTheCoordsInPlaceAndIsOneUndoStep) {
    TBoxBody* box = AddBox(1, 1, 0, 1);
    TBoxBody* other = AddBox(-3, 0, 0, 1);
    TCoord* onGround = AddCoord(1, 1.5, 0);
    TCoord* onOther = CoordOn(other, -3, 0, 0.5);
    // The body is moved after the coord was put on it. The coord sits 0.5 up the axis of the turn,
    // so its place becomes (-3, 1, 0.5), while its orientation turns with the body.
    other->SetWorldFrame(Frame(-3, 1, 0, 0.7));
    const Vector3 otherPlace = onOther->GetWorldFrame().GetOrigin();

    // Two coords at once: the action itself, as the command allows one only.
    Select({onGround, box, onOther});
    ASSERT_FALSE(Enabled(kAttach));
    // Taken once the scene and the selection are ready, so the comparison after the undo covers
    // the action alone.
    const tool_test::Blocks before = WorldBlocks();
    ui::CallGuarded([&] { (new TAttachCoordAction(kAttach, joiner))->Commit(); });
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_EQ(onGround->GetBody(), box);
    EXPECT_EQ(onOther->GetBody(), box);
    // The coord must also hang below its new body in the object tree, not just name it as its
    // body.
    EXPECT_EQ(onOther->GetParent(), box);
    EXPECT_TRUE(At(onGround, Vector3(1, 1.5, 0)));
    EXPECT_TRUE(At(onOther, otherPlace));
    // Two coords were moved, yet a single undo has to bring both back.
    EXPECT_EQ(Steps(), 1);
    Choose(cmd::kUndo);
    EXPECT_TRUE(SameWorld(before));
    EXPECT_EQ(onOther->GetBody(), other);

    // Through the menu: one coord, named in the Edit menu.
    Select({onGround, box});
    ASSERT_TRUE(Enabled(kAttach));
    Choose(kAttach);
    EXPECT_EQ(onGround->GetBody(), box);
    EXPECT_TRUE(At(onGround, Vector3(1, 1.5, 0)));
    EXPECT_EQ(MenuText(cmd::kUndo), "Undo Attach Coord\tCtrl+Z");
    // Carried by the box from now on.
    box->SetWorldFrame(Frame(2, 1, 0));
    // The box went from (1, 1, 0) to (2, 1, 0) and the coord keeps its offset of (0, 0.5, 0),
    // which gives (2, 1.5, 0).
    EXPECT_TRUE(At(onGround, Vector3(2, 1.5, 0)));
}

TEST_F(PointBodyJoinerTest, DetachingLeavesTheCoordWhereItWasOnTheGround) {
    TBoxBody* box = AddBox(0, 0, 0, 1);
    TCoord* coord = CoordOn(box, 0.5, 0, 0);
    // Moved and turned so that the coord's place on the box differs from its place in the world. A
    // detach that kept the local numbers would drop it at (0.5, 0, 0).
    box->SetWorldFrame(Frame(4, -1, 2, 1.2));
    const Vector3 place = coord->GetWorldFrame().GetOrigin();
    Select({coord});
    const tool_test::Blocks before = WorldBlocks();
    ASSERT_TRUE(Enabled(kDetach));
    Choose(kDetach);
    EXPECT_EQ(coord->GetBody(), nullptr);
    EXPECT_EQ(coord->GetParent(), nullptr);
    EXPECT_TRUE(At(coord, place));
    EXPECT_EQ(MenuText(cmd::kUndo), "Undo Detach Coord\tCtrl+Z");
    // Now on the ground, the coord alone allows neither command.
    EXPECT_FALSE(Enabled(kDetach));
    EXPECT_FALSE(Enabled(kAttach));
    Choose(cmd::kUndo);
    EXPECT_TRUE(SameWorld(before));
    EXPECT_EQ(coord->GetBody(), box);
}

TEST_F(PointBodyJoinerTest, ADisabledCommandGivenAnywayChangesNothing) {
    TBoxBody* box = AddBox(0, 0, 0, 1);
    TCoord* coord = CoordOn(box, 0.5, 0, 0);
    // Attach with no body chosen would take the coord off its body.
    Select({coord});
    // The coord is alone and on a body, so Detach is the enabled command here and Attach is not.
    const tool_test::Bytes before = WorldBytes();
    Choose(kAttach);
    EXPECT_EQ(coord->GetBody(), box);
    EXPECT_EQ(WorldBytes(), before);
    // Unchanged bytes are not enough: a step that does nothing would still show up in the undo
    // list.
    EXPECT_EQ(Steps(), 0);
}

TEST_F(PointBodyJoinerTest, TheJoinerOutlivesTheBodyAndTheSelectionManager) {
    TBoxBody* box = AddBox(0, 0, 0, 1);
    TCoord* coord = AddCoord(0, 2, 0);
    Select({coord, box});
    ASSERT_EQ(joiner->GetBody(), box);
    World().RemoveChild(box);
    box->Destroy();
    // Nothing was reselected, so the joiner must let go of the box on its own when the box goes
    // away.
    EXPECT_EQ(joiner->GetBody(), nullptr);
    EXPECT_FALSE(Enabled(kAttach));

    // The list goes with its manager without a notice of its own.
    World().RemoveChild(selection);
    selection->Destroy();
    // The object is gone, so the fixture's pointer must not be used again.
    selection = nullptr;
    EXPECT_EQ(joiner->GetCoords().GetCount(), 0);
    // The helper also expects the command to be handled, so the joiner must still answer without a
    // selection manager.
    EXPECT_FALSE(Enabled(kAttach));
    EXPECT_FALSE(Enabled(kDetach));
}

}  // namespace
}  // namespace point_body_joiner_test_cpp
