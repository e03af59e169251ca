// The joint base and the rigid joint: the limits a joint kind stands for,
// the terms handed to the engine, clamping frames into the limits within the
// engine settings' tolerances, the hooks that make a joint hold, the kind
// names, the records, and when a rigid joint may be optimised.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/CoordinateFrame.h"
#include "core/TObjectStreamWriter.h"
#include "model/TBoxBody.h"
#include "model/TRigidJoint.h"
#include "support/body_test_objects.h"
#include "support/joint_test_objects.h"

namespace joint_test_cpp {
namespace {

using joint_test::EngineTerms;
using joint_test::JointWorld;
using joint_test::TermRow;
using model_test::Bytes;
using model_test::Int32;
using model_test::operator+;
using model_test::Real64;
using model_test::Record;

namespace {

// Marks a free freedom's limits. Infinity compares equal to itself, so these limits can be checked
// with EXPECT_EQ.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kDegree = 0.017453292519943295;

// Angles are in radians and default to zero. The third turns about z, the free axis of joint code
// 2004, so Frame(0, 0, 0, 0, 0, 0.3) is a turn such a joint allows.
CoordinateFrame Frame(double x, double y, double z, double a1 = 0, double a2 = 0, double a3 = 0) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(Orientation(a1, a2, a3), origin);
}

// With the default tolerance of zero, EXPECT_NEAR demands exact equality, which is how the
// clamping tests prove that a value landed on its limit or was left untouched. Orientations are
// compared angle by angle, so the same attitude written with other angles would fail.
void ExpectFrame(const CoordinateFrame& frame, double x, double y, double z, double a1, double a2, double a3,
                 double tol = 0.0) {
    EXPECT_NEAR(frame.GetOrigin().x, x, tol);
    EXPECT_NEAR(frame.GetOrigin().y, y, tol);
    EXPECT_NEAR(frame.GetOrigin().z, z, tol);
    EXPECT_NEAR(frame.GetOrientation().GetAngle(0), a1, tol);
    EXPECT_NEAR(frame.GetOrientation().GetAngle(1), a2, tol);
    EXPECT_NEAR(frame.GetOrientation().GetAngle(2), a3, tol);
}

class JointTest : public ::testing::Test, public JointWorld {
protected:
    // Gives null when the constraint's element is not a TJointBase, so tests that depend on the
    // type assert on the result first.
    TJointBase* Joint(TConstraint* constraint) { return joint_test::ElementOf<TJointBase>(constraint); }

    // Writes the whole world for the document purpose. The bytes begin with a stream header, which
    // callers must skip before looking for a block.
    Bytes WriteDocument(TWorld& from) {
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        from.WriteObjects(writer);
        return model_test::BytesOf(*writer.GetBuffer());
    }
};

// --- Terms

TEST_F(JointTest, EachLockedFreedomBecomesOneZeroPositionTerm) {
    // A code is 2000 plus free rotations in the low bits (1 for x, 2 for y, 4 for z) plus a slot
    // axis counted in sixteens (16 for x, 32 for y, 48 for z). Freedoms 0 to 2 are the shifts and
    // 3 to 5 the turns. For example 2036 = 2000 + 32 + 4 frees 1 and 5, which leaves 0, 2, 3 and 4
    // locked.
    const struct {
        long code;
        std::vector<int32_t> locked;
    } cases[] = {
        {2000, {0, 1, 2, 3, 4, 5}},  // rigid
        {2007, {0, 1, 2}},           // spherical
        {2004, {0, 1, 2, 3, 4}},     // revolute about z
        {2002, {0, 1, 2, 3, 5}},     // revolute about y
        {2016, {1, 2, 3, 4, 5}},     // rigid on a slot along x
        {2036, {0, 2, 3, 4}},        // revolute about z on a slot along y
        {2055, {0, 1}},              // spherical on a slot along z
    };
    // Counts up so that no two of the constraints added in the loop share an id.
    int32_t id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        TConstraint* constraint = AddConstraint(id++, c.code, {});
        ASSERT_NE(Joint(constraint), nullptr);
        // One row per locked freedom, in ascending order; a free one leaves no row at all. Code
        // 2055 therefore yields just two rows, for freedoms 0 and 1.
        const std::vector<TermRow> rows = EngineTerms(constraint);
        ASSERT_EQ(rows.size(), c.locked.size());
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].group, 1);
            EXPECT_EQ(rows[i].index, c.locked[i]);
            EXPECT_EQ(rows[i].kind, 0);
            EXPECT_FALSE(rows[i].isFormula);
            EXPECT_EQ(rows[i].value, 0.0);
        }
    }
    // Code 2000 gets the derived rigid element, while a joint with a free freedom such as 2004
    // does not.
    EXPECT_NE(joint_test::ElementOf<TRigidJoint>(AddConstraint(30, 2000, {})), nullptr);
    EXPECT_EQ(joint_test::ElementOf<TRigidJoint>(AddConstraint(31, 2004, {})), nullptr);
}

TEST_F(JointTest, ConstantTermsListFreeFreedomsAsZeroVelocities) {
    TConstraint* revolute = AddConstraint(10, 2004, {});
    // Unlike the engine terms, the constant terms keep a row for each of the six freedoms. The
    // group tells them apart: 1 holds a position and 2 a velocity, so for 2004 just row 5, the
    // turn about z, is in group 2.
    revolute->CollectConstantTerms();
    const std::vector<TermRow> rows = joint_test::Rows(revolute->GetConstantTerms());
    ASSERT_EQ(rows.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(rows[i].group, i == 5 ? 2 : 1) << i;
        EXPECT_EQ(rows[i].index, i);
        EXPECT_EQ(rows[i].kind, 0);
        EXPECT_EQ(rows[i].value, 0.0);
    }
}

// --- Kind and limits

TEST_F(JointTest, JointKindFreesTheFreedomsOfItsBits) {
    // The slot is a number from 0 to 3 rather than one bit per axis: 2048 is 2000 + 48, so it
    // frees z alone and not x and y together. Likewise 2023 = 2000 + 16 + 7 frees x and all three
    // turns.
    const struct {
        long kind;
        std::vector<int> free;
    } cases[] = {
        {2016, {0}}, {2032, {1}}, {2048, {2}}, {2000, {}}, {2001, {3}}, {2023, {0, 3, 4, 5}}, {2052, {2, 5}},
        // Motors decode as having no free freedom.
        {2192, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TJointBase joint;
        joint.SetJointKind(c.kind);
        EXPECT_EQ(joint.GetJointKind(), c.kind);
        for (int i = 0; i < 6; ++i) {
            // A locked freedom has both limits at zero, and a free one runs from minus to plus
            // infinity.
            const bool isFree = std::find(c.free.begin(), c.free.end(), i) != c.free.end();
            EXPECT_EQ(joint.GetLowerLimit(i), isFree ? -kInf : 0.0) << i;
            EXPECT_EQ(joint.GetUpperLimit(i), isFree ? kInf : 0.0) << i;
        }
    }
}

TEST_F(JointTest, NewJointIsRevoluteAboutZWithEveryFreedomFreeAndKeepsItsLimitsForTheSameKind) {
    TJointBase joint;
    EXPECT_EQ(joint.GetJointKind(), 2004);
    // Limits are worked out when the kind changes. A new joint already has kind 2004, so setting
    // 2004 again returns without locking freedoms 0 to 4, and limits set by other means survive
    // too.
    joint.SetJointKind(2004);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(joint.GetLowerLimit(i), -kInf);
        EXPECT_EQ(joint.GetUpperLimit(i), kInf);
    }
}

TEST_F(JointTest, KindAttributeChangesTheKindAndMakesTheTermsStale) {
    TConstraint* constraint = AddConstraint(10, 2004, {});
    int32_t kind = 0;
    bool editable = true;
    ASSERT_TRUE(constraint->GetLongAttr(FourCC("Joit"), &kind, &editable));
    EXPECT_EQ(kind, 2004);
    // The terms are collected first so that they are known to be current; the stale state checked
    // below can then come from the attribute change alone.
    constraint->CollectTerms();
    ASSERT_TRUE(constraint->AreTermsCurrent());
    ASSERT_TRUE(constraint->SetLongAttr(FourCC("Joit"), 2048));
    EXPECT_EQ(Joint(constraint)->GetJointKind(), 2048);
    EXPECT_FALSE(constraint->AreTermsCurrent());
    // Going from 2004 to 2048 frees the shift along z and also locks the turn about z again, so
    // nothing of the old kind is left in the limits.
    EXPECT_EQ(Joint(constraint)->GetUpperLimit(2), kInf);
    EXPECT_EQ(Joint(constraint)->GetUpperLimit(5), 0.0);
}

// --- Clamping

TEST_F(JointTest, ClampingPullsOnlyWhatLiesBeyondTheTolerancesExactlyOntoTheLimits) {
    AddEngineSettings(0.001, kDegree);  // angles within 0.1 degree pass
    TJointBase* joint = Joint(AddConstraint(10, 2004, {}));
    // Each freedom is judged by itself. In the second row x = 0.002 exceeds the 0.001 tolerance
    // and goes to 0, while y = 0.0005 passes and stays. For angles 0.1 degree is about 0.00175
    // rad, so a tilt of 0.001 passes and one of 0.01 is pulled to 0; the free third angle keeps
    // its value.
    const struct {
        const char* what;
        CoordinateFrame in;
        bool changed;
        double out[6];
    } cases[] = {
        {"within the position tolerance", Frame(0.0005, -0.0009, 0.0009), false, {0.0005, -0.0009, 0.0009, 0, 0, 0}},
        {"beyond the upper limit", Frame(0.002, 0.0005, 0), true, {0, 0.0005, 0, 0, 0, 0}},
        {"beyond the lower limit", Frame(0, 0, -0.003), true, {0, 0, 0, 0, 0, 0}},
        {"turned about the free axis", Frame(0, 0, 0, 0, 0, 1.0), false, {0, 0, 0, 0, 0, 1.0}},
        {"tilted within the angle tolerance", Frame(0, 0, 0, 0.001, 0, 0.5), false, {0, 0, 0, 0.001, 0, 0.5}},
        {"tilted beyond it", Frame(0, 0, 0, 0.01, -0.02, 0.5), true, {0, 0, 0, 0, 0, 0.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Clamping works in place, so each case runs on a copy.
        CoordinateFrame frame = c.in;
        EXPECT_EQ(joint->ClampFrameToLimits(frame), c.changed);
        ExpectFrame(frame, c.out[0], c.out[1], c.out[2], c.out[3], c.out[4], c.out[5]);
    }
}

TEST_F(JointTest, WithoutEngineSettingsAnyDeviationIsClamped) {
    TJointBase* joint = Joint(AddConstraint(10, 2007, {}));
    // With no settings there is no tolerance to hide behind: even 1e-9 is pulled back. The three
    // angles are free in a spherical joint and must come through unchanged.
    CoordinateFrame frame = Frame(1e-9, 0, 0, 0.3, 0.2, 0.1);
    EXPECT_TRUE(joint->ClampFrameToLimits(frame));
    ExpectFrame(frame, 0, 0, 0, 0.3, 0.2, 0.1);
    // A frame already on the limits reports no change, so the return value means the frame was
    // altered, not merely examined.
    CoordinateFrame exact = Frame(0, 0, 0, 0.3, 0.2, 0.1);
    EXPECT_FALSE(joint->ClampFrameToLimits(exact));
}

TEST_F(JointTest, AxisAngleSurvivesACosineRoundedPastOne) {
    const Vector3 x(1, 0, 0);
    // The dot product here is one rounding step above 1, where a bare acos gives NaN and each
    // comparison with it is false. The angle has to come out as 0 for the check to succeed.
    EXPECT_TRUE(TJointBase::AxisAngleBelow(x, Vector3(1.0000000000000002, 0, 0), 1e-6));
    // The same overshoot on the negative side has to give an angle of pi, which is not below 1.
    EXPECT_FALSE(TJointBase::AxisAngleBelow(x, Vector3(-1.0000000000000002, 0, 0), 1.0));
    EXPECT_FALSE(TJointBase::AxisAngleBelow(x, Vector3(std::cos(0.01), std::sin(0.01), 0), 0.005));
    EXPECT_TRUE(TJointBase::AxisAngleBelow(x, Vector3(std::cos(0.01), std::sin(0.01), 0), 0.02));
}

// --- Condition, frames and hooks

class JointHookTest : public JointTest {
protected:
    // The second coord lies ten times the 0.001 position tolerance away from the first, so each
    // test starts with a joint that does not hold. Its 0.3 turn is about the free axis and needs
    // no correction. Coord frames are given in the world, not relative to the body at x = 1.
    void SetUp() override {
        AddEngineSettings(0.001, kDegree);
        body = AddBody(3, 1, 0, 0);
        first = AddCoord(20, nullptr, 0, 0, 0);
        // 0.01 off along x and turned about the joint's free axis.
        second = AddCoord(21, body, Frame(0.01, 0, 0, 0, 0, 0.3));
        constraint = AddConstraint(10, 2004, {first, second});
        joint = Joint(constraint);
    }
    TBodyBase* body = nullptr;
    TCoord* first = nullptr;
    TCoord* second = nullptr;
    TConstraint* constraint = nullptr;
    TJointBase* joint = nullptr;
};

TEST_F(JointHookTest, ACoordOutsideTheLimitsSplitsTheJoint) {
    EXPECT_FALSE(joint->IsConditionMet());
    EXPECT_FALSE(constraint->IsConditionMet());
    // The condition by itself changes nothing; UpdateActive is the step that carries it over into
    // the active state.
    constraint->UpdateActive(false);
    EXPECT_FALSE(constraint->IsActive());
}

TEST_F(JointHookTest, FramesGiveTheCorrectionAndTheClampedPlacement) {
    CoordinateFrame correction;
    joint->GetFrame(correction, 2);
    // Back along the coord's own axes, which are turned by 0.3 about z.
    EXPECT_NEAR(correction.GetOrigin().x, -0.01 * std::cos(0.3), 1e-15);
    // The world shift (-0.01, 0) turned by -0.3 becomes about (-0.00955, 0.00296) in the coord's
    // axes. The correction holds no turn, as the 0.3 about z is allowed.
    EXPECT_NEAR(correction.GetOrigin().y, 0.01 * std::sin(0.3), 1e-15);
    EXPECT_NEAR(correction.GetOrientation().GetAngle(2), 0.0, 1e-15);
    CoordinateFrame out;
    // Returns true for a valid index and gives the placement in the world after clamping: the
    // offset is gone, the free turn of 0.3 stays.
    EXPECT_TRUE(joint->GetConstrainedFrame(2, out));
    ExpectFrame(out, 0, 0, 0, 0, 0, 0.3, 1e-15);
    joint->GetAttachmentFrame(2, out);
    ExpectFrame(out, 0, 0, 0, 0, 0, 0.3, 1e-15);
    // The first coord sits on the ground.
    joint->GetAttachmentFrame(1, out);
    EXPECT_TRUE(out.IsIdentity());
}

TEST_F(JointHookTest, IndicesThatNameNoCoordGiveTheIdentity) {
    // Coords are counted from 1, so with two of them 0 and 3 are the nearest indices outside the
    // range.
    for (long index : {0L, 3L, -1L, 1000L}) {
        SCOPED_TRACE(index);
        // Refilled with a frame far from the identity before each call, which shows that the call
        // resets its output even when it finds no coord.
        CoordinateFrame out = Frame(5, 5, 5, 1, 1, 1);
        joint->GetFrame(out, index);
        EXPECT_TRUE(out.IsIdentity());
        out = Frame(5, 5, 5, 1, 1, 1);
        EXPECT_FALSE(joint->GetConstrainedFrame(index, out));
        EXPECT_TRUE(out.IsIdentity());
        out = Frame(5, 5, 5, 1, 1, 1);
        joint->GetAttachmentFrame(static_cast<short>(index), out);
        EXPECT_TRUE(out.IsIdentity());
    }
}

TEST_F(JointHookTest, SecondHookMovesTheCoordOntoTheJointAndRejoinsIt) {
    // Splits the joint first, so that the active state seen at the end is the work of the hook.
    constraint->UpdateActive(false);
    ASSERT_FALSE(constraint->IsActive());
    // Moves the coord alone. The body keeps its world frame, so it is the coord's place on the
    // body that changes.
    constraint->ElementHook2();
    ExpectFrame(second->GetWorldFrame(), 0, 0, 0, 0, 0, 0.3, 1e-15);
    // The body stays where it was.
    EXPECT_EQ(body->GetWorldFrame().GetOrigin().x, 1.0);
    EXPECT_TRUE(constraint->IsActive());
    EXPECT_TRUE(joint->IsConditionMet());
}

TEST_F(JointHookTest, FirstHookMovesTheBodyWithItsCoord) {
    constraint->UpdateActive(false);
    constraint->ElementHook1();
    ExpectFrame(second->GetWorldFrame(), 0, 0, 0, 0, 0, 0.3, 1e-15);
    // The body takes the same world shift as its coord, 1 - 0.01 = 0.99. Its y stays 0 because the
    // correction has no turn; one about the joint would swing a body that sits 1 away from it.
    EXPECT_NEAR(body->GetWorldFrame().GetOrigin().x, 0.99, 1e-15);
    EXPECT_NEAR(body->GetWorldFrame().GetOrigin().y, 0.0, 1e-15);
    EXPECT_TRUE(constraint->IsActive());
    EXPECT_TRUE(joint->IsConditionMet());
}

TEST_F(JointHookTest, LosingACoordFromTheListSplitsTheJoint) {
    // Puts the coord onto the joint so that the constraint can become active; otherwise the later
    // split would prove nothing.
    second->SetWorldFrame(Frame(0, 0, 0));
    constraint->UpdateActive(true);
    ASSERT_TRUE(constraint->IsActive());
    TCoord* other = AddCoord(22, body, 0, 0, 0);
    constraint->ReplaceAttachment(second, other);
    EXPECT_EQ(constraint->GetAttachment(2), other);
    // Slot 2 is filled again at once, yet the constraint still drops to inactive: the exchange
    // itself splits the joint.
    EXPECT_FALSE(constraint->IsActive());
}

// --- Kind names

TEST_F(JointTest, KindNameFollowsTheFreeFreedoms) {
    // The number of free turns picks the name, whichever axis they are about: none is rigid, one
    // revolute, three spherical. A free shift adds the slot ending, so 2036 with one of each is a
    // revolute joint on a slot.
    const struct {
        long code;
        const char* name;
    } cases[] = {
        {2000, "Rigid Joint"},        {2004, "Revolute Joint"},         {2001, "Revolute Joint"},
        {2007, "Spherical Joint"},    {2016, "Rigid Joint on Slot"},    {2036, "Revolute Joint on Slot"},
        {2055, "Spherical Joint on Slot"},
        // Two free rotations have no name.
        {2003, "unchanged"},
    };
    int32_t id = 10;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        TConstraint* constraint = AddConstraint(id++, c.code, {});
        // The joint base itself, also for the rigid code.
        constraint->SetElement(std::make_unique<TJointBase>());
        // The starting text shows whether the name was written; for 2003, with two free turns, it
        // must be left as it is.
        std::string name = "unchanged";
        Joint(constraint)->GetKindName(name);
        EXPECT_EQ(name, c.name);
    }
    std::string name;
    // Asks through the constraint and its own rigid element, where the loop above used a plain
    // joint base.
    AddConstraint(40, 2000, {})->GetKindName(name);
    EXPECT_EQ(name, "Rigid Joint");
}

// --- Records

TEST_F(JointTest, RecordsHoldTheLimitsTheKindAndTheLockedGroups) {
    TConstraint* revolute = AddConstraint(10, 2004, {});
    // The limits record is six pairs of lower and upper values in freedom order. For 2004 that is
    // five pairs of zeros and then minus and plus infinity for the turn about z.
    Bytes limits;
    for (int i = 0; i < 5; ++i) limits = limits + Real64(0.0) + Real64(0.0);
    limits = limits + Real64(-kInf) + Real64(kInf);
    EXPECT_EQ(joint_test::RecordBody(revolute, 100113), limits);
    EXPECT_EQ(joint_test::RecordBody(revolute, 100005), Int32(2004));
    // The first number says whether all shifts are locked, the second whether all turns are. One
    // free freedom is enough to clear its group: 2004 gives 1 and 0, 2016 gives 0 and 1.
    EXPECT_EQ(joint_test::RecordBody(revolute, 100006), Int32(1) + Int32(0));
    TConstraint* rigid = AddConstraint(11, 2000, {});
    EXPECT_EQ(joint_test::RecordBody(rigid, 100006), Int32(1) + Int32(1));
    TConstraint* slot = AddConstraint(12, 2016, {});
    EXPECT_EQ(joint_test::RecordBody(slot, 100006), Int32(0) + Int32(1));
}

TEST_F(JointTest, ReadingRestoresLimitsAndKind) {
    Bytes limits;
    for (int i = 0; i < 6; ++i) limits = limits + Real64(-0.5 - i) + Real64(0.25 + i);
    // Record 100007 carries a kind and limits together. Block 5 has nothing else, so its limits
    // must survive as read; block 6 follows it with a separate kind record that differs, which
    // makes the order of the records matter.
    const Bytes bytes = model_test::StreamHeader() + model_test::BlockStart(5, FourCC("Cnst")) +
                        Record(100007, Int32(2004) + limits) + model_test::kEnd +
                        model_test::BlockStart(6, FourCC("Cnst")) + Record(100007, Int32(2004) + limits) +
                        Record(100005, Int32(2032)) + Record(100006, Int32(1) + Int32(0)) + model_test::kEnd +
                        model_test::kEnd;
    TWorld loaded;
    model_test::ReadInto(loaded, bytes);
    auto* first = dynamic_cast<TConstraint*>(loaded.FindObjectById(5));
    auto* second = dynamic_cast<TConstraint*>(loaded.FindObjectById(6));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    TJointBase* joint = Joint(first);
    ASSERT_NE(joint, nullptr);
    for (int i = 0; i < 6; ++i) {
        // Each freedom has its own pair, for example -1.5 and 1.25 for freedom 1, so swapped or
        // shifted values would show. All of them are exact in binary, which allows EXPECT_EQ.
        EXPECT_EQ(joint->GetLowerLimit(i), -0.5 - i);
        EXPECT_EQ(joint->GetUpperLimit(i), 0.25 + i);
    }
    ASSERT_NE(Joint(second), nullptr);
    EXPECT_EQ(Joint(second)->GetJointKind(), 2032);
    // Kind 2032 replaces the limits read before it: freedom 1 becomes free and freedom 5 is locked
    // at 0, in place of the 5.25 from record 100007.
    EXPECT_EQ(Joint(second)->GetUpperLimit(1), kInf);
    EXPECT_EQ(Joint(second)->GetUpperLimit(5), 0.0);
}

// --- Rigid joint

class RigidJointTest : public JointTest {
protected:
    // Joins a box to the ground with code 2000. The box has dimensions but no given mass, which
    // leaves the joint free to be optimised. A failed assertion here keeps the test body from
    // running, so the tests use rigid without checking it again.
    void SetUp() override {
        ground = AddCoord(20, nullptr, 0, 0, 0);
        box = new TBoxBody();
        box->SetId(3);
        world.AddChild(box);
        const double size[3] = {1, 1, 1};
        box->SetDimensions(size);
        onBox = AddCoord(21, box, 0, 0, 0);
        constraint = AddConstraint(10, 2000, {ground, onBox});
        rigid = joint_test::ElementOf<TRigidJoint>(constraint);
        ASSERT_NE(rigid, nullptr);
    }

    // Tags 1226 and 1225 are two views of one choice, optimised and measurable, and must read as
    // opposites. Both are editable or locked together, depending on whether the joint may be
    // optimised at all.
    void ExpectOptimized(bool optimized, bool enabled) {
        for (FourCC tag : {FourCC(1226u), FourCC(1225u)}) {
            bool value = !optimized;
            bool editable = true;
            ASSERT_TRUE(constraint->GetBoolAttr(tag, &value, &editable)) << tag.ToString();
            EXPECT_EQ(value, tag == FourCC(1226u) ? optimized : !optimized);
            EXPECT_EQ(editable, enabled);
        }
    }

    // The block of the constraint in the engine description.
    std::vector<body_test::ParsedRecord> EngineRecords() {
        TObjectStreamWriter writer(nullptr, kPurposeEngine);
        // Writes this one constraint without a stream header, so the search for block 10 starts at
        // offset 0, unlike in a document.
        writer.WriteObjectFor(constraint, kEngineDescriptionPurpose);
        writer.WriteEndOfObjects();
        return body_test::BlockRecords(model_test::BytesOf(*writer.GetBuffer()), 0, 10);
    }

    TCoord* ground = nullptr;
    TBoxBody* box = nullptr;
    TCoord* onBox = nullptr;
    TConstraint* constraint = nullptr;
    TRigidJoint* rigid = nullptr;
};

TEST_F(RigidJointTest, NewRigidJointIsOptimizedAndTellsTheEngine) {
    EXPECT_FALSE(rigid->IsMeasurable());
    ExpectOptimized(true, true);
    const auto records = EngineRecords();
    ASSERT_FALSE(records.empty());
    // The optimise flag must be the first record of the block, with 1 for optimised.
    EXPECT_EQ(records.front().kind, 100012);
    EXPECT_EQ(body_test::BodyOf(records, 100012), Int32(1));

    ASSERT_TRUE(constraint->SetBoolAttr(FourCC(1225u), true));
    EXPECT_TRUE(rigid->IsMeasurable());
    ExpectOptimized(false, true);
    EXPECT_EQ(body_test::BodyOf(EngineRecords(), 100012), Int32(0));
    // Switching one flag on switches the other off, so either tag can be used to go back and
    // forth.
    ASSERT_TRUE(constraint->SetBoolAttr(FourCC(1226u), true));
    EXPECT_FALSE(rigid->IsMeasurable());
}

TEST_F(RigidJointTest, DocumentsCarryTheMeasurableFlagBeforeTheLimits) {
    // Measurable is not the state of a new rigid joint, so finding it after loading shows that it
    // came from the record.
    ASSERT_TRUE(constraint->SetBoolAttr(FourCC(1225u), true));
    const Bytes bytes = WriteDocument(world);
    const auto records = body_test::BlockRecords(bytes, model_test::StreamHeader().size(), 10);
    const std::vector<long> kinds = body_test::Kinds(records);
    const auto measurable = std::find(kinds.begin(), kinds.end(), 100011L);
    ASSERT_NE(measurable, kinds.end());
    // Compares positions within the block: the flag has to be written ahead of the limits.
    EXPECT_LT(measurable - kinds.begin(), std::find(kinds.begin(), kinds.end(), 100113L) - kinds.begin());
    EXPECT_EQ(body_test::BodyOf(records, 100011), Int32(1));

    TWorld loaded;
    model_test::ReadInto(loaded, bytes);
    auto* again = dynamic_cast<TConstraint*>(loaded.FindObjectById(10));
    ASSERT_NE(again, nullptr);
    auto* rigidAgain = joint_test::ElementOf<TRigidJoint>(again);
    ASSERT_NE(rigidAgain, nullptr);
    EXPECT_TRUE(rigidAgain->IsMeasurable());
}

TEST_F(RigidJointTest, BodiesWithAFormulaMassCannotBeOptimized) {
    ASSERT_TRUE(box->SetBoolAttr(FourCC(1018u), true));  // mass given
    // The formula works out to a constant 2, but being a formula is what counts, not its value.
    box->SetMass(TFormulaField("2*1"));
    EXPECT_FALSE(rigid->CanOptimize());
    ExpectOptimized(false, false);
    // The request is accepted without error and has no effect: the joint stays measurable, both
    // tags stay locked and the engine is still told 0.
    ASSERT_TRUE(constraint->SetBoolAttr(FourCC(1226u), true));
    EXPECT_TRUE(rigid->IsMeasurable());
    ExpectOptimized(false, false);
    EXPECT_EQ(body_test::BodyOf(EngineRecords(), 100012), Int32(0));
}

TEST_F(RigidJointTest, AJointThatASplitConditionGovernsCannotBeOptimized) {
    // Even a condition that is the constant 1 rules out optimising, since the presence of a
    // formula decides and not its result.
    constraint->GetActivationField().SetFormula("(1.0)");
    EXPECT_FALSE(rigid->CanOptimize());
    ExpectOptimized(false, false);
    EXPECT_EQ(body_test::BodyOf(EngineRecords(), 100012), Int32(0));
}

}  // namespace

}  // namespace
}  // namespace joint_test_cpp
