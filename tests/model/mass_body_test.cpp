// The body base: defaults, the collision setting, the attributes, the
// document records with the legacy ones, and the engine description.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/AttributeHandler.h"
#include "core/CVException.h"
#include "core/ClassRegistry.h"
#include "core/ColorRGB.h"
#include "core/TObjectStreamWriter.h"
#include "model/ColorHistory.h"
#include "model/TWorld.h"
#include "support/body_test_objects.h"
#include "support/model_test_objects.h"

namespace mass_body_test_cpp {
namespace {

using namespace body_test;
using model_test::Bytes;
using model_test::Hex;
using model_test::Int32;
using model_test::NoticeRecorder;
using model_test::operator+;
using model_test::Real64;
using model_test::Record;

namespace {

// A number in a formula field: the number flag, then the real.
Bytes Num(double v) { return Int32(1) + Real64(v); }
// A text of even length (no pad byte).
Bytes Text(const std::string& s) {
    // The length goes first as two bytes, high byte before low, and counts the characters alone.
    // "abc" becomes 00 03 61 62 63 00: the closing zero keeps the next field on an even offset and
    // is not part of the length.
    Bytes out;
    out.push_back(static_cast<unsigned char>(s.size() >> 8));
    out.push_back(static_cast<unsigned char>(s.size() & 0xFF));
    for (char ch : s) out.push_back(static_cast<unsigned char>(ch));
    if (s.size() % 2) out.push_back(0);
    return out;
}
// A leading 0 marks a formula kept as text, where Num writes 1 in front of a real. Both forms can
// therefore stand in the same field of a record.
Bytes Formula(const std::string& text) { return Int32(0) + Text(text); }
Bytes Bool(bool b) { return Int32(b ? 1 : 0); }
// The block head is 16 bytes: four for the id and twelve characters of tags. WriteFor cuts exactly
// this many bytes off the front to compare them.
Bytes Head(int32_t id) { return Int32(id) + Hex("\"tMBd\" \"Mass\" \"    \""); }

// Record 100010 with the given mass mode and friction pair; the rest plain.
Bytes MassProperties(int32_t massMode, const Bytes& friction1, const Bytes& friction2) {
    // The order of the fields is the record layout, so a value inserted here shifts all that
    // follow. The tensor's flag is false and its six cells are zero, so a body read from this has
    // to work out its own moments. The two friction fields come just before the restitution of
    // 0.5.
    return Bool(false) + Text("") + Int32(massMode) + Bool(true) + Real64(1000) + Bool(true) + Num(6000) +
           Bool(true) + Real64(0) + Real64(0) + Real64(0) + Bool(false) + Num(0) + Num(0) + Num(0) + Num(0) +
           Num(0) + Num(0) + friction1 + friction2 + Num(0.5);
}

// Keeps two worlds apart: tests build bodies in one and read streams into the other, so the same
// id can be used on both sides of a round trip.
class MassBodyTest : public ::testing::Test {
protected:
    // The reader picks the class to create from the tag in the block head, so the test classes
    // must be registered before a stream is loaded.
    void SetUp() override { RegisterBodyTestClasses(); }

    TestBoxBody* AddBody(int32_t id, double w = 1, double l = 2, double h = 3) {
        // The default box of 1 x 2 x 3 has volume 6 and, at density 1000, mass 6000; the expected
        // numbers in the tests below build on this. The id is set before the body joins the world
        // because the records and formula names refer to it.
        auto* body = new TestBoxBody(w, l, h);
        body->SetId(id);
        world.AddChild(body);
        return body;
    }

    // A stream holding one test body (id 3) with the records given.
    TestBoxBody* Load(const Bytes& records) {
        // The first end mark closes the body's records and the second closes the list of objects.
        model_test::ReadInto(loaded, model_test::StreamHeader() + Head(3) + records + model_test::kEnd +
                                         model_test::kEnd);
        auto* body = dynamic_cast<TestBoxBody*>(loaded.FindObjectById(3));
        // An ASSERT cannot be used in a function that returns a value, so a failed lookup is
        // reported here and null still goes back to the caller, who must check it.
        EXPECT_NE(body, nullptr);
        return body;
    }

    // Holds the bodies a test builds by hand.
    TWorld world;
    // Receives what is read from streams. A test that reads several streams in turn has to empty
    // it in between, because they all use id 3.
    TWorld loaded;
};

// --- Defaults and names

TEST_F(MassBodyTest, ANewBodyHasTheDefaults) {
    TestBoxBody* body = AddBody(3);
    ColorRGB color;
    body->GetColor(color);
    EXPECT_EQ(color, ColorRGB(0.6, 0.6, 0.6));
    EXPECT_EQ(body->GetMassMode(), TMassBody::kDensityGiven);
    EXPECT_EQ(body->GetDensity(), 1000.0);
    EXPECT_EQ(body->GetInertiaMode(), TMassBody::kInertiaUniform);
    EXPECT_TRUE(body->GetFriction().IsZero());
    EXPECT_EQ(body->GetRestitution().GetValue(), 0.5);
    EXPECT_FALSE(body->IsAnchored());
    EXPECT_EQ(body->GetTransparency(), 0);
    EXPECT_TRUE(body->CollidesWithNothing());
    EXPECT_TRUE(body->IsCharacteristicDimensionAutomatic());
    EXPECT_EQ(body->GetCharacteristicDimension(), 1.0);  // the smallest extent
    // 1 x 2 x 3 = 6, and 6 x 1000 gives the mass on the next line.
    EXPECT_EQ(body->GetVolume(), 6.0);
    EXPECT_EQ(body->GetMass(), 6000.0);
    EXPECT_TRUE(body->IsKindOfTag(FourCC("Mass")));
    EXPECT_TRUE(body->IsModelObject());
    EXPECT_TRUE(NoRewindAttributeSet::Keeps(FourCC(1033u), *body));
    EXPECT_TRUE(NoRewindAttributeSet::Keeps(FourCC(1084u), *body));

    std::string name;
    body->GetBaseName(name);
    EXPECT_EQ(name, "body[3]");
}

TEST_F(MassBodyTest, TheBaseClassCannotBeCreatedByTag) {
    // A try block is used instead of a throw macro because the error code is checked as well; the
    // failure line is reached when no exception came.
    try {
        CreateObjectByTag(FourCC("Mass"));
        ADD_FAILURE() << "created";
    } catch (const CVException& e) {
        EXPECT_EQ(e.GetCode(), CVException::kUnknownClass);
    }
}

TEST_F(MassBodyTest, AnAnchoredBodySaysSoWhenAskedForItsState) {
    TestBoxBody* body = AddBody(3);
    NoticeRecorder recorder;
    body->AddObserver(&recorder, true);
    const bool on = true;
    // The same value is set twice and both calls must succeed, but the second changes nothing, so
    // the recorder may hold a single pair of notices, with the engine one first.
    ASSERT_TRUE(body->SetAttribute(attr_type::kBool, FourCC(1071u), &on));
    ASSERT_TRUE(body->SetAttribute(attr_type::kBool, FourCC(1071u), &on));
    EXPECT_EQ(recorder.tags, (std::vector<FourCC>{"engX", "Anch"}));
    std::string plain, withState;
    body->GetDescription(plain);
    body->GetDescription(withState, true);
    EXPECT_EQ(withState, plain + "  Anchored");
    // The recorder is a local variable and dies before the world of the fixture does, so it has to
    // be taken off the body first. The other tests with recorders do the same.
    body->RemoveObserver(&recorder, true);
}

// --- Collision setting

TEST_F(MassBodyTest, SettingAPairToCollideMirrorsOnTheOtherBody) {
    TestBoxBody* a = AddBody(3);
    TestBoxBody* b = AddBody(5);
    EXPECT_FALSE(a->CollidesWith(b));
    EXPECT_FALSE(b->CollidesWith(a));

    NoticeRecorder onA, onB;
    a->AddObserver(&onA, true);
    b->AddObserver(&onB, true);
    // One call has to update both bodies, since each keeps its own exception list, and each body
    // sends its own pair of notices.
    a->SetCollidesWith(b, true);
    EXPECT_TRUE(a->CollidesWith(b));
    EXPECT_TRUE(b->CollidesWith(a));
    bool defaultFlag = false;
    // Positions in the list count from 1. The flag that comes back true says that the body
    // collides with nothing except the bodies listed.
    EXPECT_EQ(a->GetCollisionExceptions(&defaultFlag).FindObservable(b), 1);
    EXPECT_TRUE(defaultFlag);
    EXPECT_EQ(b->GetCollisionExceptions(nullptr).FindObservable(a), 1);
    EXPECT_EQ(onA.tags, (std::vector<FourCC>{"engX", "Cold"}));
    EXPECT_EQ(onB.tags, (std::vector<FourCC>{"engX", "Cold"}));

    // The pair already collides, so the call must stay silent on both sides: the counts remain at
    // two.
    a->SetCollidesWith(b, true);
    EXPECT_EQ(onA.tags.size(), 2u);
    EXPECT_EQ(onB.tags.size(), 2u);

    // Clearing the pair from the other body must empty both lists, whichever side set it up.
    b->SetCollidesWith(a, false);
    EXPECT_TRUE(a->CollidesWithNothing());
    EXPECT_TRUE(b->CollidesWithNothing());
    a->RemoveObserver(&onA, true);
    b->RemoveObserver(&onB, true);
}

TEST_F(MassBodyTest, CollidingWithAllAndTheStateOfASelection) {
    TestBoxBody* a = AddBody(3);
    TestBoxBody* b = AddBody(5);
    TestBoxBody* c = AddBody(7);
    a->SetCollidesWith(b, true);

    NoticeRecorder recorder;
    a->AddObserver(&recorder, true);
    // Switching the default also changes what the list means, so the old entry for b is dropped
    // from a. The notices come in the opposite order to those of the pair setter: the collision
    // one first, then the engine one.
    a->SetCollidesWithAll(true);
    EXPECT_TRUE(a->CollidesWithAll());
    EXPECT_EQ(recorder.tags, (std::vector<FourCC>{"Cold", "engX"}));
    a->SetCollidesWithAll(true);  // nothing left to change
    EXPECT_EQ(recorder.tags.size(), 2u);
    a->RemoveObserver(&recorder, true);
    // Both bodies have to agree before a pair collides. With a open to all, the answer rests on
    // the other side: b has a as an exception to its default of nothing, while c has no
    // exceptions.
    EXPECT_TRUE(a->CollidesWith(b));   // b still lists a
    EXPECT_FALSE(a->CollidesWith(c));  // c collides with nothing

    ObjectArray selection;
    struct Case {
        std::vector<TWorldObject*> bodies;
        TTriState::Value state;
    };
    // The asking body is skipped in its own selection, so {a} is as unset as an empty one and {a,
    // b} is judged by b alone. In {b, a, c} b collides and c does not, which gives the mixed
    // state.
    const Case cases[] = {
        {{}, TTriState::kUnset},
        {{a}, TTriState::kUnset},
        {{a, b}, TTriState::kOn},
        {{c}, TTriState::kOff},
        {{b, a, c}, TTriState::kMixed},
    };
    for (const Case& k : cases) {
        // The array is shared by the cases and must be emptied, or the bodies of the previous case
        // would count as well.
        selection.RemoveAll();
        for (TWorldObject* o : k.bodies) selection.Add(o);
        EXPECT_EQ(a->GetCollisionState(selection).Get(), k.state) << k.bodies.size();
    }

    // Going back to nothing must not bring back the earlier pair with b: the exception list starts
    // out empty again.
    a->SetCollidesWithAll(false);
    EXPECT_TRUE(a->CollidesWithNothing());
    EXPECT_FALSE(a->CollidesWith(b));
}

TEST_F(MassBodyTest, ADestroyedBodyLeavesTheExceptionList) {
    TestBoxBody* a = AddBody(3);
    // This body is never put into the world; Destroy ends it directly.
    auto* b = new TestBoxBody(1, 1, 1);
    a->SetCollidesWith(b, true);
    ASSERT_FALSE(a->CollidesWithNothing());
    // The list of a refers to b, so b's end has to remove the entry, or a would be left with a
    // pointer to an object that is gone.
    b->Destroy();
    EXPECT_TRUE(a->CollidesWithNothing());
}

// --- Attributes

TEST_F(MassBodyTest, CentreOfMassAndTensorFieldsSwitchToCustomValues) {
    TestBoxBody* body = AddBody(3);
    RealAttributeValue v;
    bool readOnly = false;
    ASSERT_TRUE(body->GetAttribute(attr_type::kReal, FourCC(1275u), &v, &readOnly));
    EXPECT_TRUE(readOnly);  // computed in uniform mode
    // Ixx of the uniform box: 6000 x (2 x 2 + 3 x 3) / 12 = 6500.
    EXPECT_NEAR(v.value, 6500.0, 1e-9);
    EXPECT_EQ(v.dimension, kDimMomentOfInertia);

    const double x = 0.25;
    // Setting one coordinate in uniform mode switches the body to custom values. The other two
    // coordinates keep what had been computed, here zero.
    ASSERT_TRUE(body->SetAttribute(attr_type::kReal, FourCC(1222u), &x));
    EXPECT_EQ(body->GetInertiaMode(), TMassBody::kInertiaCustom);
    double centre[3];
    body->GetCentreOfMass(centre);
    EXPECT_EQ(centre[0], 0.25);
    EXPECT_NEAR(centre[1], 0.0, 1e-12);

    // Two fields of the page share each product cell.
    const double xy = 12.0;
    // The value is written through one field and read back through the other, which shows that
    // they reach the same cell. The cell can now be edited because the mode is custom.
    ASSERT_TRUE(body->SetAttribute(attr_type::kReal, FourCC(1020u), &xy));
    ASSERT_TRUE(body->GetAttribute(attr_type::kReal, FourCC(1034u), &v, &readOnly));
    EXPECT_EQ(v.value, 12.0);
    EXPECT_FALSE(readOnly);
    // Iyy was never set by hand: 6000 x (1 + 9) / 12 = 5000 is the computed value, carried over
    // when the mode changed. Starting custom mode from zeros would break this.
    EXPECT_NEAR(body->GetMomentsOfInertia()[TInertiaTensor::kYY].GetValue(), 5000.0, 1e-9);
}

TEST_F(MassBodyTest, MassAndDensityAttributes) {
    TestBoxBody* body = AddBody(3);
    RealAttributeValue v;
    bool readOnly = false;
    ASSERT_TRUE(body->GetAttribute(attr_type::kReal, FourCC("dens"), &v, &readOnly));
    EXPECT_EQ(v.dimension, kDimDensity);
    ASSERT_TRUE(body->GetAttribute(attr_type::kReal, FourCC(1025u), &v, &readOnly));
    // The volume comes from the shape, which is why it cannot be edited here.
    EXPECT_EQ(v.value, 6.0);
    EXPECT_TRUE(readOnly);

    // Mass given: the density follows from the volume.
    const bool on = true;
    // The mode is switched first, then the mass is given. The density becomes 5 / 6 because the
    // volume is 6.
    ASSERT_TRUE(body->SetAttribute(attr_type::kBool, FourCC(1018u), &on));
    const TFormulaField five(5.0);
    ASSERT_TRUE(body->SetAttribute(attr_type::kFormula, FourCC(1017u), &five));
    EXPECT_EQ(body->GetMassMode(), TMassBody::kMassGiven);
    EXPECT_DOUBLE_EQ(body->GetDensity(), 5.0 / 6.0);

    // Density given again: the mass follows.
    const double density = 100.0;
    // Entering a density is enough to leave the given-mass mode; no separate switch is set. The
    // mass is then 100 x 6 = 600.
    ASSERT_TRUE(body->SetAttribute(attr_type::kReal, FourCC(1021u), &density));
    EXPECT_EQ(body->GetMassMode(), TMassBody::kDensityGiven);
    EXPECT_DOUBLE_EQ(body->GetMass(), 600.0);

    // A formula mass needs custom moments, and locks the inertia choice.
    const TFormulaField formula("2*3");
    // The call takes the body from uniform to custom inertia by itself. Afterwards the uniform
    // choice reads as false and cannot be edited while the mass is a formula.
    ASSERT_TRUE(body->SetAttribute(attr_type::kFormula, FourCC(1017u), &formula));
    EXPECT_TRUE(body->IsMassFormula());
    EXPECT_EQ(body->GetInertiaMode(), TMassBody::kInertiaCustom);
    bool uniform = true;
    ASSERT_TRUE(body->GetAttribute(attr_type::kBool, FourCC(1026u), &uniform, &readOnly));
    EXPECT_FALSE(uniform);
    EXPECT_TRUE(readOnly);
}

TEST_F(MassBodyTest, VelocityAndUnitReferenceAttributes) {
    TestBoxBody* body = AddBody(3);
    NoticeRecorder recorder;
    body->AddObserver(&recorder, true);
    // The tags stand in the order of the velocity components, linear before angular, so the value
    // i + 1 must land in component i and the whole velocity reads 1 to 6.
    const FourCC tags[6] = {FourCC(1283u), FourCC(1314u), FourCC(1290u),
                            FourCC(1059u), FourCC(1293u), FourCC(1069u)};
    for (int i = 0; i < 6; ++i) {
        const double value = i + 1.0;
        ASSERT_TRUE(body->SetAttribute(attr_type::kReal, tags[i], &value));
        ASSERT_TRUE(body->SetAttribute(attr_type::kReal, tags[i], &value));  // no change
    }
    // Twelve calls were made, but half of them repeated the current value, so six engine notices
    // are left.
    EXPECT_EQ(recorder.Count("engX"), 6);
    TVelocity v;
    body->GetVelocity(v);
    EXPECT_EQ(v, TVelocity(1, 2, 3, 4, 5, 6));
    body->RemoveObserver(&recorder, true);

    TFormulaField unit;
    FormulaAttributeValue value;
    // The answer is written through this pointer, so it must be set before the attribute is asked
    // for. The dimension comes back in the struct itself.
    value.value = &unit;
    bool readOnly = false;
    ASSERT_TRUE(body->GetAttribute(attr_type::kFormula, FourCC("UVRt"), &value, &readOnly));
    EXPECT_EQ(unit.GetValue(), 1.0);
    EXPECT_EQ(value.dimension, kDimAngularVelocity);
}

// --- Document records

TEST_F(MassBodyTest, DocumentRecordsComeInOrderAndReadBack) {
    TestBoxBody* a = AddBody(3);
    TestBoxBody* b = AddBody(5);
    // Each setting below differs from the default, so a record that is lost or misread shows up
    // when the copy is checked.
    a->SetAnchored(true);
    a->SetTransparency(1);
    a->SetInitialVelocity(TVelocity(1, 2, 3, 0.1, 0.2, 0.3));
    a->SetCollidesWith(b, true);
    a->SetInertiaMode(TMassBody::kInertiaShape);
    const double centre[3] = {0.5, -0.5, 1.5};
    // Unlike the coordinate attribute, which turns uniform inertia into custom, this call leaves
    // the mode alone: the copy must still report the shape mode.
    a->SetCentreOfMass(centre);
    const bool on = true;
    a->SetAttribute(attr_type::kBool, FourCC(1033u), &on);
    const double dimension = 0.7;
    // Giving a value of its own ends the automatic dimension, which would have been 1, the
    // smallest extent.
    a->SetAttribute(attr_type::kReal, FourCC(1265u), &dimension);
    a->SetDensity(250.0);
    a->SetFriction(TFormulaField("0.1*2"));

    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    world.WriteObjects(writer);
    const Bytes bytes = model_test::BytesOf(*writer.DetachBuffer());
    // The search for body 3 begins after the stream header, which the document has and the
    // single-object snapshot further down lacks; that one starts at offset 0.
    const auto records = BlockRecords(bytes, model_test::StreamHeader().size(), 3);
    const std::vector<long> kinds = Kinds(records);
    // The kind's size first; the history (here an empty one) only in
    // documents.
    const std::vector<long> expected = {100004, 100011, 100010, 100000, 100008, 500003, 100013, 100019, 200119,
                                        200122, 100021, 100024, 100031, 50006,  10001,  10005,  200300};
    // The size is checked first, because the next line takes that many items from the front.
    // Further records may follow, so the comparison covers the start of the list.
    ASSERT_GE(kinds.size(), expected.size());
    EXPECT_EQ(std::vector<long>(kinds.begin(), kinds.begin() + static_cast<long>(expected.size())), expected);
    // The surface writes its record among the items that follow.
    EXPECT_NE(std::find(kinds.begin() + static_cast<long>(expected.size()), kinds.end(), 100015), kinds.end());
    // The flag for a default of nothing, then the number of exceptions, then the id of each.
    EXPECT_EQ(BodyOf(records, 100008), Bool(true) + Int32(1) + Int32(5));
    EXPECT_EQ(BodyOf(records, 200119), Int32(0));
    EXPECT_EQ(BodyOf(records, 200122), Int32(0));

    TObjectStreamWriter snapshot(nullptr, kPurposeChangeSet);
    snapshot.WriteObject(a);
    snapshot.WriteEndOfObjects();
    const std::vector<long> snapshotKinds = Kinds(BlockRecords(model_test::BytesOf(*snapshot.GetBuffer()), 0, 3));
    EXPECT_EQ(std::find(snapshotKinds.begin(), snapshotKinds.end(), 200119), snapshotKinds.end());
    EXPECT_EQ(std::find(snapshotKinds.begin(), snapshotKinds.end(), 200122), snapshotKinds.end());
    std::vector<long> withoutHistory = expected;
    // Both history records are left out of a change set; the order of the remaining ones must stay
    // the same as in the document.
    std::erase(withoutHistory, 200119);
    std::erase(withoutHistory, 200122);
    ASSERT_GE(snapshotKinds.size(), withoutHistory.size());
    EXPECT_EQ(std::vector<long>(snapshotKinds.begin(), snapshotKinds.begin() + static_cast<long>(withoutHistory.size())),
              withoutHistory);

    // The collision partner is stored as an id, so the copy of body 3 has to be linked to the copy
    // of body 5 and not to the body in the first world.
    model_test::ReadInto(loaded, bytes);
    auto* a2 = dynamic_cast<TestBoxBody*>(loaded.FindObjectById(3));
    auto* b2 = dynamic_cast<TestBoxBody*>(loaded.FindObjectById(5));
    ASSERT_NE(a2, nullptr);
    ASSERT_NE(b2, nullptr);
    EXPECT_TRUE(a2->IsAnchored());
    EXPECT_EQ(a2->GetTransparency(), 1);
    TVelocity v;
    a2->GetVelocity(v);
    EXPECT_EQ(v, TVelocity(1, 2, 3, 0.1, 0.2, 0.3));
    EXPECT_TRUE(a2->CollidesWith(b2));
    EXPECT_EQ(a2->GetInertiaMode(), TMassBody::kInertiaShape);
    double c[3];
    a2->GetCentreOfMass(c);
    EXPECT_EQ(Vector3(c), Vector3(centre));
    EXPECT_TRUE(a2->IsCentreOfMassShown());
    EXPECT_FALSE(a2->IsCharacteristicDimensionAutomatic());
    EXPECT_EQ(a2->GetCharacteristicDimension(), 0.7);
    EXPECT_EQ(a2->GetDensity(), 250.0);
    // 250 x 6: the mass is not set anywhere in this test but follows from the density and the
    // volume.
    EXPECT_DOUBLE_EQ(a2->GetMass(), 1500.0);
    EXPECT_EQ(a2->GetFriction().GetText(), "0.1*2");
    EXPECT_EQ(a2->size[1], 2.0);
}

// Mass, density and moments are worked out when first asked for; a saved
// document must not show whether anyone asked before it was saved.
TEST_F(MassBodyTest, SavedBytesDoNotDependOnWhetherTheMassPropertiesWereRead) {
    // The expected values follow from the new box or density. For the first case the mass is 250 x
    // 6 = 1500, so Ixx = 1500 x 13 / 12 = 1625, Iyy = 1500 x 10 / 12 = 1250 and Izz = 1500 x 5 /
    // 12 = 625. The 2 x 2 x 2 box has volume 8 and three equal moments.
    struct Case {
        const char* name;
        void (*change)(TestBoxBody*);
        double mass, density, ixx, iyy, izz;  // of the box after the change
    } cases[] = {
        // Ixx = m (l^2 + h^2) / 12 and so on, for the box w x l x h.
        {"density", [](TestBoxBody* b) { b->SetDensity(250.0); }, 1500, 250, 1625, 1250, 625},
        {"size",
         [](TestBoxBody* b) {
             const double s[3] = {2, 2, 2};
             b->SetSize(s);
         },
         8000, 1000, 8000.0 * 8 / 12, 8000.0 * 8 / 12, 8000.0 * 8 / 12},
        {"given mass",
         [](TestBoxBody* b) {
             const bool on = true;
             // The switch has to come before the mass. A failed ASSERT leaves just this lambda;
             // the loop that called it goes on.
             ASSERT_TRUE(b->SetAttribute(attr_type::kBool, FourCC(1018u), &on));
             b->SetMass(TFormulaField(5.0));
         },
         5, 5.0 / 6, 5.0 * 13 / 12, 5.0 * 10 / 12, 5.0 * 5 / 12},
    };
    // Nothing read, the mass only (a list column), everything (the
    // properties window).
    void (*const reads[])(TestBoxBody*) = {
        [](TestBoxBody*) {},
        [](TestBoxBody* b) { b->GetMass(); },
        [](TestBoxBody* b) { b->UpdateMassProperties(); },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Holds one document for each way of reading, in the order of the reads: index 0 is the
        // body nobody asked.
        std::vector<Bytes> saved;
        for (auto read : reads) {
            // A new world and a new body with the same id are made for each way of reading, so the
            // three documents can differ through the read alone.
            TWorld w;
            auto* body = new TestBoxBody(1, 2, 3);
            body->SetId(3);
            w.AddChild(body);
            // With everything computed beforehand, the change leaves outdated values behind. A
            // writer that saved them as they are would give different bytes for the body that was
            // not read.
            body->UpdateMassProperties();  // every value current before the change
            c.change(body);
            read(body);
            TObjectStreamWriter writer(nullptr, kPurposeDocument);
            w.WriteObjects(writer);
            saved.push_back(model_test::BytesOf(*writer.GetBuffer()));
        }
        EXPECT_EQ(saved[1], saved[0]);
        EXPECT_EQ(saved[2], saved[0]);

        // The copy of the previous case has the same id and would otherwise still be there when
        // the lookup is made.
        loaded.DestroyAllChildren();
        model_test::ReadInto(loaded, saved[0]);
        auto* copy = dynamic_cast<TestBoxBody*>(loaded.FindObjectById(3));
        ASSERT_NE(copy, nullptr);
        EXPECT_NEAR(copy->GetMass(), c.mass, 1e-9);
        EXPECT_NEAR(copy->GetDensity(), c.density, 1e-12);
        // Brings the moments up to date before the tensor is read. It also means the second save
        // below is made after a full read, so the loaded body is held to the same rule.
        copy->UpdateMassProperties();
        const TInertiaTensor& tensor = copy->GetMomentsOfInertia();
        EXPECT_NEAR(tensor[TInertiaTensor::kXX].GetValue(), c.ixx, 1e-9);
        EXPECT_NEAR(tensor[TInertiaTensor::kYY].GetValue(), c.iyy, 1e-9);
        EXPECT_NEAR(tensor[TInertiaTensor::kZZ].GetValue(), c.izz, 1e-9);
        // Saved again as loaded, the document is the same.
        TObjectStreamWriter again(nullptr, kPurposeDocument);
        loaded.WriteObjects(again);
        EXPECT_EQ(model_test::BytesOf(*again.GetBuffer()), saved[0]);
    }
}

TEST_F(MassBodyTest, LegacyAndOddRecordsReadAsTheirMeaning) {
    struct Case {
        const char* name;
        Bytes records;
        void (*check)(TestBoxBody*);
    };
    // Inertia mode 7 is out of range and falls back to 0, while 1 is kept. Mass modes 0 and 9 both
    // become density given, which is stored as 2. In the last case three corners and one face are
    // followed by an edge table with one edge from corner 1 to 2, which the reader must get past.
    const Case cases[] = {
        {"inertia mode 7", Record(100019, Int32(7)),
         [](TestBoxBody* b) { EXPECT_EQ(b->GetInertiaMode(), 0); }},
        {"inertia mode 1", Record(100019, Int32(1)),
         [](TestBoxBody* b) { EXPECT_EQ(b->GetInertiaMode(), 1); }},
        {"mass mode 0", Record(100010, MassProperties(0, Num(0), Num(0))),
         [](TestBoxBody* b) { EXPECT_EQ(b->GetMassMode(), TMassBody::kDensityGiven); }},
        {"mass mode out of range", Record(100010, MassProperties(9, Num(0), Num(0))),
         [](TestBoxBody* b) {
             // The density of 1000 in the record then applies: 1000 x 6 = 6000.
             EXPECT_EQ(b->GetMassMode(), TMassBody::kDensityGiven);
             EXPECT_DOUBLE_EQ(b->GetMass(), 6000.0);
         }},
        {"friction zero then given", Record(100010, MassProperties(2, Num(0), Num(0.3))),
         [](TestBoxBody* b) { EXPECT_EQ(b->GetFriction().GetValue(), 0.3); }},
        {"friction formula kept", Record(100010, MassProperties(2, Formula("0*1"), Num(0.3))),
         [](TestBoxBody* b) {
             // The second friction field is used when the first is a plain zero. "0*1" also comes
             // to zero, but it is a formula, so it wins over the 0.3 behind it.
             EXPECT_TRUE(b->GetFriction().IsFormula());
             EXPECT_EQ(b->GetFriction().GetText(), "0*1");
         }},
        {"old density", Record(100026, Real64(7)) + Record(100025, Real64(500)),
         [](TestBoxBody* b) {
             // Both old records are present and the density decides, although the mass of 7 was
             // read first: 500 x 6 = 3000.
             EXPECT_EQ(b->GetMassMode(), TMassBody::kDensityGiven);
             EXPECT_EQ(b->GetDensity(), 500.0);
             EXPECT_DOUBLE_EQ(b->GetMass(), 3000.0);
         }},
        {"old mass", Record(100026, Real64(7)),
         [](TestBoxBody* b) {
             // Without an old density record the same mass of 7 counts as given.
             EXPECT_EQ(b->GetMassMode(), TMassBody::kMassGiven);
             EXPECT_EQ(b->GetMass(), 7.0);
         }},
        {"old tensor",
         Record(100027, Bool(true) + Real64(1) + Real64(2) + Real64(3) + Real64(4) + Real64(5) + Real64(6)),
         [](TestBoxBody* b) {
             // The six cells run along the upper triangle by rows, so the third value is XZ and
             // the sixth is ZZ.
             EXPECT_EQ(b->GetMomentsOfInertia()[TInertiaTensor::kXZ].GetValue(), 3.0);
             EXPECT_EQ(b->GetMomentsOfInertia()[TInertiaTensor::kZZ].GetValue(), 6.0);
         }},
        {"old material", Record(100028, Real64(0) + Real64(0.4) + Real64(0.8)),
         [](TestBoxBody* b) {
             // The friction is the second real of the old record and the restitution the third.
             EXPECT_EQ(b->GetFriction().GetValue(), 0.4);
             EXPECT_EQ(b->GetRestitution().GetValue(), 0.8);
         }},
        {"shape with an old edge table",
         Record(100003, Int32(3) + Real64(0) + Real64(0) + Real64(0) + Real64(1) + Real64(0) + Real64(0) +
                            Real64(0) + Real64(1) + Real64(0) + Int32(1) + Int32(3) + Int32(1) + Int32(2) +
                            Int32(3) + Int32(1) + Int32(1) + Int32(2)),
         [](TestBoxBody* b) {
             EXPECT_TRUE(b->IsShapeValid());
             EXPECT_EQ(b->GetFaceCount(), 1);
             // The surface comes from the record, so the box must not have built its own.
             EXPECT_EQ(b->buildCount, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        loaded.DestroyAllChildren();
        // The size record goes first in each case, so the volume is 6 whenever a mass or density
        // has to be worked out.
        TestBoxBody* body = Load(Record(100004, Real64(1) + Real64(2) + Real64(3)) + c.records);
        // Load reports a missing body but still returns, and the checks would use a null pointer.
        if (body) c.check(body);
    }
}

TEST_F(MassBodyTest, DamagedCollisionAndShapeRecordsAreFileErrors) {
    // The first record announces 1000 ids and holds one, the second has a negative count, and the
    // third has a face that names corner 2 of a surface with a single corner. Counts and corner
    // numbers have to be checked before they are used.
    const Bytes damaged[] = {
        Record(100008, Bool(true) + Int32(1000) + Int32(5)),
        Record(100008, Bool(true) + Int32(-1)),
        Record(100002, Int32(1) + Real64(0) + Real64(0) + Real64(0) + Int32(1) + Int32(3) + Int32(1) + Int32(1) +
                           Int32(2)),
    };
    for (const Bytes& records : damaged) {
        try {
            model_test::ReadInto(loaded, model_test::StreamHeader() + Head(3) + records + model_test::kEnd +
                                             model_test::kEnd);
            ADD_FAILURE() << "accepted";
        } catch (const CVException& e) {
            EXPECT_EQ(e.GetCode(), 1928);
        }
        // A failed read must not leave a half-read body behind. This also means the next case
        // starts with an empty world.
        EXPECT_EQ(loaded.GetChildCount(), 0);
    }
}

// --- Engine description

class EngineBlockTest : public MassBodyTest {
protected:
    // Writes one body for the engine with the given purpose and splits the result into records.
    // The block head is handed back when the caller passes a place for it. The stream has no
    // header, so the block begins at offset 0.
    std::vector<ParsedRecord> WriteFor(TMassBody* body, long purpose, Bytes* head = nullptr) {
        TObjectStreamWriter writer(nullptr, kPurposeEngine);
        EXPECT_TRUE(writer.WriteObjectFor(body, purpose));
        writer.WriteEndOfObjects();
        const Bytes bytes = model_test::BytesOf(*writer.GetBuffer());
        if (head) *head = Bytes(bytes.begin(), bytes.begin() + 16);
        return BlockRecords(bytes, 0, body->GetId());
    }

    // Body 3: a 1 x 2 x 3 box at (1, 2, 3) turned by 0.3 about z, moving,
    // with given moments and centre of mass.
    TestBoxBody* MakeBody() {
        TestBoxBody* body = AddBody(3);
        const double origin[3] = {1, 2, 3};
        body->SetLocalFrame(CoordinateFrame(Orientation(0, 0, 0.3), origin));
        body->SetInitialVelocity(TVelocity(1, 2, 3, 0.1, 0.2, 0.3));
        TInertiaTensor tensor;
        // These equal the moments of the uniform box with mass 6000, but they are given by hand.
        // The body is therefore in a state where nothing needs computing, and the records can be
        // compared byte for byte.
        const double cells[6] = {6500, 0, 0, 5000, 0, 2500};
        for (int i = 0; i < 6; ++i) tensor[i].SetValue(cells[i]);
        body->SetMomentsOfInertia(tensor);
        const double centre[3] = {0.1, 0, 0};
        body->SetCentreOfMass(centre);
        body->SetFriction(TFormulaField(0.25));
        return body;
    }

    // Each cell is a flag and a real. The same bytes are expected in the mass properties and in
    // the tensor record.
    static Bytes Tensor() { return Num(6500) + Num(0) + Num(0) + Num(5000) + Num(0) + Num(2500); }

    // Every record but the frame, written out by hand.
    static std::vector<ParsedRecord> Expected(const Bytes& collision, const ParsedRecord& shape) {
        // The two parts that depend on collision are passed in; the rest is the same for both
        // tests. The single friction of 0.25 is written into both friction fields. The names in
        // the last record are built from the body's id, so they change with it.
        return {
            {500003, Real64(1) + Real64(2) + Real64(3) + Real64(0.1) + Real64(0.2) + Real64(0.3)},
            {100000, Num(6000)},
            {100010, Bool(false) + Text("") + Int32(2) + Bool(true) + Real64(1000) + Bool(true) + Num(6000) +
                         Bool(true) + Real64(0.1) + Real64(0) + Real64(0) + Bool(true) + Tensor() + Num(0.25) +
                         Num(0.25) + Num(0.5)},
            {100012, Tensor()},
            {100011, Bool(false)},
            {100008, collision},
            {100023, Real64(1)},
            shape,
            {1600, Int32(6) + Formula("body[3].a.x") + Formula("body[3].a.y") + Formula("body[3].a.z") +
                       Formula("body[3].alf.x") + Formula("body[3].alf.y") + Formula("body[3].alf.z")},
        };
    }

    static void ExpectFrame(const ParsedRecord& record) {
        ASSERT_EQ(record.kind, 50000);
        const std::vector<double> r = Reals(record.body);
        ASSERT_EQ(r.size(), 15u);  // origin, three angles, the matrix by rows
        // A turn about z alone: the first two rows are (c, -s, 0) and (s, c, 0). Sine and cosine
        // are rounded, so this record is compared with a tolerance and not as bytes.
        const double c = std::cos(0.3), s = std::sin(0.3);
        const double expected[15] = {1, 2, 3, 0, 0, 0.3, c, -s, 0, s, c, 0, 0, 0, 1};
        for (int i = 0; i < 15; ++i) EXPECT_NEAR(r[static_cast<size_t>(i)], expected[i], 1e-15) << i;
    }

    static void ExpectRecords(const std::vector<ParsedRecord>& actual, const std::vector<ParsedRecord>& expected) {
        // The frame is the one record missing from the expected list, hence the extra one and the
        // shifted index below. A wrong count ends the helper here, before the loop could run past
        // the end.
        ASSERT_EQ(actual.size(), expected.size() + 1);
        ExpectFrame(actual[0]);
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(actual[i + 1].kind, expected[i].kind);
            EXPECT_EQ(actual[i + 1].body, expected[i].body) << expected[i].kind;
        }
    }
};

TEST_F(EngineBlockTest, ABodyThatCollidesWithNothingSendsNoSurface) {
    TestBoxBody* body = MakeBody();
    Bytes head;
    const auto records = WriteFor(body, 1031, &head);
    EXPECT_EQ(head, Head(3));
    // No partner means an exception count of 0 and, in place of the surface, a short record with a
    // single real.
    ExpectRecords(records, Expected(Bool(true) + Int32(0), {100006, Real64(1)}));
}

TEST_F(EngineBlockTest, ABodyThatCollidesSendsItsSurface) {
    TestBoxBody* body = MakeBody();
    TestBoxBody* other = AddBody(5);
    // One partner is enough for the surface to be sent; the other records stay as they were, apart
    // from the collision one.
    body->SetCollidesWith(other, true);
    const double x = 0.5, y = 1, z = 1.5;
    // Half the extents of the box, with either sign. The body stands at (1, 2, 3) and is turned,
    // but the corners are in its own frame, so neither shows in them.
    const double corners[8][3] = {{x, y, z},  {x, y, -z},  {x, -y, z},  {x, -y, -z},
                                  {-x, y, z}, {-x, y, -z}, {-x, -y, z}, {-x, -y, -z}};
    Bytes surface = Int32(8);
    for (const auto& p : corners) surface = surface + Real64(p[0]) + Real64(p[1]) + Real64(p[2]);
    surface = surface + Int32(6);
    // Corner numbers count from 1, and each face runs counterclockwise as seen from outside. The
    // first, 3-4-2-1, holds the four corners with positive x. Another starting corner or direction
    // would change the bytes.
    const int faces[6][4] = {{3, 4, 2, 1}, {7, 5, 6, 8}, {1, 5, 7, 3}, {6, 2, 4, 8}, {1, 2, 6, 5}, {7, 8, 4, 3}};
    for (const auto& f : faces) surface = surface + Int32(4) + Int32(f[0]) + Int32(f[1]) + Int32(f[2]) + Int32(f[3]);
    ExpectRecords(WriteFor(body, 1031), Expected(Bool(true) + Int32(1) + Int32(5), {100002, surface}));
}

TEST_F(EngineBlockTest, TheJoinSnapshotCarriesPlacementMassAndInertia) {
    TestBoxBody* body = MakeBody();
    const auto records = WriteFor(body, 32837);
    // The purpose decides what is written: here velocity, mass properties, collision list and
    // acceleration formulas are left out, and the kept records stay in the same order as in the
    // full block.
    ASSERT_EQ(Kinds(records), (std::vector<long>{50000, 100000, 100012, 100011, 100006}));
    ExpectFrame(records[0]);
    EXPECT_EQ(records[2].body, Tensor());
}

TEST_F(EngineBlockTest, StaleMassPropertiesAreBroughtUpToDateBeforeAnyRecord) {
    // Uniform inertia, never computed, with a centre of mass left over from
    // before: every record must carry the values of the current shape.
    TestBoxBody* body = AddBody(3);
    const double stale[3] = {1, 1, 1};
    // The body stays in uniform mode, so this centre is a leftover that has to be replaced by the
    // computed one when the block is written.
    body->SetCentreOfMass(stale);
    const auto records = WriteFor(body, 1031);
    const Bytes properties = BodyOf(records, 100010);
    // The terms follow the fields of the record in order; the 2 is the empty text, which is just
    // its length. The size is settled first because the lines below cut at fixed offsets.
    ASSERT_EQ(properties.size(), 4u + 2 + 4 + 4 + 8 + 4 + 12 + 4 + 24 + 4 + 6 * 12 + 3 * 12);
    // 4 + 2 + 4 + 4 + 8 + 4 + 12 + 4 = 42 bytes come before the centre, which takes three reals of
    // 8 bytes and ends at 66.
    const std::vector<double> centre = Reals(Bytes(properties.begin() + 42, properties.begin() + 66));
    for (double c : centre) EXPECT_NEAR(c, 0.0, 1e-12);
    EXPECT_EQ(Bytes(properties.begin() + 66, properties.begin() + 70), Bool(true));  // inertia valid
    const Bytes tensor = BodyOf(records, 100012);
    const double expected[6] = {6500, 0, 0, 5000, 0, 2500};
    for (int i = 0; i < 6; ++i) {
        // A cell takes 12 bytes, 4 for the number flag and 8 for the real, so Iyy at index 3
        // starts at 36 and its value at 40.
        const auto at = static_cast<long>(i) * 12;
        EXPECT_EQ(Bytes(tensor.begin() + at, tensor.begin() + at + 4), Int32(1));
        EXPECT_NEAR(Reals(Bytes(tensor.begin() + at + 4, tensor.begin() + at + 12))[0], expected[i], 1e-9) << i;
    }
    EXPECT_EQ(BodyOf(records, 100000), Num(6000));
}

}  // namespace

}  // namespace
}  // namespace mass_body_test_cpp
