// Constraints and inputs as scripts see them: a constraint's type number and
// attachments, the cells of a motor's and an actuator's driven value (and
// of a constraint that has none) and the constant formulas they refuse, an
// input's value, range and steps, and the numbers they refuse.

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "app/automation/DCnstr.h"
#include "app/automation/DInput.h"
#include "core/EngineApi.h"
#include "core/TFormulaField.h"
#include "core/linked/LinkedEngine.h"
#include "document/AttributeChangeRecord.h"
#include "document/TActionMgr.h"
#include "document/TEditAction.h"
#include "document/run/KHistory.h"
#include "model/TActuator.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TForce.h"
#include "model/TInput.h"
#include "model/TMotor.h"
#include "platform/dispatch/Variant.h"
#include "support/automation_fixture.h"

namespace constraint_input_automation_test_cpp {
namespace {

using automation_test::DispatchErrorOf;
using automation_test::ScopedParseError;
using automation_test::WorldObjectTest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

Variant Get(DispatchObject& object, const std::string& name, std::vector<Variant> args = {}) {
    return object.Invoke(name, InvokeKind::PropertyGet, args);
}

void Put(DispatchObject& object, const std::string& name, std::vector<Variant> argsAndValue) {
    object.Invoke(name, InvokeKind::PropertyPut, argsAndValue);
}

class ConstraintAutomationTest : public WorldObjectTest {
protected:
    // A joint of the code between a coord on the ground and one on a body.
    TConstraint* AddJoint(long code) {
        ground = Add(new TCoord, "ground pin");
        onBody = Add(new TCoord, "crank pin");
        body = Add(new TBoxBody, "crank");
        onBody->SetBody(body, true);
        auto* joint = Add(new TConstraint(code));
        joint->AddAttachment(ground);
        joint->AddAttachment(onBody);
        return joint;
    }
    // An undoable edit committed and frames run up to 2, so that a
    // committed automation edit shows.
    void UndoableEditAndFrames() {
        auto rename = std::make_unique<StringAttributeChange>(1041, &doc.GetWorld(), true, FourCC(1041u), "bob");
        rename->AddObject(body);
        CommitAction(std::move(rename));
        ASSERT_TRUE(Actions()->CanUndo());
        ASSERT_TRUE(History()->RunTo(2, true));
        ASSERT_EQ(History()->GetCurrentFrame(), 2);
    }
    TActionMgr* Actions() { return FindActionMgr(&doc.GetWorld(), false); }
    KHistory* History() { return dynamic_cast<KHistory*>(doc.GetWorld().FindObjectByTag(FourCC("Hist"))); }

    TCoord* ground = nullptr;
    TCoord* onBody = nullptr;
    TBoxBody* body = nullptr;
};

TEST_F(ConstraintAutomationTest, ConstraintTypeIsTheScriptNumberOfTheKindAndTakesNoChange) {
    const struct {
        long code;
        int32_t number;
    } cases[] = {
        {2000, 1}, {2032, 4}, {2033, 5}, {2064, 8}, {3209, 13}, {3213, 14}, {3206, 15}, {3205, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        auto* constraint = Add(new TConstraint(c.code));
        DispatchPtr wrapper = DCVObject::WrapObject(constraint);
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ(wrapper->GetClassName(), "DCnstr");
        EXPECT_EQ(Get(*wrapper, "ConstraintType"), Variant::FromI4(c.number));
        Put(*wrapper, "ConstraintType", {Variant::FromI4(c.number == 1 ? 2 : 1)});
        EXPECT_EQ(constraint->GetTypeCode(), c.code);
        EXPECT_EQ(Get(*wrapper, "ConstraintType"), Variant::FromI4(c.number));
    }
    // Force elements are constraints to scripts.
    EXPECT_EQ(Get(*DCVObject::WrapObject(Add(new TForce)), "Type"), Variant::FromI4(3));
}

TEST_F(ConstraintAutomationTest, AttachmentsAndTheirBodiesAreFoundByOneBasedIndex) {
    TConstraint* joint = AddJoint(2001);
    DispatchPtr wrapper = DCVObject::WrapObject(joint);
    EXPECT_EQ(Get(*wrapper, "NumAttachments"), Variant::FromI4(2));

    DispatchPtr groundWrapper = DCVObject::WrapObject(ground);
    const Variant first = Get(*wrapper, "AttachedCoord", {Variant::FromI4(1)});
    EXPECT_EQ(first, Variant::FromDispatch(groundWrapper));
    EXPECT_EQ(first.GetDispatch()->GetClassName(), "DCoord");
    EXPECT_EQ(Get(*first.GetDispatch(), "Name"), Variant::FromBStr("ground pin"));
    EXPECT_EQ(Get(*Get(*wrapper, "AttachedCoord", {Variant::FromI4(2)}).GetDispatch(), "Name"),
              Variant::FromBStr("crank pin"));
    const Variant bodyWrapper = Get(*wrapper, "AttachedBody", {Variant::FromI4(2)});
    ASSERT_EQ(bodyWrapper.GetType(), VarType::Dispatch);
    EXPECT_EQ(bodyWrapper.GetDispatch()->GetClassName(), "DBody");
    EXPECT_EQ(Get(*bodyWrapper.GetDispatch(), "Name"), Variant::FromBStr("crank"));

    // Nothing at the ground, nor outside the list.
    EXPECT_TRUE(Get(*wrapper, "AttachedBody", {Variant::FromI4(1)}).IsEmpty());
    for (int32_t outside : {0, 3, -1}) {
        EXPECT_TRUE(Get(*wrapper, "AttachedCoord", {Variant::FromI4(outside)}).IsEmpty()) << outside;
        EXPECT_TRUE(Get(*wrapper, "AttachedBody", {Variant::FromI4(outside)}).IsEmpty()) << outside;
    }
}

TEST_F(ConstraintAutomationTest, AMotorsValueCellStoresTheNumberAfterACommittedEdit) {
    TConstraint* motor = AddJoint(2064);
    auto* element = dynamic_cast<TMotor*>(motor->GetElement());
    ASSERT_NE(element, nullptr);
    UndoableEditAndFrames();
    DispatchPtr wrapper = DCVObject::WrapObject(motor);
    const Variant cell = Get(*wrapper, "MotorValue");
    ASSERT_EQ(cell.GetType(), VarType::Dispatch);
    EXPECT_EQ(cell.GetDispatch()->GetClassName(), "DCell");
    EXPECT_EQ(Get(*wrapper, "MotorValue"), cell);

    Put(*cell.GetDispatch(), "Value", {Variant::FromR8(2.5)});
    EXPECT_EQ(element->GetValue(), TFormulaField(2.5));
    EXPECT_EQ(Get(*cell.GetDispatch(), "Value"), Variant::FromR8(2.5));
    EXPECT_FALSE(Actions()->CanUndo());
    // Rewound to frame 0, and then the new value erased the frames computed
    // with the old one.
    EXPECT_EQ(History()->GetCurrentFrame(), -1);
    EXPECT_TRUE(doc.IsModified());

    // A rejected formula leaves the value and commits nothing.
    UndoableEditAndFrames();
    ScopedParseError rejected("1+");
    std::string text;
    EXPECT_EQ(DispatchErrorOf([&] { Put(*cell.GetDispatch(), "Formula", {Variant::FromBStr("1+")}); }, &text), 1005);
    EXPECT_EQ(text, "The formula language entered as \"1+\" has a syntax error.");
    EXPECT_EQ(element->GetValue(), TFormulaField(2.5));
    EXPECT_TRUE(Actions()->CanUndo());
    EXPECT_EQ(History()->GetCurrentFrame(), 2);
    // A number that is no number is refused and commits nothing either.
    EXPECT_EQ(DispatchErrorOf([&] { Put(*cell.GetDispatch(), "Value", {Variant::FromR8(kNaN)}); }), 1009);
    EXPECT_EQ(DispatchErrorOf([&] { Put(*cell.GetDispatch(), "Value", {Variant::FromR8(-kInfinity)}); }), 1009);
    EXPECT_EQ(element->GetValue(), TFormulaField(2.5));
    EXPECT_TRUE(Actions()->CanUndo());

    // An accepted formula is stored as typed.
    Put(*cell.GetDispatch(), "Formula", {Variant::FromBStr("2*pi")});
    EXPECT_TRUE(element->GetValue().IsFormula());
    EXPECT_EQ(element->GetValue().GetText(), "2*pi");
    EXPECT_EQ(Get(*cell.GetDispatch(), "Formula"), Variant::FromBStr("2*pi"));
    EXPECT_FALSE(Actions()->CanUndo());
}

// With the engine's own parser: a formula whose value is a constant is that number, and is
// refused as Value refuses it (no number; outside 0 to 1 for a colour channel); a formula
// the engine cannot read is refused with the engine's reason. Either leaves the cell as it
// was and commits nothing.
TEST_F(ConstraintAutomationTest, AConstantFormulaIsCheckedAsItsNumberAndARefusalSaysWhy) {
    EngineApi api{LinkedEngineApi()};
    ScopedEngineApi engine{&api};
    TConstraint* motor = AddJoint(2064);
    // The cells live as long as the wrappers whose cells they are.
    DispatchPtr motorWrapper = DCVObject::WrapObject(motor);
    DispatchPtr bodyWrapper = DCVObject::WrapObject(body);
    DispatchPtr motorCell = Get(*motorWrapper, "MotorValue").GetDispatch();
    DispatchPtr red = Get(*bodyWrapper, "Color", {Variant::FromI4(1)}).GetDispatch();
    ASSERT_TRUE(motorCell && red);
    Put(*motorCell, "Formula", {Variant::FromBStr("1.5")});
    Put(*red, "Formula", {Variant::FromBStr("0.25")});
    const std::string syntax = "The formula language entered as \"";
    std::string longSum = "1";
    while (longSum.size() <= 32767) longSum += "+1";
    const struct {
        DispatchObject* cell;
        std::string formula;
        int32_t code;  // 0: taken
        std::string says;
    } cases[] = {
        {red.Get(), "0/0", 1009, "Parameter 1 is invalid."},
        {red.Get(), "1e999", 1009, "Parameter 1 is invalid."},
        {red.Get(), "-3", 1009, "Parameter 1 is invalid."},
        {red.Get(), "2", 1009, "Parameter 1 is invalid."},
        {red.Get(), "0.5*(1+sin(time))", 0, ""},
        {motorCell.Get(), "0/0", 1009, "Parameter 1 is invalid."},
        {motorCell.Get(), "-1e999", 1009, "Parameter 1 is invalid."},
        // Not a constant: a run stops when it comes to no number.
        {motorCell.Get(), "time*1e308*1e308", 0, ""},
        {motorCell.Get(), "(1+2", 1005, "has a syntax error.\n')' expected at character 5."},
        {motorCell.Get(), std::string(300, '(') + "1" + std::string(300, ')'), 1005, "nested too deeply."},
        {motorCell.Get(), longSum, 1005, "longer than 32767 characters."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formula.substr(0, 40));
        UndoableEditAndFrames();
        const Variant before = Get(*c.cell, "Formula");
        std::string text;
        EXPECT_EQ(DispatchErrorOf([&] { Put(*c.cell, "Formula", {Variant::FromBStr(c.formula)}); }, &text), c.code);
        if (c.code == 0) {
            EXPECT_EQ(Get(*c.cell, "Formula"), Variant::FromBStr(c.formula));
            continue;
        }
        if (c.code == 1005) {
            EXPECT_EQ(text.rfind(syntax, 0), 0u) << text;
        }
        EXPECT_TRUE(text.ends_with(c.says)) << text;
        EXPECT_EQ(Get(*c.cell, "Formula"), before);
        EXPECT_TRUE(Actions()->CanUndo());
        EXPECT_EQ(History()->GetCurrentFrame(), 2);
    }
}

TEST_F(ConstraintAutomationTest, AnActuatorsValueCellReachesTheActuator) {
    TConstraint* actuator = AddJoint(3208);
    auto* element = dynamic_cast<TActuator*>(actuator->GetElement());
    ASSERT_NE(element, nullptr);
    DispatchPtr wrapper = DCVObject::WrapObject(actuator);
    DispatchPtr cell = Get(*wrapper, "ActuatorValue").GetDispatch();
    ASSERT_NE(cell, nullptr);
    Put(*cell, "Value", {Variant::FromR8(-0.125)});
    EXPECT_EQ(element->GetValue(), TFormulaField(-0.125));
    // The actuator is no motor.
    EXPECT_EQ(Get(*Get(*wrapper, "MotorValue").GetDispatch(), "Value"), Variant::FromR8(0.0));
}

TEST_F(ConstraintAutomationTest, ACellOfAPropertyTheConstraintLacksReadsEmptyAndStillCommits) {
    TConstraint* hinge = AddJoint(2001);
    UndoableEditAndFrames();
    DispatchPtr wrapper = DCVObject::WrapObject(hinge);
    DispatchPtr cell = Get(*wrapper, "MotorValue").GetDispatch();
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(Get(*cell, "Value"), Variant::FromR8(0.0));
    EXPECT_EQ(Get(*cell, "Formula"), Variant::FromBStr(""));

    Put(*cell, "Value", {Variant::FromR8(2.5)});
    EXPECT_FALSE(Actions()->CanUndo());
    EXPECT_EQ(History()->GetCurrentFrame(), 0);
    EXPECT_EQ(hinge->GetTypeCode(), 2001);
    EXPECT_EQ(Get(*cell, "Value"), Variant::FromR8(0.0));
}

class InputAutomationTest : public WorldObjectTest {};

TEST_F(InputAutomationTest, AnInputsValueRangeAndStepsAreReadAndWritten) {
    auto* input = Add(new TInput, "throttle");
    DispatchPtr wrapper = DCVObject::WrapObject(input);
    ASSERT_NE(wrapper, nullptr);
    EXPECT_EQ(wrapper->GetClassName(), "DInput");
    EXPECT_EQ(Get(*wrapper, "Min"), Variant::FromR8(0.0));
    EXPECT_EQ(Get(*wrapper, "Max"), Variant::FromR8(100.0));
    EXPECT_EQ(Get(*wrapper, "Steps"), Variant::FromI4(100));
    EXPECT_EQ(Get(*wrapper, "Type"), Variant::FromI4(5));

    // Value, InputValue and the default member are one property.
    Put(*wrapper, "Value", {Variant::FromR8(12.5)});
    EXPECT_EQ(input->GetValue(), 12.5);
    EXPECT_EQ(Get(*wrapper, "InputValue"), Variant::FromR8(12.5));
    wrapper->Invoke(0, InvokeKind::PropertyPut, {Variant::FromR8(40.0)});
    EXPECT_EQ(input->GetValue(), 40.0);
    EXPECT_EQ(Get(*wrapper, "Value"), Variant::FromR8(40.0));
    EXPECT_EQ(wrapper->Invoke(0, InvokeKind::PropertyGet), Variant::FromR8(40.0));

    Put(*wrapper, "Min", {Variant::FromR8(-10.0)});
    Put(*wrapper, "Max", {Variant::FromR8(50.0)});
    Put(*wrapper, "Steps", {Variant::FromI4(60)});
    EXPECT_EQ(input->GetMinimum(), -10.0);
    EXPECT_EQ(input->GetMaximum(), 50.0);
    EXPECT_EQ(input->GetSteps(), 60);

    // Numbers that are no numbers, a value outside the range and fewer
    // than one step are refused and change nothing.
    for (double bad : {kNaN, kInfinity, -kInfinity}) {
        SCOPED_TRACE(bad);
        for (const char* member : {"Value", "InputValue", "Min", "Max"})
            EXPECT_EQ(DispatchErrorOf([&] { Put(*wrapper, member, {Variant::FromR8(bad)}); }), 1009) << member;
    }
    for (double outside : {-10.5, 50.5})
        EXPECT_EQ(DispatchErrorOf([&] { Put(*wrapper, "Value", {Variant::FromR8(outside)}); }), 1009) << outside;
    // Nor can the range move past the value (a minimum above the maximum
    // takes the maximum along).
    const struct {
        const char* member;
        double limit;
    } pastTheValue[] = {{"Min", 40.5}, {"Min", 60.0}, {"Max", 39.5}, {"Max", -20.0}};
    for (const auto& c : pastTheValue) {
        std::string text;
        EXPECT_EQ(DispatchErrorOf([&] { Put(*wrapper, c.member, {Variant::FromR8(c.limit)}); }, &text), 1009)
            << c.member << " " << c.limit;
        EXPECT_NE(text.find("value 40 outside"), std::string::npos) << text;
    }
    for (int32_t steps : {0, -100})
        EXPECT_EQ(DispatchErrorOf([&] { Put(*wrapper, "Steps", {Variant::FromI4(steps)}); }), 1009) << steps;
    EXPECT_EQ(input->GetValue(), 40.0);
    EXPECT_EQ(input->GetMinimum(), -10.0);
    EXPECT_EQ(input->GetMaximum(), 50.0);
    EXPECT_EQ(input->GetSteps(), 60);
    Put(*wrapper, "Value", {Variant::FromR8(50.0)});
    EXPECT_EQ(input->GetValue(), 50.0);
    // Without a shell there is no slider window to show.
    EXPECT_EQ(Get(*wrapper, "Visible"), Variant::FromBool(false));
    Put(*wrapper, "Visible", {Variant::FromBool(true)});
}

}  // namespace
}  // namespace constraint_input_automation_test_cpp
