// The bushing: one load formula per freedom from a stiffness and a damping
// term, its attributes and its record.

#include <gtest/gtest.h>

#include "core/TDimensionCode.h"
#include "model/BushingElement.h"
#include "support/constraint_test_objects.h"
#include "support/joint_test_objects.h"

namespace bushing_test_cpp {
namespace {

using joint_test::EngineTerms;
using joint_test::JointWorld;
using joint_test::TermRow;
using model_test::Bytes;
using model_test::operator+;
using model_test::Real64;

namespace {

// Constraint 7 is made as a bushing, and its parameters are set through the constraint's
// attributes. Freedoms 0 to 2 are the translations and 3 to 5 the rotations. EngineTerms then
// gives one row per freedom that still has a load, so a row's position can differ from its freedom
// index.
class BushingTest : public ::testing::Test, public JointWorld {
protected:
    void SetUp() override {
        constraint = AddConstraint(7, 3205, {});
        bushing = joint_test::ElementOf<BushingElement>(constraint);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use both
        // pointers unchecked.
        ASSERT_NE(bushing, nullptr);
    }
    // A failed ASSERT leaves only this helper; the calling test carries on with the old value.
    void SetFormula(FourCC tag, const TFormulaField& value) { ASSERT_TRUE(constraint->SetFormulaAttr(tag, &value)); }
    void SetReal(FourCC tag, double value) { ASSERT_TRUE(constraint->SetRealAttr(tag, value)); }

    TConstraint* constraint = nullptr;
    BushingElement* bushing = nullptr;
};

// Stiffness and damping default to 1 for the translations and to 0 for the rotations, whose rows
// therefore do not appear. All exponents default to 1.
TEST_F(BushingTest, DefaultBushingSpringsAndDampsTheTranslationsOnly) {
    const std::vector<TermRow> rows = EngineTerms(constraint);
    ASSERT_EQ(rows.size(), 3u);
    const char* axes[3] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].group, 0);
        EXPECT_EQ(rows[i].index, i);
        EXPECT_EQ(rows[i].kind, 0);
        EXPECT_TRUE(rows[i].isFormula);
        // For i = 0 this is -(1)*(constraint[7].p.x)^1-(1)*(constraint[7].v.x)^1: stiffness on the
        // displacement, then damping on the velocity, both opposing the motion.
        EXPECT_EQ(rows[i].text, std::string("-(1)*(constraint[7].p.") + axes[i] + ")^1-(1)*(constraint[7].v." +
                                    axes[i] + ")^1");
    }
    std::string name;
    constraint->GetKindName(name);
    EXPECT_EQ(name, "Bushing");
    EXPECT_EQ(constraint->GetElement()->GetClassTag(), FourCC("bush"));
}

TEST_F(BushingTest, AxisVariablesNameTheQuantityAndTheAxis) {
    // An id other than the fixture's 7 shows that the name is built from the element's own
    // constraint.
    TConstraint* other = AddConstraint(12, 3205, {});
    auto* element = joint_test::ElementOf<BushingElement>(other);
    // Displacements come first, then rates, so freedom i uses entry i for its stiffness part and
    // entry i + 6 for its damping part. Freedom 4, for example, pairs r.y with w.y.
    const char* expected[12] = {"p.x", "p.y", "p.z", "r.x", "r.y", "r.z", "v.x", "v.y", "v.z", "w.x", "w.y", "w.z"};
    for (int i = 0; i < 12; ++i) EXPECT_EQ(element->GetAxisVariable(i), std::string("constraint[12].") + expected[i]);
}

TEST_F(BushingTest, ExponentsAreTruncatedTowardZero) {
    // Truncation takes 2.7 to 2, -1.5 to -1 and -0.9 to 0. The negative values tell it apart from
    // rounding down, which would give -2 and -1.
    SetReal(FourCC("KE_x"), 2.7);
    SetReal(FourCC("CE_x"), -1.5);
    SetReal(FourCC("KERy"), -0.9);
    // Gives the rotation about y a stiffness, without which it has no row in which its exponent
    // could show.
    SetFormula(FourCC("K_Ry"), TFormulaField(3.0));
    const std::vector<TermRow> rows = EngineTerms(constraint);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].text, "-(1)*(constraint[7].p.x)^2-(1)*(constraint[7].v.x)^-1");
    EXPECT_EQ(rows[3].index, 4);
    // A power of 0 does not drop the part. The damping part is missing because its coefficient is
    // still 0.
    EXPECT_EQ(rows[3].text, "-(3)*(constraint[7].r.y)^0");
}

TEST_F(BushingTest, OnlyFixedZeroCoefficientsDropTheirPart) {
    // Three cases at once: y loses only its damping part, z loses both parts and with them its
    // row, and the rotation about z gains a damping formula.
    SetFormula(FourCC("C__y"), TFormulaField(0.0));
    SetFormula(FourCC("K__z"), TFormulaField(0.0));
    SetFormula(FourCC("C__z"), TFormulaField(0.0));
    SetFormula(FourCC("C_Rz"), TFormulaField("0*1"));
    const std::vector<TermRow> rows = EngineTerms(constraint);
    // The rows left are freedoms 0, 1 and 5, so rows[2] is the rotation about z.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].index, 1);
    EXPECT_EQ(rows[1].text, "-(1)*(constraint[7].p.y)^1");
    // A formula that evaluates to 0 is still a term.
    EXPECT_EQ(rows[2].index, 5);
    EXPECT_EQ(rows[2].text, "-(0*1)*(constraint[7].w.z)^1");
}

TEST_F(BushingTest, CoefficientFormulasFollowTheObjectsTheyName) {
    // The body must exist under id 3 for the formula to have an object to follow.
    TBodyBase* body = AddBody(3);
    SetFormula(FourCC("K_Ry"), TFormulaField("Body[3].v.x"));
    std::vector<TermRow> rows = EngineTerms(constraint);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].index, 4);
    EXPECT_EQ(rows[3].text, "-(Body[3].v.x)*(constraint[7].r.y)^1");
    body->SetId(30);
    // Renumbering the body rewrites the stored formula at once, before the constraint is
    // refreshed.
    EXPECT_EQ(bushing->GetStiffness(4).GetText(), "Body[30].v.x");
    // The terms are built from the formula's text, so they are refreshed before being read again.
    constraint->Refresh();
    rows = EngineTerms(constraint);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3].text, "-(Body[30].v.x)*(constraint[7].r.y)^1");
}

TEST_F(BushingTest, AttributesCarryTheirDimensions) {
    // A rotation's stiffness is a torque per angle, expressed here as energy per angle; its
    // damping is likewise energy per angular velocity.
    const struct {
        const char* tag;
        TDimensionCode dimension;
    } cases[] = {
        {"K__y", kDimForce / kDimLength},
        {"K_Rx", kDimEnergy / kDimAngle},
        {"C__z", kDimForce / kDimVelocity},
        {"C_Ry", kDimEnergy / kDimAngularVelocity},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tag);
        TFormulaField value;
        double min = 0, max = 0;
        TDimensionCode dimension;
        bool editable = false;
        ASSERT_TRUE(constraint->GetFormulaAttr(FourCC(c.tag), &value, &min, &max, &dimension, &editable));
        EXPECT_EQ(dimension, c.dimension);
        EXPECT_TRUE(editable);
    }
    // Exponents are plain numbers, not formulas, hence the other getter. This one defaults to 1
    // although the coefficient it belongs to defaults to 0.
    double value = 0;
    double min = 0, max = 0;
    TDimensionCode dimension;
    bool editable = false;
    ASSERT_TRUE(constraint->GetRealAttr(FourCC("CERz"), &value, &min, &max, &dimension, &editable));
    EXPECT_EQ(value, 1.0);
    EXPECT_TRUE(editable);
}

// Four groups of six, each in the order x, y, z, Rx, Ry, Rz: stiffnesses, their exponents,
// dampings, their exponents. Coefficients are stored as formula fields and exponents as bare
// reals.
TEST_F(BushingTest, RecordHoldsTheTwentyFourParametersInOrder) {
    using constraint_test::FormulaNumber;
    using constraint_test::FormulaText;
    // One changed parameter in the first group and one in the last show where each lands: K_Rz is
    // the sixth stiffness, CERx the fourth damping exponent.
    SetFormula(FourCC("K_Rz"), TFormulaField("2*time"));
    SetReal(FourCC("CERx"), 3.0);
    Bytes expected;
    for (double k : {1.0, 1.0, 1.0, 0.0, 0.0}) expected = expected + FormulaNumber(k);
    expected = expected + FormulaText("2*time");
    for (int i = 0; i < 6; ++i) expected = expected + Real64(1.0);
    for (double c : {1.0, 1.0, 1.0, 0.0, 0.0, 0.0}) expected = expected + FormulaNumber(c);
    for (double m : {1.0, 1.0, 1.0, 3.0, 1.0, 1.0}) expected = expected + Real64(m);
    EXPECT_EQ(joint_test::RecordBody(constraint, 100113), expected);
    // No joint limits for a bushing.
    EXPECT_TRUE(joint_test::RecordBody(constraint, 100005).empty());
}

TEST_F(BushingTest, ReadingRestoresEveryParameterWithoutAnnouncingAChange) {
    using constraint_test::FormulaNumber;
    using constraint_test::FormulaText;
    // Every slot gets its own value, so a shifted or swapped parameter shows up: stiffnesses 10 to
    // 15 with exponents 2 to 7, then dampings 20 to 24 and a text, with exponents -1 to -6.
    Bytes body;
    for (int i = 0; i < 6; ++i) body = body + FormulaNumber(10.0 + i);
    for (int i = 0; i < 6; ++i) body = body + Real64(2.0 + i);
    for (int i = 0; i < 5; ++i) body = body + FormulaNumber(20.0 + i);
    body = body + FormulaText("time");
    for (int i = 0; i < 6; ++i) body = body + Real64(-1.0 - i);
    // Brings the terms up to date first; otherwise the AreTermsCurrent check below could not tell
    // whether reading had marked them as outdated.
    constraint->CollectTerms();
    model_test::NoticeRecorder recorder;
    constraint->AddObserver(&recorder, true);
    joint_test::ReadRecordBody(bushing, 100113, body, &world);
    constraint->RemoveObserver(&recorder, true);
    EXPECT_TRUE(recorder.tags.empty());
    EXPECT_TRUE(constraint->AreTermsCurrent());
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(bushing->GetStiffness(i).GetValue(), 10.0 + i);
        EXPECT_EQ(bushing->GetStiffnessExponent(i), 2.0 + i);
        EXPECT_EQ(bushing->GetDampingExponent(i), -1.0 - i);
        // The sixth damping is the formula "time", so it is checked by its text after the loop and
        // not by a number.
        if (i < 5) {
            EXPECT_EQ(bushing->GetDamping(i).GetValue(), 20.0 + i);
        }
    }
    EXPECT_TRUE(bushing->GetDamping(5).IsFormula());
    EXPECT_EQ(bushing->GetDamping(5).GetText(), "time");
}

}  // namespace

}  // namespace
}  // namespace bushing_test_cpp
