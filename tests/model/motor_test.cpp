// The revolute motor: five locks and one drive whose quantity the mode
// picks, its attributes and its record.

#include <gtest/gtest.h>

#include "core/TDimensionCode.h"
#include "model/TMotor.h"
#include "support/constraint_test_objects.h"
#include "support/joint_test_objects.h"

namespace motor_test_cpp {
namespace {

using joint_test::EngineTerms;
using joint_test::JointWorld;
using joint_test::TermRow;
using model_test::Bytes;
using model_test::Int32;
using model_test::operator+;

namespace {

class MotorTest : public ::testing::Test, public JointWorld {
protected:
    // Fetches the TMotor behind a constraint, so that tests can ask for its mode directly.
    TMotor* Motor(TConstraint* constraint) { return joint_test::ElementOf<TMotor>(constraint); }

    // Reads the dimension that the value attribute 1181 reports in the current mode, and checks
    // along the way that the value can be edited.
    TDimensionCode ValueDimension(TConstraint* constraint) {
        TFormulaField value;
        double min = 0, max = 0;
        TDimensionCode dimension;
        bool editable = false;
        EXPECT_TRUE(constraint->GetFormulaAttr(FourCC(1181u), &value, &min, &max, &dimension, &editable));
        EXPECT_TRUE(editable);
        return dimension;
    }
};

TEST_F(MotorTest, NewMotorLocksFiveFreedomsAndTurnsAtAQuarterTurnPerSecond) {
    // The codes, 64 apart, pick the driven axis among the indices 3 to 5.
    const struct {
        long code;
        int32_t axis;
    } cases[] = {{2064, 3}, {2128, 4}, {2192, 5}};
    int32_t id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        TConstraint* constraint = AddConstraint(id++, c.code, {});
        ASSERT_NE(Motor(constraint), nullptr);
        const std::vector<TermRow> rows = EngineTerms(constraint);
        // The rows are indexed up to 5 below, so a wrong count has to stop the test here.
        ASSERT_EQ(rows.size(), 6u);
        std::vector<int32_t> locked;
        for (size_t i = 0; i < 5; ++i) {
            // Group 1 is the group the drive takes in angle mode, so these rows hold their
            // freedoms at position 0.
            EXPECT_EQ(rows[i].group, 1);
            EXPECT_EQ(rows[i].kind, 0);
            EXPECT_EQ(rows[i].value, 0.0);
            EXPECT_FALSE(rows[i].isFormula);
            locked.push_back(rows[i].index);
        }
        // The locks come in ascending order with the driven index left out: for axis 3 they are 0,
        // 1, 2, 4, 5. The drive follows as the last row, which is why other tests read it with
        // back().
        std::vector<int32_t> expected;
        for (int32_t i = 0; i < 6; ++i)
            if (i != c.axis) expected.push_back(i);
        EXPECT_EQ(locked, expected);
        EXPECT_EQ(rows[5].group, 2);
        EXPECT_EQ(rows[5].index, c.axis);
        EXPECT_EQ(rows[5].kind, 0);
        EXPECT_FALSE(rows[5].isFormula);
        EXPECT_EQ(rows[5].value, 1.5707963267948966);
        std::string name;
        constraint->GetKindName(name);
        EXPECT_EQ(name, "Revolute Motor");
    }
}

TEST_F(MotorTest, ModeChoosesTheDrivenQuantityAndTheValuesDimension) {
    // The group of the drive row is the mode less one. Velocity comes last because a new motor is
    // already in mode 3: in this order each button really changes the mode.
    const struct {
        FourCC button;
        int32_t mode;
        int32_t group;
        TDimensionCode dimension;
    } cases[] = {
        {FourCC(1180u), 1, 0, kDimTorque},
        {FourCC(1177u), 2, 1, kDimAngle},
        {FourCC(1179u), 4, 3, kDimAngularAcceleration},
        {FourCC(1178u), 3, 2, kDimAngularVelocity},
    };
    TConstraint* constraint = AddConstraint(10, 2192, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(constraint->SetBoolAttr(c.button, true));
        EXPECT_EQ(Motor(constraint)->GetMode(), c.mode);
        EXPECT_EQ(EngineTerms(constraint).back().group, c.group);
        EXPECT_EQ(ValueDimension(constraint), c.dimension);
        // The number itself stays.
        EXPECT_EQ(EngineTerms(constraint).back().value, 1.5707963267948966);
        // The four buttons exclude one another: the one just set reads on and the other three read
        // off.
        for (FourCC other : {FourCC(1180u), FourCC(1177u), FourCC(1178u), FourCC(1179u)}) {
            bool on = false;
            bool editable = false;
            ASSERT_TRUE(constraint->GetBoolAttr(other, &on, &editable));
            EXPECT_EQ(on, other == c.button) << other.GetValue();
            EXPECT_TRUE(editable);
        }
    }
    // Clearing a button is not the motor's to answer: the mode stays.
    constraint->SetBoolAttr(FourCC(1180u), false);
    EXPECT_EQ(Motor(constraint)->GetMode(), 3);
}

TEST_F(MotorTest, SettingTheValueItAlreadyHasLeavesTheTermsCurrent) {
    TConstraint* constraint = AddConstraint(10, 2192, {});
    // Collecting makes the terms current first, so the checks that follow show what setting the
    // value does to them.
    constraint->CollectTerms();
    const TFormulaField same(1.5707963267948966);
    // An equal value is accepted but does not make the terms stale; the formula further down does,
    // and reaches the engine as its text.
    ASSERT_TRUE(constraint->SetFormulaAttr(FourCC(1181u), &same));
    EXPECT_TRUE(constraint->AreTermsCurrent());
    const TFormulaField other("2*time");
    ASSERT_TRUE(constraint->SetFormulaAttr(FourCC(1181u), &other));
    EXPECT_FALSE(constraint->AreTermsCurrent());
    const TermRow drive = EngineTerms(constraint).back();
    EXPECT_TRUE(drive.isFormula);
    EXPECT_EQ(drive.text, "2*time");
}

TEST_F(MotorTest, RecordHoldsModeAndValueAndAnOddModeDrivesTheVelocity) {
    using constraint_test::FormulaNumber;
    using constraint_test::FormulaText;
    TConstraint* constraint = AddConstraint(10, 2064, {});
    // The mode comes first, 3 for velocity, then the value as a formula field.
    EXPECT_EQ(joint_test::RecordBody(constraint, 100113), Int32(3) + FormulaNumber(1.5707963267948966));
    // No joint limits for a motor.
    EXPECT_TRUE(joint_test::RecordBody(constraint, 100005).empty());

    // Collected again so that the stale terms below can be put down to reading the record.
    constraint->CollectTerms();
    // Mode 7 lies outside 1 to 4 and is kept as read. The two choices then fall back differently:
    // the drive row takes the velocity group 2, while the value reports the torque dimension.
    joint_test::ReadRecordBody(Motor(constraint), 100113, Int32(7) + FormulaText("sin(time)"), &world);
    EXPECT_FALSE(constraint->AreTermsCurrent());
    EXPECT_EQ(Motor(constraint)->GetMode(), 7);
    const TermRow drive = EngineTerms(constraint).back();
    EXPECT_EQ(drive.group, 2);
    EXPECT_EQ(drive.index, 3);
    EXPECT_EQ(drive.text, "sin(time)");
    EXPECT_EQ(ValueDimension(constraint), kDimTorque);
}

}  // namespace

}  // namespace
}  // namespace motor_test_cpp
