// The joiner: which ends can be joined and how, the texts of the join
// choices, following the selection, the dialog's links, joining (new coords,
// the constraint and its attachments, flipping, re-parenting, the question
// before joining colliding bodies), its commands and the joint page, and a
// pendulum joined through the "Join" attribute swinging in our engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <numbers>
#include <utility>
#include <vector>

#include "core/CVException.h"
#include "core/EngineApi.h"
#include "core/MemoryBlock.h"
#include "core/TObjectStreamWriter.h"
#include "core/UserMessages.h"
#include "core/linked/LinkedEngine.h"
#include "model/Joiner.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "support/engine_world_runner.h"
#include "support/manager_test_objects.h"
#include "support/model_test_objects.h"

namespace joiner_test_cpp {
namespace {

using namespace manager_test;

namespace {

const FourCC kJoinTag("Join");

// The angles go to Orientation in radians and default to zero, which leaves the axes along the
// world's. A first angle of -pi/2 turns the local z axis onto the world's y axis, which the
// pendulum test relies on to lay out its joint.
CoordinateFrame Placed(double x, double y, double z, double a1 = 0, double a2 = 0, double a3 = 0) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(Orientation(a1, a2, a3), origin);
}

// Subtracting the image of the local origin cancels the translation, so only the turn of the frame
// remains. An unturned frame at (3, 0, 0) maps (1, 0, 0) to (4, 0, 0), and taking off (3, 0, 0)
// gives (1, 0, 0) again.
Vector3 Direction(const CoordinateFrame& frame, const Vector3& local) {
    return frame.TransformPoint(local) - frame.TransformPoint(Vector3());
}

// The tolerance applies to each component by itself, not to the length of the difference. The
// default allows for rounding alone.
void ExpectNear(const Vector3& actual, const Vector3& expected, double tolerance = 1e-12) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Serializes the world into memory so that two states can be compared byte for byte. This catches
// changes inside existing objects that a comparison of child counts would miss.
model_test::Bytes WorldBytes(TWorld& world) {
    TObjectStreamWriter writer(nullptr, 0);
    world.WriteObjects(writer);
    return model_test::BytesOf(*writer.GetBuffer());
}

// The shared scene has two bodies and five coords: pin and pin2 on arm, hole on base, and two
// anchors on the ground. Objects are made with new and handed to the world, so the fixture deletes
// none of them. A test that destroys one of them must set its pointer here to null before the next
// Select.
class JoinerTest : public ::testing::Test {
protected:
    // The joiner is not made here but fetched from the world by its tag, after the classes are
    // registered. The recorder is attached last, so the notices it counts do not include those
    // sent while the scene was being built.
    void SetUp() override {
        RegisterManagerTestClasses();
        joiner = dynamic_cast<Joiner*>(world.GetObjectByTag(kJoinTag));
        ASSERT_NE(joiner, nullptr);
        arm = AddBox("arm", Placed(0, 0, 0, 0.2, 0, 0));
        base = AddBox("base", Placed(3, 0, 0));
        pin = AddCoord("pin", arm, Placed(1, 0.5, 0, 0, 0.3, 0));
        pin2 = AddCoord("pin2", arm, Placed(-1, 0, 0));
        hole = AddCoord("hole", base, Placed(2, 0, 0));
        anchor = AddCoord("anchor", nullptr, Placed(0, 0, 5));
        anchor2 = AddCoord("anchor2", nullptr, Placed(0, 0, 6));
        joiner->AddObserver(&notices, true);
    }
    // The recorder is declared after the world and is therefore destroyed before it. Detaching it
    // here keeps the joiner from holding an observer that is already gone while the world is torn
    // down.
    void TearDown() override { joiner->RemoveObserver(&notices, true); }

    TBoxBody* AddBox(const char* name, const CoordinateFrame& frame) {
        auto* box = new TBoxBody();
        box->SetId(world.NewObjectId());
        world.AddChild(box);
        const double size[3] = {2, 1, 1};
        box->SetDimensions(size);
        box->SetWorldFrame(frame);
        box->SetName(name);
        return box;
    }
    // A null body puts the coord on the ground. The body is set before the frame, and the frame is
    // given in world axes, so pin ends up at (1, 0.5, 0) although arm itself is turned by 0.2.
    TCoord* AddCoord(const char* name, TBodyBase* body, const CoordinateFrame& frame) {
        auto* coord = new TCoord();
        coord->SetId(world.NewObjectId());
        world.AddChild(coord);
        coord->SetBody(body, false);
        coord->SetWorldFrame(frame);
        coord->SetName(name);
        return coord;
    }
    // Clears the seven scene objects first, then selects in the order given. That order matters,
    // because the joiner derives its ends from it. Null pointers are skipped, and objects a test
    // adds beyond the seven keep their selection, such as a constraint that a join has selected.
    void Select(std::initializer_list<TWorldObject*> objects) {
        for (TWorldObject* object : {static_cast<TWorldObject*>(arm), static_cast<TWorldObject*>(base),
                                     static_cast<TWorldObject*>(pin), static_cast<TWorldObject*>(pin2),
                                     static_cast<TWorldObject*>(hole), static_cast<TWorldObject*>(anchor),
                                     static_cast<TWorldObject*>(anchor2)})
            if (object) object->SetSelected(false);
        for (TWorldObject* object : objects) object->SetSelected(true);
    }
    // A null coord with a body means a bare body, a coord with a null body means a coord on the
    // ground, and two nulls mean an end with nothing chosen.
    void ExpectEnds(TCoord* coord1, TBodyBase* body1, TCoord* coord2, TBodyBase* body2) {
        EXPECT_EQ(joiner->GetCoord1(), coord1);
        EXPECT_EQ(joiner->GetBody1(), body1);
        EXPECT_EQ(joiner->GetCoord2(), coord2);
        EXPECT_EQ(joiner->GetBody2(), body2);
    }
    // The flag is seeded with true, so an attribute that leaves it untouched counts as enabled. It
    // reaches the caller only when a pointer is passed.
    std::string Text(FourCC attribute, bool* enabled = nullptr) {
        std::string text;
        bool editable = true;
        EXPECT_TRUE(joiner->GetStringAttr(attribute, &text, &editable));
        if (enabled) *enabled = editable;
        return text;
    }
    bool Choice(FourCC attribute) {
        bool value = false, editable = true;
        EXPECT_TRUE(joiner->GetBoolAttr(attribute, &value, &editable));
        return value;
    }

    TWorld world;
    Joiner* joiner = nullptr;
    TBoxBody* arm = nullptr;
    TBoxBody* base = nullptr;
    TCoord* pin = nullptr;
    TCoord* pin2 = nullptr;
    TCoord* hole = nullptr;
    TCoord* anchor = nullptr;
    TCoord* anchor2 = nullptr;
    model_test::NoticeRecorder notices;
};

TEST_F(JoinerTest, WhichEndsCanBeJoined) {
    EXPECT_EQ(joiner->GetTypeCode(), 2004);
    struct Case {
        const char* name;
        std::vector<TWorldObject*> selected;
        long typeCode;
        bool possible;
    };
    // The rows that must fail lack something a join needs: a body on at least one end, a coord on
    // at least one end, two different bodies, or a type code other than 0. One coord is enough, as
    // the rows with a bare body show.
    const Case cases[] = {
        {"two background ends", {}, 2004, false},
        {"two coords on the ground", {anchor, anchor2}, 2004, false},
        {"two coords on the same body", {pin, pin2}, 2004, false},
        {"two bare bodies", {arm, base}, 2004, false},
        {"a coord on a body and a bare body", {pin, base}, 2004, true},
        {"a bare body and a ground coord", {arm, anchor}, 2004, true},
        {"two coords on two bodies", {pin, hole}, 2004, true},
        {"a ground coord and a coord on a body", {anchor, pin}, 3201, true},
        {"no type", {pin, hole}, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row holds a vector, which Select cannot take as its initializer list. An empty
        // Select clears the scene, and the loop then selects in the row's order.
        Select({});
        for (TWorldObject* object : c.selected) object->SetSelected(true);
        joiner->SetTypeCode(c.typeCode);
        EXPECT_EQ(joiner->IsJoinPossible(), c.possible);
        EXPECT_EQ(joiner->GetDoAttr(FourCC("Join")), c.possible);
    }
}

TEST_F(JoinerTest, JoinModeFollowsTheTypeTheEndsAndTheStoredChoice) {
    struct Case {
        const char* name;
        std::vector<TWorldObject*> selected;
        long typeCode;
        const char* choice;  // the stored choice
        long mode;
    };
    // The stored choice is a wish that the type and the ends can overrule. Type 3201 keeps the
    // coords whatever is stored. Type 2004 follows the choice while both ends have coords, but
    // with the bare base as an end a stored move becomes a join in place.
    const Case cases[] = {
        {"rope, stored in place", {pin, hole}, 3201, "JnFC", Joiner::kKeepCoords},
        {"rope, stored move", {pin, hole}, 3201, "Flip", Joiner::kKeepCoords},
        {"revolute, stored move", {pin, hole}, 2004, "Flip", Joiner::kJoinMove},
        {"revolute, stored in place", {pin, hole}, 2004, "JnFC", Joiner::kJoinInPlace},
        {"revolute, stored keep coords", {pin, hole}, 2004, "JnKS", Joiner::kKeepCoords},
        {"revolute to a bare body, stored move", {pin, base}, 2004, "JnFB", Joiner::kJoinInPlace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select({});
        for (TWorldObject* object : c.selected) object->SetSelected(true);
        joiner->SetTypeCode(c.typeCode);
        ASSERT_TRUE(joiner->SetBoolAttr(FourCC(c.choice), true));
        EXPECT_EQ(joiner->GetJoinMode(), c.mode);
        // The choice attributes report the mode in effect, not the one stored. In the first row
        // JnFC was set to true, yet it must read false and JnKS true.
        EXPECT_EQ(Choice(FourCC("JnFC")), c.mode == Joiner::kJoinInPlace);
        EXPECT_EQ(Choice(FourCC("JnKS")), c.mode == Joiner::kKeepCoords);
        // Moving is spread over two attributes, JnFB and Flip, so either one being true stands for
        // kJoinMove.
        EXPECT_EQ(Choice(FourCC("JnFB")) || Choice(FourCC("Flip")), c.mode == Joiner::kJoinMove);
    }
}

TEST_F(JoinerTest, ChoiceTextsNameTheEnds) {
    struct Case {
        const char* name;
        std::vector<TWorldObject*> selected;
        long typeCode;
        FourCC attribute;
        const char* text;
        bool enabled;
    };
    // With pin and hole selected, end 1 is pin on arm and end 2 is hole on base, which gives "move
    // arm to base" and "move pin to hole". Being disabled does not by itself shorten a text: face
    // to face for the rope still names arm and pin, while a join in place for it falls back to the
    // bare words.
    const Case cases[] = {
        {"move", {pin, hole}, 2004, FourCC("JmvB"), "Join (move arm to base)", true},
        {"face to face", {pin, hole}, 2004, FourCC("JF2F"), "Face-to-face (move arm and flip pin)", true},
        {"split", {pin, hole}, 2004, FourCC("Jspl"), "Split constraint (Don't move anything)", true},
        {"bodies in place", {pin, hole}, 2004, FourCC("Jc2c"), "Join bodies in place (move pin to hole)", true},
        {"body in place to a ground coord", {pin, anchor}, 2004, FourCC("Jc2c"),
         "Join arm in place (move pin to anchor)", true},
        {"rope: coords kept", {pin, hole}, 3201, FourCC("Jspl"), "Don't move coords", true},
        {"rope: no face to face", {pin, hole}, 3201, FourCC("JF2F"), "Face-to-face (move arm and flip pin)", false},
        // Without a coord of its own, end 1 has nothing to name as flipped.
        {"face to face from a bare body", {arm, hole}, 2004, FourCC("JF2F"), "Face-to-face", false},
        {"rope: not in place", {pin, hole}, 3201, FourCC("Jc2c"), "Join in place", false},
        {"bare body at a ground coord", {arm, anchor}, 2004, FourCC("Jc2c"), "Join arm in place (at anchor)", true},
        {"bare body to a ground coord", {arm, anchor}, 2004, FourCC("JmvB"), "Join (move arm to anchor)", false},
        {"nothing to split", {arm, anchor}, 2004, FourCC("Jspl"), "Don't move anything", false},
        {"a body alone", {arm}, 2004, FourCC("Jc2c"), "Join arm in place (at center of arm)", true},
        {"a coord on a body alone", {pin}, 2004, FourCC("Jc2c"), "Join arm in place (at pin)", true},
        {"nothing chosen", {}, 2004, FourCC("JF2F"), "Face-to-face", false},
        {"nothing chosen", {}, 2004, FourCC("JmvB"), "Join", false},
        {"joint words", {pin, hole}, 2004, FourCC(2010u), "from", true},
        {"joint words", {pin, hole}, 2004, FourCC(2011u), "to", true},
        {"rope words", {pin, hole}, 3201, FourCC(2010u), "between", true},
        {"rope words", {pin, hole}, 3201, FourCC(2011u), "and", true},
        {"a coord on its body", {pin, arm}, 2004, FourCC(2012u), "on", true},
        {"a body without coord", {base, pin}, 2004, FourCC(2012u), "of", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select({});
        for (TWorldObject* object : c.selected) object->SetSelected(true);
        joiner->SetTypeCode(c.typeCode);
        // Starts as the opposite of the expected value, so a match can only come from Text having
        // written it.
        bool enabled = !c.enabled;
        EXPECT_EQ(Text(c.attribute, &enabled), c.text);
        EXPECT_EQ(enabled, c.enabled);
    }
}

TEST_F(JoinerTest, FollowsTheSelectionOfCoordsAndBodies) {
    // Going by their contents, the first list holds the coords and the second the bodies,
    // whichever end they may serve. Both are in order of entry and count from 1, so the fifth
    // coord is coords[5]. The reference stays bound to the joiner's own list.
    const TIndexedArray<TCoord*>& coords = joiner->GetFirstEndChoices();
    ASSERT_EQ(coords.GetCount(), 5);
    EXPECT_EQ(coords[1], pin);
    EXPECT_EQ(coords[5], anchor2);
    ASSERT_EQ(joiner->GetSecondEndChoices().GetCount(), 2);
    EXPECT_EQ(joiner->GetSecondEndChoices()[2], base);

    pin->SetSelected(true);
    hole->SetSelected(true);
    ExpectEnds(pin, arm, hole, base);
    // With the first end gone, the remaining coord moves up: hole and its body become end 1 and
    // end 2 is left empty.
    pin->SetSelected(false);
    ExpectEnds(hole, base, nullptr, nullptr);
    EXPECT_GT(notices.Count(kJoinTag), 0);

    // A coord of an end moved to another body takes that body along.
    Select({pin, hole});
    pin->SetBody(base, true);
    EXPECT_EQ(joiner->GetBody1(), base);
    pin->SetBody(arm, true);

    Select({arm, base});
    ExpectEnds(nullptr, arm, nullptr, base);
    arm->SetSelected(false);
    ExpectEnds(nullptr, base, nullptr, nullptr);

    // A deleted end coord takes its unselected body's end with it.
    Select({pin, hole});
    // Emptying the member first makes later Select calls skip the deleted coord. The local pointer
    // is kept only to be looked up by value below.
    TCoord* gone = std::exchange(hole, nullptr);
    gone->Destroy();
    ExpectEnds(pin, arm, nullptr, nullptr);
    EXPECT_EQ(joiner->GetFirstEndChoices().GetCount(), 4);
    // Positions start at 1, so 0 is free to mean that the object is not in the list.
    EXPECT_EQ(joiner->GetFirstEndChoices().Find(gone), 0);
    EXPECT_EQ(joiner->GetSelectedCoords().GetCount(), 1);

    // An object already selected when it enters is taken as an end.
    Select({});
    // The coord is selected and given its body before it enters the world, so the joiner has to
    // read its state on entry and cannot depend on a later selection notice.
    auto* late = new TCoord();
    late->SetSelected(true);
    late->SetBody(base, false);
    world.AddChild(late);
    ExpectEnds(late, base, nullptr, nullptr);
}

// Deleting listed objects, a few or most of them, leaves the others listed
// in the order they entered, each still followed.
TEST_F(JoinerTest, DeletedObjectsLeaveTheOthersListedInTheOrderTheyEntered) {
    // This vector mirrors the list the joiner should hold. Twelve coords join the five of the
    // scene, giving 17 entries at indexes 0 to 16.
    std::vector<TCoord*> expected = {pin, pin2, hole, anchor, anchor2};
    for (int i = 0; i < 12; ++i) expected.push_back(AddCoord("more", nullptr, Placed(i, 1, 0)));
    auto listed = [this] {
        const TIndexedArray<TCoord*>& coords = joiner->GetFirstEndChoices();
        std::vector<TCoord*> out;
        for (long i = 1; i <= coords.GetCount(); ++i) out.push_back(coords[i]);
        return out;
    };
    // The indexes refer to the vector as it stands when the call begins. The pointers are
    // therefore collected before anything is erased, since an erase shifts the entries behind it
    // and would make the later indexes hit the wrong coords.
    auto destroy = [&](std::initializer_list<size_t> at) {
        std::vector<TCoord*> gone;
        for (size_t i : at) gone.push_back(expected[i]);
        for (TCoord* coord : gone) {
            expected.erase(std::find(expected.begin(), expected.end(), coord));
            coord->Destroy();
        }
    };
    destroy({6});
    EXPECT_EQ(listed(), expected);
    // Most of the list at once, the first and the last among them.
    destroy({0, 2, 3, 5, 7, 8, 9, 10, 15});
    // Indexes 0, 2 and 3 were pin, hole and anchor, so their members must be cleared by hand. Nine
    // of the 16 entries left, and the seven others begin with pin2 and anchor2.
    pin = hole = anchor = nullptr;
    EXPECT_EQ(listed(), expected);
    TCoord* late = AddCoord("late", nullptr, Placed(0, 2, 0));
    expected.push_back(late);
    EXPECT_EQ(listed(), expected);
    // The ones left still become ends when selected.
    expected[1]->SetSelected(true);
    late->SetSelected(true);
    // Index 1 is now anchor2, a coord on the ground like the late one, which is why both bodies
    // are null.
    ExpectEnds(expected[1], nullptr, late, nullptr);

    AddBox("third", Placed(5, 0, 0));
    TBoxBody* gone = std::exchange(arm, nullptr);
    gone->Destroy();
    ASSERT_EQ(joiner->GetSecondEndChoices().GetCount(), 2);
    EXPECT_EQ(joiner->GetSecondEndChoices()[1], base);
    EXPECT_EQ(joiner->GetSecondEndChoices()[2]->GetName(), "third");
}

// The selected coords are kept in selection order and found by an index: a
// coord taken out (deselected or deleted) must leave both, so that selecting
// it again puts it last, once.
TEST_F(JoinerTest, SelectedCoordsKeepSelectionOrderThroughRemovalsAndReselection) {
    auto selected = [this] {
        const TIndexedArray<TCoord*>& coords = joiner->GetSelectedCoords();
        std::vector<TCoord*> out;
        for (long i = 1; i <= coords.GetCount(); ++i) out.push_back(coords[i]);
        return out;
    };
    using Coords = std::vector<TCoord*>;
    Select({pin, pin2, hole, anchor, anchor2});
    EXPECT_EQ(selected(), (Coords{pin, pin2, hole, anchor, anchor2}));

    hole->SetSelected(false);
    EXPECT_EQ(selected(), (Coords{pin, pin2, anchor, anchor2}));
    hole->SetSelected(true);
    EXPECT_EQ(selected(), (Coords{pin, pin2, anchor, anchor2, hole}));
    // With five coords selected, the ends are the first and the last in selection order, here pin
    // and hole. The three in between take no part.
    ExpectEnds(pin, arm, hole, base);

    // The first one leaving makes the next the first end.
    pin->SetSelected(false);
    EXPECT_EQ(selected(), (Coords{pin2, anchor, anchor2, hole}));
    ExpectEnds(pin2, arm, hole, base);

    TCoord* gone = std::exchange(anchor, nullptr);
    gone->Destroy();
    EXPECT_EQ(selected(), (Coords{pin2, anchor2, hole}));

    // Taken out from the front, then from the back, then selected again.
    pin2->SetSelected(false);
    hole->SetSelected(false);
    anchor2->SetSelected(false);
    EXPECT_TRUE(selected().empty());
    // Selected again in reverse, hole comes before pin2. A position remembered from the earlier
    // selection would show up as a wrong order or a double entry.
    hole->SetSelected(true);
    pin2->SetSelected(true);
    EXPECT_EQ(selected(), (Coords{hole, pin2}));
    ExpectEnds(hole, base, pin2, arm);
}

TEST_F(JoinerTest, DialogLinksSetEndsOfTheirKindOnly) {
    TWorldObject* previous = nullptr;
    // The link attributes pair up by end: 3000 and 3001 are the coord and the body of end 1, and
    // 3002 and 3003 those of end 2. Setting a coord brings its body along and selects the coord.
    ASSERT_TRUE(joiner->SetLinkAttr(FourCC(3000u), pin));
    ExpectEnds(pin, arm, nullptr, nullptr);
    EXPECT_TRUE(pin->IsSelected());
    ASSERT_TRUE(joiner->SetLinkAttr(FourCC(3003u), base));
    // A bare body beside a coord on a body becomes end 1.
    ExpectEnds(nullptr, base, pin, arm);
    EXPECT_TRUE(base->IsSelected());

    struct Case {
        unsigned box;
        TWorldObject* value;
    };
    // Each row offers a box something of another kind, such as a body for a coord box. The call
    // still returns true, so a refusal shows only in the ends staying as they were.
    const Case wrongKinds[] = {{3000, arm}, {3001, hole}, {3002, base}, {3003, anchor}, {3001, joiner}};
    for (const Case& c : wrongKinds) {
        SCOPED_TRACE(c.box);
        ASSERT_TRUE(joiner->SetLinkAttr(FourCC(c.box), c.value));
        ExpectEnds(nullptr, base, pin, arm);
    }
    bool editable = true;
    // Pin was set through the box of end 1 but is read from that of end 2, because the ends traded
    // places when base came in.
    ASSERT_TRUE(joiner->GetLinkAttr(FourCC(3002u), &previous, &editable));
    EXPECT_EQ(previous, pin);
    int32_t id = 0;
    ASSERT_TRUE(joiner->GetLongAttr(FourCC("coo2"), &id, &editable));
    EXPECT_EQ(id, pin->GetId());
    EXPECT_FALSE(editable);

    // Choosing another body for end 1 clears its coord and moves the
    // selection from the old body to the new one.
    ASSERT_TRUE(joiner->SetLinkAttr(FourCC(3001u), arm));
    EXPECT_FALSE(base->IsSelected());
    EXPECT_TRUE(arm->IsSelected());
    EXPECT_EQ(joiner->GetBody1(), arm);
}

TEST_F(JoinerTest, JoiningACoordToABareBodyMakesTheMissingCoordFacingIt) {
    Select({pin, base});
    ExpectEnds(nullptr, base, pin, arm);
    TConstraint* constraint = joiner->DoJoin();
    ASSERT_NE(constraint, nullptr);
    EXPECT_EQ(constraint->GetTypeCode(), 2004);
    EXPECT_TRUE(world.HasChild(constraint));
    EXPECT_TRUE(constraint->IsSelected());
    ASSERT_EQ(constraint->GetAttachmentCount(), 2);

    std::string first;
    bool editable = true;
    ASSERT_TRUE(constraint->GetStringAttr(FourCC("Att1"), &first, &editable));
    EXPECT_EQ(first, "pin");
    EXPECT_EQ(constraint->GetAttachment(1), pin);
    // The first attachment is the coord of end 2, so the coord made for the bare body of end 1 is
    // the second.
    TCoord* made = constraint->GetAttachment(2);
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(world.HasChild(made));
    EXPECT_EQ(made->GetBody(), base);
    // Where the pin is, turned half a turn about its x axis (face to face).
    const CoordinateFrame& p = pin->GetWorldFrame();
    const CoordinateFrame& m = made->GetWorldFrame();
    ExpectNear(m.GetOrigin(), p.GetOrigin());
    ExpectNear(Direction(m, Vector3(1, 0, 0)), Direction(p, Vector3(1, 0, 0)));
    // With x kept and z reversed, a right-handed frame must have y reversed as well, so two axes
    // are enough to prove the half turn.
    ExpectNear(Direction(m, Vector3(0, 0, 1)), Direction(p, Vector3(0, 0, -1)));
}

TEST_F(JoinerTest, AttachInHierarchyHangsBodyOneOnBodyTwoInPlace) {
    Select({pin, hole});
    bool value = false, editable = true;
    ASSERT_TRUE(joiner->SetBoolAttr(FourCC("Heia"), true));
    ASSERT_TRUE(joiner->GetBoolAttr(FourCC("Heia"), &value, &editable));
    EXPECT_TRUE(value);
    EXPECT_TRUE(editable);
    // Held by value, so it keeps the placement from before the join. The new parent must not show
    // in the world frame, which means the frame relative to the parent has to be worked out anew.
    const CoordinateFrame before = arm->GetWorldFrame();
    ASSERT_TRUE(joiner->SetDoAttr(FourCC("Join")));
    EXPECT_EQ(arm->GetParent(), base);
    ExpectSameFrame(arm->GetWorldFrame(), before, 1e-12);
}

TEST_F(JoinerTest, BodyOneAboveBodyTwoTradesPlacesWithItsCoord) {
    arm->SetParent(base, true);
    // Hole is selected first on purpose, so that end 1 is the parent body and the join has to
    // exchange the ends.
    Select({hole, pin});
    ExpectEnds(hole, base, pin, arm);
    TConstraint* constraint = joiner->DoJoin();
    ASSERT_NE(constraint, nullptr);
    // The ends swapped, each keeping its own coord: the constraint's first
    // coord is on the body above.
    ExpectEnds(pin, arm, hole, base);
    EXPECT_EQ(constraint->GetAttachment(1), hole);
    EXPECT_EQ(constraint->GetAttachment(2), pin);
}

TEST_F(JoinerTest, JoiningCollidingBodiesAsksFirstAndADeclineLeavesNothingBehind) {
    arm->SetCollidesWith(base, true);
    struct Case {
        const char* name;
        long typeCode;
        bool colliding;
        MessageReply reply;
        bool asked;
        bool joined;
    };
    // The question needs both a joint type and a colliding pair. Rows that expect no question
    // reply No, so a question asked by mistake would be declined and the join would fail.
    const Case cases[] = {
        {"rigid joint", 2000, true, MessageReply::No, false, true},
        {"rope", 3201, true, MessageReply::No, false, true},
        {"revolute, declined", 2004, true, MessageReply::No, true, false},
        {"revolute, accepted", 2004, true, MessageReply::Yes, true, true},
        {"revolute, bodies that do not collide", 2004, false, MessageReply::No, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        arm->SetCollidesWith(base, c.colliding);
        Select({pin, base});
        joiner->SetTypeCode(c.typeCode);
        // Taken after the collision setting, the selection and the type are in place, so a later
        // difference can come only from the join itself.
        const model_test::Bytes before = WorldBytes(world);
        const long children = world.GetChildCount();

        RecordingMessageSink sink;
        ScopedUserMessageSink scope(sink);
        sink.replyOverride = &c.reply;
        TConstraint* constraint = nullptr;
        // A declined question leaves DoJoin as a CVException with code 0 rather than as a null
        // result. The check after the call is reached only when nothing was thrown.
        try {
            constraint = joiner->DoJoin();
            EXPECT_TRUE(c.joined);
        } catch (const CVException& e) {
            EXPECT_FALSE(c.joined);
            EXPECT_EQ(e.GetCode(), 0);
        }
        ASSERT_EQ(sink.messages.size(), c.asked ? 1u : 0u);
        if (c.asked) {
            EXPECT_EQ(sink.messages[0].text,
                      "You are about to create a joint-type constraint between two bodies that are set to collide.  "
                      "The simulation may behave unexpectedly if the colliding bodies do not have sufficient "
                      "clearance.\n\nDo you wish to continue?");
            EXPECT_EQ(sink.messages[0].buttons, MessageButtons::YesNo);
        }
        if (!c.joined) {
            EXPECT_EQ(world.GetChildCount(), children);
            EXPECT_EQ(WorldBytes(world), before);
            continue;
        }
        ASSERT_NE(constraint, nullptr);
        // The two new children are the constraint and the coord made for base.
        EXPECT_EQ(world.GetChildCount(), children + 2);
        TCoord* made = constraint->GetAttachment(2);
        // Removing both puts the world back for the next row. The made coord is fetched through
        // the constraint, so it has to be read before the constraint is destroyed.
        constraint->Destroy();
        made->Destroy();
    }
}

TEST_F(JoinerTest, CommandsTheJointPageAndTheHandler) {
    RecordingJointPage page;
    // The page and the factory are installed globally but live on this stack frame, so both must
    // be taken out again before the test returns.
    SetJointPageServices(&page);
    RecordingHandlerFactory handlers;
    SetCreateConstraintHandlerFactory(&handlers);
    {
        // Built after the factory is installed, so its joiner is the one that asks for a handler;
        // the fixture's joiner was there before. The inner block makes this world end while the
        // page is still installed, so the release can be recorded.
        TWorld other;
        auto* second = dynamic_cast<Joiner*>(other.GetObjectByTag(kJoinTag));
        ASSERT_NE(second, nullptr);
        ASSERT_EQ(handlers.owners.size(), 1u);
        EXPECT_EQ(handlers.owners[0], second);
        EXPECT_NE(second->GetCommandHandler(), nullptr);

        // Without action makers both commands return null, yet together they show the page once
        // and make this joiner the current one.
        EXPECT_EQ(joiner->CreateCommandAction(Joiner::kJoinCommand), nullptr);
        EXPECT_EQ(joiner->CreateCommandAction(Joiner::kCreateConstraintCommand), nullptr);
        ASSERT_EQ(page.shown.size(), 1u);
        EXPECT_EQ(page.shown[0], joiner);
        EXPECT_EQ(Joiner::GetCurrentJoiner(), joiner);

        {
            ScopedActionMakers makers;
            const auto join = joiner->CreateCommandAction(Joiner::kJoinCommand);
            if (const MadeAction* made = AsMade(join)) {
                EXPECT_EQ(made->kind, "join");
                EXPECT_EQ(made->GetCommandId(), Joiner::kJoinCommand);
                EXPECT_EQ(made->world, &world);
                EXPECT_EQ(made->target, joiner);
            }
            const auto list = joiner->CreateCommandAction(Joiner::kCreateConstraintCommand);
            if (const MadeAction* made = AsMade(list)) {
                EXPECT_EQ(made->kind, "list");
                EXPECT_FALSE(made->modifies);
            }
            // An unknown command yields no action even while the makers are installed.
            EXPECT_EQ(joiner->CreateCommandAction(1), nullptr);
        }

        // Activating the current joiner changes nothing; another one takes
        // the page over without showing it.
        joiner->Activate(true);
        EXPECT_TRUE(page.refreshed.empty());
        second->Activate(true);
        EXPECT_EQ(page.shown.size(), 2u);
        EXPECT_EQ(page.refreshed, std::vector<Joiner*>{second});
        EXPECT_EQ(Joiner::GetCurrentJoiner(), second);
    }
    // The current joiner went with its world: the page let go of it.
    ASSERT_EQ(page.released.size(), 1u);
    EXPECT_EQ(Joiner::GetCurrentJoiner(), nullptr);
    SetCreateConstraintHandlerFactory(nullptr);
    SetJointPageServices(nullptr);
}

TEST(JoinerEngineTest, PendulumJoinedThroughTheJoinAttributeSwingsWithItsAnalyticPeriod) {
    // A 1 kg ball of radius 0.05 hangs 1 m below a ground coord, joined by a
    // revolute joint (2004: turning about the coords' z axes, laid along y)
    // and let go 0.02 rad from the vertical: T = 2 pi sqrt((I + m L^2) /
    // (m g L)) with I = 2/5 m r^2, T = 2.007412 s.
    RegisterManagerTestClasses();
    // Both sets of classes are registered and the engine table is put in place before the world is
    // created.
    integration::RegisterIntegrationClasses();
    EngineApi api = LinkedEngineApi();
    ScopedEngineApi useEngine(&api);
    TWorld world;
    auto* joiner = dynamic_cast<Joiner*>(world.GetObjectByTag(kJoinTag));
    ASSERT_NE(joiner, nullptr);

    const double tilt = 0.02, kG = 9.80665;
    auto* ball = new TSphereBody();
    ball->SetId(100001);
    world.AddChild(ball);
    ASSERT_TRUE(ball->SetBoolAttr(FourCC(1018u), true));  // mass given
    ball->SetMass(TFormulaField(1.0));
    ball->SetRadius(0.05);
    // This is the point (0, 0, -1) turned by the tilt about y, about (-0.02, 0, -0.9998). The
    // centre stays exactly 1 m from the pivot, so the joint starts closed.
    const double start[3] = {-std::sin(tilt), 0, -std::cos(tilt)};
    ball->SetWorldFrame(CoordinateFrame(Orientation(0, tilt, 0), start));
    // Both coords at the pivot, their z axes along the world's y axis.
    const CoordinateFrame pivot = Placed(0, 0, 0, -std::numbers::pi / 2, 0, 0);
    auto* ground = new TCoord();
    ground->SetId(100010);
    world.AddChild(ground);
    ground->SetWorldFrame(pivot);
    auto* hook = new TCoord();
    hook->SetId(100011);
    world.AddChild(hook);
    hook->SetBody(ball, false);
    hook->SetWorldFrame(pivot);
    ExpectNear(Direction(ground->GetWorldFrame(), Vector3(0, 0, 1)), Vector3(0, 1, 0), 1e-12);

    ground->SetSelected(true);
    hook->SetSelected(true);
    ASSERT_TRUE(joiner->SetLongAttr(FourCC(1312u), 2004));
    ASSERT_TRUE(joiner->GetDoAttr(FourCC("Join")));
    ASSERT_TRUE(joiner->SetDoAttr(FourCC("Join")));
    TConstraint* joint = nullptr;
    // The callback overwrites the pointer on each call and so keeps the last constraint found. One
    // join was made, so that is the joint wanted.
    world.ForEachOfKind(FourCC("Cnst"), [&](TWorldObject* o) { joint = dynamic_cast<TConstraint*>(o); });
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->GetAttachment(1), ground);
    EXPECT_EQ(joint->GetAttachment(2), hook);

    integration::EngineSettings settings;
    settings.gravity = Vector3(0, 0, -kG);
    integration::EngineWorldRun run(world, settings);
    ASSERT_EQ(run.ReadResult(), 0);
    std::vector<double> crossings;  // times x passes 0 upwards
    double previousX = 0;
    for (int f = 0; f <= 620; ++f) {
        ASSERT_EQ(run.Step(), 0) << f;
        const double x = run.Motion(ball)[0];
        // The first frame has no predecessor to compare with. The crossing time is found by
        // stepping back along a straight line between two frames: from -0.001 to 0.003 the
        // fraction is 0.003 / 0.004, or 0.75 of a frame before now.
        if (f > 0 && previousX < 0 && x >= 0)
            crossings.push_back(run.Time() - settings.FrameTime() * x / (x - previousX));
        previousX = x;
    }
    // Three crossings span two full periods and also keep the divisor below from being zero.
    // Dividing the whole span by the number of intervals spreads the interpolation error over
    // them.
    ASSERT_GE(crossings.size(), 3u);
    const double period = (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
    EXPECT_NEAR(period, 2.007412, 2.007412 * 0.005);
}

}  // namespace

}  // namespace
}  // namespace joiner_test_cpp
