// The rotational spring-damper: five locks and a torque about its axis made
// of a spring and a damper term, the current angle, its attributes and its
// two records.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/TObjectStreamWriter.h"

#include "core/CoordinateFrame.h"
#include "core/TDimensionCode.h"
#include "model/TRotSpringDamper.h"
#include "support/constraint_test_objects.h"
#include "support/joint_test_objects.h"

namespace rot_spring_damper_test_cpp {
namespace {

using constraint_test::FormulaNumber;
using constraint_test::FormulaText;
using joint_test::EngineTerms;
using joint_test::JointWorld;
using joint_test::TermRow;
using model_test::Bytes;
using model_test::Int32;
using model_test::operator+;

namespace {

// Each test builds its constraints in the world it inherits from JointWorld. The two attribute
// helpers also assert the editable flag, so reading a dimension or an angle through them is a
// check in itself.
class RotSpringDamperTest : public ::testing::Test, public JointWorld {
protected:
    TRotSpringDamper* Element(TConstraint* constraint) { return joint_test::ElementOf<TRotSpringDamper>(constraint); }

    // Works only for formula attributes that can be edited. The flag starts out false, so a getter
    // that succeeds without setting it fails the test.
    TDimensionCode Dimension(TConstraint* constraint, FourCC tag) {
        TFormulaField value;
        double min = 0, max = 0;
        TDimensionCode dimension;
        bool editable = false;
        EXPECT_TRUE(constraint->GetFormulaAttr(tag, &value, &min, &max, &dimension, &editable));
        EXPECT_TRUE(editable);
        return dimension;
    }
    // The seeds differ from the answer wanted: the flag starts true and must come back false, and
    // the value starts at -1, so a result of 0 was really written by the getter.
    double CurrentAngle(TConstraint* constraint) {
        double value = -1, min = 0, max = 0;
        TDimensionCode dimension;
        bool editable = true;
        EXPECT_TRUE(constraint->GetRealAttr(FourCC(1281u), &value, &min, &max, &dimension, &editable));
        EXPECT_FALSE(editable);
        EXPECT_EQ(dimension, kDimAngle);
        return value;
    }
};

TEST_F(RotSpringDamperTest, DefaultTorqueAboutEachAxis) {
    // The code picks the free axis, and axis is the row its torque must land in: 3211 frees z, so
    // row 5 carries the torque and rows 0 to 4 stay locks with group 1 and value 0.
    const struct {
        long code;
        int32_t axis;
        char letter;
    } cases[] = {{3209, 3, 'x'}, {3210, 4, 'y'}, {3211, 5, 'z'}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        TConstraint* constraint = AddConstraint(4, c.code, {});
        ASSERT_NE(Element(constraint), nullptr);
        const std::vector<TermRow> rows = EngineTerms(constraint);
        ASSERT_EQ(rows.size(), 6u);
        for (int32_t i = 0; i < 6; ++i) {
            EXPECT_EQ(rows[i].index, i);
            EXPECT_EQ(rows[i].kind, 0);
            if (i == c.axis) continue;
            EXPECT_EQ(rows[i].group, 1);
            EXPECT_EQ(rows[i].value, 0.0);
        }
        const TermRow& torque = rows[static_cast<size_t>(c.axis)];
        EXPECT_EQ(torque.group, 0);
        // With both exponents at their default of 1 no power is written, and a natural angle left
        // alone adds no subtraction. The coefficients are printed to 20 significant digits, so a
        // change in the last bit of a default shows up here.
        std::string expected = "-(5.7295779513082321088)*(constraint[4].theta";
        expected += c.letter;
        expected += ")-(0.052359877559829882954)*constraint[4].w.";
        expected += c.letter;
        EXPECT_EQ(torque.text, expected);
        std::string name;
        constraint->GetKindName(name);
        EXPECT_EQ(name, "Revolute Spring/Damper");
        // The next pass uses id 4 again, so this constraint has to leave the world first.
        constraint->Destroy();
    }
}

TEST_F(RotSpringDamperTest, NoCoefficientsStillFreeTheAxisWithAZeroTorque) {
    TConstraint* constraint = AddConstraint(4, 3211, {});
    const TFormulaField zero(0.0);
    // Numeric zeros for both coefficients must not remove the row or turn it into a sixth lock.
    // The linear spring-damper differs here: with two zeros it yields no term at all.
    ASSERT_TRUE(constraint->SetFormulaAttr(FourCC(1286u), &zero));
    ASSERT_TRUE(constraint->SetFormulaAttr(FourCC(1288u), &zero));
    const std::vector<TermRow> rows = EngineTerms(constraint);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[5].group, 0);
    EXPECT_TRUE(rows[5].isFormula);
    EXPECT_EQ(rows[5].text, "0.0");
}

TEST_F(RotSpringDamperTest, ExponentListIndicesAndNaturalAngle) {
    TConstraint* constraint = AddConstraint(4, 3211, {});
    // Index 3 is exponent 0: a constant torque, and a coefficient of torque.
    ASSERT_TRUE(constraint->SetLongAttr(FourCC(1329u), 3));
    EXPECT_EQ(Element(constraint)->GetSpringExponent(), 0);
    EXPECT_EQ(Dimension(constraint, FourCC(1286u)), kDimTorque);
    ASSERT_TRUE(constraint->SetLongAttr(FourCC(1333u), 1));  // exponent 2
    EXPECT_EQ(Dimension(constraint, FourCC(1288u)), kDimEnergy / kDimAngularVelocity.Power(2));
    // The power 0 drops the angle factor altogether. An even power loses the sign of the speed, so
    // sign() puts it back: at w = -2 the damper part is -(c)*4*(-1) = +4c, still against the
    // motion.
    EXPECT_EQ(EngineTerms(constraint)[5].text,
              "-(5.7295779513082321088)-(0.052359877559829882954)*(constraint[4].w.z)^(2)*sign(constraint[4].w.z)");
    int32_t index = 0;
    bool editable = false;
    ASSERT_TRUE(constraint->GetLongAttr(FourCC(1333u), &index, &editable));
    EXPECT_EQ(index, 1);

    ASSERT_TRUE(constraint->SetLongAttr(FourCC(1329u), 2));  // exponent 1
    const TFormulaField natural(0.5);
    ASSERT_TRUE(constraint->SetFormulaAttr(FourCC(1195u), &natural));
    EXPECT_EQ(Dimension(constraint, FourCC(1195u)), kDimAngle);
    EXPECT_EQ(Dimension(constraint, FourCC(1286u)), kDimEnergy / kDimAngle);
    EXPECT_EQ(EngineTerms(constraint)[5].text,
              "-(5.7295779513082321088)*(constraint[4].thetaz-(0.5))-(0.052359877559829882954)*(constraint[4].w.z)^(2)"
              "*sign(constraint[4].w.z)");
}

TEST_F(RotSpringDamperTest, CurrentAngleIsTheSecondCoordsTurnSeenFromTheFirst) {
    const double origin[3] = {0, 0, 0};
    TCoord* first = AddCoord(20, nullptr, CoordinateFrame(Orientation(0, 0, 0.2), origin));
    TCoord* second = AddCoord(21, nullptr, CoordinateFrame(Orientation(0, 0, 0.7), origin));
    TCoord* third = AddCoord(22, nullptr, 0, 0, 0);
    EXPECT_NEAR(CurrentAngle(AddConstraint(4, 3211, {first, second})), 0.5, 1e-15);
    // Turned about x by 0.3 relative to the first.
    TCoord* tilted = AddCoord(23, nullptr, CoordinateFrame(Orientation(0.3, 0, 0), origin));
    EXPECT_NEAR(CurrentAngle(AddConstraint(5, 3209, {third, tilted})), 0.3, 1e-15);
    // About an axis it does not measure, and with one or three coords: 0.
    EXPECT_EQ(CurrentAngle(AddConstraint(6, 3210, {third, tilted})), 0.0);
    EXPECT_EQ(CurrentAngle(AddConstraint(7, 3211, {first})), 0.0);
    EXPECT_EQ(CurrentAngle(AddConstraint(8, 3211, {first, second, third})), 0.0);
}

TEST_F(RotSpringDamperTest, RecordsComeInBothLayoutsNewerFirst) {
    TConstraint* constraint = AddConstraint(4, 3211, {});
    ASSERT_TRUE(constraint->SetLongAttr(FourCC(1329u), 0));  // spring exponent 3
    ASSERT_TRUE(constraint->SetLongAttr(FourCC(1333u), 5));  // damper exponent -2
    const TFormulaField natural("time");
    ASSERT_TRUE(constraint->SetFormulaAttr(FourCC(1195u), &natural));
    // Exponents are stored as themselves, not as list positions: index 0 is written as 3 and index
    // 5 as -2. The order is spring, natural angle, spring exponent, damper, damper exponent.
    EXPECT_EQ(joint_test::RecordBody(constraint, 100114), FormulaNumber(5.729577951308232) + FormulaText("time") +
                                                               Int32(3) + FormulaNumber(0.05235987755982988) +
                                                               Int32(-2));
    // The older layout starts with the damper, stores exponents as formula numbers and has the
    // spring exponent in both its third and fourth slots. The spring coefficient is nowhere in it.
    EXPECT_EQ(joint_test::RecordBody(constraint, 100113), FormulaNumber(-2) + FormulaNumber(0.05235987755982988) +
                                                               FormulaNumber(3) + FormulaNumber(3) +
                                                               FormulaText("time"));
    // Writing the constraint gives 100114 before 100113.
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteObject(constraint);
    const Bytes bytes = model_test::BytesOf(*writer.GetBuffer());
    const Bytes newer = Int32(100114);
    const Bytes older = Int32(100113);
    // A result equal to bytes.size() means not found, which is why the newer code is shown to be
    // present before the two positions are compared.
    const auto at = [&](const Bytes& what) {
        return std::search(bytes.begin(), bytes.end(), what.begin(), what.end()) - bytes.begin();
    };
    ASSERT_LT(at(newer), static_cast<long>(bytes.size()));
    EXPECT_LT(at(newer), at(older));
}

TEST_F(RotSpringDamperTest, ReadingEitherRecordRestoresWhatItHolds) {
    TConstraint* constraint = AddConstraint(4, 3211, {});
    TRotSpringDamper* element = Element(constraint);
    // Brings the terms up to date first, so that AreTermsCurrent() being false below comes from
    // reading the record.
    constraint->CollectTerms();
    // The older record never held the spring coefficient; its exponents
    // are numbers cut to integers.
    joint_test::ReadRecordBody(element, 100113,
                               FormulaNumber(-1.7) + FormulaNumber(0.25) + FormulaNumber(99) + FormulaNumber(2.9) +
                                   FormulaNumber(0.125),
                               &world);
    EXPECT_FALSE(constraint->AreTermsCurrent());
    // The cut goes toward zero: -1.7 becomes -1, not -2, and 2.9 becomes 2, not 3. The 99 in the
    // third slot is passed over, since the spring exponent comes from the fourth.
    EXPECT_EQ(element->GetDamperExponent(), -1);
    EXPECT_EQ(element->GetDamper().GetValue(), 0.25);
    EXPECT_EQ(element->GetSpringExponent(), 2);
    EXPECT_EQ(element->GetNaturalAngle().GetValue(), 0.125);
    EXPECT_EQ(element->GetSpring().GetValue(), 5.729577951308232);

    // Reads into the same element, so the values asserted next replace those the older record or
    // the defaults left behind. The trailing 3 is the exponent 3, while list index 3 would mean
    // exponent 0.
    joint_test::ReadRecordBody(element, 100114,
                               FormulaNumber(7.5) + FormulaNumber(0.0) + Int32(0) + FormulaText("time") + Int32(3),
                               &world);
    EXPECT_EQ(element->GetSpring().GetValue(), 7.5);
    EXPECT_EQ(element->GetSpringExponent(), 0);
    EXPECT_EQ(element->GetDamper().GetText(), "time");
    EXPECT_EQ(element->GetDamperExponent(), 3);
    EXPECT_EQ(EngineTerms(constraint)[5].text, "-(7.5)-(time)*(constraint[4].w.z)^(3)");
}

}  // namespace

}  // namespace
}  // namespace rot_spring_damper_test_cpp
