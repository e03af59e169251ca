// The engine settings object: its defaults, its attributes as the accuracy
// dialog edits them (with the values it refuses), the notices that erase
// the frame history, and its records in documents, older documents and the
// engine's description, each compared with bytes written by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/Observable.h"
#include "core/TFormulaField.h"
#include "document/DocumentClasses.h"
#include "document/run/TEngineSettings.h"
#include "model/TGravity.h"
#include "model/TJointBase.h"
#include "model/TWorld.h"
#include "support/stream_bytes.h"

namespace engine_settings_test_cpp {
namespace {

using stream_bytes::Builder;
using stream_bytes::Bytes;

namespace {

// One degree in radians, pi / 180. Record 43 and the scaled orientation error are compared with it
// bit for bit, so writing it with fewer digits would fail those checks.
constexpr double kOneDegree = 0.017453292519943295;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Counts the notices tagged "engX" and passes over the others, so a notice about anything else the
// settings may send cannot disturb an expected count.
class NoticeCounter : public Observable {
public:
    void Notify(const FourCC& tag, const ChangeNotice& /*notice*/, Observable* /*sender*/) override {
        if (tag == FourCC("engX")) ++engineChanges;
    }
    // A running total. Tests set it back to zero after a preparatory change, so that the next
    // expectation covers only the step under test.
    int engineChanges = 0;
};

class EngineSettingsTest : public ::testing::Test {
protected:
    // The classes are registered before an object is made. The observer is attached last, after
    // the settings have joined the world, so whatever joining sends is not counted and each test
    // starts from zero notices.
    void SetUp() override {
        RegisterDocumentClasses();
        settings = new TEngineSettings;
        world.AddChild(settings);
        settings->AddObserver(&notices, true);
    }
    // Runs while the world and the settings still exist, so the counter is detached from a live
    // object and hears nothing of the teardown that follows.
    void TearDown() override { settings->RemoveObserver(&notices, true); }

    // Reads a flag, and on request whether the dialog may change it. canEdit starts as true, so a
    // false answer must have come from the settings. An unknown attribute fails the test with its
    // id but does not stop it.
    bool Bool(unsigned id, bool* editable = nullptr) {
        bool value = false, canEdit = true;
        EXPECT_TRUE(settings->GetBoolAttr(FourCC(id), &value, &canEdit)) << id;
        if (editable) *editable = canEdit;
        return value;
    }
    // Reads the value alone; limits, dimension and editability are required by the call and
    // dropped here. If the attribute is unknown the expectation fails and the result is the
    // starting 0.
    double Real(unsigned id) {
        double value = 0, min = 0, max = 0;
        TDimensionCode dimension;
        bool editable = true;
        EXPECT_TRUE(settings->GetRealAttr(FourCC(id), &value, &min, &max, &dimension, &editable)) << id;
        return value;
    }
    // The counterpart for whole numbers, used for the steps per frame (1327) and the significant
    // digits (1164).
    int32_t Long(unsigned id) {
        int32_t value = 0;
        bool editable = true;
        EXPECT_TRUE(settings->GetLongAttr(FourCC(id), &value, &editable)) << id;
        return value;
    }
    // Changes one attribute of the defaults, so that they are no longer.
    void LeaveDefaults() { ASSERT_TRUE(settings->SetRealAttr(FourCC(1354u), 0.02)); }

    // Declared ahead of the world, so it is destroyed after it; an observer must outlive what it
    // observes.
    NoticeCounter notices;
    TWorld world;
    // Points at the child handed to the world in SetUp; the fixture itself does not delete it.
    TEngineSettings* settings = nullptr;
};

// --- Attributes

TEST_F(EngineSettingsTest, DefaultsAsTheAttributesShowThem) {
    EXPECT_TRUE(settings->IsAtDefaults());
    EXPECT_FALSE(settings->GetDoAttr(FourCC(1353u)));

    struct BoolCase {
        unsigned id;
        bool value;
    };
    // The ids come in groups: 1152 and 1153 are the two integrator buttons, 1154 and 1155 the
    // fixed and the variable step, and the other four the warnings. Within each of the two pairs
    // exactly one is on.
    for (const BoolCase& c : {BoolCase{1152, false}, BoolCase{1153, true}, BoolCase{1154, false},
                              BoolCase{1155, true}, BoolCase{1165, true}, BoolCase{1166, true},
                              BoolCase{1341, false}, BoolCase{1168, true}}) {
        bool editable = false;
        EXPECT_EQ(Bool(c.id, &editable), c.value) << c.id;
        EXPECT_TRUE(editable) << c.id;
    }

    struct RealCase {
        unsigned id;
        double value;
        TDimensionCode dimension;
        double max;
    };
    // Three rows describe one quantity: the animation step of 0.02 (201) is a rate of 1 / 0.02 =
    // 50 (211), and with 2 steps per frame an integration step of 0.02 / 2 = 0.01 (1322). Only the
    // overlap factor (1354) has a finite upper limit.
    const RealCase reals[] = {
        {201, 0.02, kDimTime, kInf},      {211, 50.0, kDimFrequency, kInf},   {221, 0.01, kDimLength, kInf},
        {231, kOneDegree, kDimAngle, kInf}, {1322, 0.01, kDimTime, kInf},    {1354, 0.01, kDimNone, 1.0},
        {1163, 0.001, kDimLength, kInf},
    };
    for (const RealCase& c : reals) {
        SCOPED_TRACE(c.id);
        // The value, the lower limit and the dimension start as something no row expects, so a
        // getter that leaves one of them unwritten is caught.
        double value = 0, min = -1, max = kInf;
        TDimensionCode dimension = kDimUndefined;
        bool editable = true;
        ASSERT_TRUE(settings->GetRealAttr(FourCC(c.id), &value, &min, &max, &dimension, &editable));
        EXPECT_DOUBLE_EQ(value, c.value);
        EXPECT_EQ(dimension, c.dimension);
        // The lower limit is the smallest positive normal double and not zero: the settings take
        // positive values only, and zero itself lies outside the range.
        EXPECT_EQ(min, std::numeric_limits<double>::min());
        EXPECT_EQ(max, c.max);
    }
    EXPECT_EQ(Long(1327), 2);
    EXPECT_EQ(Long(1164), 5);
    // A tenth of the orientation error, here about 0.001745 radians. The comparison is exact, so
    // the product must be formed from the same two factors.
    EXPECT_EQ(settings->GetScaledOrientationError(), 0.1 * kOneDegree);
    // Reading attributes must not send a notice, since a notice costs the document its frame
    // history.
    EXPECT_EQ(notices.engineChanges, 0);
}

// Choosing Euler (1152) also moves the step from variable to fixed and locks the variable step
// flag. Both changes go out as a single notice.
TEST_F(EngineSettingsTest, EulerTakesFixedStepsOnly) {
    ASSERT_TRUE(settings->SetBoolAttr(FourCC(1152u), true));
    EXPECT_EQ(notices.engineChanges, 1);
    EXPECT_TRUE(Bool(1152));
    EXPECT_FALSE(Bool(1153));
    EXPECT_TRUE(Bool(1154));
    bool editable = true;
    EXPECT_FALSE(Bool(1155, &editable));
    // The flag still answers when read, but as not editable, which tells the dialog to disable it
    // while Euler is chosen.
    EXPECT_FALSE(editable);

    // Going back to the other integrator unlocks the variable step without switching it on again,
    // so Euler and back does not restore the defaults.
    ASSERT_TRUE(settings->SetBoolAttr(FourCC(1153u), true));
    EXPECT_EQ(settings->GetIntegrator(), TEngineSettings::kKuttaMerson);
    EXPECT_FALSE(Bool(1155, &editable));  // the step stays fixed until chosen
    EXPECT_TRUE(editable);
}

TEST_F(EngineSettingsTest, SwitchingARadioButtonOffChangesNothing) {
    // The buttons of a pair are switched by turning the other one on. Turning one off is accepted,
    // with true as the answer, but leaves the integrator alone; otherwise the pair could end up
    // with nothing chosen.
    for (unsigned id : {1152u, 1153u}) EXPECT_TRUE(settings->SetBoolAttr(FourCC(id), false));
    EXPECT_TRUE(settings->IsAtDefaults());
    EXPECT_EQ(notices.engineChanges, 0);

    // The step flags tell only of a change.
    EXPECT_TRUE(settings->SetBoolAttr(FourCC(1155u), true));
    // The variable step is already on, so turning the fixed step off asks for nothing new and
    // sends no notice. Turning it on, next, is a real change and sends one.
    EXPECT_TRUE(settings->SetBoolAttr(FourCC(1154u), false));
    EXPECT_EQ(notices.engineChanges, 0);
    EXPECT_TRUE(settings->SetBoolAttr(FourCC(1154u), true));
    EXPECT_FALSE(settings->IsVariableStep());
    EXPECT_EQ(notices.engineChanges, 1);
}

TEST_F(EngineSettingsTest, StepsAndStepLengthsFollowOneAnother) {
    struct Case {
        unsigned id;
        int32_t set;
        int32_t stored;
    };
    // Steps per frame are raised to at least 1: 0 and -3 are both stored as 1, where a refusal
    // would have kept the former 2. The value matters as a divisor, since the integration step is
    // the frame time divided by it.
    for (const Case& c : {Case{1327, 0, 1}, Case{1327, -3, 1}, Case{1327, 4, 4}, Case{1164, 7, 7}}) {
        ASSERT_TRUE(settings->SetLongAttr(FourCC(c.id), c.set));
        EXPECT_EQ(Long(c.id), c.stored) << c.set;
    }
    // One notice for each call, including the second, which stores 1 over 1. Unlike the step
    // flags, the whole numbers do not compare with the former value first.
    EXPECT_EQ(notices.engineChanges, 4);

    // Back to 2 steps per frame, so that the following products can be checked: an integration
    // step of 0.005 gives a frame of 2 * 0.005 = 0.01.
    ASSERT_TRUE(settings->SetLongAttr(FourCC(1327u), 2));
    ASSERT_TRUE(settings->SetRealAttr(FourCC(1322u), 0.005));
    EXPECT_EQ(Real(201), 0.01);
    EXPECT_EQ(settings->GetFrameTime(), 0.01);

    // The rate is kept as its reciprocal: 50 gives a frame time of 1 / 50 = 0.02, and with 2 steps
    // an integration step of 0.01. Setting one of the three lengths thus moves the other two.
    ASSERT_TRUE(settings->SetRealAttr(FourCC(211u), 50.0));
    EXPECT_EQ(Real(201), 0.02);
    EXPECT_EQ(Real(1322), 0.01);
    EXPECT_EQ(settings->GetIntegrationStep(), 0.01);
}

TEST_F(EngineSettingsTest, ValuesOutsideTheirLimitsAreRefused) {
    struct Case {
        unsigned id;
        double value;
    };
    // NaN needs its own rows because every ordering comparison with it is false, so a check
    // written only as "value below the minimum" would let it in. The tiny rate 1e-320 is positive,
    // yet its reciprocal of about 1e320 exceeds the largest double.
    const Case cases[] = {
        {201, 0.0},  {201, -0.01}, {201, kNaN},  {201, kInf},    {211, 0.0},    {211, -5.0},
        {211, 1e-320 /* 1 / rate overflows */}, {221, 0.0},   {221, kNaN},  {231, -0.5},  {1322, 0.0},
        {1322, kInf}, {1354, 1.5},  {1354, 0.0},  {1163, kInf},  {1163, -1e-9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.id << " " << c.value);
        const double before = Real(c.id);
        // A refused value still answers true, so a caller cannot learn of the refusal from the
        // result. It has to read the attribute again, as the next line does.
        EXPECT_TRUE(settings->SetRealAttr(FourCC(c.id), c.value));
        EXPECT_EQ(Real(c.id), before);
    }
    EXPECT_TRUE(settings->IsAtDefaults());
    // A refusal sends no notice either, so a mistyped number does not erase the frames already
    // computed.
    EXPECT_EQ(notices.engineChanges, 0);

    // The overlap factor may be 1 itself.
    EXPECT_TRUE(settings->SetRealAttr(FourCC(1354u), 1.0));
    EXPECT_EQ(Real(1354), 1.0);
    EXPECT_EQ(notices.engineChanges, 1);
}

TEST_F(EngineSettingsTest, DefaultIsOfferedOffTheDefaultsAndRestoresThem) {
    // The assertion inside the helper leaves only the helper when it fails, not this test, so the
    // next line checks the effect once more.
    LeaveDefaults();
    EXPECT_FALSE(settings->IsAtDefaults());
    EXPECT_TRUE(settings->GetDoAttr(FourCC(1353u)));
    // The helper's own change sent a notice; it is dropped here so that the count below belongs to
    // the reset.
    notices.engineChanges = 0;

    ASSERT_TRUE(settings->SetDoAttr(FourCC(1353u)));
    EXPECT_TRUE(settings->IsAtDefaults());
    EXPECT_EQ(Real(1354), 0.01);
    EXPECT_EQ(notices.engineChanges, 1);
    EXPECT_FALSE(settings->GetDoAttr(FourCC(1353u)));

    // Resetting what is at its defaults tells nobody.
    ASSERT_TRUE(settings->SetDoAttr(FourCC(1353u)));
    EXPECT_EQ(notices.engineChanges, 1);
}

// The flags 101, 102 and 103 stand for reset levels. The first two restore the defaults, the third
// leaves the settings as they are.
TEST_F(EngineSettingsTest, ResetFlagsByLevel) {
    struct Case {
        unsigned id;
        bool resets;
    };
    for (const Case& c : {Case{101, true}, Case{102, true}, Case{103, false}}) {
        SCOPED_TRACE(c.id);
        // Three changes of different kinds, an integrator, a length and a warning, so that a reset
        // covering only part of the settings would not pass as complete.
        ASSERT_TRUE(settings->SetBoolAttr(FourCC(1152u), true));
        ASSERT_TRUE(settings->SetRealAttr(FourCC(221u), 0.5));
        ASSERT_TRUE(settings->SetBoolAttr(FourCC(1341u), true));
        ASSERT_TRUE(settings->SetBoolAttr(FourCC(c.id), true));
        EXPECT_EQ(settings->IsAtDefaults(), c.resets);
        // 3 is the integrator of the defaults and 0 the one just chosen through 1152, so the kept
        // case must still show 0.
        EXPECT_EQ(settings->GetIntegrator(), c.resets ? 3 : 0);
        EXPECT_EQ(settings->GetPositionError(), c.resets ? 0.01 : 0.5);
        // Flag 103 leaves the changes in place; without this each round would depend on what the
        // one before it left behind.
        settings->ResetToDefaults(2);
    }
}

TEST_F(EngineSettingsTest, JointsFindTheTolerancesThroughTheWorld) {
    // Only the world is needed for the lookup. The caller gets the narrow services interface and
    // need not know the settings class.
    EngineSettingsServices* services = FindEngineSettings(&world);
    // The cast makes both sides the same pointer type. A base class pointer may hold another
    // address than the object's own pointer, so the two must not be compared as raw addresses.
    ASSERT_EQ(services, static_cast<EngineSettingsServices*>(settings));
    ASSERT_TRUE(settings->SetRealAttr(FourCC(1163u), 0.004));
    ASSERT_TRUE(settings->SetRealAttr(FourCC(231u), 0.5));
    EXPECT_EQ(services->GetAssemblyError(), 0.004);
    // The factor of a tenth applies to changed values too: 0.5 gives 0.05.
    EXPECT_EQ(services->GetScaledOrientationError(), 0.05);
}

// --- Records

// Record 42 of the default settings, from its field list.
Bytes DefaultIntegrationRecord(double tolerance = 1e-5) {
    // The builder appends in the order of the calls, so the chain is the byte layout itself. The
    // tolerance is a parameter because it is the one field the significant digits move: 5 digits
    // give 1e-5.
    return Builder()
        .Long(3)
        .Bool(true)
        .Long(2)
        .Real(0.01)
        .Real(0.01)
        .Real(tolerance)
        .Real(0.001)
        .Real(0.0)
        .Bool(true)   // inaccurate integration
        .Bool(true)   // initial body overlap
        .Bool(false)  // redundant constraints
        .Bool(true)   // inconsistent constraints
        .Long(0)
        .Long(2147483647)
        .Long(2147483647)
        .Long(2147483647)
        .Get();
}

TEST_F(EngineSettingsTest, DocumentsHoldTheSettingsInTheirOrder) {
    const auto records = stream_bytes::DocumentRecords(settings);
    const std::vector<int32_t> kinds = stream_bytes::Kinds(records);
    // This must end the test when it fails: the next lines step four places into the vector, which
    // would be undefined on a shorter one.
    ASSERT_GE(kinds.size(), 5u);
    // The settings' four records have to lead in exactly this order; what the group adds behind
    // them is searched for without fixing its place.
    EXPECT_EQ(std::vector<int32_t>(kinds.begin(), kinds.begin() + 4), (std::vector<int32_t>{42, 5410, 43, 1601}));
    // Then the group's own records, the name among them.
    EXPECT_NE(std::find(kinds.begin() + 4, kinds.end(), 10001), kinds.end());

    EXPECT_EQ(stream_bytes::BodyOf(records, 42), DefaultIntegrationRecord());
    // Here the significant digits are stored as the number 5, while record 42 carries the
    // tolerance derived from them. The orientation error and the overlap factor are absent because
    // they have records of their own, 43 and 1601.
    const Bytes settingsRecord = Builder()
                                     .Bool(false).Bool(false).Bool(false).Bool(false).Bool(false)
                                     .Real(0.02)    // animation step
                                     .Long(2)       // steps per frame
                                     .Bool(true)    // variable step
                                     .Real(0.01)    // position error
                                     .Real(0.0)
                                     .Long(5)       // significant digits
                                     .Real(0.001)   // assembly error
                                     .Bool(true).Bool(false).Bool(true).Bool(true)  // warnings
                                     .Long(3)       // integrator
                                     .Long(3)
                                     .Get();
    EXPECT_EQ(stream_bytes::BodyOf(records, 5410), settingsRecord);
    EXPECT_EQ(stream_bytes::BodyOf(records, 43), Builder().Real(kOneDegree).Get());
    EXPECT_EQ(stream_bytes::BodyOf(records, 1601), Builder().Real(0.01).Get());
}

TEST_F(EngineSettingsTest, SignificantDigitsGiveTheTolerance) {
    // 7 digits become a tolerance of 1e-7. The rest of record 42 is compared as well, so nothing
    // else may move with the digits.
    ASSERT_TRUE(settings->SetLongAttr(FourCC(1164u), 7));
    const auto records = stream_bytes::RecordsFor(settings, kEngineDescriptionPurpose);
    EXPECT_EQ(stream_bytes::BodyOf(records, 42), DefaultIntegrationRecord(1e-7));
}

TEST_F(EngineSettingsTest, TheEngineGetsTheRecordsOfItsPurpose) {
    struct Case {
        long purpose;
        std::vector<int32_t> kinds;
    };
    // The purpose selects the records. A full description adds the gravity record 44, which is not
    // among the settings' leading document records, and omits 5410; purpose 32837 gets the
    // integration record alone, and 57634 nothing.
    for (const Case& c : {Case{kEngineDescriptionPurpose, {42, 43, 44, 1601}}, Case{32837, {42}}, Case{57634, {}}}) {
        SCOPED_TRACE(c.purpose);
        EXPECT_EQ(stream_bytes::Kinds(stream_bytes::RecordsFor(settings, c.purpose)), c.kinds);
    }
    // The orientation error, changed, reaches the engine.
    ASSERT_TRUE(settings->SetRealAttr(FourCC(231u), 0.25));
    EXPECT_EQ(stream_bytes::BodyOf(stream_bytes::RecordsFor(settings, kEngineDescriptionPurpose), 43),
              Builder().Real(0.25).Get());
}

TEST_F(EngineSettingsTest, GravityReachesTheEngineByItsType) {
    // Without a gravity object there is none.
    EXPECT_EQ(stream_bytes::BodyOf(stream_bytes::RecordsFor(settings, kEngineDescriptionPurpose), 44),
              Builder().Long(0).Number(0).Number(0).Number(0).Get());

    // The gravity object joins after the settings and is found when the record is written, so the
    // two need not be created in a particular order.
    auto* gravity = new TGravity;
    world.AddChild(gravity);
    // Vector and constant are both set once and stay set. The type alone decides which of them
    // appears in the record.
    gravity->SetGravityVector(0.5, 0.0, -9.80665);
    gravity->SetGravitationalConstant(6.672041e-11);
    struct Case {
        long type;
        Bytes body;
    };
    // Uniform gravity sends the vector; no gravity sends zeros although the vector is still set;
    // mutual gravity sends zeros and then the constant as one more field, so that record is longer
    // than the other two.
    const Case cases[] = {
        {TGravity::kUniform, Builder().Long(1).Number(0.5).Number(0.0).Number(-9.80665).Get()},
        {TGravity::kNone, Builder().Long(0).Number(0).Number(0).Number(0).Get()},
        {TGravity::kMutual, Builder().Long(2).Number(0).Number(0).Number(0).Real(6.672041e-11).Get()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        gravity->SetGravityType(c.type);
        EXPECT_EQ(stream_bytes::BodyOf(stream_bytes::RecordsFor(settings, kEngineDescriptionPurpose), 44), c.body);
    }
}

// Reads one block of "KEng" records into the world's settings.
void ReadSettings(TWorld& world, const std::vector<stream_bytes::Record>& records) {
    // The block is read through the world, yet the values land in the settings object already
    // there; the tests see them through the pointer they took in SetUp.
    stream_bytes::ReadBlockInto(&world, 10050, "KEng", records);
}

TEST_F(EngineSettingsTest, ADocumentReadsBackWhatItWrote) {
    // Every value set here differs from its default, so a field that is not written or not read
    // back shows up as a default in the checks below.
    ASSERT_TRUE(settings->SetBoolAttr(FourCC(1152u), true));
    ASSERT_TRUE(settings->SetLongAttr(FourCC(1327u), 5));
    ASSERT_TRUE(settings->SetRealAttr(FourCC(201u), 0.05));
    ASSERT_TRUE(settings->SetRealAttr(FourCC(221u), 0.002));
    ASSERT_TRUE(settings->SetRealAttr(FourCC(231u), 0.03));
    ASSERT_TRUE(settings->SetRealAttr(FourCC(1163u), 0.0005));
    ASSERT_TRUE(settings->SetRealAttr(FourCC(1354u), 0.2));
    ASSERT_TRUE(settings->SetLongAttr(FourCC(1164u), 8));
    ASSERT_TRUE(settings->SetBoolAttr(FourCC(1165u), false));
    ASSERT_TRUE(settings->SetBoolAttr(FourCC(1341u), true));
    ASSERT_TRUE(settings->SetBoolAttr(FourCC(1168u), false));
    ASSERT_TRUE(settings->SetBoolAttr(FourCC(1166u), false));
    // Taken before the reset, so these bytes are the only place where the changed values survive.
    const auto written = stream_bytes::DocumentRecords(settings);

    settings->ResetToDefaults(0);
    notices.engineChanges = 0;
    // Record 42 at index 0 is left out on purpose: what the settings recover must come from the
    // other three.
    ReadSettings(world, {written[1], written[2], written[3]});  // 5410, 43, 1601
    // Three records, one notice: observers are told once for the whole read and not once for each
    // record.
    EXPECT_EQ(notices.engineChanges, 1);
    EXPECT_EQ(settings->GetIntegrator(), 0);
    EXPECT_FALSE(settings->IsVariableStep());
    EXPECT_EQ(settings->GetStepsPerFrame(), 5);
    EXPECT_EQ(settings->GetFrameTime(), 0.05);
    EXPECT_EQ(settings->GetPositionError(), 0.002);
    EXPECT_EQ(settings->GetOrientationError(), 0.03);
    EXPECT_EQ(settings->GetAssemblyError(), 0.0005);
    EXPECT_EQ(settings->GetOverlapFactor(), 0.2);
    EXPECT_EQ(settings->GetSignificantDigits(), 8);
    EXPECT_FALSE(settings->WarnsInaccurateIntegration());
    EXPECT_TRUE(settings->WarnsRedundantConstraints());
    EXPECT_FALSE(settings->WarnsInconsistentConstraints());
    EXPECT_FALSE(settings->WarnsInitialOverlap());
}

TEST_F(EngineSettingsTest, OlderRecordsLandInTheirFields) {
    // 41: two reals, the integrator in the low byte, ten reals, the digits.
    Builder old41;
    // The low byte of 0x1200 is 0, which is the integrator expected below. Taking the whole number
    // would give 4608, so the high byte has to be masked away.
    old41.Real(1.0).Real(2.0).Long(0x1200);
    // The ten 9.0 values are passed over. They must still be consumed, or the digits behind them
    // would be read from the wrong place.
    for (int i = 0; i < 10; ++i) old41.Real(9.0);
    old41.Long(6);
    ReadSettings(world, {{41, old41.Get()}});
    EXPECT_EQ(settings->GetIntegrator(), 0);
    EXPECT_EQ(settings->GetSignificantDigits(), 6);
    // Record 41 changes the integrator and the digits without a notice, unlike the records 5206
    // below.
    EXPECT_EQ(notices.engineChanges, 0);

    // 5206 form 1: the animation step and the position error only.
    settings->ResetToDefaults(0);
    // The reset just above sends a notice of its own, since the settings were not at their
    // defaults, so the count starts afresh.
    notices.engineChanges = 0;
    ReadSettings(world, {{5206, Builder().Long(1).Real(0.04).Bool(true).Real(0.003).Bool(true).Get()}});
    EXPECT_EQ(settings->GetFrameTime(), 0.04);
    EXPECT_EQ(settings->GetPositionError(), 0.003);
    EXPECT_TRUE(settings->IsVariableStep());
    EXPECT_EQ(notices.engineChanges, 1);

    // 5206 form 3 adds the step flag and three of the warnings.
    settings->ResetToDefaults(0);
    notices.engineChanges = 0;
    // The fields marked as ignored hold the opposite of some neighbour, so reading the flags one
    // place off would give at least one wrong answer below.
    const Bytes form3 = Builder()
                            .Long(3).Real(0.04).Bool(true).Real(0.003).Bool(true)
                            .Real(7.0)
                            .Bool(false)                          // variable step
                            .Bool(true).Bool(true).Bool(true)     // ignored
                            .Bool(false)                          // inaccurate integration
                            .Bool(true)                           // ignored
                            .Bool(true)                           // redundant
                            .Bool(false)                          // inconsistent
                            .Bool(true)                           // ignored
                            .Get();
    ReadSettings(world, {{5206, form3}});
    EXPECT_FALSE(settings->IsVariableStep());
    EXPECT_FALSE(settings->WarnsInaccurateIntegration());
    EXPECT_TRUE(settings->WarnsRedundantConstraints());
    EXPECT_FALSE(settings->WarnsInconsistentConstraints());
    // This form carries no overlap warning that is used, so the default stays on.
    EXPECT_TRUE(settings->WarnsInitialOverlap());
    EXPECT_EQ(notices.engineChanges, 1);

    // 5407: the overlap warning; 5409: steps (at least 1) and assembly error.
    settings->ResetToDefaults(0);
    // The numbers behind the first flag of 5407, and the three flags that open 5409, are fillers
    // as far as these checks go; they have to be skipped correctly to reach the steps and the
    // assembly error.
    ReadSettings(world, {{5407, Builder().Bool(false).Long(1).Long(2).Long(3).Long(4).Get()},
                         {5409, Builder().Bool(true).Bool(true).Bool(true).Long(0).Real(0.002).Get()}});
    EXPECT_FALSE(settings->WarnsInitialOverlap());
    // The stored 0 becomes 1, the same lower bound the attribute applies, so a file cannot bring
    // in a divisor of zero.
    EXPECT_EQ(settings->GetStepsPerFrame(), 1);
    EXPECT_EQ(settings->GetAssemblyError(), 0.002);

    // 5411 resets by its level; 42 is the engine's and is not read back.
    notices.engineChanges = 0;
    // Level 3 keeps the values, so the fields that 5407 and 5409 just changed are still off their
    // defaults.
    ReadSettings(world, {{5411, Builder().Long(3).Get()}});
    EXPECT_FALSE(settings->IsAtDefaults());
    ReadSettings(world, {{42, DefaultIntegrationRecord()}, {5411, Builder().Long(2).Get()}});
    EXPECT_TRUE(settings->IsAtDefaults());
    // Only the reset by level 2 counts. The level 3 record and record 42 pass without a notice.
    EXPECT_EQ(notices.engineChanges, 1);
}

TEST_F(EngineSettingsTest, BadNumbersInAFileLeaveTheDefaults) {
    // Each bad value breaks a different limit: a zero step, a negative position error, NaN,
    // infinity, and an overlap factor of 2 where 1 is the most allowed. The good fields repeat the
    // defaults, so being at the defaults afterwards means that every bad one was dropped.
    const Bytes record5410 = Builder()
                                 .Bool(false).Bool(false).Bool(false).Bool(false).Bool(false)
                                 .Real(0.0)     // animation step
                                 .Long(2).Bool(true)
                                 .Real(-1.0)    // position error
                                 .Real(0.0).Long(5)
                                 .Real(kNaN)    // assembly error
                                 .Bool(true).Bool(false).Bool(true).Bool(true).Long(3).Long(3)
                                 .Get();
    ReadSettings(world, {{5410, record5410}, {43, Builder().Real(kInf).Get()}, {1601, Builder().Real(2.0).Get()}});
    EXPECT_TRUE(settings->IsAtDefaults());
    EXPECT_EQ(settings->GetFrameTime(), 0.02);
}

}  // namespace

}  // namespace
}  // namespace engine_settings_test_cpp
