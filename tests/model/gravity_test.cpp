// Gravity: its kind, vector and constant, the axis and magnitude edits, the
// dialog's attributes, its records and the "engX" notices.

#include <gtest/gtest.h>

#include <cmath>

#include "core/MemoryBlock.h"
#include "core/TObjectStreamWriter.h"
#include "model/TGravity.h"
#include "model/TWorld.h"
#include "support/input_test_objects.h"
#include "support/model_test_objects.h"

namespace gravity_test_cpp {
namespace {

using namespace model_test;

namespace {

// Checks the gravity object through its setters, its dialog attributes, its stream records and the
// command built when it joins a world. The stored vector and the type are separate state: edits
// act on the stored vector, while the vector meant for the engine is zero unless the type is
// uniform. Direction edits keep the vector's length and magnitude edits keep one axis and its
// sign, so both depend on what was stored before. Each test starts from a new object with a notice
// recorder attached, which lets the tests count announcements.
constexpr double kG = 9.80665;
constexpr double kConstant = 6.672041e-11;

// EXPECT_DOUBLE_EQ allows a few units in the last place, which normalised vectors need, and it
// treats -0.0 and 0.0 as equal, so a negated zero component passes.
void ExpectVector(const Vector3& v, double x, double y, double z) {
    EXPECT_DOUBLE_EQ(v.x, x);
    EXPECT_DOUBLE_EQ(v.y, y);
    EXPECT_DOUBLE_EQ(v.z, z);
}

class GravityTest : public ::testing::Test {
protected:
    void SetUp() override {
        input_test::RegisterInputTestClasses();
        gravity->AddObserver(&notices, true);
    }
    // Members are destroyed in reverse order, so the recorder goes before the gravity object. It
    // has to be detached here, or gravity would be left holding a pointer to a dead observer.
    void TearDown() override { gravity->RemoveObserver(&notices, true); }

    Owned<TGravity> gravity{new TGravity()};
    NoticeRecorder notices;
};

TEST_F(GravityTest, NewGravityIsUniformStandardGravityDownwards) {
    EXPECT_EQ(gravity->GetGravityType(), TGravity::kUniform);
    ExpectVector(gravity->GetGravityVector(), 0, 0, -kG);
    EXPECT_EQ(gravity->GetGravitationalConstant(), 0.0);
    ExpectVector(gravity->GetUpDirection(), 0, 0, 1);
    EXPECT_EQ(gravity->GetClassTag(), FourCC("Grav"));
    EXPECT_TRUE(gravity->IsKindOfTag(FourCC("GlCn")));
}

TEST_F(GravityTest, UpDirectionIsTheNegatedUnitVectorOrTheNegatedZeroVector) {
    gravity->SetGravityVector(3, 0, -4);
    // The length of (3, 0, -4) is 5, so the unit vector is (0.6, 0, -0.8) and its negation points
    // up.
    ExpectVector(gravity->GetUpDirection(), -0.6, 0, 0.8);
    // A zero vector has no length to divide by; the result has to stay zero and not turn into NaN.
    gravity->SetGravityVector(0, 0, 0);
    const Vector3 up = gravity->GetUpDirection();
    EXPECT_TRUE(up.IsZero());
}

TEST_F(GravityTest, SetDirectionKeepsTheLengthOnTheChosenAxis) {
    struct Case {
        Vector3 from;
        long direction;
        Vector3 expected;
    };
    // Directions 0 to 2 are negative x, y and z, and 3 to 5 are the positive ones. So (3, 0, -4),
    // whose length is 5, becomes (0, -5, 0) with direction 1.
    const Case cases[] = {
        {{0, 0, -kG}, 0, {-kG, 0, 0}}, {{0, 0, -kG}, 1, {0, -kG, 0}}, {{0, 0, -kG}, 2, {0, 0, -kG}},
        {{0, 0, -kG}, 3, {kG, 0, 0}},  {{0, 0, -kG}, 4, {0, kG, 0}},  {{0, 0, -kG}, 5, {0, 0, kG}},
        {{0, 0, 0}, 3, {kG, 0, 0}},    // the zero vector takes standard gravity
        {{3, 0, -4}, 1, {0, -5, 0}},   // the length, not a component, is kept
        {{3, 0, -4}, 6, {3, 0, -4}},   // no such direction: unchanged
        {{3, 0, -4}, -1, {3, 0, -4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction);
        // Set again for each case, because SetDirection takes its length from whatever vector is
        // stored at that moment.
        gravity->SetGravityVector(c.from);
        gravity->SetDirection(c.direction);
        ExpectVector(gravity->GetStoredVector(), c.expected.x, c.expected.y, c.expected.z);
    }
}

TEST_F(GravityTest, SetMagnitudePutsTheVectorOnItsLeadingAxis) {
    struct Case {
        Vector3 from;
        Vector3 expected;
    };
    // The leading axis is the first non-zero component looked for in the order z, y, x, not the
    // largest: (7, -2, 0) goes to y and keeps its minus sign. With all three zero, negative zeros
    // included, the vector points down.
    const Case cases[] = {
        {{3, 0, -4}, {0, 0, -5}},  {{1, -2, 3}, {0, 0, 5}},   {{1, 2, 0}, {0, 5, 0}},
        {{7, -2, 0}, {0, -5, 0}},  {{2, 0, 0}, {5, 0, 0}},    {{-2, 0, 0}, {-5, 0, 0}},
        {{0, 0, 0}, {0, 0, -5}},   {{-0.0, 0, -0.0}, {0, 0, -5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from.x << ", " << c.from.y << ", " << c.from.z);
        gravity->SetGravityVector(c.from);
        // The other components are dropped even when the length already fits: (3, 0, -4) has
        // length 5 and still becomes (0, 0, -5).
        gravity->SetMagnitude(5);
        ExpectVector(gravity->GetStoredVector(), c.expected.x, c.expected.y, c.expected.z);
    }
}

TEST_F(GravityTest, OnlyAUniformFieldReachesTheEngineButTheVectorIsKept) {
    gravity->SetGravityVector(1, 2, 3);
    // Neither type may touch the stored vector, so switching back to uniform below brings (1, 2,
    // 3) back without setting it again.
    for (long type : {TGravity::kNone, TGravity::kMutual}) {
        gravity->SetGravityType(type);
        EXPECT_TRUE(gravity->GetGravityVector().IsZero());
        ExpectVector(gravity->GetStoredVector(), 1, 2, 3);
    }
    gravity->SetGravityType(TGravity::kUniform);
    ExpectVector(gravity->GetGravityVector(), 1, 2, 3);
}

TEST_F(GravityTest, VectorComponentsAreNumbersAndOtherIndicesZero) {
    gravity->SetGravityVector(1, 2, 3);
    // The vector is (1, 2, 3), so component i must read i + 1.
    for (int i = 0; i < 3; ++i) {
        const TFormulaField c = gravity->GetVectorComponent(i);
        EXPECT_FALSE(c.IsFormula());
        EXPECT_EQ(c.GetValue(), i + 1.0);
    }
    // Indices just past either end, 3 and -1, give a zero field instead of reading outside the
    // vector.
    EXPECT_EQ(gravity->GetVectorComponent(3).GetValue(), 0.0);
    EXPECT_EQ(gravity->GetVectorComponent(-1).GetValue(), 0.0);
}

TEST_F(GravityTest, EveryRealChangeAnnouncesEngineDataAndRepeatsAnnounceNothing) {
    const FourCC engX("engX");
    // These three values are the ones a new object already has, so nothing changes and nothing may
    // be announced.
    gravity->SetGravityVector(0, 0, -kG);
    gravity->SetGravityType(TGravity::kUniform);
    gravity->SetGravitationalConstant(0.0);
    EXPECT_EQ(notices.Count(engX), 0);

    // Three setters with three new values give one notice each. The total of all tags is checked
    // too, so that no notice of another kind slips in.
    gravity->SetGravityVector(0, 0, -1);
    gravity->SetGravityType(TGravity::kMutual);
    gravity->SetGravitationalConstant(kConstant);
    EXPECT_EQ(notices.Count(engX), 3);
    EXPECT_EQ(notices.tags.size(), 3u);

    gravity->SetGravityVector(0, 0, -1);
    gravity->SetGravitationalConstant(kConstant);
    EXPECT_EQ(notices.Count(engX), 3);
}

TEST_F(GravityTest, DialogAttributesFollowTheType) {
    double value = 0, min = 0, max = 0;
    TDimensionCode dimension;
    bool editable = true;
    // Attribute 1083 is the magnitude, the length of this vector: the square root of 9 + 16 is 5.
    gravity->SetGravityVector(3, 0, -4);
    ASSERT_TRUE(gravity->GetRealAttr(FourCC(1083u), &value, &min, &max, &dimension, &editable));
    EXPECT_DOUBLE_EQ(value, 5.0);
    EXPECT_EQ(dimension, kDimAcceleration);
    EXPECT_TRUE(editable);
    ASSERT_TRUE(gravity->GetRealAttr(FourCC("grPl"), &value, &min, &max, &dimension, &editable));
    EXPECT_EQ(dimension, kDimGravitationalConstant);
    EXPECT_FALSE(editable);  // only with mutual attraction

    // The two tags differ only in the case of the last letter: grPL is the switch for mutual
    // attraction and grPl is the constant.
    ASSERT_TRUE(gravity->SetBoolAttr(FourCC("grPL"), true));
    EXPECT_EQ(gravity->GetGravityType(), TGravity::kMutual);
    // Preset to the opposite of the expected answer, so a call that leaves the flag untouched
    // fails.
    editable = true;
    ASSERT_TRUE(gravity->GetRealAttr(FourCC(1083u), &value, &min, &max, &dimension, &editable));
    EXPECT_FALSE(editable);
    editable = true;
    ASSERT_TRUE(gravity->GetRealAttr(FourCC("grPl"), &value, &min, &max, &dimension, &editable));
    EXPECT_TRUE(editable);
    ASSERT_TRUE(gravity->SetRealAttr(FourCC("grPl"), kConstant));
    EXPECT_EQ(gravity->GetGravitationalConstant(), kConstant);

    // The radio choices act only when checked; the switch also when cleared.
    struct Choice {
        FourCC attribute;
        bool value;
        long expected;
    };
    // The cases build on each other, starting from the mutual type set above. A cleared 1082
    // leaves it mutual, a checked one gives none, a cleared 1081 leaves none and a checked one
    // gives uniform. Clearing 1428 then does act and gives none, which shows it is the switch.
    // Reordering the rows would change the expected types.
    const Choice choices[] = {
        {FourCC(1082u), false, TGravity::kMutual}, {FourCC(1082u), true, TGravity::kNone},
        {FourCC(1081u), false, TGravity::kNone},   {FourCC(1081u), true, TGravity::kUniform},
        {FourCC(1428u), false, TGravity::kNone},   {FourCC(1428u), true, TGravity::kUniform},
    };
    for (const Choice& c : choices) {
        ASSERT_TRUE(gravity->SetBoolAttr(c.attribute, c.value));
        EXPECT_EQ(gravity->GetGravityType(), c.expected) << c.attribute.GetValue() << " " << c.value;
        // Starts as the wrong answer, so the check passes only if the call writes the state.
        bool checked = !(c.expected == TGravity::kUniform);
        ASSERT_TRUE(gravity->GetBoolAttr(FourCC(1081u), &checked, &editable));
        EXPECT_EQ(checked, c.expected == TGravity::kUniform);
    }

    // The type changes above left (3, 0, -4) in place, so a magnitude of 2 lands on negative z.
    ASSERT_TRUE(gravity->SetRealAttr(FourCC(1083u), 2.0));
    ExpectVector(gravity->GetStoredVector(), 0, 0, -2);
}

TEST_F(GravityTest, DirectionAttributesSetTheirDirectionWhateverTheValue) {
    // Indexed by direction number and therefore not ascending: 1088 to 1090 are the negative axes
    // and 1085 to 1087 the positive ones.
    const unsigned tags[6] = {1088, 1089, 1090, 1085, 1086, 1087};
    for (int d = 0; d < 6; ++d) {
        SCOPED_TRACE(tags[d]);
        // Clears the direction left by the previous round. A zero vector takes standard gravity,
        // so the expected length is always kG.
        gravity->SetGravityVector(0, 0, 0);
        ASSERT_TRUE(gravity->SetBoolAttr(FourCC(tags[d]), false));
        Vector3 expected;
        // Direction 4, for example, gives index 4 % 3 = 1 and the plus sign, hence (0, kG, 0).
        expected[d % 3] = d < 3 ? -kG : kG;
        ExpectVector(gravity->GetStoredVector(), expected.x, expected.y, expected.z);
        // Exactly one of the six may read as on. Each flag is preset to the wrong value, so an
        // unwritten one is caught.
        for (int other = 0; other < 6; ++other) {
            bool on = other != d;
            bool editable = true;
            ASSERT_TRUE(gravity->GetBoolAttr(FourCC(tags[other]), &on, &editable));
            EXPECT_EQ(on, other == d) << tags[other];
            EXPECT_TRUE(editable);
        }
    }
    // Without a uniform field the direction choices are locked.
    gravity->SetGravityType(TGravity::kNone);
    bool on = false, editable = true;
    ASSERT_TRUE(gravity->GetBoolAttr(FourCC(1087u), &on, &editable));
    EXPECT_FALSE(editable);
}

TEST_F(GravityTest, ResetActionRestoresUniformStandardGravity) {
    EXPECT_TRUE(gravity->GetDoAttr(FourCC(3u)));
    gravity->SetGravityType(TGravity::kNone);
    // The final check reads GetGravityVector, which is zero unless the type is uniform, so it
    // passes only if the reset restores both type and vector.
    gravity->SetGravityVector(1, 1, 1);
    ASSERT_TRUE(gravity->SetDoAttr(FourCC(3u)));
    EXPECT_EQ(gravity->GetGravityType(), TGravity::kUniform);
    ExpectVector(gravity->GetGravityVector(), 0, 0, -kG);
}

TEST_F(GravityTest, TemplateRecordGivesTheVectorDownwardsWithItsMagnitude) {
    TWorld world;
    // Record 100005 holds the type, a single magnitude and the constant. With no direction in it,
    // the reader puts the magnitude on negative z.
    ReadInto(world, StreamHeader() + BlockStart(10020, FourCC("Grav")) +
                        Record(100005, Int32(1) + Real64(9.806650) + Real64(kConstant)) + kEnd + kEnd);
    auto* loaded = dynamic_cast<TGravity*>(world.FindObjectByTag(FourCC("Grav")));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetGravityType(), 1);
    ExpectVector(loaded->GetStoredVector(), 0, 0, -9.80665);
    EXPECT_EQ(loaded->GetGravitationalConstant(), kConstant);
}

TEST_F(GravityTest, WritesRecord100011BeforeTheRootRecordsAndReadsItBack) {
    gravity->SetId(10020);
    gravity->SetGravityType(TGravity::kNone);
    gravity->SetGravityVector(3, 0, -4);
    gravity->SetGravitationalConstant(kConstant);

    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    ASSERT_TRUE(writer.WriteObject(gravity.get()));
    writer.WriteEndOfObjects();
    // Record 100011 stores the type, all three components and the constant, so a slanted vector
    // survives. The type is none here, and the vector is written all the same.
    const Bytes expected = StreamHeader() + BlockStart(10020, FourCC("Grav")) +
                           Record(100011, Int32(0) + Real64(3) + Real64(0) + Real64(-4) + Real64(kConstant)) +
                           Record(10001, Int32(0)) + Record(10005, Int32(0)) + Record(200300, Int32(0)) + kEnd +
                           kEnd;
    const Bytes written = BytesOf(*writer.GetBuffer());
    EXPECT_EQ(written, expected);

    TWorld world;
    ReadInto(world, written);
    auto* loaded = dynamic_cast<TGravity*>(world.FindObjectByTag(FourCC("Grav")));
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetGravityType(), TGravity::kNone);
    // The stored vector is compared because GetGravityVector would be zero for type none.
    ExpectVector(loaded->GetStoredVector(), 3, 0, -4);
    EXPECT_EQ(loaded->GetGravitationalConstant(), kConstant);
}

TEST_F(GravityTest, JoiningADocumentBuildsTheGravityCommand) {
    input_test::CountingHandlerFactory factory;
    // The factory is a global setting and must be in place before the object joins the world,
    // since joining is what builds the command.
    SetGravityHandlerFactory(&factory);
    {
        TWorld world;
        auto* joined = new TGravity();
        world.AddChild(joined);
        ASSERT_EQ(factory.owners.size(), 1u);
        EXPECT_EQ(factory.owners[0], joined);
        EXPECT_EQ(factory.worlds[0], &world);
        EXPECT_NE(joined->GetCommandHandler(), nullptr);
    }
    // Cleared before the test ends, because the factory is a local and the global would otherwise
    // point to a dead object. The inner block has already destroyed the first world while the
    // factory was still alive.
    SetGravityHandlerFactory(nullptr);
    TWorld world;
    auto* alone = new TGravity();
    world.AddChild(alone);
    EXPECT_EQ(alone->GetCommandHandler(), nullptr);
}

}  // namespace

}  // namespace
}  // namespace gravity_test_cpp
