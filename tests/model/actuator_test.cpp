// The linear actuator: its term per mode, switching modes (length mode takes
// the current length), its records with the mode read only when the engine
// can drive it, and through the real engine a push of 1 N.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/TDimensionCode.h"
#include "core/TObjectStreamWriter.h"
#include "model/TActuator.h"
#include "model/TSphereBody.h"
#include "support/load_test_objects.h"

namespace actuator_test_cpp {
namespace {

using constraint_test::FormulaNumber;
using model_test::Bytes;
using model_test::Hex;
using model_test::Int32;
using model_test::operator+;
using model_test::Record;

namespace {

// The fixture supplies the two end points of an actuator and short ways to read back what the
// tests compare. The constructor registers the classes before a test builds or reads objects. The
// usual path is AddActuator, then a change through the constraint's attributes or straight on the
// element, then OnlyTerm to see what the engine would be given.
class ActuatorTest : public ::testing::Test, public constraint_test::ConstraintWorld {
protected:
    ActuatorTest() { load_test::RegisterLoadTestClasses(); }

    // A constraint of the code between ground coords at 0 and at (0, 3, 4).
    TConstraint* AddActuator(long code = 3208, int32_t id = 6) {
        // The coords are made on the first call and shared by later ones, because their ids are
        // fixed. They lie sqrt(3*3 + 4*4) = 5 apart, which is the current length the mode tests
        // expect.
        if (!a_) {
            a_ = AddCoord(100001, nullptr, 0, 0, 0);
            b_ = AddCoord(100002, nullptr, 0, 3, 4);
        }
        return AddConstraint(id, code, {a_, b_});
    }

    // The cast's result is dereferenced directly, so the constraint must hold a TActuator. Tests
    // in which the element's type is itself in question assert that first.
    static TActuator& Element(TConstraint* constraint) { return *dynamic_cast<TActuator*>(constraint->GetElement()); }

    // Collects the terms anew on each call, so the result reflects the mode and value set just
    // before. The result is a reference, and the tests finish with it before they change or
    // destroy the constraint. With no term at all, at(0) throws instead of reading past the end.
    static const EngineTerm& OnlyTerm(TConstraint* constraint) {
        constraint->CollectTerms();
        EXPECT_EQ(constraint->GetTerms().size(), 1u);
        return *constraint->GetTerms().at(0);
    }

    static TDimensionCode ValueDimension(TConstraint* constraint) {
        TFormulaField value;
        double min = 0, max = 0;
        // Starts as undefined so that a call which leaves the dimension unwritten shows up as a
        // mismatch in the caller.
        TDimensionCode dimension = kDimUndefined;
        bool editable = true;
        EXPECT_TRUE(constraint->GetFormulaAttr(TActuator::kValueAttribute, &value, &min, &max, &dimension, &editable));
        return dimension;
    }

    static bool ModeBox(TConstraint* constraint, FourCC attribute) {
        bool value = false;
        // Starts true, so the check below fails only if the attribute call reports the box as
        // locked.
        bool editable = true;
        EXPECT_TRUE(constraint->GetBoolAttr(attribute, &value, &editable));
        EXPECT_TRUE(editable);
        return value;
    }

private:
    // Null until the first AddActuator, which sets both pointers together; testing this one is
    // therefore enough.
    TCoord* a_ = nullptr;
    TCoord* b_ = nullptr;
};

TEST_F(ActuatorTest, NewActuatorPushesWithOneNewton) {
    int32_t id = 6;
    // All four codes must produce the same element, which reports 3208 whichever code asked for
    // it.
    for (long code : {3208L, 2256L, 2512L, 2768L}) {
        SCOPED_TRACE(code);
        // The id goes up with every pass, from 6 to 9, while the two coords are reused.
        TConstraint* constraint = AddActuator(code, id++);
        ASSERT_NE(dynamic_cast<TActuator*>(constraint->GetElement()), nullptr);
        EXPECT_EQ(Element(constraint).GetTypeCode(), 3208);
        const EngineTerm& term = OnlyTerm(constraint);
        // The group carries the mode number, and 0 is force; the later tests see 1, 2 and 3 here
        // for length, velocity and acceleration.
        EXPECT_EQ(term.group, 0);
        EXPECT_EQ(term.index, 0);
        EXPECT_EQ(term.kind, 0);
        EXPECT_EQ(term.value, TFormulaField(1.0));
        EXPECT_EQ(ValueDimension(constraint), kDimForce);
        EXPECT_TRUE(ModeBox(constraint, TActuator::kForceAttribute));
        EXPECT_FALSE(ModeBox(constraint, TActuator::kLengthAttribute));
        std::string kind;
        constraint->GetKindName(kind);
        EXPECT_EQ(kind, "Linear Actuator");
        // Only the constraint goes; the coords have to stay, since the next pass attaches to them
        // again.
        constraint->Destroy();
    }
    // Not yet on a constraint.
    EXPECT_EQ(TActuator().GetTypeCode(), 0);
}

// One constraint goes through all the modes in turn, so each case starts from the state the
// previous one left.
TEST_F(ActuatorTest, ModesDriveTheirQuantityAndLengthTakesTheCurrentLength) {
    TConstraint* constraint = AddActuator();
    // The group serves twice: as the mode the element must report and as the group of its engine
    // term.
    struct Case {
        FourCC box;
        int32_t group;
        TDimensionCode dimension;
        double value;  // after switching
    };
    // The order matters. Length comes first and turns the initial 1 into the measured 5, and the
    // other three then show that 5 surviving. With velocity first, its expected value would be 1.
    const Case cases[] = {
        // The length replaces the fixed value at once.
        {TActuator::kLengthAttribute, 1, kDimLength, 5.0},
        // The number stays, only its meaning changes.
        {TActuator::kVelocityAttribute, 2, kDimVelocity, 5.0},
        {TActuator::kAccelerationAttribute, 3, kDimAcceleration, 5.0},
        {TActuator::kForceAttribute, 0, kDimForce, 5.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        EXPECT_TRUE(constraint->SetBoolAttr(c.box, true));
        // Asked through the attribute as well as through GetMode, since both must agree on the
        // mode after a switch.
        EXPECT_TRUE(ModeBox(constraint, c.box));
        EXPECT_EQ(Element(constraint).GetMode(), c.group);
        EXPECT_EQ(ValueDimension(constraint), c.dimension);
        const EngineTerm& term = OnlyTerm(constraint);
        EXPECT_EQ(term.group, c.group);
        EXPECT_EQ(term.value, TFormulaField(c.value));
    }
    // Clearing a box picks no mode.
    EXPECT_FALSE(constraint->SetBoolAttr(TActuator::kVelocityAttribute, false));
    // The loop ended in force mode, and the refused call must leave it there.
    EXPECT_EQ(Element(constraint).GetMode(), TActuator::kForce);
}

// Follows the reset action through its conditions: it is on offer only in length mode, only for a
// fixed value, and only while that value differs from the current length.
TEST_F(ActuatorTest, ResetRestLengthOnlyInLengthModeAndNeverForAFormula) {
    TConstraint* constraint = AddActuator();
    const TFormulaField two(2.0);
    constraint->SetFormulaAttr(TActuator::kValueAttribute, &two);
    // Force mode: nothing to reset.
    EXPECT_FALSE(constraint->GetDoAttr(TActuator::kResetAttribute));
    // Calls the hook directly, without asking GetDoAttr first, to show that outside length mode
    // the value 2 stays even then.
    constraint->ElementHook3();
    EXPECT_EQ(static_cast<const TFormulaField&>(Element(constraint).GetValue()), two);

    // Unlike ticking the length box, SetMode leaves the value alone. It is still 2 while the
    // coords are 5 apart, which is why the reset is now on offer.
    Element(constraint).SetMode(TActuator::kLength);
    EXPECT_TRUE(constraint->GetDoAttr(TActuator::kResetAttribute));
    EXPECT_TRUE(constraint->SetDoAttr(TActuator::kResetAttribute));
    EXPECT_EQ(static_cast<const TFormulaField&>(Element(constraint).GetValue()), TFormulaField(5.0));
    // The value now equals the measured length, so there is nothing left to reset.
    EXPECT_FALSE(constraint->GetDoAttr(TActuator::kResetAttribute));

    // A formula is the user's own input and must outlive both ways of taking the length: the reset
    // is not offered, and ticking the length box below leaves the text as it was.
    const TFormulaField formula("1+0.1*sin(time)");
    constraint->SetFormulaAttr(TActuator::kValueAttribute, &formula);
    EXPECT_FALSE(constraint->GetDoAttr(TActuator::kResetAttribute));
    EXPECT_TRUE(constraint->SetBoolAttr(TActuator::kLengthAttribute, true));
    EXPECT_EQ(static_cast<const TFormulaField&>(Element(constraint).GetValue()), formula);
    // The formula also reaches the engine term as it stands, not as a number worked out
    // beforehand.
    EXPECT_EQ(OnlyTerm(constraint).value, formula);
}

TEST_F(ActuatorTest, RecordsCarryModeThenValue) {
    TConstraint* constraint = AddActuator();
    // Velocity is stored as 2, so the mode record can't be mistaken for one holding the default 0.
    Element(constraint).SetMode(TActuator::kVelocity);
    const TFormulaField speed(0.3);
    constraint->SetFormulaAttr(TActuator::kValueAttribute, &speed);
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    writer.WriteObject(constraint);
    writer.WriteEndOfObjects();
    const Bytes bytes = model_test::BytesOf(*writer.GetBuffer());
    // Record 100007 holds the type code followed by the value, so the value is in the stream
    // twice: here and in 100113 below.
    const Bytes expected = Record(100007, Int32(3208) + FormulaNumber(0.3));
    // The search returns the end iterator when the bytes are absent, hence the comparison with
    // end().
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), expected.begin(), expected.end()), bytes.end());
    // The three records are joined before the search, so a match also proves their order and that
    // nothing stands between them: the mode in 100009 comes right before the value in 100113.
    const Bytes items = Record(200300, Int32(0)) + Record(100009, Int32(2)) + Record(100113, FormulaNumber(0.3));
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), items.begin(), items.end()), bytes.end());
}

TEST_F(ActuatorTest, ReadingTakesOnlyTheModesTheEngineCanDrive) {
    struct Case {
        // Each number becomes a mode record of its own, read in this order.
        std::vector<int32_t> stored;
        int32_t mode;
    };
    // A mode outside 0 to 3 is skipped and the one held before stays. {4} leaves the default 0,
    // {1, 4} keeps 1 from the first record, and {3, 7} keeps 3.
    const Case cases[] = {
        {{2}, 2}, {{3}, 3}, {{4}, 0}, {{-1}, 0}, {{1, 4}, 1}, {{3, 7}, 3},
    };
    int32_t id = 20;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        // The value 0.5 comes from this record and must survive in every mode. That includes {1,
        // 4}, which ends in length mode: reading a mode doesn't replace the value as ticking the
        // box does.
        Bytes records = Record(100007, Int32(3208) + FormulaNumber(0.5));
        for (int32_t mode : c.stored) records = records + Record(100009, Int32(mode));
        // A fresh world for each case, so no mode carries over from the one before.
        TWorld loaded;
        model_test::ReadInto(loaded, model_test::StreamHeader() + Int32(id) + Hex("\"Cnst\" \"    \"") + records +
                                         model_test::kEnd + model_test::kEnd);
        auto* constraint = dynamic_cast<TConstraint*>(loaded.FindObjectById(id));
        ASSERT_NE(constraint, nullptr);
        ASSERT_NE(dynamic_cast<TActuator*>(constraint->GetElement()), nullptr);
        EXPECT_EQ(Element(constraint).GetMode(), c.mode);
        const EngineTerm& term = OnlyTerm(constraint);
        EXPECT_EQ(term.group, c.mode);
        EXPECT_EQ(term.value, TFormulaField(0.5));
        ++id;
    }
    // Set directly, an undrivable mode is refused as well.
    TActuator actuator;
    actuator.SetMode(4);
    EXPECT_EQ(actuator.GetMode(), TActuator::kForce);
}

// --- Through the engine

// A 2 kg body 1 m from a ground coord, no gravity, pushed apart by the new
// actuator's 1 N: it accelerates away from the ground coord at 0.5 m/s^2.
TEST_F(ActuatorTest, NewActuatorPushesTheBodyAwayThroughTheEngine) {
    // A world of its own, separate from the fixture's, holds just the objects handed to the
    // engine.
    TWorld engineWorld;
    TSphereBody* body = load_test::AddSphere(engineWorld, 3, 2.0, 1.0, 0, 0);
    auto* ground = new TCoord();
    ground->SetId(100001);
    engineWorld.AddChild(ground);
    const double origin[3] = {0, 0, 0};
    ground->SetWorldFrame(CoordinateFrame(origin));
    auto* onBody = new TCoord();
    onBody->SetId(100002);
    engineWorld.AddChild(onBody);
    // Ties the second coord to the body, so the force on that end of the actuator moves the body.
    onBody->SetBody(body, false);
    auto* constraint = new TConstraint(3208);
    constraint->SetId(6);
    engineWorld.AddChild(constraint);
    // The ground end is attached first and the body end second.
    constraint->AddAttachment(ground);
    constraint->AddAttachment(onBody);

    load_test::EngineSettingsBlock settings(3, 0.005, 0.0);
    // The number of values the engine delivers per frame. It has to include what each object
    // reports for itself, so an object added to the run must be added to this sum too.
    const long values = 13 + 2 * 7 + body->GetStateValueCount() + constraint->GetStateValueCount() +
                        ground->GetStateValueCount() + onBody->GetStateValueCount();
    load_test::EngineRun run(load_test::Describe({body, ground, onBody, constraint, &settings}), values);
    ASSERT_EQ(run.ReadResult(), 0);
    const int frames = 50;
    // Runs 51 times, for frames 0 to 50, because frame 0 counts as well and Frame(50) is read
    // below.
    for (int f = 0; f <= frames; ++f) ASSERT_EQ(run.Run(), 0);
    const std::vector<double> r = run.Frame(frames);
    const double t = frames * settings.FrameTime();
    // With a = 1 N / 2 kg = 0.5, the position is 1 + a*t*t/2 = 1 + 0.25*t*t and the speed 0.5*t.
    // After one second that would be x = 1.25 and v = 0.5.
    EXPECT_NEAR(r[0], 1.0 + 0.25 * t * t, 1e-9);
    // Value 7 is the body's velocity along x, as value 0 is its x position.
    EXPECT_NEAR(r[7], 0.5 * t, 1e-9);
}

}  // namespace

}  // namespace
}  // namespace actuator_test_cpp
