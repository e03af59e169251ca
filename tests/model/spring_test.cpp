// The spring element: its force text for the engine, the reset of its free
// length, its attributes and its record.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/ClassRegistry.h"
#include "core/TDimensionCode.h"
#include "core/TObjectStreamWriter.h"
#include "model/ConstraintTypeTable.h"
#include "model/TSpring.h"
#include "support/load_test_objects.h"

namespace spring_test_cpp {
namespace {

using constraint_test::FormulaNumber;
using model_test::Bytes;
using model_test::Int32;
using model_test::operator+;
using model_test::Record;

namespace {

class SpringTest : public ::testing::Test, public constraint_test::ConstraintWorld {
protected:
    SpringTest() { load_test::RegisterLoadTestClasses(); }

    // Constraint 7 with a new spring, then the coords (none: unconnected).
    TConstraint* AddSpring(std::initializer_list<TCoord*> coords) {
        // Id 7 shows up in the expected texts as constraint[7].length, so it can't change without
        // them.
        TConstraint* constraint = AddConstraint(7, 0, {});
        auto made = CreateObjectByTag(FourCC("Spng"));
        auto* spring = dynamic_cast<TSpring*>(made.get());
        EXPECT_NE(spring, nullptr);
        // The cast only borrows the object. Releasing it here and wrapping the typed pointer on
        // the next line leaves one owner at a time.
        made.release();
        constraint->SetElement(std::unique_ptr<TPowerLawElement>(spring));
        // The coords join after the element is in place. The reset that runs on installation
        // therefore finds no length, and the spring keeps its default free length of 1 even when
        // the coords are 3 apart.
        for (TCoord* coord : coords) constraint->AddAttachment(coord);
        return constraint;
    }

    // For constraints made by AddSpring only: the cast is dereferenced directly, so the element
    // has to be a TSpring.
    static TSpring& Spring(TConstraint* constraint) { return *dynamic_cast<TSpring*>(constraint->GetElement()); }

    // Collects the terms afresh and returns the formula of the single load term. The checks here
    // are non-fatal, since gtest's ASSERT macros need a function that returns void.
    static std::string TermText(TConstraint* constraint) {
        constraint->CollectTerms();
        EXPECT_EQ(constraint->GetTerms().size(), 1u);
        // Guards the index below. The empty text then fails the caller's comparison too.
        if (constraint->GetTerms().size() != 1) return {};
        const EngineTerm& term = *constraint->GetTerms()[0];
        EXPECT_EQ(term.group, EngineTerm::kLoad);
        EXPECT_EQ(term.index, 0);
        EXPECT_EQ(term.kind, EngineTerm::kEqual);
        EXPECT_TRUE(term.value.IsFormula());
        return term.value.GetText();
    }
};

// At the coords' distance of 3 the expected text comes to -(100000)*(3-1) = -200000: negative when
// stretched, positive when shorter than the free length.
TEST_F(SpringTest, DefaultSpringPullsBackFromAFreeLengthOfOne) {
    TConstraint* spring = AddSpring({AddCoord(100001, nullptr, 0, 0, 0), AddCoord(100002, nullptr, 3, 0, 0)});
    EXPECT_EQ(Spring(spring).GetStiffness().GetValue(), 100000.0);
    EXPECT_EQ(Spring(spring).GetFreeLength().GetValue(), 1.0);
    EXPECT_EQ(Spring(spring).GetExponent(), 1);
    EXPECT_EQ(TermText(spring), "-(100000)*(constraint[7].length-(1))");
    // Nothing a code stands for makes a spring.
    EXPECT_EQ(dynamic_cast<TSpring*>(CreateElementByType(3200).get()), nullptr);
}

TEST_F(SpringTest, TextFollowsExponentAndCoefficients) {
    struct Case {
        int32_t exponent;
        TFormulaField stiffness;
        TFormulaField freeLength;
        const char* text;
    };
    // An even power loses the sign of the stretch, so exponent 2 needs the sign() factor: at
    // length 0.5 and free length 1, (-0.5)^2 is 0.25 and sign() turns it back to -0.25. Exponent 3
    // keeps its sign by itself. Exponent 0 drops the length factor, a free length of 0 drops the
    // subtraction, and a stiffness of the plain number 0 reduces the whole text to "0".
    const Case cases[] = {
        {2, TFormulaField(100000.0), TFormulaField(1.0),
         "-(100000)*(constraint[7].length-(1))^(2)*sign((constraint[7].length-(1)))"},
        {3, TFormulaField(5.0), TFormulaField(0.5), "-(5)*(constraint[7].length-(0.5))^(3)"},
        {0, TFormulaField(5.0), TFormulaField(0.5), "-(5)"},
        {1, TFormulaField(5.0), TFormulaField(0.0), "-(5)*(constraint[7].length)"},
        {1, TFormulaField(0.0), TFormulaField(0.5), "0"},
        // A formula that happens to be 0 is still a formula.
        {1, TFormulaField("0*time"), TFormulaField(0.5), "-(0*time)*(constraint[7].length-(0.5))"},
        {1, TFormulaField(2.0), TFormulaField("[3]+1"), "-(2)*(constraint[7].length-([3]+1))"},
    };
    // One spring serves for the whole table. Each case sets all three attributes, so nothing of
    // the case before remains.
    TConstraint* spring = AddSpring({AddCoord(100001, nullptr, 0, 0, 0), AddCoord(100002, nullptr, 3, 0, 0)});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_TRUE(spring->SetLongAttr(TSpring::kExponentAttribute, c.exponent));
        EXPECT_TRUE(spring->SetFormulaAttr(TSpring::kStiffnessAttribute, &c.stiffness));
        EXPECT_TRUE(spring->SetFormulaAttr(TSpring::kFreeLengthAttribute, &c.freeLength));
        // From the second case on, TermText has already collected terms for the old values, so
        // this shows that the setters mark them stale.
        EXPECT_FALSE(spring->AreTermsCurrent());
        EXPECT_EQ(TermText(spring), c.text);
    }
}

TEST_F(SpringTest, ResetTakesTheCurrentLengthUnlessItIsAFormula) {
    TCoord* a = AddCoord(100001, nullptr, 0, 0, 0);
    // A 3-4-5 triangle: the distance from the origin is exactly 5, so the comparisons need no
    // tolerance.
    TCoord* b = AddCoord(100002, nullptr, 0, 3, 4);
    TConstraint* spring = AddSpring({a, b});
    spring->ElementHook3();
    EXPECT_EQ(Spring(spring).GetFreeLength().GetValue(), 5.0);
    // The reset has to store a plain number. A formula would block the next reset, as the end of
    // this test shows.
    EXPECT_FALSE(Spring(spring).GetFreeLength().IsFormula());
    EXPECT_EQ(TermText(spring), "-(100000)*(constraint[7].length-(5))");
    // The other hooks end in the same reset.
    const double nearer[3] = {0, 0, 2};
    // Only b moves, to (0, 0, 2), which makes the new length 2.
    b->SetWorldFrame(CoordinateFrame(nearer));
    spring->ElementHook1();
    EXPECT_EQ(Spring(spring).GetFreeLength().GetValue(), 2.0);

    const TFormulaField formula("1+time");
    spring->SetFormulaAttr(TSpring::kFreeLengthAttribute, &formula);
    spring->ElementHook3();
    EXPECT_EQ(static_cast<const TFormulaField&>(Spring(spring).GetFreeLength()), formula);
}

TEST_F(SpringTest, AnUnconnectedSpringKeepsItsFreeLength) {
    // Installing the element runs the reset; with no coords there is no
    // length to take.
    TConstraint* spring = AddSpring({});
    EXPECT_EQ(Spring(spring).GetFreeLength().GetValue(), 1.0);
    // A direct reset must leave the 1 alone as well, rather than store 0 for the missing length.
    spring->ElementHook3();
    EXPECT_EQ(Spring(spring).GetFreeLength().GetValue(), 1.0);
}

TEST_F(SpringTest, ExponentKeepsSixteenBitsAndSetsTheStiffnessDimension) {
    TConstraint* spring = AddSpring({});
    struct Case {
        int32_t set;
        int32_t stored;
    };
    // The low 16 bits are kept and read as signed: 65537 is 0x10001 and leaves 1, 65535 is 0xFFFF
    // and becomes -1, 32768 is 0x8000 and becomes -32768.
    for (const Case& c : {Case{65537, 1}, Case{-1, -1}, Case{65535, -1}, Case{2, 2}, Case{32768, -32768}}) {
        SCOPED_TRACE(c.set);
        EXPECT_TRUE(spring->SetLongAttr(TSpring::kExponentAttribute, c.set));
        int32_t value = 0;
        bool editable = true;
        EXPECT_TRUE(spring->GetLongAttr(TSpring::kExponentAttribute, &value, &editable));
        EXPECT_EQ(value, c.stored);
        EXPECT_TRUE(editable);
    }

    struct DimensionCase {
        int32_t exponent;
        TDimensionCode dimension;
    };
    // Stiffness times length^n must be a force, so the length exponent of the stiffness is 1 - n:
    // 0 for n = 1, -1 for n = 2, 2 for n = -1. Mass and time stay at 1 and -2.
    const DimensionCase dimensions[] = {
        {1, TDimensionCode::FromExponents(1, 0, -2)},   // N/m
        {2, TDimensionCode::FromExponents(1, -1, -2)},  // N/m^2
        {0, kDimForce},
        {-1, TDimensionCode::FromExponents(1, 2, -2)},  // N m
    };
    for (const DimensionCase& c : dimensions) {
        SCOPED_TRACE(c.exponent);
        spring->SetLongAttr(TSpring::kExponentAttribute, c.exponent);
        TFormulaField value;
        double min = 0, max = 0;
        TDimensionCode dimension;
        bool editable = true;
        ASSERT_TRUE(spring->GetFormulaAttr(TSpring::kStiffnessAttribute, &value, &min, &max, &dimension, &editable));
        EXPECT_EQ(dimension, c.dimension);
        // Only the dimension follows the exponent; the number itself is not converted.
        EXPECT_EQ(value, TFormulaField(100000.0));
    }
    TFormulaField value;
    double min = 0, max = 0;
    TDimensionCode dimension;
    bool editable = true;
    ASSERT_TRUE(spring->GetFormulaAttr(TSpring::kFreeLengthAttribute, &value, &min, &max, &dimension, &editable));
    EXPECT_EQ(dimension, kDimLength);
}

TEST_F(SpringTest, RecordHoldsExponentStiffnessAndFreeLength) {
    TConstraint* spring = AddSpring({AddCoord(100001, nullptr, 0, 0, 0), AddCoord(100002, nullptr, 3, 0, 0)});
    // One text and one number, so that both stream forms of a formula field are covered.
    const TFormulaField stiffness("50*time"), freeLength(0.25);
    spring->SetLongAttr(TSpring::kExponentAttribute, -2);
    spring->SetFormulaAttr(TSpring::kStiffnessAttribute, &stiffness);
    spring->SetFormulaAttr(TSpring::kFreeLengthAttribute, &freeLength);

    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    writer.WriteObject(spring);
    writer.WriteEndOfObjects();
    const Bytes bytes = model_test::BytesOf(*writer.GetBuffer());
    // The body holds 4 bytes of exponent, 14 of stiffness text and 12 of free length, 30 in all,
    // in this fixed order.
    const Bytes record =
        Record(100113, Int32(-2) + constraint_test::FormulaText("50*time") + FormulaNumber(0.25));
    // Searched for anywhere in the stream, because the header, tags and other records surround it.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), record.begin(), record.end()), bytes.end());

    TObjectStreamWriter documentWriter(nullptr, kPurposeDocument);
    world.WriteObjects(documentWriter);
    TWorld loaded;
    model_test::ReadInto(loaded, model_test::BytesOf(*documentWriter.GetBuffer()));
    // Ids survive the round trip, so the copy is found by the same 7 in another world.
    auto* copy = dynamic_cast<TConstraint*>(loaded.FindObjectById(7));
    ASSERT_NE(copy, nullptr);
    auto* element = dynamic_cast<TSpring*>(copy->GetElement());
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->GetExponent(), -2);
    EXPECT_EQ(static_cast<const TFormulaField&>(element->GetStiffness()), stiffness);
    // The coords are 3 apart, so a reset during loading would show up here as 3 instead of 0.25.
    EXPECT_EQ(static_cast<const TFormulaField&>(element->GetFreeLength()), freeLength);
    EXPECT_EQ(copy->GetAttachmentCount(), 2);
}

}  // namespace

}  // namespace
}  // namespace spring_test_cpp
