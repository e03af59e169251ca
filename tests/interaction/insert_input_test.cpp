// The Create Input commands: which entries the selection enables, the range,
// value, formula and name each gives its input (display units included), the
// ranges of values at zero and below, one undo step that gives the
// constraint back as it was and removes the inputs, and the engine following
// the input: a spring's period and an actuator's push change with it.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/TDimensionCode.h"
#include "core/TFormulaField.h"
#include "core/UnitSystemItem.h"
#include "core/linked/LinkedEngine.h"
#include "document/TActionMgr.h"
#include "document/TSelectMgr.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "interaction/CInsertInputHandler.h"
#include "interaction/TBodyBldr.h"
#include "model/BodyFrameRecord.h"
#include "model/ConstraintTypeTable.h"
#include "model/RunServices.h"
#include "model/TActuator.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TForce.h"
#include "model/TGravity.h"
#include "model/TInput.h"
#include "model/TMotor.h"
#include "model/TSpringDamper.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/Guard.h"
#include "resources/CommandIds.h"
#include "support/tool_harness.h"

namespace insert_input_test_cpp {
namespace {

using tool_test::ToolFixture;
namespace codes = constraint_codes;

// Stands for "no limit": with -kInf and kInf as limits, the value alone sets the range.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Half a turn in radians, so 180 / kHalfTurn is the factor that shows radians as degrees, about
// 57.296.
constexpr double kHalfTurn = 3.14159265358979323846;

// A slider window that only remembers whether it is shown.
class FakeSlider : public InputSliderWindow {
public:
    void ShowSlider(bool show) override { shown = show; }
    void EnableControls(bool) override {}
    bool IsShown() const override { return shown; }
    bool shown = false;
};

// Hands every input a slider of its own and passes ownership to the caller, so the factory has
// nothing to track or free.
class FakeSliders : public InputSliderFactory {
public:
    std::unique_ptr<InputSliderWindow> CreateSlider(TInput&) override { return std::make_unique<FakeSlider>(); }
};

// The range ComputeInputRange gives: (v, min, max, t, symmetric) -> (low, high).
TEST(InputRangeTest, FollowsTheValueItsLimitsAndTheDisplayFactor) {
    // The limits are in the value's own units and t turns both into display units. Without limits,
    // the far end is ten times the value cut to its leading digit: 20 gives 200, and 0.5 rad shows
    // as 28.65, which is cut to 20 and gives 200 as well. Zero has no leading digit and gets 1.
    // Finite limits win over this rule: 2 within 0..3 at t = 100 gives 0..300.
    struct Case {
        const char* name;
        double v, min, max, t;
        bool symmetric;
        double low, high;
    } cases[] = {
        {"k = 20 from 0", 20, -kInf, kInf, 1, false, 0, 200},
        {"3 N symmetric", 3, -kInf, kInf, 1, true, -30, 30},
        {"-2 N symmetric", -2, -kInf, kInf, 1, true, -20, 20},
        {"-3 from 0: below zero", -3, -kInf, kInf, 1, false, -30, 0},
        {"0 symmetric", 0, -kInf, kInf, 1, true, -1, 1},
        {"0 from 0", 0, -kInf, kInf, 1, false, 0, 1},
        {"-3 symmetric within +-50 (stays the right way round)", -3, -50, 50, 1, true, -50, 50},
        {"5 within 1..8", 5, 1, 8, 1, false, 1, 8},
        {"0.5 rad shown in degrees", 0.5, -kInf, kInf, 180 / kHalfTurn, true, -200, 200},
        {"limits in display units", 2, 0, 3, 100, false, 0, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        double low = 0, high = 0;
        ComputeInputRange(c.v, c.min, c.max, c.t, c.symmetric, low, high);
        // Compared to within a few units in the last place, since the display factor may bring in
        // rounding.
        EXPECT_DOUBLE_EQ(low, c.low);
        EXPECT_DOUBLE_EQ(high, c.high);
    }
}

// A document whose inputs get fake sliders. A test builds constraints directly in the world,
// selects them, sends a Create Input command through the document as the menu would, and then
// finds the new inputs by scanning the world's children. What the command did is read back from
// two sides: the input (range, value, name) and the constraint's field, which should now hold a
// formula naming that input.
class InsertInputTest : public ToolFixture {
protected:
    // The factory is installed here, before a test can make its first input.
    InsertInputTest() {
        SetInputSliderFactory(&sliders);
        selection = dynamic_cast<TSelectMgr*>(World().FindObjectByTag(FourCC("Sele")));
    }
    // The installed factory is a member of this fixture and is destroyed before the base fixture
    // is, so it is taken out first. The base's teardown then finds no pointer to a dead object.
    ~InsertInputTest() override { SetInputSliderFactory(nullptr); }

    // The constraint gets its id before it enters the world and its attachments after that. It is
    // added straight to the world without an action, so the undo list does not grow; the undo test
    // counts on this. Leave out the second coord for a constraint with one end.
    TConstraint* AddConstraint(long code, const std::string& name, TCoord* first, TCoord* second = nullptr) {
        auto* constraint = new TConstraint(code);
        constraint->SetId(World().NewObjectId());
        World().AddChild(constraint);
        constraint->SetName(name);
        constraint->AddAttachment(first);
        if (second) constraint->AddAttachment(second);
        return constraint;
    }
    // Forces are built from their own class and have one attachment, so AddConstraint cannot stand
    // in for this.
    TConstraint* AddForce(const std::string& name, TCoord* at) {
        auto* force = new TForce();
        force->SetId(World().NewObjectId());
        World().AddChild(force);
        force->SetName(name);
        force->AddAttachment(at);
        return force;
    }
    // A failed ASSERT returns from this helper alone; the calling test is marked as failed but
    // carries on.
    static void SetField(TConstraint* c, uint32_t tag, double value) {
        const TFormulaField field(value);
        ASSERT_TRUE(c->SetFormulaAttr(FourCC(tag), &field));
    }
    // Uses EXPECT because ASSERT cannot be used in a function that returns a value. If the read
    // fails, the failure is recorded and the caller gets a default field.
    static TFormulaField Field(TConstraint* c, FourCC tag) {
        TFormulaField field;
        EXPECT_TRUE(c->GetFormulaAttrValue(tag, &field));
        return field;
    }
    // The mass is set outright because the run tests work out their expected period and push from
    // it.
    TBoxBody* AddBody(double x, double mass) {
        TBoxBody* box = AddBox(x, 0, 0, 0.1);
        EXPECT_TRUE(box->SetBoolAttr(FourCC(1018u), true));  // mass given
        box->SetMass(TFormulaField(mass));
        return box;
    }
    // x is a world position, not one relative to the body: the coord is placed first and attached
    // afterwards.
    TCoord* AddCoordOn(TBoxBody* body, double x) {
        TCoord* coord = AddCoord(x, 0, 0);
        coord->SetBody(body, true);
        return coord;
    }

    // Starts from an empty selection each time, so an empty list is the way to select nothing.
    void Select(std::initializer_list<TWorldObject*> objects) {
        selection->DeselectAll();
        for (TWorldObject* object : objects) object->SetSelected(true);
    }
    // Asks for the command's state as a menu does before it opens. The document has to answer even
    // when the entry ends up disabled, so an unhandled id is a failure and not just "off".
    bool Enabled(uint32_t id) {
        ui::CmdUI state(id);
        EXPECT_TRUE(document->OnCmdMsg(id, ui::kUpdateCode, &state)) << id;
        return state.IsEnabled();
    }
    // Collects a set, so that comparing it shows a surplus entry as well as a missing one.
    std::set<uint32_t> EnabledCommands() {
        std::set<uint32_t> on;
        for (uint32_t id : insert_input_commands::kAll)
            if (Enabled(id)) on.insert(id);
        return on;
    }
    // The expectation is that the document handles the command, not that the command has an
    // effect: one that does not fit the selection is handled too and changes nothing.
    void Choose(uint32_t id) {
        ui::CallGuarded([&] { EXPECT_TRUE(document->OnCmdMsg(id, ui::kCommandCode, nullptr)); });
    }
    // The inputs of the world, in the order they came.
    std::vector<TInput*> Inputs() {
        std::vector<TInput*> found;
        // The list counts from 1 up to and including GetCount(). A newly made input comes last,
        // which BindOne relies on.
        const ObservableList& children = World().GetChildren();
        for (long i = 1; i <= children.GetCount(); ++i)
            if (auto* input = dynamic_cast<TInput*>(children[i])) found.push_back(input);
        return found;
    }
    // Chooses the command with the constraint alone selected; its one new input.
    TInput* BindOne(uint32_t id, TConstraint* target) {
        Select({target});
        // Counted beforehand because earlier commands in the same test may have left inputs in the
        // world.
        const size_t before = Inputs().size();
        Choose(id);
        const std::vector<TInput*> inputs = Inputs();
        EXPECT_EQ(inputs.size(), before + 1);
        // Gives null unless exactly one input was added, so callers check for null before they use
        // it. Do not use it for a force, whose command makes three inputs at once.
        return inputs.size() == before + 1 ? inputs.back() : nullptr;
    }
    // The text by which a formula refers to the input, such as input[12] for the input with id 12.
    static std::string Reference(TInput* input) {
        std::string name;
        input->GetBaseName(name);
        return name;
    }
    // The count is tested first, so the first element, at index 1, is not read from an empty list.
    bool OnlySelected(TWorldObject* object) {
        return selection->GetSelection().GetCount() == 1 && selection->GetSelection()[1] == object;
    }

    FakeSliders sliders;
    // Belongs to the world, not to the fixture, so it must be looked up again whenever the
    // document is replaced.
    TSelectMgr* selection = nullptr;
};

// Goes through the constraint types one at a time, then through selections that are not a single
// constraint, and lastly tries a command that does not fit.
TEST_F(InsertInputTest, TheSelectionEnablesTheEntriesOfItsKind) {
    TCoord* a = AddCoord(0, 0, 0);
    TCoord* b = AddCoord(1, 0, 0);
    // Generic is in every set. Types with several modes offer an entry for each quantity they can
    // be driven by, while a rotational spring-damper gets Generic alone, unlike the linear one.
    const std::map<long, std::set<uint32_t>> expected = {
        {codes::kLinearActuator,
         {cmd::kInputGeneric, cmd::kInputForce, cmd::kInputLength, cmd::kInputVelocity, cmd::kInputAcceleration}},
        {codes::kForce, {cmd::kInputGeneric, cmd::kInputForce}},
        {codes::kTorque, {cmd::kInputGeneric, cmd::kInputTorque}},
        {codes::kMotorY,
         {cmd::kInputGeneric, cmd::kInputTorque, cmd::kInputRotation, cmd::kInputRotationalVelocity,
          cmd::kInputRotationalAcceleration}},
        {codes::kSpringDamper,
         {cmd::kInputGeneric, cmd::kInputSpringConstant, cmd::kInputRestLength, cmd::kInputDamperConstant}},
        {codes::kRope, {cmd::kInputGeneric, cmd::kInputRestLength}},
        {codes::kRod, {cmd::kInputGeneric, cmd::kInputRestLength}},
        {codes::kSeparator, {cmd::kInputGeneric, cmd::kInputRestLength}},
        {codes::kSpherical, {cmd::kInputGeneric}},
        {codes::kRotSpringDamperZ, {cmd::kInputGeneric}},
    };
    for (const auto& [code, on] : expected) {
        SCOPED_TRACE(code);
        // The constraints pile up on the same two coords from one pass to the next; this does no
        // harm, as the selection is what decides the entries.
        TConstraint* c = code == codes::kForce ? AddForce("F", a) : AddConstraint(code, "C", a, b);
        ASSERT_EQ(c->GetTypeCode(), code);
        Select({c});
        EXPECT_EQ(EnabledCommands(), on);
    }

    // Two objects: only Generic, which makes an input, selected and shown.
    TConstraint* spring = AddConstraint(codes::kSpringDamper, "S", a, b);
    Select({spring, a});
    EXPECT_EQ(EnabledCommands(), std::set<uint32_t>{cmd::kInputGeneric});
    Select({});
    EXPECT_EQ(EnabledCommands(), std::set<uint32_t>{cmd::kInputGeneric});
    Select({spring, a});
    Choose(cmd::kInputGeneric);
    ASSERT_EQ(Inputs().size(), 1u);
    TInput* input = Inputs()[0];
    EXPECT_TRUE(OnlySelected(input));
    EXPECT_TRUE(input->IsVisible());
    // A generic input is bound to no field, so there is no value to derive a range from and it
    // gets a plain 0..100.
    EXPECT_EQ(input->GetMinimum(), 0.0);
    EXPECT_EQ(input->GetMaximum(), 100.0);
    // A command the selection does not fit does nothing.
    Select({spring});
    Choose(cmd::kInputForce);
    EXPECT_EQ(Inputs().size(), 1u);
}

TEST_F(InsertInputTest, ASpringConstantBecomesAnInputFromZeroToTenTimesItsValue) {
    TConstraint* s = AddConstraint(codes::kSpringDamper, "S", AddCoord(0, 0, 0), AddCoord(1, 0, 0));
    // The value set here is the one the new input must take over: 20 gives the range 0..200. A
    // spring constant's range starts at zero and does not extend to both sides.
    SetField(s, 1119, 20.0);
    SetField(s, 1120, 0.0);
    TInput* input = BindOne(cmd::kInputSpringConstant, s);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->GetMinimum(), 0.0);
    EXPECT_EQ(input->GetMaximum(), 200.0);
    EXPECT_EQ(input->GetValue(), 20.0);
    EXPECT_EQ(input->GetName(), "Spring Constant of S");
    EXPECT_TRUE(input->IsVisible());
    EXPECT_TRUE(OnlySelected(input));
    const TFormulaField field = Field(s, TSpringDamper::kSpringAttribute);
    EXPECT_TRUE(field.IsFormula());
    // The formula names the input by its object id, not by its visible name. No factor follows the
    // reference, because this quantity is shown in the units it is stored in.
    EXPECT_EQ(field.GetText(), "input[" + std::to_string(input->GetId()) + "]");
    EXPECT_EQ(Reference(input), field.GetText());
    EXPECT_TRUE(document->IsModified());

    // A damper constant of 0 gives 0..1.
    TInput* damper = BindOne(cmd::kInputDamperConstant, s);
    ASSERT_NE(damper, nullptr);
    EXPECT_EQ(damper->GetMinimum(), 0.0);
    EXPECT_EQ(damper->GetMaximum(), 1.0);
    EXPECT_EQ(damper->GetName(), "Damper Constant of S");
}

// One command binds three fields. Force components can point either way, so their ranges are
// symmetric: 3 gives -30..30, -2 gives -20..20, and 0 falls back to -1..1.
TEST_F(InsertInputTest, AForceGetsOneInputPerComponent) {
    TConstraint* f = AddForce("F", AddCoord(0, 0, 0));
    SetField(f, 1187, 3.0);
    SetField(f, 1188, 0.0);
    SetField(f, 1189, -2.0);
    Select({f});
    Choose(cmd::kInputForce);
    const std::vector<TInput*> inputs = Inputs();
    ASSERT_EQ(inputs.size(), 3u);
    const struct {
        const char* name;
        uint32_t tag;
        double min, max, value;
    } expected[] = {{"X-Force of F", 1187, -30, 30, 3}, {"Y-Force of F", 1188, -1, 1, 0}, {"Z-Force of F", 1189, -20, 20, -2}};
    // The inputs come in the order X, Y, Z, so index i pairs each one with the field it must
    // drive.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(inputs[i]->GetName(), expected[i].name);
        EXPECT_EQ(inputs[i]->GetMinimum(), expected[i].min);
        EXPECT_EQ(inputs[i]->GetMaximum(), expected[i].max);
        EXPECT_EQ(inputs[i]->GetValue(), expected[i].value);
        EXPECT_TRUE(inputs[i]->IsVisible());
        EXPECT_EQ(Field(f, FourCC(expected[i].tag)).GetText(), Reference(inputs[i]));
    }
    // After several inputs are made, the last one is left selected.
    EXPECT_TRUE(OnlySelected(inputs[2]));
}

TEST_F(InsertInputTest, AMotorAngleIsShownInDegreesAndReadBackInRadians) {
    TConstraint* m = AddConstraint(codes::kMotorZ, "M", AddCoord(0, 0, 0), AddCoord(0, 0, 0));
    // The motor is switched to orientation first, so the 0.5 set next is an angle in radians.
    ASSERT_TRUE(m->SetBoolAttr(TMotor::kOrientationAttribute, true));
    SetField(m, 1181, 0.5);
    TInput* input = BindOne(cmd::kInputRotation, m);
    ASSERT_NE(input, nullptr);
    bool rotation = false, editable = true;
    ASSERT_TRUE(m->GetBoolAttr(TMotor::kOrientationAttribute, &rotation, &editable));
    EXPECT_TRUE(rotation);
    EXPECT_EQ(input->GetMinimum(), -200.0);
    EXPECT_EQ(input->GetMaximum(), 200.0);
    // 0.5 * 180 / pi = 28.6479 degrees. Its leading digit gives 20, hence the range -200..200
    // above.
    EXPECT_DOUBLE_EQ(input->GetValue(), 28.64788975654116);
    // The factor is pi / 180, which takes the slider's degrees back to radians: 28.6479 *
    // 0.0174533 = 0.5. It is written with 20 significant digits, enough to give the same double
    // when the text is read again.
    EXPECT_EQ(Field(m, TMotor::kValueAttribute).GetText(), Reference(input) + "*0.017453292519943295474");
    EXPECT_EQ(input->GetName(), "Rotation of M");

    // Torque of a motor: the mode changes too.
    TInput* torque = BindOne(cmd::kInputTorque, m);
    ASSERT_NE(torque, nullptr);
    // The variable rotation is reused here and now holds the torque flag.
    ASSERT_TRUE(m->GetBoolAttr(TMotor::kTorqueAttribute, &rotation, &editable));
    EXPECT_TRUE(rotation);
    EXPECT_EQ(torque->GetName(), "Torque of M");
}

TEST_F(InsertInputTest, ARestLengthInFeetIsReadBackInMetres) {
    auto* units = dynamic_cast<UnitSystemItem*>(World().FindObjectByTag(FourCC("unit")));
    ASSERT_NE(units, nullptr);
    ASSERT_TRUE(units->SetLongAttr(FourCC("un_D"), 5));  // feet
    // Checked exactly, because the formula text expected below is this very double printed out.
    ASSERT_EQ(units->GetFromDisplayFactor(kDimLength), 0.3048);
    TConstraint* s = AddConstraint(codes::kSpringDamper, "S", AddCoord(0, 0, 0), AddCoord(1, 0, 0));
    SetField(s, 1115, 0.5);
    TInput* input = BindOne(cmd::kInputRestLength, s);
    ASSERT_NE(input, nullptr);
    // 0.5 m / 0.3048 = 1.6404 ft. The leading digit is 1, so the range ends at 10.
    EXPECT_NEAR(input->GetValue(), 1.6404199475065616, 1e-15);
    EXPECT_EQ(input->GetMinimum(), 0.0);
    EXPECT_EQ(input->GetMaximum(), 10.0);
    EXPECT_EQ(Field(s, TSpringDamper::kNaturalLengthAttribute).GetText(),
              Reference(input) + "*0.30480000000000001537");
    EXPECT_EQ(input->GetName(), "Rest Length of S");
}

TEST_F(InsertInputTest, AnActuatorsModeIsSetBeforeItsValueIsRead) {
    TCoord* a = AddCoord(0, 0, 0);
    TCoord* b = AddCoord(1.5, 0, 0);
    TConstraint* act = AddConstraint(codes::kLinearActuator, "A", a, b);
    // A value of zero gives the symmetric range -1..1, since a velocity may have either sign.
    SetField(act, 1176, 0.0);
    TInput* velocity = BindOne(cmd::kInputVelocity, act);
    ASSERT_NE(velocity, nullptr);
    EXPECT_EQ(velocity->GetMinimum(), -1.0);
    EXPECT_EQ(velocity->GetMaximum(), 1.0);
    EXPECT_EQ(velocity->GetName(), "Velocity of A");

    // Length mode takes the actuator's present length as its value.
    TConstraint* act2 = AddConstraint(codes::kLinearActuator, "A2", a, b);
    TInput* length = BindOne(cmd::kInputLength, act2);
    ASSERT_NE(length, nullptr);
    bool on = false, editable = true;
    ASSERT_TRUE(act2->GetBoolAttr(TActuator::kLengthAttribute, &on, &editable));
    EXPECT_TRUE(on);
    // No value was set on A2. The 1.5 is the distance between coords a and b, so the command must
    // switch to length mode before it reads the value; its leading digit 1 then gives 0..10.
    EXPECT_DOUBLE_EQ(length->GetValue(), 1.5);
    EXPECT_EQ(length->GetMinimum(), 0.0);
    EXPECT_EQ(length->GetMaximum(), 10.0);
    EXPECT_EQ(length->GetName(), "Length of A2");
}

TEST_F(InsertInputTest, OneUndoGivesTheConstraintBackAndRemovesTheInputs) {
    // An earlier undoable edit: a connecting body.
    TCoord* c1 = AddCoord(0, 0, 0);
    TCoord* c2 = AddCoord(0, 0, 2);
    Select({c1, c2});
    Choose(32873);
    // The constraints added below go into the world without an action, so this count stays at 1
    // until the input commands run.
    ASSERT_EQ(Actions()->GetCount(), 1);

    TConstraint* f = AddForce("F", AddCoord(3, 0, 0));
    SetField(f, 1187, 3.0);
    TConstraint* act = AddConstraint(codes::kLinearActuator, "A", AddCoord(5, 0, 0), AddCoord(6, 0, 0));
    SetField(act, 1176, 2.0);
    // Selection flags are written too: each state is compared with nothing selected.
    selection->DeselectAll();
    // Taken after the constraints are built and before the commands run: this is the state that
    // two Undos must restore.
    const tool_test::Blocks before = WorldBlocks();

    Select({f});
    Choose(cmd::kInputForce);
    TInput* length = BindOne(cmd::kInputLength, act);
    ASSERT_NE(length, nullptr);
    ASSERT_EQ(Inputs().size(), 4u);
    selection->DeselectAll();
    const tool_test::Blocks after = WorldBlocks();
    // One earlier step plus one for each command. The force command made three inputs but counts
    // as a single step.
    ASSERT_EQ(Actions()->GetCount(), 3);
    EXPECT_EQ(Actions()->GetUndoCommandId(), cmd::kInputLength);

    // Undoes the length command first and the force command second.
    Actions()->Undo();
    Actions()->Undo();
    EXPECT_TRUE(Inputs().empty());
    selection->DeselectAll();
    EXPECT_TRUE(SameWorld(before));
    EXPECT_FALSE(Field(f, FourCC(1187u)).IsFormula());
    bool on = true, editable = true;
    // The length command had switched the actuator out of force mode, so Undo has to restore the
    // mode as well as the value.
    ASSERT_TRUE(act->GetBoolAttr(TActuator::kForceAttribute, &on, &editable));
    EXPECT_TRUE(on);
    // The connecting body is still one step further back.
    ASSERT_TRUE(Actions()->CanUndo());
    EXPECT_EQ(Actions()->GetUndoCommandId(), 32873u);

    // The formulas refer to the inputs by id, so Redo has to bring the inputs back under the ids
    // they had.
    Actions()->Redo();
    Actions()->Redo();
    EXPECT_EQ(Inputs().size(), 4u);
    selection->DeselectAll();
    EXPECT_TRUE(SameWorld(after));
}

// Runs of the real engine: fixed steps of 1 ms in frames of 10 ms, no gravity.
// A base of its own, so the table outlives the document that uses it.
struct LinkedEngineInUse {
    EngineApi linked = LinkedEngineApi();
};

// The order of the bases matters: LinkedEngineInUse comes first, so its table is built before the
// document and destroyed after it.
class InputRunTest : private LinkedEngineInUse, public InsertInputTest {
protected:
    InputRunTest() {
        // The frame history takes the engine current when its document is
        // made: a document of its own on the real engine, without a view.
        view.reset();
        camera = nullptr;
        // This must come before the new document is made; a document made earlier would keep the
        // engine that was current then.
        EngineApi::SetCurrent(&linked);
        document = std::make_unique<C3DDoc>();
        // The pointer found by the base constructor belonged to the document just replaced.
        selection = dynamic_cast<TSelectMgr*>(World().FindObjectByTag(FourCC("Sele")));
        auto* gravity = dynamic_cast<TGravity*>(World().FindObjectByTag(FourCC("Grav")));
        if (gravity) gravity->SetGravityType(0);
        auto* settings = dynamic_cast<TEngineSettings*>(World().FindObjectByTag(FourCC("KEng")));
        EXPECT_NE(settings, nullptr);
        // Leaves history null, which the tests check before they run anything.
        if (!settings) return;
        EXPECT_TRUE(settings->SetBoolAttr(FourCC(1154u), true));  // fixed step
        EXPECT_TRUE(settings->SetRealAttr(FourCC(201u), 0.01));   // frame time
        // 10 steps in a frame of 0.01 s make the 1 ms step.
        EXPECT_TRUE(settings->SetLongAttr(FourCC(1327u), 10));    // steps per frame
        history = dynamic_cast<KHistory*>(World().FindObjectByTag(FourCC("Hist")));
    }

    // The frame must already have been recorded by a run; frame 0 is the start.
    double X(TBoxBody* body, long frame) { return body->GetFrameRecord(frame)->frame.GetOrigin().x; }
    double Vx(TBoxBody* body, long frame) { return body->GetFrameRecord(frame)->velocity.linear[0]; }

    // The time between the first two downward crossings of x = centre.
    double Period(TBoxBody* body, long frames, double centre) {
        std::vector<double> crossings;
        for (long f = 1; f <= frames; ++f) {
            // a and b are the distances from the centre at the start and end of one frame. Going
            // from above to on or below it counts as a crossing, timed by linear interpolation: a
            // = 0.03 and b = -0.01 put it 0.03 / 0.04 = 0.75 of the way through the frame.
            const double a = X(body, f - 1) - centre, b = X(body, f) - centre;
            if (a > 0 && b <= 0) crossings.push_back(0.01 * (static_cast<double>(f - 1) + a / (a - b)));
        }
        // With fewer than two crossings there is no period to measure, and the 0 returned fails
        // the caller's comparison.
        return crossings.size() >= 2 ? crossings[1] - crossings[0] : 0.0;
    }

    KHistory* history = nullptr;
};

TEST_F(InputRunTest, TheSpringsPeriodFollowsItsInput) {
    // 2 kg on a spring of rest length 1 from the origin, let go 0.2 beyond.
    TBoxBody* body = AddBody(1.2, 2.0);
    TConstraint* s = AddConstraint(codes::kSpringDamper, "S", AddCoord(0, 0, 0), AddCoordOn(body, 1.2));
    SetField(s, 1119, 20.0);
    SetField(s, 1115, 1.0);
    // Without damping the period is simply 2 pi sqrt(m / k).
    SetField(s, 1120, 0.0);
    TInput* k = BindOne(cmd::kInputSpringConstant, s);
    ASSERT_NE(k, nullptr);
    ASSERT_NE(history, nullptr);

    // 300 frames are 3 s. Let go at its farthest point, the body crosses the centre downward after
    // a quarter period, about 0.50 s, and again at about 2.48 s, so both crossings fall within the
    // run.
    ASSERT_TRUE(history->RunTo(300, false));
    EXPECT_NEAR(Period(body, 300, 1.0), 1.986918, 2e-4);  // 2 pi sqrt(2 / 20)

    history->Reset();
    ASSERT_EQ(history->GetCurrentFrame(), 0);
    k->SetValue(80.0);
    // At frame 0 a changed input discards the whole recorded run, so the next RunTo computes it
    // afresh. Four times the constant then halves the period.
    EXPECT_EQ(history->GetLastFrame(), -1);
    ASSERT_TRUE(history->RunTo(300, false));
    EXPECT_NEAR(Period(body, 300, 1.0), 0.993459, 2e-4);  // 2 pi sqrt(2 / 80)
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(InputRunTest, AnActuatorPushesWithTheInputsValueFromTheNextFrameOn) {
    // 1 kg pushed away from a ground coord by the actuator's force.
    TBoxBody* body = AddBody(1.0, 1.0);
    TConstraint* act = AddConstraint(codes::kLinearActuator, "A", AddCoord(0, 0, 0), AddCoordOn(body, 1.0));
    SetField(act, 1176, 3.0);
    TInput* push = BindOne(cmd::kInputForce, act);
    ASSERT_NE(push, nullptr);
    ASSERT_EQ(push->GetValue(), 3.0);
    ASSERT_NE(history, nullptr);

    ASSERT_TRUE(history->RunTo(10, false));
    push->SetValue(6.0);
    // Changed at frame 10, the input leaves the frames up to there valid, so the run continues
    // from them instead of starting over.
    EXPECT_EQ(history->GetLastFrame(), 10);
    ASSERT_TRUE(history->RunTo(20, false));
    // dv = F / m dt per frame.
    EXPECT_NEAR(Vx(body, 10) - Vx(body, 5), 5 * 0.01 * 3.0, 1e-9);
    // Both differences span five frames well away from the change: 5 * 0.01 s * 3 N / 1 kg = 0.15
    // m/s before it and 0.30 m/s after it.
    EXPECT_NEAR(Vx(body, 20) - Vx(body, 15), 5 * 0.01 * 6.0, 1e-9);
    EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
}  // namespace insert_input_test_cpp
