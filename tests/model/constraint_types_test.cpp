// Constraint kinds by type code: names, the freedoms each leaves free, the
// way back from freedoms to a code, the representative codes of the kind
// chooser, and the element table.

#include <gtest/gtest.h>

#include "core/CVException.h"
#include "model/AttachmentElement.h"
#include "model/ConstraintTypeTable.h"
#include "support/constraint_test_objects.h"

namespace constraint_types_test_cpp {
namespace {

namespace {

// Two kinds of lookup are checked. GetTypeName starts from a type code and answers an unlisted
// code with an empty text, whereas GetCode and GetName take a position in the table.
TEST(ConstraintTypeTableTest, NamesAreThoseOfTheFirstEntryWithTheCode) {
    const struct {
        long code;
        const char* name;
    } cases[] = {
        {0, "joint"},           {2002, "revolute"},          {2004, "revolute"},
        {2007, "spherical"},    {2000, "rigid"},             {2048, "slot w. rigid"},
        {2052, "slot w. revolute"}, {2039, "slot w. spherical"}, {3205, "bushing"},
        {3200, "lin. spring/damper"}, {3210, "revolute spring/damper"}, {3201, "rope"},
        {3202, "rod"},          {3203, "separator"},         {3208, "linear actuator"},
        {2128, "revolute motor"},
        // Codes without an entry have no name.
        {3213, ""},             {3206, ""},                  {2512, ""},
        {1999, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ConstraintTypeTable::GetTypeName(c.code), c.name) << c.code;
    EXPECT_EQ(ConstraintTypeTable::GetCode(32), 2192);
    // GetName returns a C string, so the characters have to be compared; EXPECT_EQ would compare
    // two addresses.
    EXPECT_STREQ(ConstraintTypeTable::GetName(0), "joint");
    // Position 32 still holds a code and 33 gives null, so a walk over the names must test for
    // null, not for an empty text.
    EXPECT_EQ(ConstraintTypeTable::GetName(33), nullptr);
}

// Bits 1, 2 and 4 of a mask are the slide axes and 16, 32 and 64 the rotations; 8 is not used. For
// example, 2055 gives 116 = 4 + 16 + 32 + 64, one slide axis with all rotations, and 119 = 7 + 112
// is all six freedoms.
TEST(ConstraintTypeTableTest, FreedomMasksOfCodes) {
    const struct {
        long code;
        long mask;
    } cases[] = {
        {2000, 0},    {2007, 112},  {2016, 1},    {2032, 2},   {2048, 4},   {2017, 17},
        {2004, 64},   {2055, 116},  {2064, 16},   {2128, 32},  {2192, 64},  {3205, 112},
        {3209, 16},   {3210, 32},   {3211, 64},   {3206, 0},   {3213, 0},   {0, 0},
        // Point-to-point kinds leave all six free.
        {3200, 119},  {3201, 119},  {3202, 119},  {3203, 119}, {3208, 119}, {2256, 119},
        {2512, 119},  {2768, 119},
    };
    for (const auto& c : cases) EXPECT_EQ(ConstraintTypeTable::GetFreeDofMask(c.code, true), c.mask) << c.code;
    // Without an element nothing is free, except for point-to-point kinds.
    EXPECT_EQ(ConstraintTypeTable::GetFreeDofMask(2007, false), 0);
    // The second argument tells whether there is an element. A point-to-point code such as 3201
    // keeps its 119 without one, while 2007 drops from 112 to 0.
    EXPECT_EQ(ConstraintTypeTable::GetFreeDofMask(3201, false), 119);
}

TEST(ConstraintTypeTableTest, PointToPointCodes) {
    for (long code : {3200L, 3201L, 3202L, 3203L, 3208L, 2256L, 2512L, 2768L})
        EXPECT_TRUE(ConstraintTypeTable::IsPointToPointCode(code)) << code;
    // No simple range of codes separates the two lists: 2064 is outside but 2256 inside, and 3205
    // and 3209 lie among point-to-point codes without being such.
    for (long code : {0L, 2000L, 2007L, 2064L, 3205L, 3206L, 3209L, 3213L})
        EXPECT_FALSE(ConstraintTypeTable::IsPointToPointCode(code)) << code;
}

// CodeForMask needs the current code because the family decides which bits count. Joints use both
// slides and rotations, motors and rotational spring-dampers only rotations, and axis actuators
// only slides. Mask 17 therefore turns joint 2007 into 2017 but motor 2128 into 2064.
TEST(ConstraintTypeTableTest, MasksTurnBackIntoCodesOfTheSameFamily) {
    const struct {
        long current;
        long mask;
        long code;
    } cases[] = {
        {2007, 16 + 1, 2017},   // joints: rotations and one slide axis
        {2000, 112 + 4, 2055},
        {2000, 1 + 2 + 4, 2016},  // the first slide axis wins
        {2000, 2 + 4, 2032},
        {2004, 0, 2000},
        {2128, 16 + 1, 2064},   // motors pick their rotation axis
        {2128, 64, 2192},
        {2128, 1, 2128},        // no rotation: unchanged
        {2256, 4 + 2, 2512},    // axis actuators pick their slide axis
        {2512, 16, 2512},
        {3209, 64, 3211},       // rotational spring-dampers pick their axis
        {3210, 0, 3210},
    };
    // In the joint rows the code is 2000 plus 16, 32 or 48 for the slide axis plus the rotation
    // bits divided by 16. Mask 112 + 4 gives 2000 + 48 + 7 = 2055.
    for (const auto& c : cases)
        EXPECT_EQ(ConstraintTypeTable::CodeForMask(c.current, c.mask), c.code) << c.current << " " << c.mask;
}

// Normalising drops the choice of axis but keeps the kind. The slide codes 2032 and 2048 both
// become 2016, and 2017, 2034 and 2052, each with one slide and one rotation axis, become 2020.
TEST(ConstraintTypeTableTest, NormalisedCodesAreTheRepresentativesOfTheirGroups) {
    const struct {
        long code;
        long normal;
    } cases[] = {
        {2001, 2004}, {2002, 2004}, {2004, 2004}, {2032, 2016}, {2048, 2016}, {2017, 2020},
        {2034, 2020}, {2052, 2020}, {2039, 2023}, {2055, 2023}, {2064, 2192}, {2128, 2192},
        {2256, 3208}, {2512, 3208}, {2768, 3208}, {3209, 3211}, {3210, 3211},
        // Every other code stays.
        {2000, 2000}, {2007, 2007}, {3201, 3201}, {3206, 3206}, {0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ConstraintTypeTable::NormalizeCode(c.code), c.normal) << c.code;
}

TEST(ConstraintTypeTableTest, TheTwentyJointCodes) {
    int count = 0;
    // The scan starts below the first joint code and runs past the 32xx codes, so a code wrongly
    // taken for a joint anywhere in between changes the count. Twenty equals four slide choices,
    // none or one of three axes, times five rotation choices: none, one of three axes, or all
    // three.
    for (long code = 1990; code <= 3300; ++code) count += ConstraintTypeTable::IsJointCode(code) ? 1 : 0;
    EXPECT_EQ(count, 20);
    EXPECT_TRUE(ConstraintTypeTable::IsJointCode(2055));
    EXPECT_FALSE(ConstraintTypeTable::IsJointCode(2064));
}

// Several codes share one number when they differ only in their axis: 2064 and 2192 both give 8.
// Zero means that there is no number, which also holds for 3205 although that code has a name.
TEST(ConstraintTypeTableTest, AutomationTypeNumbersOfCodes) {
    const struct {
        long code;
        int number;
    } cases[] = {
        {2000, 1}, {2001, 2}, {2004, 2}, {2007, 3},  {2016, 4},  {2048, 4},  {2017, 5},  {2036, 5},
        {2052, 5}, {2023, 6}, {2055, 6}, {2256, 7},  {2768, 7},  {3208, 7},  {2064, 8},  {2192, 8},
        {3202, 9}, {3201, 10}, {3203, 11}, {3200, 12}, {3209, 13}, {3211, 13}, {3213, 14}, {3206, 15},
        // The bushing, no code and codes of no kind.
        {3205, 0}, {0, 0},    {2003, 0}, {3204, 0},  {3212, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(ConstraintTypeTable::GetAutomationTypeNumber(c.code), c.number) << c.code;
}

TEST(ElementTableTest, CodesMakeTheirElementsAndOthersTheDefault) {
    // This comes before the first CreateElementByType, since the fallback cases below expect a
    // default element tagged kJointTag.
    constraint_test::StandInJointElements standIns;
    const struct {
        long code;
        FourCC tag;
    } cases[] = {{3201, "Rope"}, {3202, "Rod_"}, {3203, "Sep_"}};
    for (const auto& c : cases) {
        auto element = CreateElementByType(c.code);
        ASSERT_NE(element, nullptr) << c.code;
        EXPECT_EQ(element->GetClassTag(), c.tag);
        EXPECT_EQ(element->GetOwnerConstraint(), nullptr);
    }
    // Codes without their own class fall back to the default element.
    for (long code : {3207L, 2001L, 0L, 99999L}) {
        auto element = CreateElementByType(code);
        ASSERT_NE(element, nullptr) << code;
        EXPECT_EQ(element->GetClassTag(), constraint_test::kJointTag);
    }
    // With no default factory left, a code without its own class yields null, so callers must be
    // ready for that. Codes with their own class do not depend on the factory, as 3201 shows.
    SetDefaultElementFactory(nullptr);
    EXPECT_EQ(CreateElementByType(3207), nullptr);
    EXPECT_NE(CreateElementByType(3201), nullptr);
}

TEST(ElementTableTest, TheAbstractAttachmentClassCannotBeMadeByTag) {
    constraint_test::RegisterConstraintTestClasses();
    // A try block is used rather than EXPECT_THROW because the error code inside the exception is
    // checked too. FAIL is reached only if the call returns normally.
    try {
        CreateObjectByTag(FourCC("atch"));
        FAIL() << "made an abstract class";
    } catch (const CVException& e) {
        EXPECT_EQ(e.GetCode(), -25016);
    }
    auto rod = CreateObjectByTag(FourCC("Rod_"));
    EXPECT_NE(dynamic_cast<RodElement*>(rod.get()), nullptr);
    EXPECT_FALSE(rod->IsKindOfTag(FourCC("_CV_")));
}

// --- Power-law texts

TEST(PowerLawTextTest, BuildPowerLawText) {
    const struct {
        TFormulaField k;
        const char* x;
        long n;
        const char* text;
    } cases[] = {
        {TFormulaField(0.0), "v", 3, "0"},
        {TFormulaField(0.0), "v", 2, "0"},
        {TFormulaField(2.5), "v", 0, "-(2.5)"},
        {TFormulaField(2.5), "v", 1, "-(2.5)*v"},
        {TFormulaField(2.5), "v", 3, "-(2.5)*(v)^(3)"},
        {TFormulaField(2.5), "v", 2, "-(2.5)*(v)^(2)*sign(v)"},
        {TFormulaField(2.5), "v", -2, "-(2.5)*(v)^(-2)*sign(v)"},
        {TFormulaField(2.5), "v", -3, "-(2.5)*(v)^(-3)"},
        {TFormulaField(0.1), "v", 1, "-(0.10000000000000000555)*v"},
        // A formula coefficient is never zero and goes in as its text.
        {TFormulaField("[3]*0"), "w", 1, "-([3]*0)*w"},
    };
    for (const auto& c : cases) EXPECT_EQ(TPowerLawElement::BuildPowerLawText(c.k, c.x, c.n), c.text) << c.text;
}

// The offset is subtracted inside brackets, and a constant zero offset is left out, giving "(d)".
// With d = 0.3, offset 0.5 and n = 2 the difference is -0.2, so the value is -100 * 0.04 * -1 = 4,
// which acts against the deviation. A formula offset such as "L" is kept as text.
TEST(PowerLawTextTest, BuildOffsetPowerLawText) {
    const struct {
        TFormulaField k;
        TFormulaField c;
        long n;
        const char* text;
    } cases[] = {
        {TFormulaField(100.0), TFormulaField(0.5), 2, "-(100)*(d-(0.5))^(2)*sign((d-(0.5)))"},
        {TFormulaField(100.0), TFormulaField(0.5), 1, "-(100)*(d-(0.5))"},
        {TFormulaField(100.0), TFormulaField(0.5), 0, "-(100)"},
        {TFormulaField(100.0), TFormulaField(0.5), 3, "-(100)*(d-(0.5))^(3)"},
        {TFormulaField(100.0), TFormulaField(0.0), 3, "-(100)*(d)^(3)"},
        {TFormulaField(100.0), TFormulaField(0.0), 1, "-(100)*(d)"},
        {TFormulaField(100.0), TFormulaField("L"), 4, "-(100)*(d-(L))^(4)*sign((d-(L)))"},
        {TFormulaField(0.0), TFormulaField(0.5), 2, "0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TPowerLawElement::BuildOffsetPowerLawText(c.k, c.c, "d", c.n), c.text) << c.text;
}

TEST(PowerLawElementTest, AnUnattachedElementHasNoOwner) {
    constraint_test::RegisterConstraintTestClasses();
    // The rope is never attached to a constraint, so every call below runs with a null owner and
    // has to cope with it.
    RopeElement rope;
    EXPECT_EQ(rope.GetOwnerConstraint(), nullptr);
    EXPECT_FALSE(rope.IsOwnerActive());
    EXPECT_EQ(rope.GetRequiredAttachmentCount(), 2);
    EXPECT_FALSE(rope.HasActivationCondition());
    EXPECT_TRUE(rope.IsMeasurable());
    // Changes and resets reach nobody.
    rope.SetLength(TFormulaField(3.0));
    rope.OwnerChanged();
    rope.ResetLength();
    // Without an owner ResetLength leaves the stored length alone, so the 3.0 set above is still
    // there.
    EXPECT_EQ(rope.GetLength(), 3.0);
}

}  // namespace

}  // namespace
}  // namespace constraint_types_test_cpp
