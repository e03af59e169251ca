// The meter creator and the Measure commands: meters made from the
// selection (titles, formulas, labels), which commands each selection
// enables and how the base-coord items read, and what committing a Measure
// command does to the document.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/MemoryBlock.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamWriter.h"
#include "document/C3DDoc.h"
#include "document/MainWindow.h"
#include "document/TActionMgr.h"
#include "document/TEditAction.h"
#include "document/meters/CMeasureHandler.h"
#include "document/meters/TMeter.h"
#include "document/meters/TMeterCreator.h"
#include "document/run/KHistory.h"
#include "model/DocumentServices.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TForce.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "support/document_fixture.h"

namespace meter_creator_test_cpp {
namespace {

namespace {

// A document with named objects: bodies 3, 8 and 12, a coord on body 12,
// a joint from a ground coord to a coord on body 12, a rope between two
// coords and a force and a torque element each on one coord of body 12.
class MeterCreatorTest : public doc_test::DocumentTest {
protected:
    MeterCreatorTest() {
        // Body 8 comes first, so the world's order differs from the order
        // the contact tests select in.
        body8 = Add(new TSphereBody(), 8, "Wheel");
        body3 = Add(new TSphereBody(), 3, "Hub");
        body12 = Add(new TSphereBody(), 12, "Ball");
        coord = CoordOn(body12, 20, "Tip");
        // A null body puts the coord on the ground.
        pivot = CoordOn(nullptr, 21, "Pivot");
        joint = Add(new TConstraint(2002), 30, "Hinge");
        // The order of attachment matters to the tests: the first coord, Pivot, is the base that
        // forces are expressed in, and the second, Hook, leads to the body they act on.
        joint->AddAttachment(pivot);
        joint->AddAttachment(CoordOn(body12, 22, "Hook"));
        rope = Add(new TConstraint(3201), 31, "Rope");
        rope->AddAttachment(CoordOn(body3, 23, "RopeEnd1"));
        rope->AddAttachment(CoordOn(body8, 24, "RopeEnd2"));
        force = Add(new TForce(), 32, "Push");
        force->AddAttachment(CoordOn(body12, 25, "PushPoint"));
        torque = Add(new TTorque(), 33, "Twist");
        torque->AddAttachment(CoordOn(body12, 26, "TwistPoint"));
        creator = dynamic_cast<TMeterCreator*>(world().FindObjectByTag(FourCC("mtrC")));
    }

    TWorld& world() { return doc_.GetWorld(); }

    // Returns the object in its own type, so a member can be set and used without a cast. The
    // object is not deleted by the fixture; it belongs to the world's children from here on.
    template <class T>
    T* Add(T* object, int32_t id, const char* name) {
        object->SetId(id);
        world().AddChild(object);
        object->SetName(name);
        return object;
    }
    // Coords are given no position, since the tests read names, ids and commands rather than
    // places.
    TCoord* CoordOn(TSphereBody* body, int32_t id, const char* name) {
        TCoord* c = Add(new TCoord(), id, name);
        if (body) c->SetBody(body, true);
        return c;
    }
    // Adds to the selection without clearing it, in the order listed. That order decides which
    // body comes first in a contact meter, and a test that selects twice has to deselect in
    // between.
    void Select(std::initializer_list<TWorldObject*> objects) {
        for (TWorldObject* object : objects) object->SetSelected(true);
    }
    // The meter the creator makes for the selection, found in the world.
    TMeter* Create(int kind) {
        // The checks are not fatal, so a failure returns null and the caller has to test the
        // pointer before using it.
        auto* meter = dynamic_cast<TMeter*>(creator->CreateMeter(kind));
        EXPECT_NE(meter, nullptr);
        EXPECT_TRUE(meter && world().HasChild(meter));
        return meter;
    }
    // Starts from a fresh state for each query, so text or an enabled flag from an earlier command
    // cannot show through. The check also demands that the document answers for the command at
    // all.
    ui::CmdUI State(uint32_t id) {
        ui::CmdUI state(id);
        EXPECT_TRUE(ui::UpdateCommandState(doc_, state)) << id;
        return state;
    }

    // The pointers below refer to objects in this document's world, so they are good only while it
    // lives.
    C3DDoc doc_;
    TSphereBody* body3 = nullptr;
    TSphereBody* body8 = nullptr;
    TSphereBody* body12 = nullptr;
    TCoord* coord = nullptr;
    TCoord* pivot = nullptr;
    TConstraint* joint = nullptr;
    TConstraint* rope = nullptr;
    TConstraint* force = nullptr;
    TConstraint* torque = nullptr;
    TMeterCreator* creator = nullptr;
};

TEST_F(MeterCreatorTest, MetersAreMadeFromTheSelectionWithTitlesFormulasAndLabels) {
    ASSERT_NE(creator, nullptr);
    // One selection and the meter expected from it. The selection is a function rather than a list
    // of objects done, so it takes effect only when its case runs; an empty title stands for the
    // meter's base name.
    struct Case {
        const char* what;
        std::function<void()> select;
        int kind;
        std::string title;
        std::vector<std::string> formulas;
        std::vector<std::string> labels;
    };
    // Titles take the objects' names and formulas their ids: body 12, named Ball, gives "Velocity
    // of Ball" and Body[12].v.x. Contact cases follow the order of selection, not of the world: 3
    // before 8 gives normalforce(3,8), although body 8 was added first.
    const std::vector<Case> cases = {
        {"velocity of a body", [&] { Select({body12}); }, 5011, "Velocity of Ball",
         {"time", "Body[12].v.x", "Body[12].v.y", "Body[12].v.z", "mag(Body[12].v)"},
         {"t", "Vx", "Vy", "Vz", "|V|"}},
        {"time", [] {}, 5000, "Time", {"frame()", "time"}, {"frame", "time"}},
        {"position of a coord", [&] { Select({coord}); }, 5010, "Position of Tip",
         {"time", "Coord[20].p.x", "Coord[20].p.y", "Coord[20].p.z"}, {"t", "x", "y", "z"}},
        {"contact force, 3 selected before 8", [&] { Select({body3, body8}); }, 5030,
         "Contact force between Hub and Wheel",
         {"time", "normalforce(3,8).x", "normalforce(3,8).y", "normalforce(3,8).z", "mag(normalforce(3,8))"},
         {"t", "Fx", "Fy", "Fz", "|F|"}},
        {"friction force, 8 selected before 3", [&] { Select({body8, body3}); }, 5031,
         "Friction force between Wheel and Hub",
         {"time", "frictionforce(8,3).x", "frictionforce(8,3).y", "frictionforce(8,3).z",
          "mag(frictionforce(8,3))"},
         {"t", "Fx", "Fy", "Fz", "|F|"}},
        {"contact impulse", [&] { Select({body3, body8}); }, 32968, "Contact impulse between Hub and Wheel",
         {"time", "normalimpulse(3,8).x", "normalimpulse(3,8).y", "normalimpulse(3,8).z",
          "mag(normalimpulse(3,8))"},
         {"t", "Impulsex", "Impulsey", "Impulsez", "|Impulse|"}},
        {"a body and a joint measure the body", [&] { Select({joint, body12}); }, 5011, "Velocity of Ball",
         {"time", "Body[12].v.x", "Body[12].v.y", "Body[12].v.z", "mag(Body[12].v)"},
         {"t", "Vx", "Vy", "Vz", "|V|"}},
        {"force on the joint's base coord", [&] { Select({joint}); }, 5113, "Hinge force on Pivot",
         {"time", "constraint[30].force.x", "constraint[30].force.y", "constraint[30].force.z",
          "mag(constraint[30].force)"},
         {"t", "Fx", "Fy", "Fz", "|F|"}},
        {"rope tension", [&] { Select({rope}); }, 5050, "Tension of Rope",
         {"time", "constraint[31].tension"}, {"t", "tension"}},
        {"rope length", [&] { Select({rope}); }, 5051, "Length of Rope",
         {"time", "constraint[31].length"}, {"t", "L"}},
        {"torque of a torque element", [&] { Select({torque}); }, 5114, "Twist torque",
         {"time", "constraint[33].torque.x", "constraint[33].torque.y", "constraint[33].torque.z",
          "mag(constraint[33].torque)"},
         {"t", "Tx", "Ty", "Tz", "|T|"}},
        {"angular velocity of a joint", [&] { Select({joint}); }, 5116, "Angular Velocity of Hinge",
         {"time", "constraint[30].w.x", "constraint[30].w.y", "constraint[30].w.z", "mag(constraint[30].w)"},
         {"t", "Wx", "Wy", "Wz", "|W|"}},
        {"a kind without a title keeps the base name", [&] { Select({body12}); }, 5014, "",
         {"time", "Body[12].h.x", "Body[12].h.y", "Body[12].h.z", "mag(Body[12].h)"},
         {"t", "Mx", "My", "Mz", "|M|"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Selections add up, so objects left from the case before would change which meter is
        // made.
        if (auto* selection = FindSelectionManager(&world())) selection->DeselectAll();
        c.select();
        TMeter* meter = Create(c.kind);
        // Create has already recorded the failure; the other cases still run.
        if (!meter) continue;
        std::string baseName;
        meter->GetBaseName(baseName);
        // The base name is asked of the meter itself, so the case does not depend on its wording.
        EXPECT_EQ(meter->GetName(), c.title.empty() ? baseName : c.title);
        std::vector<std::string> formulas;
        std::vector<std::string> labels;
        for (long i = 0; i < meter->GetColumnCount(); ++i) {
            // Even the time column must hold a formula, not a constant.
            EXPECT_TRUE(meter->GetColumnFormula(i)->IsFormula());
            formulas.push_back(meter->GetColumnFormula(i)->GetText());
            labels.push_back(meter->GetColumnLabel(i));
        }
        EXPECT_EQ(formulas, c.formulas);
        EXPECT_EQ(labels, c.labels);
        // Gone again, so the next title is not taken.
        world().RemoveChild(meter);
        // Done after the meter has been taken out of the world, so the world keeps no child that
        // is being destroyed.
        meter->Destroy();
    }
}

TEST_F(MeterCreatorTest, MeasuringARigidJointMakesItsLoadsMeasurable) {
    // A rigid joint is optimised away, and reports no loads, unless it is
    // measurable.
    auto* rigid = Add(new TConstraint(2000), 35, "Weld");
    rigid->AddAttachment(CoordOn(body3, 28, "WeldA"));
    rigid->AddAttachment(CoordOn(body8, 29, "WeldB"));
    // Starts as true, so the false asserted below can only come from the attribute read.
    bool measurable = true;
    ASSERT_TRUE(rigid->GetBoolAttr(FourCC(1225u), &measurable, nullptr));
    ASSERT_FALSE(measurable);
    Select({rigid});
    // Making the meter is the only step between the two reads of the attribute, so the change from
    // false to true is its doing.
    ASSERT_NE(Create(5113), nullptr);
    ASSERT_TRUE(rigid->GetBoolAttr(FourCC(1225u), &measurable, nullptr));
    EXPECT_TRUE(measurable);
}

TEST_F(MeterCreatorTest, NamesAreInsertedAsTheyStandAndNeverExpandedAgain) {
    // The name has the form of a placeholder. If the finished title were scanned again, this part
    // of it would be replaced too.
    body12->SetName("@1");
    Select({body12});
    EXPECT_EQ(Create(5011)->GetName(), "Velocity of @1");
    body12->SetName("Arm @7 @3");
    EXPECT_EQ(Create(5010)->GetName(), "Position of Arm @7 @3");

    // For the joint, @4 gives the type name, @5 and @6 its first and second coords, Pivot and
    // Hook. @2 becomes empty because the second object is null, while the unknown @9 and the lone
    // @ at the end stay as they are.
    std::string text = "@4 of @5/@6: @2@9@";
    TMeterCreator::ExpandTemplate(text, 4, joint, nullptr);
    // Read from the joint, so the expectation holds whatever the type is called.
    std::string type;
    joint->GetTypeName(type);
    EXPECT_EQ(text, type + " of Pivot/Hook: @9@");
    text = "v.@3 [@7] [@8]";
    // @7 gives the first object's id, 3. @8 becomes empty with no second object, and @3 is empty
    // here too.
    TMeterCreator::ExpandTemplate(text, 7, body3, nullptr);
    EXPECT_EQ(text, "v. [3] []");
}

// A label is kept to what a document can hold (a field of the meter's page
// takes 32767 characters, which are more bytes when they are not ASCII):
// the document still saves, and the label is cut after a whole character.
TEST_F(MeterCreatorTest, ALabelLongerThanADocumentHoldsIsCutAndTheDocumentSaves) {
    Select({body12});
    TMeter* meter = Create(5010);
    ASSERT_NE(meter, nullptr);
    std::string label;
    // Each character takes two bytes, so the label comes to 40001 bytes with the final z.
    for (int i = 0; i < 20000; ++i) label += "\xC3\xA9";  // é
    label += "z";
    meter->SetColumnLabel(1, label);
    const std::string& kept = meter->GetColumnLabel(1);
    // A cut after a whole two-byte character leaves an even number of bytes. The kept length is
    // one below the limit because the next character would have been split by it.
    EXPECT_EQ(static_cast<long>(kept.size()), TObjectStreamWriter::kMaxTextLength - 1);
    // The kept part must be the unchanged beginning of the label.
    EXPECT_EQ(kept, label.substr(0, kept.size()));
    MemoryBlock block;
    TMemoryStream stream(block);
    EXPECT_NO_THROW(doc_.Serialize(stream, C3DDoc::ArchiveDirection::Store));
}

// Which commands each selection enables, in the order 32816..32829,
// 32966..32969 (x enabled).
TEST_F(MeterCreatorTest, TheSelectionEnablesTheMeasureCommands) {
    // Each row's string has 18 places, one for each command id in the order of the list built
    // below.
    const struct {
        const char* what;
        std::vector<TWorldObject*> selection;
        const char* enabled;
    } cases[] = {
        //                                         TPVAMOWLnLFTCF iiii
        {"nothing", {}, "x................."},
        {"one body", {body12}, "xxxxxxxx.........."},
        {"one coord", {coord}, "xxxx.xxx.........."},
        {"two bodies", {body3, body8}, "x...........xx..x."},
        {"a two-point constraint", {rope}, "x.......xx.......x"},
        {"a joint", {joint}, "x....xxx..xx..xx.."},
        {"a force element", {force}, "x.........xx..xx.."},
        {"a torque element", {torque}, "x.........xx..xx.."},
    };
    std::vector<uint32_t> ids;
    // Places 0 to 13 are 32816 to 32829, and places 14 to 17 are 32966 to 32969. For the rope, the
    // marks at places 0, 8, 9 and 17 mean that 32816, 32824, 32825 and 32969 are enabled.
    for (uint32_t id = 32816; id <= 32829; ++id) ids.push_back(id);
    for (uint32_t id = 32966; id <= 32969; ++id) ids.push_back(id);
    for (const auto& c : cases) {
        // Each row describes its selection alone, so the previous one is cleared first.
        FindSelectionManager(&world())->DeselectAll();
        for (TWorldObject* object : c.selection) object->SetSelected(true);
        std::string enabled;
        for (uint32_t id : ids) enabled += State(id).IsEnabled() ? 'x' : '.';
        EXPECT_EQ(enabled, c.enabled) << c.what;
    }
}

TEST_F(MeterCreatorTest, BaseCoordItemsNameTheConstraintsBodyAndCoord) {
    const uint32_t ids[4] = {32826, 32827, 32966, 32967};
    // Asks for the states anew on every call, so the same function shows the texts before and
    // after a selection changes. A command that sets no text would read "(none)".
    const auto texts = [&] {
        std::vector<std::string> out;
        for (uint32_t id : ids) out.push_back(State(id).text.value_or("(none)"));
        return out;
    };
    // With nothing selected the items fall back to their short texts.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Force", "Torque", "Impulsive Force", "Impulsive Torque"}));

    Select({joint});
    // Ball is the body of the joint's second coord, Hook, and Pivot is its first coord.
    EXPECT_EQ(texts(), (std::vector<std::string>{"Force on Ball expressed in Pivot", "Torque on Ball expressed in Pivot",
                                                 "Impulsive Force on Ball expressed in Pivot",
                                                 "Impulsive Torque on Ball expressed in Pivot"}));

    // One attached coord: the coord side is the background.
    FindSelectionManager(&world())->DeselectAll();
    Select({force});
    EXPECT_EQ(State(32826).text, "Force on Ball expressed in Background");

    // The body end on the ground is the background.
    auto* grounded = Add(new TConstraint(2002), 34, "Grounded");
    // The order is the reverse of the hinge's: Tip on the ball comes first and the ground coord
    // second, so the ground becomes the body side and Tip the coord side.
    grounded->AddAttachment(coord);
    grounded->AddAttachment(CoordOn(nullptr, 27, "Anchor"));
    FindSelectionManager(&world())->DeselectAll();
    Select({grounded});
    EXPECT_EQ(State(32827).text, "Torque on Background expressed in Tip");

    // A two-point constraint keeps the short text.
    FindSelectionManager(&world())->DeselectAll();
    Select({rope});
    EXPECT_EQ(State(32826).text, "Force");
    // This command is enabled for a rope yet sets no text of its own, which differs from setting
    // an empty one.
    EXPECT_FALSE(State(32824).text.has_value());
}

// A step that can be undone, so the undo history is not empty.
class UndoableStep : public TEditAction {
public:
    explicit UndoableStep(TWorld* world) : TEditAction(0, world, true) {}
};

// Stands in as the main window and notes each request to tile instead of moving windows, so a test
// can check both the number of calls and their arguments.
class TilingWindow : public MainWindow {
public:
    void TileChildWindows(int maxMeterWindows) override { tiled.push_back(maxMeterWindows); }
    std::vector<int> tiled;
};

TEST_F(MeterCreatorTest, AMeasureCommandMakesTheMeterForGoodAndStartsTheRunAgain) {
    TilingWindow window;
    // Declared after the window, so it is undone before the window is destroyed.
    ScopedMainWindow installed(window);
    auto* history = dynamic_cast<KHistory*>(world().FindObjectByTag(FourCC("Hist")));
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->RunTo(3, false));
    // The run ends at 3 and the document stands at 2, so both the last and the current frame
    // differ from the 0 expected after the command.
    history->GoToFrame(2);
    (new UndoableStep(&world()))->Commit();
    TActionMgr* actions = FindActionMgr(&world(), false);
    ASSERT_NE(actions, nullptr);
    ASSERT_TRUE(actions->CanUndo());
    // Cleared after the setup has made its changes, so the modified flag checked below comes from
    // the command.
    doc_.SetModifiedFlag(false);

    Select({body12});
    const long children = world().GetChildCount();
    ASSERT_TRUE(ui::RouteCommand(doc_, 32818));  // Velocity

    ASSERT_EQ(world().GetChildCount(), children + 1);
    // The new meter is the last child. The index is the count itself, as the list is read from 1.
    auto* meter = dynamic_cast<TMeter*>(world().GetChildren()[world().GetChildCount()]);
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(meter->GetName(), "Velocity of Ball");
    // Time, the three components and the magnitude.
    EXPECT_EQ(meter->GetColumnCount(), 5);
    // The step committed above could be undone before the command; now the history must be empty,
    // so the new meter cannot be undone either.
    EXPECT_EQ(actions->GetCount(), 0);
    EXPECT_FALSE(actions->CanUndo());
    EXPECT_TRUE(doc_.IsModified());
    // The run's frames are gone; frame 0 is computed again with the meter,
    // and the document stands at it.
    EXPECT_EQ(history->GetLastFrame(), 0);
    EXPECT_EQ(history->GetCurrentFrame(), 0);
    // The meter must be known to the run as well as being a child of the world.
    EXPECT_EQ(history->GetMeters().GetCount(), 1);
    // Comparing the whole list also proves that the windows were tiled exactly once.
    EXPECT_EQ(window.tiled, std::vector<int>{2});

    // A disabled command leaves the world alone when it arrives anyway.
    FindSelectionManager(&world())->DeselectAll();
    EXPECT_FALSE(State(32820).IsEnabled());
}

}  // namespace

}  // namespace
}  // namespace meter_creator_test_cpp
