// The linear spring-damper: its force text, the exponent lists, the reset of
// its natural length, its record, and through the real engine a damped
// spring-mass oscillator.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "core/TDimensionCode.h"
#include "core/TObjectStreamWriter.h"
#include "model/TSphereBody.h"
#include "model/TSpringDamper.h"
#include "support/load_test_objects.h"

namespace spring_damper_test_cpp {
namespace {

using constraint_test::FormulaNumber;
using constraint_test::FormulaText;
using model_test::Bytes;
using model_test::Int32;
using model_test::operator+;
using model_test::Record;

namespace {

// gtest builds one fixture per test. The helper uses fixed ids, 9 for the constraint and 100001
// and 100002 for its coords, so AddSpringDamper is called once per test.
class SpringDamperTest : public ::testing::Test, public constraint_test::ConstraintWorld {
protected:
    SpringDamperTest() { load_test::RegisterLoadTestClasses(); }

    // Constraint 9 of code 3200 between a ground coord at 0 and one at x.
    TConstraint* AddSpringDamper(double x) {
        return AddConstraint(9, 3200, {AddCoord(100001, nullptr, 0, 0, 0), AddCoord(100002, nullptr, x, 0, 0)});
    }

    static TSpringDamper& Element(TConstraint* constraint) {
        // The element must be a TSpringDamper: the cast result is used without a check, so a test
        // in doubt asserts beforehand that it is not null.
        return *dynamic_cast<TSpringDamper*>(constraint->GetElement());
    }

    // Fails the test unless the attribute can be read as a formula; whether it can be edited is
    // left to the caller through the optional pointer. canEdit starts true, so false must come
    // from the getter.
    static TDimensionCode DimensionOf(TConstraint* constraint, FourCC attribute, bool* editable = nullptr,
                                      TFormulaField* value = nullptr) {
        TFormulaField field;
        double min = 0, max = 0;
        TDimensionCode dimension;
        bool canEdit = true;
        EXPECT_TRUE(constraint->GetFormulaAttr(attribute, &field, &min, &max, &dimension, &canEdit));
        if (editable) *editable = canEdit;
        if (value) *value = field;
        return dimension;
    }
};

TEST_F(SpringDamperTest, DefaultsGiveTheSpringAndDamperText) {
    TConstraint* constraint = AddSpringDamper(1.5);
    ASSERT_NE(dynamic_cast<TSpringDamper*>(constraint->GetElement()), nullptr);
    constraint->CollectTerms();
    ASSERT_EQ(constraint->GetTerms().size(), 1u);
    const EngineTerm& term = *constraint->GetTerms()[0];
    EXPECT_EQ(term.group, EngineTerm::kLoad);
    EXPECT_EQ(term.index, 0);
    EXPECT_EQ(term.kind, EngineTerm::kEqual);
    // The defaults are k = 100, natural length 1, c = 2 and both exponents 1, for which no power
    // is written. At rest with the coords 1.5 apart this comes to -100 * 0.5 = -50, negative while
    // stretched.
    EXPECT_EQ(term.value.GetText(), "-(100)*(constraint[9].length-(1))-(2)*constraint[9].dv.x");
    std::string kind;
    constraint->GetKindName(kind);
    EXPECT_EQ(kind, "Linear Spring/Damper");
}

TEST_F(SpringDamperTest, TextOfEachPartAndNoTermWithoutEither) {
    struct Case {
        TFormulaField spring;
        TFormulaField damper;
        int32_t springIndex;
        int32_t damperIndex;
        const char* text;  // null: no term
    };
    // A part is left out when its coefficient is the number zero; the text "0*c" is kept, as it is
    // a formula and not a number. Even powers get a sign() factor: a stretch of -0.5 squared is
    // 0.25, and the sign turns the force to +25 for k = 100. Odd powers carry the sign themselves.
    const Case cases[] = {
        {TFormulaField(0.0), TFormulaField(0.0), 2, 2, nullptr},
        {TFormulaField(0.0), TFormulaField(2.0), 2, 2, "-(2)*constraint[9].dv.x"},
        {TFormulaField(100.0), TFormulaField(0.0), 2, 2, "-(100)*(constraint[9].length-(1))"},
        // Index 1 is the square, index 0 the cube; index 3 the constant.
        {TFormulaField(100.0), TFormulaField(2.0), 1, 0,
         "-(100)*(constraint[9].length-(1))^(2)*sign((constraint[9].length-(1)))-(2)*(constraint[9].dv.x)^(3)"},
        {TFormulaField(100.0), TFormulaField(2.0), 3, 5, "-(100)-(2)*(constraint[9].dv.x)^(-2)*sign(constraint[9].dv.x)"},
        {TFormulaField("k"), TFormulaField("0*c"), 2, 2, "-(k)*(constraint[9].length-(1))-(0*c)*constraint[9].dv.x"},
    };
    // One constraint serves all the cases, so each case sets all four attributes again and nothing
    // carries over.
    TConstraint* constraint = AddSpringDamper(1.5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "none");
        EXPECT_TRUE(constraint->SetFormulaAttr(TSpringDamper::kSpringAttribute, &c.spring));
        EXPECT_TRUE(constraint->SetFormulaAttr(TSpringDamper::kDamperAttribute, &c.damper));
        EXPECT_TRUE(constraint->SetLongAttr(TSpringDamper::kSpringExponentAttribute, c.springIndex));
        EXPECT_TRUE(constraint->SetLongAttr(TSpringDamper::kDamperExponentAttribute, c.damperIndex));
        constraint->CollectTerms();
        if (!c.text) {
            EXPECT_TRUE(constraint->GetTerms().empty());
            continue;
        }
        ASSERT_EQ(constraint->GetTerms().size(), 1u);
        EXPECT_EQ(constraint->GetTerms()[0]->value.GetText(), c.text);
    }
}

TEST_F(SpringDamperTest, ExponentListIndicesAndDimensions) {
    TConstraint* constraint = AddSpringDamper(1.5);
    int32_t index = -1;
    bool editable = true;
    EXPECT_TRUE(constraint->GetLongAttr(TSpringDamper::kSpringExponentAttribute, &index, &editable));
    EXPECT_EQ(index, 2);  // "- k x"
    // The exponents are those of mass, length and time: newtons per metre are kg / s^2, hence (1,
    // 0, -2).
    EXPECT_EQ(DimensionOf(constraint, TSpringDamper::kSpringAttribute), TDimensionCode::FromExponents(1, 0, -2));
    EXPECT_EQ(DimensionOf(constraint, TSpringDamper::kDamperAttribute), TDimensionCode::FromExponents(1, 0, -1));

    struct Case {
        int32_t index;
        int16_t exponent;
        TDimensionCode spring;  // force / length^n
        TDimensionCode damper;  // force / velocity^m
    };
    // The exponent is 3 minus the list index. For index 0 the damper has force / velocity^3 = (kg
    // m / s^2) / (m^3 / s^3) = kg s / m^2, which is (1, -2, 1).
    const Case cases[] = {
        {0, 3, TDimensionCode::FromExponents(1, -2, -2), TDimensionCode::FromExponents(1, -2, 1)},
        {3, 0, kDimForce, kDimForce},
        // k / x is an energy, shown as a torque.
        {4, -1, kDimTorque, TDimensionCode::FromExponents(1, 2, -3)},
        {5, -2, TDimensionCode::FromExponents(1, 3, -2), TDimensionCode::FromExponents(1, 3, -4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        EXPECT_TRUE(constraint->SetLongAttr(TSpringDamper::kSpringExponentAttribute, c.index));
        EXPECT_TRUE(constraint->SetLongAttr(TSpringDamper::kDamperExponentAttribute, c.index));
        EXPECT_EQ(Element(constraint).GetSpringExponent(), c.exponent);
        EXPECT_EQ(Element(constraint).GetDamperExponent(), c.exponent);
        EXPECT_TRUE(constraint->GetLongAttr(TSpringDamper::kDamperExponentAttribute, &index, &editable));
        EXPECT_EQ(index, c.index);
        EXPECT_EQ(DimensionOf(constraint, TSpringDamper::kSpringAttribute), c.spring);
        EXPECT_EQ(DimensionOf(constraint, TSpringDamper::kDamperAttribute), c.damper);
    }
}

TEST_F(SpringDamperTest, CurrentLengthIsReadOnlyAndResetIsOfferedOnlyWhenItChangesSomething) {
    TConstraint* constraint = AddSpringDamper(2.5);
    bool editable = true;
    TFormulaField current;
    EXPECT_EQ(DimensionOf(constraint, TSpringDamper::kCurrentLengthAttribute, &editable, &current), kDimLength);
    EXPECT_FALSE(editable);
    EXPECT_EQ(current, TFormulaField(2.5));
    const TFormulaField attempt(7.0);
    EXPECT_FALSE(constraint->SetFormulaAttr(TSpringDamper::kCurrentLengthAttribute, &attempt));

    // The natural length is still the default 1.
    EXPECT_TRUE(constraint->GetDoAttr(TSpringDamper::kResetAttribute));
    // Copies the measured length 2.5 into the natural length. With the two equal there is nothing
    // left to reset, so the offer goes away.
    EXPECT_TRUE(constraint->SetDoAttr(TSpringDamper::kResetAttribute));
    EXPECT_EQ(static_cast<const TFormulaField&>(Element(constraint).GetNaturalLength()), TFormulaField(2.5));
    EXPECT_FALSE(constraint->GetDoAttr(TSpringDamper::kResetAttribute));
    constraint->CollectTerms();
    EXPECT_EQ(constraint->GetTerms()[0]->value.GetText(),
              "-(100)*(constraint[9].length-(2.5))-(2)*constraint[9].dv.x");

    // A natural length given as a formula is not offered for reset, and ElementHook3 must leave it
    // as it is.
    const TFormulaField formula("2+time");
    constraint->SetFormulaAttr(TSpringDamper::kNaturalLengthAttribute, &formula);
    EXPECT_FALSE(constraint->GetDoAttr(TSpringDamper::kResetAttribute));
    constraint->ElementHook3();
    EXPECT_EQ(static_cast<const TFormulaField&>(Element(constraint).GetNaturalLength()), formula);
}

TEST_F(SpringDamperTest, RecordInsideTheTypeCodeRoundTrips) {
    TConstraint* constraint = AddSpringDamper(1.5);
    // The natural length refers to an object by id inside its text, so the round trip also shows
    // that such text comes back unchanged.
    const TFormulaField spring(40.0), natural("0.5*[100001]"), damper(0.25);
    constraint->SetFormulaAttr(TSpringDamper::kSpringAttribute, &spring);
    constraint->SetFormulaAttr(TSpringDamper::kNaturalLengthAttribute, &natural);
    constraint->SetFormulaAttr(TSpringDamper::kDamperAttribute, &damper);
    constraint->SetLongAttr(TSpringDamper::kSpringExponentAttribute, 1);  // square
    constraint->SetLongAttr(TSpringDamper::kDamperExponentAttribute, 4);  // 1 / v

    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    writer.WriteObject(constraint);
    writer.WriteEndOfObjects();
    const Bytes bytes = model_test::BytesOf(*writer.GetBuffer());
    // Exponents are stored as 2 and -1 although the setters took list positions 1 and 4. The order
    // is type code, spring exponent, spring, natural length, damper exponent, damper.
    const Bytes record = Record(100007, Int32(3200) + Int32(2) + FormulaNumber(40.0) + FormulaText("0.5*[100001]") +
                                            Int32(-1) + FormulaNumber(0.25));
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), record.begin(), record.end()), bytes.end());

    // This time the whole world is written, so the coords the constraint is attached to are in the
    // stream as well.
    TObjectStreamWriter documentWriter(nullptr, kPurposeDocument);
    world.WriteObjects(documentWriter);
    TWorld loaded;
    model_test::ReadInto(loaded, model_test::BytesOf(*documentWriter.GetBuffer()));
    auto* copy = dynamic_cast<TConstraint*>(loaded.FindObjectById(9));
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(dynamic_cast<TSpringDamper*>(copy->GetElement()), nullptr);
    EXPECT_EQ(static_cast<const TFormulaField&>(Element(copy).GetSpring()), spring);
    EXPECT_EQ(static_cast<const TFormulaField&>(Element(copy).GetNaturalLength()), natural);
    EXPECT_EQ(static_cast<const TFormulaField&>(Element(copy).GetDamper()), damper);
    EXPECT_EQ(Element(copy).GetSpringExponent(), 2);
    EXPECT_EQ(Element(copy).GetDamperExponent(), -1);
}

// --- Through the engine

// A 1 kg body 1.1 m from a ground coord on the default spring-damper
// (k = 100, natural length 1, c = 2), no gravity: x'' = -100 (x - 1) - 2 x'.
// Then zeta = 0.1, the damped frequency is sqrt(99) rad/s and the envelope
// e^-t: x = 1 + 0.1 e^-t (cos wd t + sin wd t / wd). The constraint's force
// on the body is the element's force along the line.
TEST_F(SpringDamperTest, DampedSpringMassOscillatesThroughTheEngine) {
    TWorld engineWorld;
    TSphereBody* body = load_test::AddSphere(engineWorld, 3, 1.0, 1.1, 0, 0);
    auto* ground = new TCoord();
    ground->SetId(100001);
    engineWorld.AddChild(ground);
    const double origin[3] = {0, 0, 0};
    ground->SetWorldFrame(CoordinateFrame(origin));
    auto* onBody = new TCoord();
    onBody->SetId(100002);
    engineWorld.AddChild(onBody);
    onBody->SetBody(body, false);
    auto* constraint = new TConstraint(3200);
    constraint->SetId(9);
    engineWorld.AddChild(constraint);
    // The ground coord goes first: the line along which the load is read below runs from it toward
    // the body.
    constraint->AddAttachment(ground);
    constraint->AddAttachment(onBody);
    ASSERT_NEAR(constraint->GetTotalLength(), 1.1, 1e-15);

    load_test::EngineSettingsBlock settings(3, 0.001, 0.0);
    // State values by ascending id: the body's, the constraint's, the
    // coords'.
    const long constraintEnd = 13 + 2 * 7 + body->GetStateValueCount() + constraint->GetStateValueCount();
    const long values = constraintEnd + ground->GetStateValueCount() + onBody->GetStateValueCount();
    load_test::EngineRun run(load_test::Describe({body, ground, onBody, constraint, &settings}), values);
    ASSERT_EQ(run.ReadResult(), 0);

    const double wd = std::sqrt(99.0);
    // The run holds two upward crossings, near 0.484 s and 1.115 s, which is the least that gives
    // a period; a third would come at about 1.75 s.
    const int frames = 750;  // 1.5 s, over two periods
    double lastCrossing = -1, period = 0;
    // Starts at the real initial stretch, which is positive, so the first frame cannot count as a
    // crossing. period stays 0 until a second crossing is seen, and a 0 fails the final check.
    double previous = 0.1;
    for (int f = 0; f <= frames; ++f) {
        SCOPED_TRACE(f);
        ASSERT_EQ(run.Run(), 0);
        // One Run yields one frame, and frame 0 is the start at t = 0.
        ASSERT_EQ(run.Count(), f + 1);
        const std::vector<double> r = run.Frame(f);
        const double t = f * settings.FrameTime();
        const double envelope = 0.1 * std::exp(-t);
        const double x = 1 + envelope * (std::cos(wd * t) + std::sin(wd * t) / wd);
        // Derivative of x: the cosine terms cancel and the sine is left with wd + 1 / wd = (99 +
        // 1) / wd = 100 / wd.
        const double v = -envelope * std::sin(wd * t) * 100.0 / wd;
        EXPECT_NEAR(r[0], x, 1e-6);
        EXPECT_NEAR(r[7], v, 1e-5);
        EXPECT_NEAR(r[1], 0.0, 1e-12);
        // The load on the body along the line from the ground coord.
        const double force = r[static_cast<size_t>(constraintEnd - 6)];
        EXPECT_NEAR(force, -100 * (r[0] - 1) - 2 * r[7], 1e-6);
        // The check above holds the force against the engine's own state, this one against the
        // exact solution. An error of 1e-6 in x is multiplied by 100 here, so the tolerance has to
        // be wider.
        EXPECT_NEAR(force, -100 * (x - 1) - 2 * v, 1e-4);
        // Upward crossings of the natural length, one damped period apart.
        const double stretch = r[0] - 1;
        if (previous < 0 && stretch >= 0) {
            // Straight-line interpolation between two frames: with previous = -0.001 and stretch =
            // 0.003 the zero lies 0.75 of a frame before t.
            const double crossing = t - settings.FrameTime() * stretch / (stretch - previous);
            if (lastCrossing >= 0) period = crossing - lastCrossing;
            lastCrossing = crossing;
        }
        previous = stretch;
        if (HasFailure()) break;  // one frame tells the story
    }
    // The period is about 0.631 s, so half a percent allows roughly 0.003 s.
    EXPECT_NEAR(period, 2 * 3.141592653589793 / wd, 0.005 * 2 * 3.141592653589793 / wd);
}

}  // namespace

}  // namespace
}  // namespace spring_damper_test_cpp
