// Coords: names and colour, the body link, the velocity of the point, the
// summed constraint loads, the engine and document records, and what
// happens when the body goes.

#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "core/TFormulaField.h"
#include "core/TObjectStreamWriter.h"
#include "model/InteractionServices.h"
#include "model/TCoord.h"
#include "model/TTrackAttribute.h"
#include "model/TWorld.h"
#include "support/model_test_objects.h"
#include "support/placement_test_objects.h"

namespace coord_test_cpp {
namespace {

using namespace placement_test;
using model_test::Bytes;
using model_test::operator+;
using model_test::Int32;
using model_test::NoticeRecorder;
using model_test::Real64;
using model_test::Record;

namespace {

constexpr double kPi = std::numbers::pi;
// Turned frames go through sines and cosines, where for example the cosine of kPi / 2 is about
// 6e-17 and not 0, so vectors are compared within this tolerance.
constexpr double kTol = 1e-12;

// Builds a frame from an origin and three angles in radians. A lone a1 turns about x and a lone a3
// about z, which is what the expected values of the tests below rely on.
CoordinateFrame Frame(double x, double y, double z, double a1 = 0, double a2 = 0, double a3 = 0) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(Orientation(a1, a2, a3), origin);
}

void ExpectVector(const Vector3& v, double x, double y, double z) {
    EXPECT_NEAR(v.x, x, kTol);
    EXPECT_NEAR(v.y, y, kTol);
    EXPECT_NEAR(v.z, z, kTol);
}

void ExpectArray(const double v[3], double x, double y, double z) { ExpectVector(Vector3(v), x, y, z); }

// Gives each test a small scene to fill. Objects are made with plain new and handed to the world
// through AddChild; no test deletes them itself, and only the test of a vanishing body calls
// Destroy.
class CoordTest : public ::testing::Test {
protected:
    void SetUp() override { RegisterPlacementTestClasses(); }

    // The id is set before the body enters the world. The body has no parent body, so its local
    // frame is also its place in the world.
    StandInBody* AddBody(int32_t id, const CoordinateFrame& frame = CoordinateFrame()) {
        auto* body = new StandInBody();
        body->SetId(id);
        world.AddChild(body);
        body->SetLocalFrame(frame);
        return body;
    }

    // The local frame is measured from the body; with a null body the coord stands on the ground
    // and the frame is its world placement. False tells SetBody to keep the local frame rather
    // than the place in the world.
    TCoord* AddCoord(int32_t id, StandInBody* body, const CoordinateFrame& local = CoordinateFrame()) {
        auto* coord = new TCoord();
        coord->SetId(id);
        world.AddChild(coord);
        coord->SetBody(body, false);
        coord->SetLocalFrame(local);
        return coord;
    }

    // Attachments keep the order of the list, and the order matters: the first one can become a
    // base coord and takes the reaction of the loads.
    StandInConstraint* AddConstraint(std::initializer_list<T3DObject*> attachments) {
        auto* constraint = new StandInConstraint();
        world.AddChild(constraint);
        for (T3DObject* a : attachments) constraint->Attach(a);
        return constraint;
    }

    // GoogleTest builds a new fixture for each test, so every test starts with an empty world and
    // can use ids such as 100001 again.
    TWorld world;
};

// Until a name is set, the name is made from the id and the description is just that name. Once
// SetName has run, the description puts the kind in front and the name in quotes.
TEST_F(CoordTest, NewCoordHasItsColourNameAndKind) {
    TCoord* coord = AddCoord(100004, nullptr);
    ColorRGB color;
    coord->GetColor(color);
    EXPECT_EQ(color, ColorRGB(0.8632, 0.0312, 0.0234));
    EXPECT_EQ(coord->GetBody(), nullptr);
    EXPECT_EQ(coord->GetName(), "coord[100004]");
    EXPECT_EQ(coord->GetClassTag(), FourCC("Poit"));
    EXPECT_TRUE(coord->IsModelObject());
    ASSERT_NE(coord->GetTrackAttribute(), nullptr);
    EXPECT_FALSE(coord->GetTrackAttribute()->IsTracking());

    std::string text;
    coord->GetKindName(text);
    EXPECT_EQ(text, "Coord");
    coord->GetDescription(text);
    EXPECT_EQ(text, "coord[100004]");

    coord->SetName("Pivot");
    coord->GetDescription(text);
    EXPECT_EQ(text, "Coord \"Pivot\"");
}

TEST_F(CoordTest, FirstAttachmentOfAJointIsABaseCoord) {
    TCoord* a = AddCoord(100001, nullptr);
    TCoord* b = AddCoord(100002, nullptr);
    StandInConstraint* spring = AddConstraint({a, b});
    // The flag is set after the coords were attached and still counts, so IsBaseCoord must not
    // rest on an answer fixed at the time of attaching.
    spring->pointToPoint = true;
    EXPECT_FALSE(a->IsBaseCoord());

    AddConstraint({a, b});  // a joint
    // One joint is enough: the coord is still first in the spring as well, and that does not take
    // the role away. The second attachment does not get it.
    EXPECT_TRUE(a->IsBaseCoord());
    EXPECT_FALSE(b->IsBaseCoord());
    std::string text;
    a->GetKindName(text);
    EXPECT_EQ(text, "Base Coord");
    a->GetDescription(text);
    EXPECT_EQ(text, "Base Coord (coord[100001])");
}

TEST_F(CoordTest, BodyLinkAnnouncesOnlyRealChanges) {
    StandInBody* body = AddBody(100001, Frame(1, 0, 0));
    StandInBody* other = AddBody(100002, Frame(0, 5, 0));
    TCoord* coord = AddCoord(100003, nullptr, Frame(2, 0, 0));
    NoticeRecorder notices;
    coord->AddObserver(&notices, true);

    // True keeps the place in the world: the coord stays at x = 2 while its local x becomes 2 - 1
    // = 1. The repeated call changes nothing and must send no second notice.
    coord->SetBody(body, true);
    coord->SetBody(body, true);
    EXPECT_EQ(notices.Count(FourCC("Body")), 1);
    EXPECT_EQ(coord->GetParent(), body);
    ExpectVector(coord->GetWorldFrame().GetOrigin(), 2, 0, 0);

    // Keeping the local frame carries the coord along with the new body.
    coord->SetBody(other, false);
    EXPECT_EQ(notices.Count(FourCC("Body")), 2);
    // The local frame (1, 0, 0) is kept and now counts from the body at (0, 5, 0), which gives (1,
    // 5, 0).
    ExpectVector(coord->GetWorldFrame().GetOrigin(), 1, 5, 0);

    // Moved away by its parent link, the coord forgets the body silently.
    coord->SetParent(body, true);
    EXPECT_EQ(coord->GetBody(), nullptr);
    EXPECT_EQ(notices.Count(FourCC("Body")), 2);
    // A move makes the engine's description stale.
    EXPECT_GE(notices.Count(FourCC("engX")), 1);
    // The recorder is a local of this test and ends before the fixture's world does, so the coord
    // must let go of its pointer first.
    coord->RemoveObserver(&notices, true);
}

TEST_F(CoordTest, VelocityOfThePoint) {
    TCoord* ground = AddCoord(100001, nullptr, Frame(3, 0, 0));
    // The nines show that GetVelocity overwrites all six values with zero for a coord on the
    // ground, instead of leaving the output as it was.
    TVelocity v(9, 9, 9, 9, 9, 9);
    ground->GetVelocity(v);
    EXPECT_EQ(v, TVelocity());

    // The linear part is expected in world axes and the angular part in the coord's own axes. In
    // the second case the offset (1, 0, 0) is turned to (0, 1, 0) in the world; spinning about z
    // gives it the velocity (-1, 0, 0), and the body's own 0.5 makes that -0.5.
    struct Case {
        const char* what;
        CoordinateFrame bodyFrame;
        CoordinateFrame coordFrame;
        TVelocity body;
        Vector3 linear;
        Vector3 angular;
    };
    const Case cases[] = {
        {"turning about z", Frame(0, 0, 0), Frame(1, 0, 0), TVelocity(0, 0, 0, 0, 0, 1), {0, 1, 0}, {0, 0, 1}},
        {"turned body adds its own velocity", Frame(4, 0, 0, 0, 0, kPi / 2), Frame(1, 0, 0),
         TVelocity(0.5, 0, 0, 0, 0, 1), {-0.5, 0, 0}, {0, 0, 1}},
        {"angular velocity in the coord's axes", Frame(0, 0, 0), Frame(0, 0, 0, 0, 0, kPi / 2),
         TVelocity(0, 0, 0, 1, 0, 0), {0, 0, 0}, {0, -1, 0}},
    };
    // All cases share one world, so the counter runs on through bodies and coords to keep the ids
    // distinct.
    int32_t id = 100010;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        StandInBody* body = AddBody(id++, c.bodyFrame);
        body->velocity = c.body;
        TCoord* coord = AddCoord(id++, body, c.coordFrame);
        TVelocity out;
        coord->GetVelocity(out);
        ExpectVector(out.linear, c.linear.x, c.linear.y, c.linear.z);
        ExpectVector(out.angular, c.angular.x, c.angular.y, c.angular.z);
    }
}

TEST_F(CoordTest, FirstAttachmentOfATwoCoordConstraintTakesTheReaction) {
    // The first coord is turned a quarter about z: loads are given in its
    // axes and come out in world axes.
    TCoord* first = AddCoord(100001, nullptr, Frame(0, 0, 0, 0, 0, kPi / 2));
    TCoord* second = AddCoord(100002, nullptr, Frame(5, 0, 0));
    StandInConstraint* joint = AddConstraint({first, second});
    joint->loadFrame = 7;
    // Given in the axes of the first coord, whose x axis points along world y, so in the world
    // this force is (0, 1, 0). The second coord receives it with this sign and the first with the
    // opposite one.
    joint->force = Vector3(1, 0, 0);
    joint->torque = Vector3(0, 0, 2);

    double f[3];
    double t[3];
    ASSERT_TRUE(first->SumConstraintLoads(7, f, t, nullptr));
    ExpectArray(f, 0, -1, 0);
    ExpectArray(t, 0, 0, -2);
    ASSERT_TRUE(second->SumConstraintLoads(7, f, t, nullptr));
    ExpectArray(f, 0, 1, 0);
    // The torque is passed on as it is. The coords lie 5 apart, yet no moment of the force over
    // that distance is added, or the z value would not stay 2.
    ExpectArray(t, 0, 0, 2);

    // In the first coord's own coordinates the turn drops out.
    ASSERT_TRUE(second->SumConstraintLoads(7, f, t, first));
    ExpectArray(f, 1, 0, 0);

    // No loads kept for the frame: nothing, and false.
    EXPECT_FALSE(second->SumConstraintLoads(3, f, t, nullptr));
    // The array still held 1 from the call before, so this shows that the sums are cleared even
    // when the answer is false.
    ExpectArray(f, 0, 0, 0);
}

TEST_F(CoordTest, LoadsOfSeveralUsersAddUp) {
    TCoord* coord = AddCoord(100001, nullptr);
    TCoord* other = AddCoord(100002, nullptr);
    StandInConstraint* pulled = AddConstraint({other, coord});
    pulled->force = Vector3(1, 2, 3);
    StandInConstraint* idle = AddConstraint({other, coord});  // all-zero loads still count as loads
    StandInConstraint* silent = AddConstraint({other, coord});
    silent->hasLoads = false;
    // The values are large on purpose: if a constraint without loads were added in, the sum would
    // be far from (1, 2, 3).
    silent->force = Vector3(100, 100, 100);
    // A single-attachment load is given in world axes and turned into the
    // coord's axes first.
    TCoord* turned = AddCoord(100003, nullptr, Frame(0, 0, 0, 0, 0, kPi / 2));
    StandInConstraint* single = AddConstraint({turned});
    single->force = Vector3(1, 0, 0);
    (void)idle;

    double f[3];
    double t[3];
    ASSERT_TRUE(coord->SumConstraintLoads(0, f, t, nullptr));
    ExpectArray(f, 1, 2, 3);
    ASSERT_TRUE(turned->SumConstraintLoads(0, f, t, turned));
    // World x seen from axes turned a quarter about z is (0, -1, 0). A sole attachment takes the
    // load with its own sign; reversed like the first of two it would be (0, 1, 0).
    ExpectArray(f, 0, -1, 0);
}

TEST_F(CoordTest, UnitReferencesAreOneInTheirDimension) {
    TCoord* coord = AddCoord(100001, nullptr);
    const std::pair<const char*, TDimensionCode> cases[] = {{"UMom", kDimMomentOfInertia},
                                                            {"UPos", kDimLength},
                                                            {"URot", kDimAngle},
                                                            {"UVel", kDimVelocity},
                                                            {"UVRt", kDimAngularVelocity}};
    for (const auto& [tag, dimension] : cases) {
        // Starts at 5 so that the 1 found below must have been written by GetAttribute, which
        // reaches the field through value.value.
        TFormulaField field(5.0);
        FormulaAttributeValue value;
        value.value = &field;
        bool readOnly = false;
        ASSERT_TRUE(coord->GetAttribute(attr_type::kFormula, FourCC(tag), &value, &readOnly)) << tag;
        EXPECT_FALSE(field.IsFormula());
        EXPECT_EQ(field.GetValue(), 1.0) << tag;
        EXPECT_EQ(value.min, 1.0);
        EXPECT_EQ(value.max, 1.0);
        EXPECT_EQ(value.dimension, dimension) << tag;
        const TFormulaField two(2.0);
        // The limits leave 1 as the only value, and writing is refused even with a valid constant.
        EXPECT_FALSE(coord->SetAttribute(attr_type::kFormula, FourCC(tag), &two)) << tag;
    }
}

TEST_F(CoordTest, SymbolSizeDefaultsWithoutASpaceManager) {
    AddCoord(100001, nullptr);
    EXPECT_EQ(GetWorldSymbolSize(&world), 1.0);
    EXPECT_EQ(GetWorldSymbolSize(world.FindObjectById(100001)), 1.0);
    // Confirms the condition under which the default size of 1 holds, for the world itself as well
    // as for an object in it.
    EXPECT_EQ(world.FindObjectByTag(FourCC("SMgr")), nullptr);
}

// --- Records

class CoordRecordTest : public CoordTest {
protected:
    // Writes a complete stream around a single object. The purpose is given for the object and may
    // differ from the one the writer was made with. EXPECT_TRUE is used because the ASSERT macros
    // cannot stand in a function that returns a value.
    Bytes WriteFor(TWorldObject* object, long purpose) {
        TObjectStreamWriter writer(nullptr, kPurposeEngine);
        writer.WriteHeader();
        EXPECT_TRUE(writer.WriteObjectFor(object, purpose));
        writer.WriteEndOfObjects();
        return model_test::BytesOf(*writer.GetBuffer());
    }
};

TEST_F(CoordRecordTest, EngineBlockGivesBodyFrameOnBodyAndBodyAgain) {
    StandInBody* body = AddBody(100001, Frame(1, 2, 3, 0.3, 0.2, 0.1));
    TCoord* coord = AddCoord(100004, body, Frame(0.5, -0.2, 0));

    // Written by hand: the block of coord 100004, class "Poit"; 50001 body
    // id; 50000 origin and the quaternion w, x, y, z of the identity turn;
    // 100000 body id; 1600 no state values.
    const Bytes frame = Real64(0.5) + Real64(-0.2) + Real64(0) + Real64(1) + Real64(0) + Real64(0) + Real64(0);
    const Bytes head = model_test::StreamHeader() + Int32(100004) + model_test::Hex("\"Poit\" \"    \"") +
                       Record(50001, Int32(100001)) + Record(50000, frame) + Record(100000, Int32(100001));
    // The first end mark closes the coord's block and the second the list of objects. The frame in
    // the block is the one on the body, without the body's own origin and turn, so a reader has to
    // combine the two.
    EXPECT_EQ(WriteFor(coord, 1031), head + Record(1600, Int32(0)) + model_test::kEnd + model_test::kEnd);
    // Assembly descriptions carry no state-value record.
    EXPECT_EQ(WriteFor(coord, 32837), head + model_test::kEnd + model_test::kEnd);

    // Other purposes are the root's: nothing written, not taken.
    TObjectStreamWriter writer(nullptr, kPurposeEngine);
    // The answer tells the caller whether the coord took the purpose, so a refusal has to be false
    // and not merely an empty block.
    EXPECT_FALSE(writer.WriteObjectFor(coord, 57634));
}

// Without a body the id is written as 0 in both places. The bytes are compared exactly and not
// within kTol, so the zeros and the one of the quaternion must come out exact in spite of the
// rounded kPi.
TEST_F(CoordRecordTest, EngineBlockOfAGroundCoordGivesItsWorldFrame) {
    TCoord* coord = AddCoord(100002, nullptr, Frame(1.5, 0, -4, kPi, 0, 0));
    // A half turn about x is the quaternion (0, 1, 0, 0).
    const Bytes frame = Real64(1.5) + Real64(0) + Real64(-4) + Real64(0) + Real64(1) + Real64(0) + Real64(0);
    const Bytes expected = model_test::StreamHeader() + Int32(100002) + model_test::Hex("\"Poit\" \"    \"") +
                           Record(50001, Int32(0)) + Record(50000, frame) + Record(100000, Int32(0)) +
                           Record(1600, Int32(0)) + model_test::kEnd + model_test::kEnd;
    EXPECT_EQ(WriteFor(coord, 1031), expected);
}

TEST_F(CoordRecordTest, DocumentReadsTheBodyAndKeepsTheLocalFrame) {
    // The body is shifted and turned so that the local and world frames of the coord differ;
    // storing the wrong one would show after reading.
    StandInBody* body = AddBody(100001, Frame(0, 0, 1, 0.5, 0, 0));
    TCoord* coord = AddCoord(100002, body, Frame(0.25, 0.5, 0.75, 0, 0.1, 0));
    coord->SetName("Hinge");
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    world.WriteObjects(writer);
    const Bytes bytes = model_test::BytesOf(*writer.GetBuffer());

    // The coord's block starts with its body, then its placement.
    const Bytes opening = Int32(100002) + model_test::Hex("\"Poit\" \"    \"") + Record(100000, Int32(100001)) +
                          Int32(50006);
    // The block lies somewhere behind the header, so its opening is searched for in the whole
    // stream. Only the number of the placement record is matched, not its content.
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), opening.begin(), opening.end()), bytes.end());

    TWorld loaded;
    model_test::ReadInto(loaded, bytes);
    auto* readCoord = dynamic_cast<TCoord*>(loaded.FindObjectById(100002));
    ASSERT_NE(readCoord, nullptr);
    // Both sides come from the loaded world: the stored id must lead to the newly read body and
    // not to the one that was written.
    EXPECT_EQ(readCoord->GetBody(), loaded.FindObjectById(100001));
    EXPECT_EQ(readCoord->GetParent(), readCoord->GetBody());
    EXPECT_EQ(readCoord->GetLocalFrame(), coord->GetLocalFrame());
    EXPECT_EQ(readCoord->GetName(), "Hinge");
}

// The id does lead to an object, but one of another class. The reference is then dropped as a
// whole, leaving neither a body nor a parent, and the coord itself is still read.
TEST_F(CoordRecordTest, ABodyReferenceToANonBodyLeavesTheCoordOnTheGround) {
    const Bytes bytes = model_test::StreamHeader() + model_test::PlainBlock(100001, model_test::kThingTag) +
                        model_test::BlockStart(100002, FourCC("Poit")) + Record(100000, Int32(100001)) +
                        model_test::kEnd + model_test::kEnd;
    TWorld loaded;
    // The stream contains a block of the plain test class, so the classes are registered before
    // reading begins.
    model_test::RegisterModelTestClasses();
    model_test::ReadInto(loaded, bytes);
    auto* coord = dynamic_cast<TCoord*>(loaded.FindObjectById(100002));
    ASSERT_NE(coord, nullptr);
    EXPECT_EQ(coord->GetBody(), nullptr);
    EXPECT_EQ(coord->GetParent(), nullptr);
}

// --- The body going away

TEST_F(CoordTest, DeletedBodyLeavesItsCoordsInPlaceOnTheGround) {
    StandInBody* body = AddBody(100001, Frame(1, 2, 3, 0.2, 0.4, 0.6));
    TCoord* a = AddCoord(100002, body, Frame(0.5, 0, 0));
    TCoord* b = AddCoord(100003, body, Frame(0, -0.5, 0.25, 1, 0, 0));
    // The world frames are copied beforehand, because after Destroy the body can no longer be
    // asked and its pointer must not be used. Had the coords merely kept their local frames, the
    // first would jump to (0.5, 0, 0).
    const CoordinateFrame aWorld = a->GetWorldFrame();
    const CoordinateFrame bWorld = b->GetWorldFrame();

    body->Destroy();
    for (auto [coord, before] : {std::pair{a, aWorld}, std::pair{b, bWorld}}) {
        EXPECT_EQ(coord->GetBody(), nullptr);
        EXPECT_EQ(coord->GetParent(), nullptr);
        ExpectVector(coord->GetWorldFrame().GetOrigin(), before.GetOrigin().x, before.GetOrigin().y,
                     before.GetOrigin().z);
    }
}

TEST_F(CoordTest, LeavingBodyIsRecordedAndPassedToTheUsers) {
    StandInBody* body = AddBody(100001);
    TCoord* coord = AddCoord(100002, body, Frame(1, 0, 0));
    TCoord* other = AddCoord(100003, nullptr);
    StandInConstraint* joint = AddConstraint({coord, other});

    RecordingAction action;
    AnnounceLeaving(body, &action);
    // The size is asserted before the entries are read. The body link is recorded first and the
    // placement second, under the numbers 100000 and 50006 that the document block also uses for
    // them. The coord on the ground adds no entry.
    ASSERT_EQ(action.changes.size(), 2u);
    EXPECT_EQ(action.changes[0], std::make_pair(static_cast<TWorldObject*>(coord), 100000L));
    EXPECT_EQ(action.changes[1], std::make_pair(static_cast<TWorldObject*>(coord), 50006L));
    ASSERT_EQ(joint->leaving.size(), 1u);
    // The joint is attached to the coord and not to the body, so it learns of the leaving body
    // through the coord, and just once.
    EXPECT_EQ(joint->leaving[0], body);
}

}  // namespace

}  // namespace
}  // namespace coord_test_cpp
