// Formula fields and the formulas that follow the objects they name.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/ReferenceFormula.h"
#include "core/TFormulaField.h"
#include "support/stream_test_objects.h"

namespace formula_field_test_cpp {
namespace {

using namespace stream_test;

namespace {

// Counts calls to OnChanged. The using-declaration for operator= is needed because this class's
// own implicit assignment would otherwise hide the base one that takes a TFormulaField, which the
// copy test assigns from.
class CountingField : public TFormulaField {
public:
    using TFormulaField::TFormulaField;
    using TFormulaField::operator=;
    int changes = 0;

protected:
    void OnChanged() override { ++changes; }
};

TEST(FormulaField, ChangesAreAnnouncedOnlyWhenTextOrKindChange) {
    CountingField field;
    field.SetFormula("a+1");
    // Same text and same kind as before, so the count stays at 1.
    field.SetFormula("a+1");
    EXPECT_EQ(field.changes, 1);
    EXPECT_TRUE(field.IsFormula());

    field.SetValue(3.0);  // formula -> number: announced once
    EXPECT_EQ(field.changes, 2);
    EXPECT_FALSE(field.IsFormula());
    EXPECT_EQ(field.GetText(), "");
    EXPECT_EQ(field.GetValue(), 3.0);

    field.SetValue(4.0);  // number -> number: not announced
    // Replaces the number that GetValue returns, again without an announcement: the count stays at
    // 2 while the value goes from 4.0 to 5.0.
    field.SetCachedValue(5.0);
    EXPECT_EQ(field.changes, 2);
    EXPECT_EQ(field.GetValue(), 5.0);
}

// The constructor argument picks the kind: a double makes a number, a string makes a formula.
TEST(FormulaField, ConstructionAndCopies) {
    TFormulaField number(2.5);
    EXPECT_FALSE(number.IsFormula());
    EXPECT_EQ(number.GetValue(), 2.5);

    TFormulaField text("t*2");
    EXPECT_TRUE(text.IsFormula());
    EXPECT_EQ(text.GetText(), "t*2");
    // A formula that has not been given a cached value reads as 0.0.
    EXPECT_EQ(text.GetValue(), 0.0);

    CountingField target;
    target = text;
    // The target started out without this text, so the assignment is a change and is announced
    // like SetFormula.
    EXPECT_EQ(target.changes, 1);
    EXPECT_TRUE(target == text);
}

TEST(FormulaField, ComparisonAndSignTests) {
    struct Case {
        TFormulaField a, b;
        bool equal;
    };
    const Case cases[] = {
        {TFormulaField(1.0), TFormulaField(1.0), true},
        {TFormulaField(1.0), TFormulaField(2.0), false},
        {TFormulaField("x"), TFormulaField("x"), true},
        {TFormulaField("x"), TFormulaField("y"), false},
        {TFormulaField(0.0), TFormulaField(""), false},  // different kinds
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.GetText() << " / " << c.b.GetText();
        EXPECT_EQ(c.a != c.b, !c.equal);
    }

    // The sign tests answer for numbers only. With 0.0 cached, this formula is neither zero nor
    // nonzero, so IsNonZero must not be written as the negation of IsZero.
    TFormulaField formula("0");
    formula.SetCachedValue(0.0);
    EXPECT_FALSE(formula.IsZero());
    EXPECT_FALSE(formula.IsNonZero());
    EXPECT_FALSE(formula.IsNonPositive());
    EXPECT_TRUE(TFormulaField(0.0).IsZero());
    EXPECT_TRUE(TFormulaField(-1.0).IsNonPositive());
    EXPECT_TRUE(TFormulaField(-1.0).IsNonZero());
    EXPECT_FALSE(TFormulaField(0.5).IsNonPositive());
}

TEST(FormulaField, DisplayText) {
    std::string out;
    TFormulaField(2.5).GetDisplayText(out);
    EXPECT_EQ(out, "2.5");
    // The same string is passed again: the text is replaced, not appended to "2.5".
    TFormulaField("[3]*2").GetDisplayText(out);
    EXPECT_EQ(out, "[3]*2");
}

TEST(FormulaField, RenumberReplacesEveryBracketedOccurrence) {
    struct Case {
        const char* text;
        long from, to;
        const char* expected;
    };
    // A match needs both brackets, so neither "[15]" nor the bare 5 is touched. Replaced text is
    // not scanned again: 5 to 55 turns "[5]" into "[55]" and stops there.
    const Case cases[] = {
        {"[5]+2*[5]", 5, 12, "[12]+2*[12]"},
        {"[15]+5", 5, 12, "[15]+5"},
        {"[5]", 5, 5, "[5]"},
        {"[5][5][5]", 5, 55, "[55][55][55]"},
        {"[[5]]", 5, 6, "[[6]]"},
    };
    for (const Case& c : cases) {
        CountingField field;
        field.SetFormula(c.text);
        field.RenumberReferences(c.from, c.to);
        EXPECT_EQ(field.GetText(), c.expected) << c.text;
        // The single change counted here comes from SetFormula.
        EXPECT_EQ(field.changes, 1) << "renumbering is not announced";
    }
}

TEST(FormulaReferenceIds, FindsEachBracketedNumber) {
    struct Case {
        const char* text;
        std::vector<int32_t> ids;
    };
    // Ids are expected in text order. "[x]" gives 0 because no digits are read, and 2147483647,
    // the largest int32_t, still counts while 99999999999 is dropped and the scan goes on to
    // "[4]".
    const Case cases[] = {
        {"[5]+[6]", {5, 6}},
        {"a]+[5]", {5}},          // a "]" before any "[" is no end of a reference
        {"[5]+[6", {5}},          // an unmatched "[" ends the scan
        {"[ 7]*[+8]", {7, 8}},    // read like atoi
        {"[x]", {0}},
        {"[-3]", {-3}},
        {"[99999999999]+[4]", {4}},  // overflowing numbers name nothing
        {"[2147483647]", {2147483647}},
        {"no references", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(FormulaReferenceIds(c.text), c.ids) << c.text;
}

// Gives each test a new world with three value objects, whose ids 5, 6 and 9 sit at child
// positions 1, 2 and 3.
class ReferenceFormulaTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterStreamTestClasses(); }
    void SetUp() override {
        world_.reset(new TestWorld);
        for (int32_t id : {5, 6, 9}) {
            // release() gives up the returned pointer's ownership, so the object lives on after
            // this loop pass.
            ValueObject* object = MakeValueObject(id).release();
            world_->AddChild(object);
            object->SetSubject(world_.get());
        }
    }
    // Positions count from 1. The unchecked cast holds because SetUp adds nothing but value
    // objects.
    ValueObject* Object(long index) const { return static_cast<ValueObject*>(world_->GetChildren()[index]); }

    Owned<TestWorld> world_;
};

TEST_F(ReferenceFormulaTest, LinksEachNamedObjectOnceAndFollowsItsId) {
    ValueObject* a = Object(1);
    ValueObject* b = Object(2);
    ReferenceFormula& formula = Object(3)->formula;
    // Two links result from four references: the repeated [5] counts once, and [77] matches no
    // object in the world.
    formula.SetFormula("[5]*[5]+[6]+[77]");
    EXPECT_TRUE(formula.ReferencesObject(a));
    EXPECT_TRUE(formula.ReferencesObject(b));
    EXPECT_FALSE(formula.ReferencesObject(Object(3)));
    EXPECT_EQ(formula.GetReferenceList().size(), 2u);

    // The new id is written into both occurrences of [5], and the link to the object stays.
    a->SetId(12);
    EXPECT_EQ(formula.GetText(), "[12]*[12]+[6]+[77]");
    EXPECT_TRUE(formula.ReferencesObject(a));

    formula.SetValue(1.0);  // a number names nothing
    EXPECT_FALSE(formula.ReferencesObject(a));
    // The link to b went away with the formula text, so its new id has nothing to rewrite.
    b->SetId(30);
    EXPECT_EQ(formula.GetText(), "");
}

TEST_F(ReferenceFormulaTest, DestroyedObjectsLeaveTheFormula) {
    ReferenceFormula& formula = Object(3)->formula;
    formula.SetFormula("[5]+[6]");
    ASSERT_EQ(formula.GetReferenceList().size(), 2u);
    // The pointer is fetched before the removal, because afterwards position 1 no longer holds
    // this object.
    ValueObject* a = Object(1);
    world_->RemoveChild(a);
    a->Destroy();
    EXPECT_EQ(formula.GetReferenceList().size(), 1u);
    // Only the link goes; the text keeps naming the id of the destroyed object.
    EXPECT_EQ(formula.GetText(), "[5]+[6]");
}

TEST_F(ReferenceFormulaTest, OwnershipAndAssignment) {
    ReferenceFormula loose;
    loose.SetFormula("[5]");
    EXPECT_FALSE(loose.ReferencesObject(Object(1)));  // no owner, no world

    // The text was set before there was an owner, so taking an owner has to resolve the references
    // again.
    loose.SetOwner(Object(2));
    EXPECT_EQ(Object(2)->Next(nullptr), static_cast<ReferenceNode*>(&loose));
    EXPECT_TRUE(loose.ReferencesObject(Object(1)));

    ReferenceFormula& held = Object(3)->formula;
    // Assigning a plain field also relinks the formula, here to the object with id 6.
    held = TFormulaField("[6]");
    EXPECT_TRUE(held.ReferencesObject(Object(2)));
    EXPECT_FALSE(held.ReferencesObject(Object(1)));
    loose.SetOwner(nullptr);
    // Next(nullptr) yields the first node and Next(node) the one after it, until null. The whole
    // chain is walked because the formula could sit anywhere in it.
    for (ReferenceNode* node = Object(2)->Next(nullptr); node; node = Object(2)->Next(node))
        EXPECT_NE(node, static_cast<ReferenceNode*>(&loose));
    EXPECT_FALSE(loose.ReferencesObject(Object(1)));
}

}  // namespace

}  // namespace
}  // namespace formula_field_test_cpp
