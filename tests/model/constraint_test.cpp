// Constraints: attachments and the constraint's own end when it loses a
// coord, the element and its terms, activation, attributes, and the records
// of documents and of the engine's world description. Rope, rod and
// separator serve as the elements; a stand-in joint covers the joint codes.

#include <gtest/gtest.h>

#include <algorithm>

#include "core/CVException.h"
#include "core/TObjectStreamWriter.h"
#include "model/AttachmentElement.h"
#include "model/ColorHistory.h"
#include "model/ConstraintTypeTable.h"
#include "model/ForceTorqueRecord.h"
#include "model/TConstraint.h"
#include "support/constraint_test_objects.h"

namespace constraint_test_cpp {
namespace {

using constraint_test::ConstraintWorld;
using constraint_test::FormulaNumber;
using constraint_test::FormulaText;
using constraint_test::StandInJoint;
using constraint_test::Watcher;
using model_test::Bytes;
using model_test::Hex;
using model_test::Int32;
using model_test::operator+;
using model_test::Record;
using placement_test::StandInBody;

namespace {

// Checks a TConstraint from creation to its records: it links coords, leaves what depends on its
// kind to an element, and gathers that element's terms for the engine. A test builds a small world
// with the ConstraintWorld helpers, changes the constraint, and then looks at its state, at the
// notices a Watcher received, or at the bytes written. Changing a length or an identifier makes
// collected terms stale until they are collected again. Coords and constraints refer to each
// other, so losing a coord can delete the constraint, and a pointer to it must not be used after
// that.
const FourCC kRotateXOnly(1091u);
const FourCC kRotateYOnly(1092u);
const FourCC kRotateZOnly(1319u);
const FourCC kNoRotation(1094u);
const FourCC kAllRotations(1095u);
const FourCC kTranslateXOnly(1096u);
const FourCC kNoTranslation(1099u);

class ConstraintTest : public ::testing::Test, public ConstraintWorld {
protected:
    // Gives null both for a constraint without an element and for an element of another class. Ask
    // again after a change of kind, because that replaces the element.
    AttachmentElement* Link(TConstraint* constraint) {
        return dynamic_cast<AttachmentElement*>(constraint->GetElement());
    }

    // The writer itself is always set up for the engine; the argument selects which description
    // the object writes. WriteObjectFor adds just the object's block, so the header and the end
    // are written here. It must succeed, so a constraint without a kind, which writes nothing,
    // cannot be passed.
    Bytes WriteFor(TWorldObject* object, long purpose) {
        TObjectStreamWriter writer(nullptr, kPurposeEngine);
        writer.WriteHeader();
        EXPECT_TRUE(writer.WriteObjectFor(object, purpose));
        writer.WriteEndOfObjects();
        return model_test::BytesOf(*writer.GetBuffer());
    }

    // Writes the whole world. Unlike WriteFor it adds no header or end of its own, and the result
    // can go straight to ReadInto.
    Bytes WriteDocument(TWorld& from) {
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        from.WriteObjects(writer);
        return model_test::BytesOf(*writer.GetBuffer());
    }

    // Fails the test when the object does not know the attribute, so tests of unsupported
    // attributes call GetBoolAttr directly. The flag starts as true, which means a false result
    // was set by the call.
    static bool GetBool(TWorldObject* object, FourCC attribute, bool* editable = nullptr) {
        bool value = false;
        bool canEdit = true;
        EXPECT_TRUE(object->GetBoolAttr(attribute, &value, &canEdit)) << attribute.ToString();
        if (editable) *editable = canEdit;
        return value;
    }
};

// --- Construction and kind

TEST_F(ConstraintTest, NewConstraintWithoutKindHasNoElementAndWritesNothing) {
    // Type code 0 stands for no kind. Such a constraint has defaults for everything else,
    // including a fixed activation of 1.0, but there is nothing to store or simulate.
    TConstraint* constraint = AddConstraint(7, 0, {});
    EXPECT_EQ(constraint->GetTypeCode(), 0);
    EXPECT_EQ(constraint->GetElement(), nullptr);
    EXPECT_TRUE(constraint->IsActive());
    EXPECT_FALSE(constraint->GetActivationField().IsFormula());
    EXPECT_EQ(constraint->GetActivationField().GetValue(), 1.0);
    EXPECT_EQ(constraint->GetRequiredAttachmentCount(), 0);
    EXPECT_EQ(constraint->GetFreeDofMask(), 0);
    ColorRGB color;
    constraint->GetColor(color);
    EXPECT_EQ(color, ColorRGB(0.1215, 0.7176, 0.0784));
    EXPECT_EQ(constraint->GetName(), "constraint[7]");
    EXPECT_EQ(constraint->GetClassTag(), FourCC("Cnst"));
    EXPECT_TRUE(constraint->IsShown());
    std::string text;
    constraint->GetTypeName(text);
    EXPECT_EQ(text, "joint");
    constraint->GetKindName(text);
    EXPECT_EQ(text, "");

    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    // Leaves no block behind: the stream is the header and the single end mark of the object list,
    // where a written object would add its own block and a second mark.
    writer.WriteObject(constraint);
    writer.WriteEndOfObjects();
    EXPECT_EQ(model_test::BytesOf(*writer.GetBuffer()), model_test::StreamHeader() + model_test::kEnd);
    TObjectStreamWriter engine(nullptr, kPurposeEngine);
    // The refusal is reported by the return value, so a caller can tell that no block was written.
    EXPECT_FALSE(engine.WriteObjectFor(constraint, kEngineDescriptionPurpose));
}

// A constraint made from its class tag alone has no kind yet. The returned holder owns it, and the
// plain pointer is valid while that holder lives.
TEST_F(ConstraintTest, RegistryMakesAnEmptyConstraint) {
    auto object = CreateObjectByTag(FourCC("Cnst"));
    auto* constraint = dynamic_cast<TConstraint*>(object.get());
    ASSERT_NE(constraint, nullptr);
    EXPECT_EQ(constraint->GetTypeCode(), 0);
    EXPECT_EQ(constraint->GetElement(), nullptr);
}

// The kind name belongs to the element and not to the constraint, so it follows from the type
// code. The three kinds share the same mask and are point-to-point.
TEST_F(ConstraintTest, KindNamesComeFromTheElement) {
    const struct {
        long code;
        const char* kind;
        FourCC tag;
    } cases[] = {{3201, "Rope", "Rope"}, {3202, "Rod", "Rod_"}, {3203, "Separator", "Sep_"}};
    for (const auto& c : cases) {
        TConstraint* constraint = AddConstraint(10, c.code, {});
        ASSERT_NE(constraint->GetElement(), nullptr);
        EXPECT_EQ(constraint->GetElement()->GetClassTag(), c.tag);
        EXPECT_EQ(constraint->GetElement()->GetOwnerConstraint(), constraint);
        EXPECT_TRUE(constraint->IsPointToPoint());
        EXPECT_EQ(constraint->GetFreeDofMask(), 119);
        std::string text;
        constraint->GetKindName(text);
        EXPECT_EQ(text, c.kind);
        // The next turn of the loop uses identifier 10 again, so this constraint has to go first.
        constraint->Destroy();
    }
}

// --- Attachments and lifetime

TEST_F(ConstraintTest, AddingACoordMakesTheConstraintItsUser) {
    // Attaching works in both directions: the constraint lists the coord, and the coord lists the
    // constraint among its users. Positions count from 1, so 0 and 3 are outside a list of two and
    // give null.
    TCoord* a = AddCoord(100001, nullptr, 0, 0, 0);
    TCoord* b = AddCoord(100002, nullptr, 2, 0, 0);
    TConstraint* rope = AddConstraint(5, 3201, {a});
    Watcher watcher;
    rope->AddObserver(&watcher, true);
    rope->AddAttachment(b);
    EXPECT_EQ(watcher.Count(FourCC("AttA")), 1);
    EXPECT_EQ(rope->GetAttachmentCount(), 2);
    EXPECT_EQ(rope->GetAttachment(1), a);
    EXPECT_EQ(rope->GetAttachment(2), b);
    EXPECT_EQ(rope->GetAttachment(3), nullptr);
    EXPECT_EQ(rope->GetAttachment(0), nullptr);
    EXPECT_EQ(b->GetUsers().Find(rope), 1);
    EXPECT_FALSE(a->IsBaseCoord());  // point-to-point kinds have no base coord
    // The watcher is a local variable and dies before the world does, so a constraint that
    // survives the test must let go of it.
    rope->RemoveObserver(&watcher, true);
}

// A rope needs two coords. Deleting one leaves too few, so the rope goes too and takes itself out
// of the other coord's user list.
TEST_F(ConstraintTest, DeletingAnAttachedCoordDeletesTheConstraint) {
    TCoord* a = AddCoord(100001, nullptr, 0, 0, 0);
    TCoord* b = AddCoord(100002, nullptr, 2, 0, 0);
    TConstraint* rope = AddConstraint(5, 3201, {a, b});
    // Converting to the base class may need the living object. Afterwards the pointer serves only
    // as an address to compare.
    const Observable* watched = rope;  // taken while the object exists
    Watcher watcher;
    rope->AddObserver(&watcher, true);

    a->Destroy();
    EXPECT_TRUE(watcher.SawDeletionOf(watched));
    // The other coord no longer lists it.
    EXPECT_EQ(b->GetUsers().GetCount(), 0);
}

TEST_F(ConstraintTest, RemoveAttachmentAnnouncesThenDeletesTheConstraint) {
    TCoord* a = AddCoord(100001, nullptr, 0, 0, 0);
    TCoord* b = AddCoord(100002, nullptr, 2, 0, 0);
    TConstraint* rod = AddConstraint(5, 3202, {a, b});
    const Observable* watched = rod;  // taken while the object exists
    Watcher watcher;
    rod->AddObserver(&watcher, true);

    // The rod no longer exists when this call returns. What follows may use the watcher, the saved
    // address and the coords, but not the rod, and there is no observer to remove.
    rod->RemoveAttachment(b);
    // "AttA" reached the observers while the constraint still existed, and
    // it went away only afterwards.
    EXPECT_EQ(watcher.Count(FourCC("AttA")), 1);
    EXPECT_TRUE(watcher.SawDeletionOf(watched));
    EXPECT_EQ(a->GetUsers().GetCount(), 0);
    EXPECT_EQ(b->GetUsers().GetCount(), 0);
}

// Taking a coord away on its own would leave one and delete the rod, so a replacement must not be
// treated as a removal followed by an addition. The new coord takes over position 1, and observers
// hear one notice, not two.
TEST_F(ConstraintTest, ReplacingACoordKeepsTheConstraint) {
    TCoord* a = AddCoord(100001, nullptr, 0, 0, 0);
    TCoord* b = AddCoord(100002, nullptr, 2, 0, 0);
    TCoord* c = AddCoord(100003, nullptr, 0, 3, 0);
    TConstraint* rod = AddConstraint(5, 3202, {a, b});
    Watcher watcher;
    rod->AddObserver(&watcher, true);

    rod->ReplaceAttachment(a, c);
    EXPECT_FALSE(watcher.SawDeletionOf(rod));
    EXPECT_EQ(watcher.Count(FourCC("AttA")), 1);
    EXPECT_EQ(rod->GetAttachment(1), c);
    EXPECT_EQ(rod->GetAttachment(2), b);
    EXPECT_EQ(a->GetUsers().GetCount(), 0);
    EXPECT_EQ(c->GetUsers().Find(rod), 1);
    // The replacing state lasts only for the duration of the call. If it stayed set, later losses
    // of a coord could be mistaken for part of a replacement.
    EXPECT_FALSE(rod->IsReplacing());
    // Replacing a coord by itself changes nothing.
    rod->ReplaceAttachment(b, b);
    EXPECT_EQ(watcher.Count(FourCC("AttA")), 1);
    rod->RemoveObserver(&watcher, true);
}

// The rod has no position of its own, so it passes on the movement of its coords. At least one
// notice is required; the exact number is left open.
TEST_F(ConstraintTest, AMovingCoordMovesTheConstraint) {
    TCoord* a = AddCoord(100001, nullptr, 0, 0, 0);
    TCoord* b = AddCoord(100002, nullptr, 2, 0, 0);
    TConstraint* rod = AddConstraint(5, 3202, {a, b});
    Watcher watcher;
    rod->AddObserver(&watcher, true);
    const double origin[3] = {0, 0, 5};
    b->SetWorldFrame(CoordinateFrame(origin));
    EXPECT_GE(watcher.Count(FourCC("Move")), 1);
    rod->RemoveObserver(&watcher, true);
}

// Two kinds of loss are recorded differently. When a coord leaves, the rope is noted as a whole,
// present before and absent after, because it will be deleted. When a body leaves, the rope itself
// stays and just one value is noted as changed.
TEST_F(ConstraintTest, LeavingCoordRecordsTheDeletionAndLeavingBodyTheActiveFlag) {
    StandInBody* body = AddBody(100010);
    TCoord* a = AddCoord(100001, body, 0, 0, 0);
    TCoord* b = AddCoord(100002, nullptr, 2, 0, 0);
    TConstraint* rope = AddConstraint(5, 3201, {a, b});

    placement_test::RecordingAction action;
    placement_test::AnnounceLeaving(b, &action);
    ASSERT_EQ(action.whole.size(), 1u);
    EXPECT_EQ(action.whole[0].object, rope);
    EXPECT_FALSE(action.whole[0].absentBefore);
    EXPECT_TRUE(action.whole[0].absentAfter);

    placement_test::RecordingAction bodyAction;
    // Calls the hook directly, so that the action holds what the constraint records and nothing
    // that other objects add.
    rope->OnObjectLeaving(body, &bodyAction);
    EXPECT_TRUE(bodyAction.whole.empty());
    ASSERT_EQ(bodyAction.changes.size(), 1u);
    // 100115 is also the number of the record that holds the active flag in a document.
    EXPECT_EQ(bodyAction.changes[0], std::make_pair(static_cast<TWorldObject*>(rope), 100115L));
}

// Of three coords two remain, which is enough for a rope, so no deletion is recorded.
TEST_F(ConstraintTest, ALeavingCoordOfAThreeCoordRopeLeavesEnoughCoords) {
    TCoord* a = AddCoord(100001, nullptr, 0, 0, 0);
    TCoord* b = AddCoord(100002, nullptr, 2, 0, 0);
    TCoord* c = AddCoord(100003, nullptr, 2, 2, 0);
    AddConstraint(5, 3201, {a, b, c});
    placement_test::RecordingAction action;
    placement_test::AnnounceLeaving(c, &action);
    EXPECT_TRUE(action.whole.empty());
}

// --- Lengths

TEST_F(ConstraintTest, TotalLengthIsThePathThroughTheCoords) {
    TCoord* a = AddCoord(100001, nullptr, 0, 0, 0);
    TCoord* b = AddCoord(100002, nullptr, 3, 0, 0);
    TCoord* c = AddCoord(100003, nullptr, 3, 4, 0);
    TConstraint* rope = AddConstraint(5, 3201, {a});
    // A single coord makes no path, and the length is 0 rather than undefined.
    EXPECT_EQ(rope->GetTotalLength(), 0.0);
    rope->AddAttachment(b);
    EXPECT_DOUBLE_EQ(rope->GetTotalLength(), 3.0);
    rope->AddAttachment(c);
    // 3 + 4, the length the engine holds the rope to (not the 5 of a root
    // of summed squares).
    EXPECT_DOUBLE_EQ(rope->GetTotalLength(), 7.0);
    double value = 0;
    // The start value differs from the expected minimum, so a 0 afterwards was written by the
    // call.
    double min = -1;
    double max = 0;
    TDimensionCode dimension;
    bool editable = true;
    ASSERT_TRUE(rope->GetRealAttr(FourCC(1186u), &value, &min, &max, &dimension, &editable));
    EXPECT_DOUBLE_EQ(value, 7.0);
    EXPECT_EQ(min, 0.0);
    EXPECT_EQ(dimension, kDimLength);
    EXPECT_FALSE(editable);
}

// A new link does not measure itself: its own length stays 0 although the coords are 2 apart. The
// reset copies the length of the path into the element.
TEST_F(ConstraintTest, NewRopeHasLengthZeroUntilReset) {
    TCoord* a = AddCoord(100001, nullptr, 0, 0, 0);
    TCoord* b = AddCoord(100002, nullptr, 0, 2, 0);
    TConstraint* rope = AddConstraint(5, 3201, {a, b});
    AttachmentElement* link = Link(rope);
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetLength(), 0.0);
    EXPECT_EQ(rope->GetLinkLength(), 0.0);
    // Terms are collected first so that the reset can be seen to make them stale. They were built
    // with length 0 and would be wrong for length 2.
    rope->CollectTerms();
    ASSERT_TRUE(rope->AreTermsCurrent());

    // The reset action is offered while the length differs.
    EXPECT_TRUE(rope->GetDoAttr(FourCC(1261u)));
    EXPECT_FALSE(rope->GetDoAttr(FourCC(1260u)));  // the rod's
    // Each kind has its own reset action, 1261 for the rope and 1260 for the rod. Once the length
    // matches the path, the action is no longer offered.
    EXPECT_TRUE(rope->SetDoAttr(FourCC(1261u)));
    EXPECT_DOUBLE_EQ(link->GetLength(), 2.0);
    EXPECT_DOUBLE_EQ(rope->GetLinkLength(), 2.0);
    EXPECT_FALSE(rope->AreTermsCurrent());
    EXPECT_FALSE(rope->GetDoAttr(FourCC(1261u)));

    // Resetting to the same length does nothing and announces nothing.
    rope->CollectTerms();
    Watcher watcher;
    rope->AddObserver(&watcher, true);
    // Does the same reset without going through the attribute. The length is already 2, so the
    // collected terms may stay as they are.
    rope->ElementHook3();
    EXPECT_EQ(watcher.tags.size(), 0u);
    EXPECT_TRUE(rope->AreTermsCurrent());
    rope->RemoveObserver(&watcher, true);
}

// The rod was never reset and still has length 0. Its successor gets the measured 2 instead of
// that 0, so changing the kind does not carry an unset length along.
TEST_F(ConstraintTest, ChangingTheKindGivesTheNewElementTheCurrentLength) {
    TCoord* a = AddCoord(100001, nullptr, 0, 0, 0);
    TCoord* b = AddCoord(100002, nullptr, 2, 0, 0);
    TConstraint* rod = AddConstraint(5, 3202, {a, b});
    int32_t code = 0;
    bool editable = true;
    ASSERT_TRUE(rod->GetLongAttr(FourCC(1312u), &code, &editable));
    EXPECT_EQ(code, 3202);

    // Attribute 1312 reads and writes the type code. Setting it replaces the element, which is why
    // the element is fetched again below.
    EXPECT_TRUE(rod->SetLongAttr(FourCC(1312u), 3201));
    EXPECT_EQ(rod->GetTypeCode(), 3201);
    ASSERT_EQ(rod->GetElement()->GetClassTag(), FourCC("Rope"));
    EXPECT_DOUBLE_EQ(Link(rod)->GetLength(), 2.0);
    EXPECT_EQ(Link(rod)->GetOwnerTypeCode(), 3201);
}

// A formula field has the numeric length 0, which differs from the measured 2, yet no reset is
// offered. A reset would overwrite the user's formula with a number.
TEST_F(ConstraintTest, AFormulaLengthIsNeverResetAndGivesOnlyTheFullTerms) {
    TCoord* a = AddCoord(100001, nullptr, 0, 0, 0);
    TCoord* b = AddCoord(100002, nullptr, 2, 0, 0);
    TConstraint* rod = AddConstraint(5, 3202, {a, b});
    const TFormulaField formula("[100001].p.x+1");
    ASSERT_TRUE(rod->SetFormulaAttr(FourCC(1182u), &formula));
    EXPECT_EQ(Link(rod)->GetLength(), 0.0);
    EXPECT_FALSE(rod->GetDoAttr(FourCC(1260u)));
    rod->ElementHook3();
    EXPECT_TRUE(Link(rod)->GetLengthField().IsFormula());

    // The constant list takes only terms whose value is a number. The formula term is missing
    // there but present in the full list.
    rod->CollectConstantTerms();
    EXPECT_TRUE(rod->GetConstantTerms().empty());
    ASSERT_EQ(rod->GetTerms().size(), 1u);
    EXPECT_EQ(rod->GetTerms()[0]->value, formula);

    TFormulaField value;
    double min = 0;
    double max = 0;
    TDimensionCode dimension;
    bool editable = true;
    ASSERT_TRUE(rod->GetFormulaAttr(FourCC(1182u), &value, &min, &max, &dimension, &editable));
    EXPECT_EQ(value, formula);
    EXPECT_EQ(dimension, kDimLength);
}

// The three links share the length attribute 1182 and differ only in the kind of their term. No
// coords are needed, since the length is set directly and not measured.
TEST_F(ConstraintTest, EachLinkGivesItsOwnTerm) {
    const struct {
        long code;
        int32_t kind;
    } cases[] = {{3201, 2}, {3202, 0}, {3203, 1}};
    for (const auto& c : cases) {
        TConstraint* link = AddConstraint(10, c.code, {});
        const TFormulaField length(1.5);
        link->SetFormulaAttr(FourCC(1182u), &length);
        link->CollectTerms();
        ASSERT_EQ(link->GetTerms().size(), 1u);
        const EngineTerm& term = *link->GetTerms()[0];
        EXPECT_EQ(term.group, 1);
        EXPECT_EQ(term.index, 0);
        EXPECT_EQ(term.kind, c.kind) << c.code;
        EXPECT_EQ(term.value, TFormulaField(1.5));
        link->Destroy();
    }
}

// --- Identifier and terms

TEST_F(ConstraintTest, ANewIdentifierMakesTheTermsStale) {
    // Terms can be collected from an element without coords, which gives a current state for the
    // new identifier to invalidate.
    TConstraint* rope = AddConstraint(5, 3201, {});
    rope->CollectTerms();
    ASSERT_TRUE(rope->AreTermsCurrent());
    Watcher watcher;
    rope->AddObserver(&watcher, true);
    // The identifier appears in the constraint's name and so in the names of the state values sent
    // to the engine. A change therefore asks for a new engine description.
    rope->SetId(9);
    EXPECT_FALSE(rope->AreTermsCurrent());
    EXPECT_EQ(watcher.Count(FourCC("engX")), 1);
    rope->RemoveObserver(&watcher, true);
    EXPECT_EQ(rope->GetName(), "constraint[9]");
}

// --- Activation

TEST_F(ConstraintTest, ElementsWithoutConditionStayActive) {
    // A rope has no activation condition, so both ways of switching it off are ignored and its
    // condition always counts as met.
    TConstraint* rope = AddConstraint(5, 3201, {});
    rope->SetActive(false);
    EXPECT_TRUE(rope->IsActive());
    rope->UpdateActive(false);
    EXPECT_TRUE(rope->IsActive());
    EXPECT_TRUE(rope->IsConditionMet());
    EXPECT_FALSE(rope->HasActivationCondition());
}

// UpdateActive asks the element whether its condition holds. Without force it can only switch an
// active joint off; with force it takes over the result in either direction. This keeps a split
// joint split when the condition happens to hold again later.
TEST_F(ConstraintTest, AJointSplitsWhenItsConditionFailsAndSaysSo) {
    TConstraint* joint = AddConstraint(5, 2007, {});
    auto* element = dynamic_cast<StandInJoint*>(joint->GetElement());
    ASSERT_NE(element, nullptr);
    Watcher watcher;
    joint->AddObserver(&watcher, true);

    element->conditionMet = false;
    EXPECT_FALSE(joint->IsConditionMet());
    // The failed condition alone changes nothing. The joint splits when this call evaluates it,
    // and the change is announced once to each of the two audiences.
    joint->UpdateActive(false);
    EXPECT_FALSE(joint->IsActive());
    EXPECT_EQ(watcher.Count(FourCC("engX")), 1);
    EXPECT_EQ(watcher.Count(FourCC("goal")), 1);
    std::string text;
    // The second argument asks for the state as well, which adds "Split" to the text.
    joint->GetDescription(text, true);
    EXPECT_EQ(text, "stand-in joint (constraint[5]) Split");
    joint->GetDescription(text, false);
    EXPECT_EQ(text, "stand-in joint (constraint[5])");

    // An inactive constraint is not revived unless forced.
    element->conditionMet = true;
    joint->UpdateActive(false);
    EXPECT_FALSE(joint->IsActive());
    joint->UpdateActive(true);
    EXPECT_TRUE(joint->IsActive());
    joint->RemoveObserver(&watcher, true);
}

// Attributes 1368 and 1369 are the two sides of one choice, always active or active on a
// condition. The choice is not stored separately but follows from whether the activation field is
// a formula.
TEST_F(ConstraintTest, ActivationAttributes) {
    TConstraint* joint = AddConstraint(5, 2000, {});
    EXPECT_TRUE(GetBool(joint, FourCC(1368u)));
    EXPECT_FALSE(GetBool(joint, FourCC(1369u)));

    ASSERT_TRUE(joint->SetBoolAttr(FourCC(1369u), true));
    EXPECT_TRUE(joint->GetActivationField().IsFormula());
    // The starting condition has the value 1.0 like the fixed activation, but as a formula, and
    // this is what makes the joint conditional.
    EXPECT_EQ(joint->GetActivationField().GetText(), "(1.0)");
    EXPECT_FALSE(GetBool(joint, FourCC(1368u)));

    const TFormulaField condition("[100001].p.z-1");
    ASSERT_TRUE(joint->SetFormulaAttr(FourCC(1370u), &condition));
    TFormulaField value;
    // Both limits start outside the expected range of 0 to 1, so the checks show that the call has
    // set them.
    double min = -5;
    double max = 5;
    TDimensionCode dimension;
    bool editable = true;
    ASSERT_TRUE(joint->GetFormulaAttr(FourCC(1370u), &value, &min, &max, &dimension, &editable));
    EXPECT_EQ(value, condition);
    EXPECT_EQ(min, 0.0);
    EXPECT_EQ(max, 1.0);

    // Going back to always active drops the condition that was entered and restores the number
    // 1.0.
    ASSERT_TRUE(joint->SetBoolAttr(FourCC(1368u), true));
    EXPECT_FALSE(joint->GetActivationField().IsFormula());
    EXPECT_EQ(joint->GetActivationField().GetValue(), 1.0);
}

// Kinds that do not support activation, and a constraint without a kind, count as always active. A
// joint does so too until its activation field becomes a formula.
TEST_F(ConstraintTest, OnlyAJointWithAConditionIsNotAlwaysActive) {
    TConstraint* rope = AddConstraint(5, 3201, {});
    EXPECT_FALSE(rope->SupportsActivation());
    EXPECT_TRUE(rope->IsAlwaysActive());
    TConstraint* bare = AddConstraint(6, 0, {});
    EXPECT_FALSE(bare->SupportsActivation());
    EXPECT_TRUE(bare->IsAlwaysActive());

    TConstraint* joint = AddConstraint(7, 2007, {});
    EXPECT_TRUE(joint->SupportsActivation());
    EXPECT_TRUE(joint->IsAlwaysActive());
    ASSERT_TRUE(joint->SetBoolAttr(FourCC(1369u), true));
    EXPECT_FALSE(joint->IsAlwaysActive());
    ASSERT_TRUE(joint->SetBoolAttr(FourCC(1368u), true));
    EXPECT_TRUE(joint->IsAlwaysActive());
}

// --- Freedom boxes

TEST_F(ConstraintTest, RotationAboutYOnSphericalJointMakesARevolute) {
    // The freedom boxes have no storage of their own: they are read from the free mask, and
    // setting one selects the joint type that has the wanted freedoms. Here all rotations shrink
    // to the one about y, and the translations stay locked.
    TConstraint* joint = AddConstraint(5, 2007, {});
    TPowerLawElement* before = joint->GetElement();
    EXPECT_TRUE(GetBool(joint, kAllRotations));
    EXPECT_FALSE(GetBool(joint, kRotateYOnly));
    EXPECT_TRUE(GetBool(joint, kNoTranslation));

    ASSERT_TRUE(joint->SetBoolAttr(kRotateYOnly, true));
    EXPECT_EQ(joint->GetTypeCode(), 2002);
    EXPECT_NE(joint->GetElement(), nullptr);
    EXPECT_NE(joint->GetElement(), before);
    EXPECT_EQ(joint->GetFreeDofMask(), 32);
    EXPECT_TRUE(GetBool(joint, kRotateYOnly));
    EXPECT_FALSE(GetBool(joint, kRotateXOnly));
    EXPECT_FALSE(GetBool(joint, kAllRotations));

    // A slide along x joins it: a slot with a revolute joint.
    ASSERT_TRUE(joint->SetBoolAttr(kTranslateXOnly, true));
    EXPECT_EQ(joint->GetTypeCode(), 2018);
    std::string name;
    joint->GetTypeName(name);
    EXPECT_EQ(name, "slot w. revolute");
    int32_t code = 0;
    bool editable = true;
    joint->GetLongAttr(FourCC(1312u), &code, &editable);
    // The type attribute reports 2020 although the constraint's own code is 2018. Code that
    // compares the two must allow for this.
    EXPECT_EQ(code, 2020);

    // The joint's terms lock what the mask leaves locked: four freedoms.
    joint->CollectTerms();
    ASSERT_EQ(joint->GetTerms().size(), 4u);
    // Six freedoms less the two free ones leave four to lock. The slide along x, index 0, is free,
    // so the first term has index 1.
    EXPECT_EQ(joint->GetTerms()[0]->index, 1);
}

TEST_F(ConstraintTest, FreedomBoxesAreEnabledOnJointsOnly) {
    // On a joint code every box can be changed.
    TConstraint* rigid = AddConstraint(5, 2000, {});
    // The flag is reused for several checks below. GetBool overwrites it on each call, so no value
    // is left over from the check before.
    bool editable = true;
    EXPECT_FALSE(GetBool(rigid, kRotateZOnly, &editable));
    EXPECT_TRUE(editable);

    // On a rotational spring-damper the single-axis boxes are enabled since
    // one rotation is free, but "no rotation" (off) is not.
    TConstraint* damper = AddConstraint(6, 3209, {});
    EXPECT_TRUE(GetBool(damper, kRotateXOnly, &editable));
    EXPECT_TRUE(editable);
    EXPECT_FALSE(GetBool(damper, kNoRotation, &editable));
    EXPECT_FALSE(editable);
    EXPECT_TRUE(GetBool(damper, kNoTranslation, &editable));
    EXPECT_TRUE(editable);
    // Choosing another single axis keeps the damper a damper and only changes its code, from 3209
    // to 3211.
    ASSERT_TRUE(damper->SetBoolAttr(kRotateZOnly, true));
    EXPECT_EQ(damper->GetTypeCode(), 3211);

    // Point-to-point kinds show no freedom boxes.
    TConstraint* rope = AddConstraint(7, 3201, {});
    bool value = false;
    // Both calls report that the attribute does not apply, and the refused write leaves the type
    // code alone.
    EXPECT_FALSE(rope->GetBoolAttr(kRotateXOnly, &value, &editable));
    EXPECT_FALSE(rope->SetBoolAttr(kRotateXOnly, true));
    EXPECT_EQ(rope->GetTypeCode(), 3201);
}

// --- Coord and body attributes

TEST_F(ConstraintTest, CoordAndBodyAttributes) {
    StandInBody* body = AddBody(100010, 1, 0, 0);
    body->SetName("Arm");
    TCoord* a = AddCoord(100001, body, 1, 2, 3);
    TConstraint* rope = AddConstraint(5, 3201, {a});

    std::string text;
    bool editable = true;
    ASSERT_TRUE(rope->GetStringAttr(FourCC("Att1"), &text, &editable));
    EXPECT_EQ(text, "coord[100001]");
    ASSERT_TRUE(rope->GetStringAttr(FourCC("Bod1"), &text, &editable));
    EXPECT_EQ(text, "Arm");
    EXPECT_TRUE(editable);
    // A text attribute of a missing second coord still succeeds, with a placeholder that cannot be
    // edited.
    ASSERT_TRUE(rope->GetStringAttr(FourCC("Att2"), &text, &editable));
    EXPECT_EQ(text, "(none)");
    EXPECT_FALSE(editable);
    // The call above has cleared the flag. It is set again so that the next false is known to come
    // from the next call.
    editable = true;
    ASSERT_TRUE(rope->GetStringAttr(FourCC("Bod2"), &text, &editable));
    EXPECT_EQ(text, "(none)");
    EXPECT_FALSE(editable);

    double value = 0;
    double min = 0;
    double max = 0;
    TDimensionCode dimension;
    editable = true;
    ASSERT_TRUE(rope->GetRealAttr(FourCC("At1Y"), &value, &min, &max, &dimension, &editable));
    EXPECT_DOUBLE_EQ(value, 2.0);
    EXPECT_FALSE(editable);
    // A number has no such placeholder, so for a missing coord the call itself fails.
    EXPECT_FALSE(rope->GetRealAttr(FourCC("At2X"), &value, &min, &max, &dimension, &editable));

    // Through the constraint the first coord moves.
    ASSERT_TRUE(rope->SetRealAttr(FourCC("At1Z"), 7.0));
    EXPECT_DOUBLE_EQ(a->GetWorldFrame().GetOrigin().z, 7.0);

    // The second coord has no body. It is reported as attached to the background, which differs
    // from "(none)" for a coord that does not exist.
    TCoord* b = AddCoord(100002, nullptr, 0, 0, 0);
    rope->AddAttachment(b);
    ASSERT_TRUE(rope->GetStringAttr(FourCC("Bod2"), &text, &editable));
    EXPECT_EQ(text, "background");

    // Naming a coord selects it and asks the views to jump there.
    Watcher watcher;
    rope->AddObserver(&watcher, true);
    // Writing to one of these name attributes is a command and does not rename anything. Each of
    // the two calls sends one notice, for a coord and for a body.
    EXPECT_TRUE(rope->SetStringAttr(FourCC("Att2"), ""));
    EXPECT_TRUE(b->IsSelected());
    EXPECT_TRUE(rope->SetStringAttr(FourCC("Bod1"), ""));
    EXPECT_TRUE(body->IsSelected());
    EXPECT_EQ(watcher.Count(FourCC("jump")), 2);
    rope->RemoveObserver(&watcher, true);
}

// --- Loads

TEST_F(ConstraintTest, LoadsComeFromTheRecordWhileTheElementCountsThem) {
    TCoord* a = AddCoord(100001, nullptr, 0, 0, 0);
    TCoord* b = AddCoord(100002, nullptr, 1, 0, 0);
    TConstraint* rod = AddConstraint(5, 3202, {a, b});
    const double values[6] = {1, 2, 3, 4, 5, 6};
    rod->GetLoadHistory()->StoreFrameState(0, values);

    Vector3 force;
    Vector3 torque;
    ASSERT_TRUE(rod->GetLoadsAt(0, force, torque));
    EXPECT_EQ(force, Vector3(1, 2, 3));
    EXPECT_EQ(torque, Vector3(4, 5, 6));
    EXPECT_FALSE(rod->GetLoadsAt(1, force, torque));
    // The rod pulls coord 2 with the load; coord 1 takes the reaction.
    double f[3];
    double t[3];
    // The first coord sees the opposite sign: the stored force (1, 2, 3) arrives as (-1, -2, -3).
    ASSERT_TRUE(a->SumConstraintLoads(0, f, t, nullptr));
    EXPECT_EQ(Vector3(f), Vector3(-1, -2, -3));

    // Frame 0 is still asked for, but an element that is not measurable hides the loads.
    rod->GetElement()->SetMeasurable(false);
    EXPECT_FALSE(rod->GetLoadsAt(0, force, torque));
}

// --- Engine description

TEST_F(ConstraintTest, RodEngineBlockAfterLengthReset) {
    TCoord* a = AddCoord(100001, nullptr, 0, 0, 0);
    TCoord* b = AddCoord(100002, nullptr, 2, 0, 0);
    TConstraint* rod = AddConstraint(5, 3202, {a, b});
    // Takes the measured distance as the rod's length. Without it the term in the block would
    // carry 0 instead of 2.0.
    rod->ElementHook3();

    // Written by hand: block 5 of class "Cnst"; 1311 class 2 (point to
    // point) and no object; the two coords; one term (position, index 0,
    // equality, 2.0); the element's tag; the activation 1.0; six state
    // values, the constraint's force and torque.
    Bytes states = Int32(6);
    // The order is fixed, forces before torques, and matches the order in which the load history
    // takes its six values.
    for (const char* output : {".force.x", ".force.y", ".force.z", ".torque.x", ".torque.y", ".torque.z"})
        states = states + FormulaText(std::string("constraint[5]") + output);
    // In record 100001 the first 1 is the number of terms. The term follows as group 1, index 0,
    // kind 0 and the value 2.0.
    const Bytes expected = model_test::StreamHeader() + Int32(5) + Hex("\"Cnst\" \"    \"") +
                           Record(1311, Int32(2) + Int32(0)) +
                           Record(100002, Int32(2) + Int32(100001) + Int32(100002)) +
                           Record(100001, Int32(1) + Int32(1) + Int32(0) + Int32(0) + FormulaNumber(2.0)) +
                           Record(100004, Int32(1) + Hex("\"Rod_\"")) + Record(100010, FormulaNumber(1.0)) +
                           Record(1600, states) + model_test::kEnd + model_test::kEnd;
    EXPECT_EQ(WriteFor(rod, kEngineDescriptionPurpose), expected);
}

// The assembly block differs from the engine description: the terms are in record 100008 and
// limited to constant ones, and the activation and the state values are left out.
TEST_F(ConstraintTest, AssemblyBlockCarriesTheConstantTermsOnce) {
    TCoord* a = AddCoord(100001, nullptr, 0, 0, 0);
    TCoord* b = AddCoord(100002, nullptr, 0, 0, 1.5);
    TConstraint* rope = AddConstraint(3, 3201, {a, b});
    rope->ElementHook3();

    // The start and the end of the block do not depend on the length, so they are shared by the
    // three comparisons and only the term record changes.
    const Bytes head = model_test::StreamHeader() + Int32(3) + Hex("\"Cnst\" \"    \"") +
                       Record(1311, Int32(2) + Int32(0)) +
                       Record(100002, Int32(2) + Int32(100001) + Int32(100002));
    const Bytes tail = Record(100004, Int32(1) + Hex("\"Rope\"")) + model_test::kEnd + model_test::kEnd;
    // An upper limit at the fixed length, and no state values.
    EXPECT_EQ(WriteFor(rope, TConstraint::kAssemblyPurpose),
              head + Record(100008, Int32(1) + Int32(1) + Int32(0) + Int32(2) + FormulaNumber(1.5)) + tail);
    // The constant terms were handed over; writing again collects them anew.
    EXPECT_TRUE(rope->GetConstantTerms().empty());
    EXPECT_EQ(WriteFor(rope, TConstraint::kAssemblyPurpose),
              head + Record(100008, Int32(1) + Int32(1) + Int32(0) + Int32(2) + FormulaNumber(1.5)) + tail);

    // A length given as a formula is no constant term.
    const TFormulaField formula("time");
    // The term record is still written, with a count of 0, so the layout of the block stays the
    // same.
    rope->SetFormulaAttr(FourCC(1182u), &formula);
    EXPECT_EQ(WriteFor(rope, TConstraint::kAssemblyPurpose), head + Record(100008, Int32(0)) + tail);
}

// The term record 100001 is left out entirely, so the element's tag follows directly on the
// coords. The activation is still written. A joint has class 3 in record 1311, where the links
// have 2.
TEST_F(ConstraintTest, InactiveJointWritesNoTermsForTheEngine) {
    TCoord* a = AddCoord(100001, nullptr, 0, 0, 0);
    TCoord* b = AddCoord(100002, nullptr, 0, 0, 0);
    TConstraint* joint = AddConstraint(4, 2000, {a, b});
    dynamic_cast<StandInJoint*>(joint->GetElement())->conditionMet = false;
    // Makes the joint take over the failed condition, which has no effect on the active flag until
    // it is evaluated.
    joint->UpdateActive(true);
    ASSERT_FALSE(joint->IsActive());

    const Bytes bytes = WriteFor(joint, kEngineDescriptionPurpose);
    const Bytes expectedStart = model_test::StreamHeader() + Int32(4) + Hex("\"Cnst\" \"    \"") +
                                Record(1311, Int32(3) + Int32(0)) +
                                Record(100002, Int32(2) + Int32(100001) + Int32(100002)) +
                                Record(100004, Int32(1) + Hex("\"tJnt\"")) + Record(100010, FormulaNumber(1.0));
    // Must come before the comparison, which takes this many bytes from the front. The bytes
    // behind them are not compared.
    ASSERT_GE(bytes.size(), expectedStart.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(expectedStart.size())), expectedStart);
}

// A copied rope needs its two coords to be usable, so copying the constraint writes them into the
// same stream. The test checks what was written and not the order.
TEST_F(ConstraintTest, CopyWritesTheConstraintAndItsCoords) {
    TCoord* a = AddCoord(100001, nullptr, 0, 0, 0);
    TCoord* b = AddCoord(100002, nullptr, 2, 0, 0);
    TConstraint* rope = AddConstraint(5, 3201, {a, b});
    TObjectStreamWriter writer(nullptr, kPurposeClipboard);
    writer.WriteHeader();
    EXPECT_TRUE(writer.WriteObjectFor(rope, TConstraint::kCopyPurpose));
    EXPECT_TRUE(writer.IsWritten(rope));
    EXPECT_TRUE(writer.IsWritten(a));
    EXPECT_TRUE(writer.IsWritten(b));
}

// --- Documents

TEST_F(ConstraintTest, DocumentRecordsOfARod) {
    TCoord* a = AddCoord(100001, nullptr, 0, 0, 0);
    TCoord* b = AddCoord(100002, nullptr, 2, 0, 0);
    TConstraint* rod = AddConstraint(5, 3202, {a, b});
    rod->ElementHook3();

    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    writer.WriteObject(rod);
    writer.WriteEndOfObjects();
    const Bytes bytes = model_test::BytesOf(*writer.GetBuffer());
    // Active flag, type code with the rod's length inside, coords,
    // activation; the root's name, selection and references; then the
    // items, the element (its length again) first.
    const Bytes head = model_test::StreamHeader() + Int32(5) + Hex("\"Cnst\" \"    \"") +
                       Record(100115, Int32(1)) + Record(100007, Int32(3202) + FormulaNumber(2.0)) +
                       Record(100002, Int32(2) + Int32(100001) + Int32(100002)) +
                       Record(100010, FormulaNumber(1.0)) + Record(10001, Int32(0)) + Record(10005, Int32(0)) +
                       Record(200300, Int32(0)) + Record(100113, FormulaNumber(2.0));
    // Only the start and the end of the block are compared, and each size check keeps the slice
    // inside the data. The records of other items between them may change without touching this
    // test.
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);
    // A world never run stores no frames of loads, last in the block.
    const Bytes tail = Record(100013, Int32(0)) + model_test::kEnd + model_test::kEnd;
    ASSERT_GE(bytes.size(), tail.size());
    EXPECT_EQ(Bytes(bytes.end() - static_cast<long>(tail.size()), bytes.end()), tail);
}

// The length 2.5 differs from the distance 3 between the coords on purpose: measuring again while
// reading would give 3 and fail the check.
TEST_F(ConstraintTest, DocumentRoundTripKeepsKindLengthCoordsAndSplitState) {
    TCoord* a = AddCoord(100001, nullptr, 0, 0, 0);
    TCoord* b = AddCoord(100002, nullptr, 0, 3, 0);
    TConstraint* rope = AddConstraint(5, 3201, {a, b});
    const TFormulaField length(2.5);
    rope->SetFormulaAttr(FourCC(1182u), &length);
    // The joint shares its coords with the rope, so each coord has to list two users after
    // reading.
    TConstraint* joint = AddConstraint(6, 2007, {a, b});
    dynamic_cast<StandInJoint*>(joint->GetElement())->conditionMet = false;
    // Splits the joint before saving. The condition cannot be what decides after reading, so the
    // inactive state has to come from the record.
    joint->UpdateActive(true);
    ASSERT_FALSE(joint->IsActive());
    const Bytes bytes = WriteDocument(world);

    TWorld loaded;
    model_test::ReadInto(loaded, bytes);
    auto* rope2 = dynamic_cast<TConstraint*>(loaded.FindObjectById(5));
    auto* joint2 = dynamic_cast<TConstraint*>(loaded.FindObjectById(6));
    ASSERT_NE(rope2, nullptr);
    ASSERT_NE(joint2, nullptr);
    EXPECT_EQ(rope2->GetTypeCode(), 3201);
    ASSERT_NE(Link(rope2), nullptr);
    EXPECT_EQ(Link(rope2)->GetLength(), 2.5);
    ASSERT_EQ(rope2->GetAttachmentCount(), 2);
    EXPECT_EQ(rope2->GetAttachment(1)->GetId(), 100001);
    EXPECT_EQ(rope2->GetAttachment(2)->GetId(), 100002);
    // The coords' user lists are rebuilt on reading, and the attachments point to the coords of
    // the new world.
    EXPECT_EQ(rope2->GetAttachment(1)->GetUsers().Find(rope2), 1);
    EXPECT_EQ(joint2->GetTypeCode(), 2007);
    EXPECT_FALSE(joint2->IsActive());
}

TEST_F(ConstraintTest, ElementRecordAcceptsOnlyEngineElements) {
    // The block has no type code record, so the element has to be created from the tag in record
    // 100004 alone.
    const Bytes rope = model_test::StreamHeader() + model_test::BlockStart(5, FourCC("Cnst")) +
                       Record(100004, Int32(1) + Hex("\"Rope\"")) + model_test::kEnd + model_test::kEnd;
    TWorld loaded;
    model_test::ReadInto(loaded, rope);
    auto* constraint = dynamic_cast<TConstraint*>(loaded.FindObjectById(5));
    ASSERT_NE(constraint, nullptr);
    ASSERT_NE(constraint->GetElement(), nullptr);
    EXPECT_EQ(constraint->GetElement()->GetClassTag(), FourCC("Rope"));

    // A coord, the root class or an unknown tag as the element is damage.
    for (const char* tag : {"Poit", "_CV_", "zzzz", "atch"}) {
        const Bytes bad = model_test::StreamHeader() + model_test::BlockStart(5, FourCC("Cnst")) +
                          Record(100004, Int32(1) + Hex(std::string("\"") + tag + "\"")) + model_test::kEnd +
                          model_test::kEnd;
        // A fresh world for each tag keeps what a failed read may leave from affecting the next
        // one.
        TWorld other;
        // Written out by hand because the error code matters as well as the exception's class. The
        // line after the read is reached only when nothing was thrown.
        try {
            model_test::ReadInto(other, bad);
            ADD_FAILURE() << tag << " accepted";
        } catch (const CVException& e) {
            EXPECT_EQ(e.GetCode(), 1928) << tag;
        }
    }
}

}  // namespace

}  // namespace
}  // namespace constraint_test_cpp
