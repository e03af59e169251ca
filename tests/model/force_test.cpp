// Forces and torques: a new load, its engine block (following the body or
// not), the load shown for a frame, its direction frame, its attributes and
// its document records; and through the real engine, a force in world axes
// and one that follows a turned body.

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "core/ClassRegistry.h"
#include "core/TDimensionCode.h"
#include "core/TObjectStreamWriter.h"
#include "model/ConstraintTypeTable.h"
#include "model/ForceElement.h"
#include "model/ForceTorqueRecord.h"
#include "model/TForce.h"
#include "model/TSphereBody.h"
#include "support/load_test_objects.h"

namespace force_test_cpp {
namespace {

using constraint_test::FormulaNumber;
using constraint_test::FormulaText;
using model_test::Bytes;
using model_test::Hex;
using model_test::Int32;
using model_test::operator+;
using model_test::Record;

namespace {

// A load is attached to a coord, and its three components and the flag that makes it follow the
// body are set through numbered attributes. The load's element gives out the components, and the
// engine terms are collected from them and go stale when they change. Recorded frames are a second
// source: once a frame is restored, the magnitude comes from the history, and it returns to the
// components when that frame is erased. The tests check these paths, the exact bytes for engine
// and document, and finally a run compared with the motion worked out by hand.
const FourCC kFollowsBody(1194u);

class ForceTest : public ::testing::Test, public constraint_test::ConstraintWorld {
protected:
    // Runs before any test body, so the load classes are known when a load is built or asked for
    // by tag.
    ForceTest() { load_test::RegisterLoadTestClasses(); }

    // The world takes the new load as a child, so the returned pointer is for use and not for
    // deletion. A null coord leaves the load without an attachment.
    template <class T>
    T* AddLoad(int32_t id, TCoord* coord) {
        auto* load = new T();
        load->SetId(id);
        world.AddChild(load);
        if (coord) load->AddAttachment(coord);
        return load;
    }

    // Returns the element the load itself uses, not a copy, so what a test reads here is what the
    // load works with.
    static LoadElementBase& Element(TLoadConstraint* load) {
        LoadElementBase* element = load->GetLoadElement();
        EXPECT_NE(element, nullptr);
        return *element;
    }

    // Stores a force and a torque as the run does for a frame.
    static void StoreLoads(TConstraint* constraint, long frame, const Vector3& force, const Vector3& torque) {
        // Force first, then torque, whichever kind of load it is. A force of (3, 4, 0) without
        // torque is stored as 3, 4, 0, 0, 0, 0.
        const double values[6] = {force.x, force.y, force.z, torque.x, torque.y, torque.z};
        constraint->GetLoadHistory()->StoreFrameState(frame, values);
    }
};

TEST_F(ForceTest, NewLoadsPointUpInWorldAxes) {
    struct Case {
        TLoadConstraint* load;
        long code;
        const char* tag;
        const char* elementTag;
        const char* kind;
    };
    // The coord is on no body, which is enough for checks that do not reach the engine.
    TCoord* coord = AddCoord(100001, nullptr, 0, 0, 0);
    const Case cases[] = {
        {AddLoad<TForce>(4, coord), 3206, "forc", "FrcG", "Force"},
        {AddLoad<TTorque>(5, coord), 3213, "torq", "TrqG", "Torque"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        EXPECT_EQ(c.load->GetTypeCode(), c.code);
        EXPECT_EQ(c.load->GetClassTag(), FourCC(c.tag));
        EXPECT_TRUE(c.load->IsKindOfTag(FourCC("Cnst")));
        ASSERT_NE(c.load->GetElement(), nullptr);
        EXPECT_EQ(c.load->GetElement()->GetClassTag(), FourCC(c.elementTag));
        Vector3 components;
        EXPECT_TRUE(Element(c.load).GetComponents(components));
        // A new load is one unit along z. As it does not follow a body, that is the world's z.
        EXPECT_EQ(components, Vector3(0, 0, 1));
        EXPECT_FALSE(c.load->IsBodyRelative());
        EXPECT_EQ(c.load->GetMagnitude(), 1.0);
        std::string kind;
        c.load->GetKindName(kind);
        EXPECT_EQ(kind, c.kind);
        // A load is never split by a condition.
        EXPECT_FALSE(c.load->HasActivationCondition());
        std::string description;
        c.load->GetDescription(description, true);
        EXPECT_EQ(description.find("Split"), std::string::npos);
    }
}

TEST_F(ForceTest, RegistryMakesLoadsWithTheirElements) {
    for (const char* tag : {"forc", "torq"}) {
        SCOPED_TRACE(tag);
        // The load belongs to the pointer returned here and is in no world, so its element has to
        // come from construction alone.
        std::unique_ptr<TaggedObject> made = CreateObjectByTag(FourCC(tag));
        auto* load = dynamic_cast<TLoadConstraint*>(made.get());
        ASSERT_NE(load, nullptr);
        EXPECT_NE(load->GetLoadElement(), nullptr);
    }
    // The element codes make the load elements too.
    EXPECT_NE(dynamic_cast<ForceElement*>(CreateElementByType(3206).get()), nullptr);
    // These are the codes that GetTypeCode reports, so a type code is enough to build the matching
    // element.
    EXPECT_NE(dynamic_cast<TorqueElement*>(CreateElementByType(3213).get()), nullptr);
}

TEST_F(ForceTest, EngineBlockNamesTheLoadAndTheCoordItFollows) {
    struct Case {
        bool torque;
        bool follows;
        // The coord's id when the load follows the body, otherwise 0. The attachment record
        // further down names the coord in both cases.
        int32_t coordInRecord;
        // Forces fill places 0 to 2 and torques 3 to 5, so the y part of a torque goes to place 4.
        int32_t firstIndex;
    };
    const Case cases[] = {
        {false, false, 0, 0},
        {false, true, 100001, 0},
        {true, false, 0, 3},
        {true, true, 100001, 3},
    };
    auto* body = AddBody(2);
    TCoord* coord = AddCoord(100001, body, 0, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "torque " << c.torque << " follows " << c.follows);
        TLoadConstraint* load = c.torque ? static_cast<TLoadConstraint*>(AddLoad<TTorque>(7, coord))
                                         : static_cast<TLoadConstraint*>(AddLoad<TForce>(7, coord));
        // Two numbers around a formula, so that both encodings occur in the terms.
        const TFormulaField x(2.5), y("time"), z(-1.0);
        // The x tag of the kind under test. The y and z tags follow it directly.
        const uint32_t firstTag = c.torque ? 1191u : 1187u;
        EXPECT_TRUE(load->SetFormulaAttr(FourCC(firstTag), &x));
        EXPECT_TRUE(load->SetFormulaAttr(FourCC(firstTag + 1), &y));
        EXPECT_TRUE(load->SetFormulaAttr(FourCC(firstTag + 2), &z));
        EXPECT_TRUE(load->SetBoolAttr(kFollowsBody, c.follows));

        // All six outputs are requested for both kinds, so a force asks for its torque as well.
        Bytes states = Int32(6);
        for (const char* output : {".force.x", ".force.y", ".force.z", ".torque.x", ".torque.y", ".torque.z"})
            states = states + FormulaText(std::string("constraint[7]") + output);
        // Three terms, and in each the place number stands between two zeros, ahead of the value.
        // The y term of a torque reads 0, 4, 0, "time".
        const Bytes terms = Int32(3) + Int32(0) + Int32(c.firstIndex) + Int32(0) + FormulaNumber(2.5) + Int32(0) +
                            Int32(c.firstIndex + 1) + Int32(0) + FormulaText("time") + Int32(0) +
                            Int32(c.firstIndex + 2) + Int32(0) + FormulaNumber(-1.0);
        // The whole block is compared, so the order of the records matters as much as their
        // content.
        const Bytes expected =
            model_test::StreamHeader() + Int32(7) +
            Hex(c.torque ? "\"torq\" \"Cnst\" \"    \"" : "\"forc\" \"Cnst\" \"    \"") +
            Record(1311, Int32(1) + Int32(c.coordInRecord)) + Record(100002, Int32(1) + Int32(100001)) +
            Record(100001, terms) + Record(100004, Int32(1) + Hex(c.torque ? "\"TrqG\"" : "\"FrcG\"")) +
            Record(100010, FormulaNumber(1.0)) + Record(1600, states) + model_test::kEnd + model_test::kEnd;
        EXPECT_EQ(load_test::WriteFor(load, kEngineDescriptionPurpose), expected);
        // Frees id 7 for the next case, which builds its load under the same id.
        load->Destroy();
    }
}

TEST_F(ForceTest, ComponentsAndFlagMakeTheTermsStale) {
    TCoord* coord = AddCoord(100001, nullptr, 0, 0, 0);
    TForce* force = AddLoad<TForce>(4, coord);
    // Starts from current terms, so that a stale state further down can be put down to the setter
    // just called.
    force->CollectTerms();
    ASSERT_TRUE(force->AreTermsCurrent());
    // A new load already has 1.0 as its z component, so setting it again is accepted but changes
    // nothing.
    const TFormulaField same(1.0);
    EXPECT_TRUE(force->SetFormulaAttr(FourCC(1189u), &same));
    EXPECT_TRUE(force->AreTermsCurrent());  // nothing changed
    EXPECT_TRUE(force->SetBoolAttr(kFollowsBody, true));
    EXPECT_FALSE(force->AreTermsCurrent());
    EXPECT_TRUE(force->IsBodyRelative());

    // Clears the staleness left by the flag. Otherwise the next check would pass without the
    // component having any effect.
    force->CollectTerms();
    const TFormulaField formula("3*time");
    EXPECT_TRUE(force->SetFormulaAttr(FourCC(1187u), &formula));
    EXPECT_FALSE(force->AreTermsCurrent());
    force->CollectTerms();
    // Components that are plain numbers get a term too, and the x component comes first.
    ASSERT_EQ(force->GetTerms().size(), 3u);
    EXPECT_EQ(force->GetTerms()[0]->value, formula);
}

TEST_F(ForceTest, AttributesCarryTheDimensionAndLeaveTheKindAlone) {
    TCoord* coord = AddCoord(100001, nullptr, 0, 0, 0);
    TForce* force = AddLoad<TForce>(4, coord);
    TTorque* torque = AddLoad<TTorque>(5, coord);
    struct Case {
        TConstraint* load;
        uint32_t tag;
        TDimensionCode dimension;
        bool answered;
    };
    // Each kind answers for its own three tags and refuses the other's, so 1191 fails on a force
    // and 1187 on a torque.
    const Case cases[] = {
        {force, 1187, kDimForce, true},  {force, 1189, kDimForce, true},   {force, 1191, kDimNone, false},
        {torque, 1192, kDimTorque, true}, {torque, 1187, kDimNone, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        TFormulaField value;
        double min = 0, max = 0;
        TDimensionCode dimension = kDimNone;
        bool editable = true;
        EXPECT_EQ(c.load->GetFormulaAttr(FourCC(c.tag), &value, &min, &max, &dimension, &editable), c.answered);
        // A refused tag promises nothing about the outputs, so they are not looked at.
        if (!c.answered) continue;
        EXPECT_EQ(dimension, c.dimension);
        EXPECT_TRUE(editable);
    }

    // The kind cannot be changed: 1312 is not answered, and the freedom
    // boxes do not turn the load into a joint.
    int32_t code = 0;
    bool editable = true;
    EXPECT_FALSE(force->GetLongAttr(FourCC(1312u), &code, &editable));
    EXPECT_FALSE(force->SetLongAttr(FourCC(1312u), 2000));
    for (uint32_t box : {1091u, 1094u, 1095u, 1096u, 1099u, 1100u, 1319u}) {
        SCOPED_TRACE(box);
        bool value = true;
        editable = true;
        // The boxes are answered so that they can be shown, but reported as not editable.
        EXPECT_TRUE(force->GetBoolAttr(FourCC(box), &value, &editable));
        EXPECT_FALSE(editable);
        // The result of the setter does not matter here. What counts is that the code and the
        // element are the same afterwards.
        force->SetBoolAttr(FourCC(box), true);
        EXPECT_EQ(force->GetTypeCode(), 3206);
        EXPECT_NE(dynamic_cast<ForceElement*>(force->GetElement()), nullptr);
    }
}

TEST_F(ForceTest, FormulaComponentsGiveNoVectorAndTheRecordedLoadIsShown) {
    TCoord* coord = AddCoord(100001, nullptr, 0, 0, 0);
    TForce* force = AddLoad<TForce>(4, coord);
    const TFormulaField formula("2*time");
    // Makes the y component depend on time, while x and z remain numbers.
    force->SetFormulaAttr(FourCC(1188u), &formula);
    Vector3 components;
    // One formula among the components is enough for a false result. The numeric ones are filled
    // in all the same, so z still reads 1.
    EXPECT_FALSE(Element(force).GetComponents(components));
    EXPECT_EQ(components.z, 1.0);

    StoreLoads(force, 0, Vector3(0, 0, 7), Vector3());
    StoreLoads(force, 1, Vector3(3, 4, 0), Vector3());
    // No frame shown yet: the components.
    EXPECT_EQ(force->GetMagnitude(), 1.0);
    force->RestoreFrame(1);
    // The length of the recorded (3, 4, 0), which is sqrt(9 + 16) = 5. Storing frames alone did
    // not change the magnitude; restoring one did.
    EXPECT_EQ(force->GetMagnitude(), 5.0);
    // Frame 0 shows its recorded force too.
    force->RestoreFrame(0);
    EXPECT_EQ(force->GetMagnitude(), 7.0);
    Vector3 simulated;
    // The vector comes from the frame last restored, so it is frame 0 and no longer the newer
    // frame 1.
    EXPECT_TRUE(Element(force).GetSimulatedValue(simulated));
    EXPECT_EQ(simulated, Vector3(0, 0, 7));
}

TEST_F(ForceTest, ATorqueShowsItsRecordedTorqueFromFrameZero) {
    TCoord* coord = AddCoord(100001, nullptr, 0, 0, 0);
    TTorque* torque = AddLoad<TTorque>(4, coord);
    // The force part is filled with nines to show up if it were read by mistake: it would give a
    // magnitude of about 15.6 instead of 2.
    StoreLoads(torque, 0, Vector3(9, 9, 9), Vector3(0, 2, 0));
    torque->RestoreFrame(0);
    Vector3 simulated;
    EXPECT_TRUE(Element(torque).GetSimulatedValue(simulated));
    EXPECT_EQ(simulated, Vector3(0, 2, 0));
    EXPECT_EQ(torque->GetMagnitude(), 2.0);
}

TEST_F(ForceTest, ErasingTheShownFrameDropsTheSimulatedValue) {
    TCoord* coord = AddCoord(100001, nullptr, 0, 0, 0);
    TForce* force = AddLoad<TForce>(4, coord);
    // Frame f holds a force of 10 + f, so the magnitude tells which frame is shown: 15 for frame
    // 5, 13 for frame 3.
    for (long f = 0; f <= 5; ++f) StoreLoads(force, f, Vector3(0, 0, 10.0 + f), Vector3());
    force->RestoreFrame(5);
    EXPECT_EQ(Element(force).GetFrameIndex(), 5);
    // Keeping frames up to 5 keeps the frame shown.
    force->EraseHistoryAfter(5);
    EXPECT_EQ(force->GetMagnitude(), 15.0);
    // Removes frames 4 and 5, and with them the one shown. The element goes back to showing no
    // frame instead of falling back to frame 3.
    force->EraseHistoryAfter(3);
    EXPECT_EQ(Element(force).GetFrameIndex(), LoadElementBase::kNoFrame);
    // Starts non-zero, because a failed call must still set the vector to zero.
    Vector3 simulated(1, 1, 1);
    EXPECT_FALSE(Element(force).GetSimulatedValue(simulated));
    EXPECT_EQ(simulated, Vector3());
    // Without a frame the magnitude is that of the components again, (0, 0, 1).
    EXPECT_EQ(force->GetMagnitude(), 1.0);
}

TEST_F(ForceTest, DirectionFrameSitsAtTheCoordAndPointsAlongTheLoad) {
    auto* body = AddBody(2, 1, 2, 3);
    // The body turned a quarter turn about z: its x axis is the world's y.
    CoordinateFrame turned = body->GetWorldFrame();
    turned.SetOrientation(Orientation(0, 0, std::numbers::pi / 2));
    body->SetWorldFrame(turned);
    // Placed at the body's own origin, which is the place expected of the frame in each case
    // below.
    TCoord* coord = AddCoord(100001, body, 1, 2, 3);
    TForce* force = AddLoad<TForce>(4, coord);

    struct Case {
        Vector3 components;
        bool follows;
        // Of unit length, since the frame carries the direction and not the size of the load.
        Vector3 worldDirection;
    };
    // Straight down is the case where the frame's z axis has to turn right over. In the last case
    // the load follows the body, so its x component points along the world's y.
    const Case cases[] = {
        {Vector3(0, 0, 2), false, Vector3(0, 0, 1)},
        {Vector3(0, 3, 0), false, Vector3(0, 1, 0)},
        {Vector3(0, 0, -1), false, Vector3(0, 0, -1)},
        {Vector3(1, 1, 1), false, Vector3(1, 1, 1) * (1 / std::sqrt(3.0))},
        {Vector3(2, 0, 0), true, Vector3(0, 1, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.components.x << " " << c.components.y << " " << c.components.z);
        for (int i = 0; i < 3; ++i) {
            // Tags 1187, 1188 and 1189 are x, y and z, so the loop index picks the component.
            const TFormulaField value(c.components[i]);
            force->SetFormulaAttr(FourCC(1187u + static_cast<uint32_t>(i)), &value);
        }
        force->SetBoolAttr(kFollowsBody, c.follows);
        CoordinateFrame frame;
        force->GetDirectionFrame(frame);
        EXPECT_NEAR(frame.GetOrigin().x, 1, 1e-12);
        EXPECT_NEAR(frame.GetOrigin().y, 2, 1e-12);
        EXPECT_NEAR(frame.GetOrigin().z, 3, 1e-12);
        // The frame's z axis carries the direction: turned by the frame's orientation, (0, 0, 1)
        // must land on it. How the frame is rolled about that axis is not checked.
        Vector3 axis(0, 0, 1);
        frame.GetOrientation().RotateVector(axis);
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(axis[i], c.worldDirection[i], 1e-12) << i;
    }

    // No load, no direction: the world's axes.
    const TFormulaField zero(0.0);
    // The last case left (2, 0, 0), so clearing x makes the load zero. The flag to follow the body
    // is still set, yet the turn of the body must not show in the frame.
    force->SetFormulaAttr(FourCC(1187u), &zero);
    CoordinateFrame frame;
    force->GetDirectionFrame(frame);
    EXPECT_TRUE(frame.GetOrientation().HasZeroAngles());
}

TEST_F(ForceTest, DocumentRecordsAndRoundTrip) {
    TCoord* coord = AddCoord(100001, nullptr, 0, 0, 0);
    TTorque* torque = AddLoad<TTorque>(5, coord);
    // The y component is not set and keeps its 0.0, so the records hold a number, a default and a
    // formula.
    const TFormulaField x(0.5), z("sin(time)");
    torque->SetFormulaAttr(FourCC(1191u), &x);
    torque->SetFormulaAttr(FourCC(1193u), &z);
    torque->SetBoolAttr(kFollowsBody, true);

    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    // Header, object and end are written by hand, so the stream starts with the torque and not
    // with the rest of the world.
    writer.WriteHeader();
    writer.WriteObject(torque);
    writer.WriteEndOfObjects();
    const Bytes bytes = model_test::BytesOf(*writer.GetBuffer());
    // Active flag, type code with the components, coord, activation, the
    // root's records, then the element: its flag, then its components.
    const Bytes components = FormulaNumber(0.5) + FormulaNumber(0.0) + FormulaText("sin(time)");
    // The components occur twice, once behind the type code in 100007 and once in the element's
    // 100113, and both must hold the same values.
    const Bytes head = model_test::StreamHeader() + Int32(5) + Hex("\"torq\" \"Cnst\" \"    \"") +
                       Record(100115, Int32(1)) + Record(100007, Int32(3213) + components) +
                       Record(100002, Int32(1) + Int32(100001)) + Record(100010, FormulaNumber(1.0)) +
                       Record(10001, Int32(0)) + Record(10005, Int32(0)) + Record(200300, Int32(0)) +
                       Record(100116, Int32(1)) + Record(100113, components);
    // Stops the test if the stream is too short, because the next line would otherwise read past
    // its end.
    ASSERT_GE(bytes.size(), head.size());
    // Compares the beginning only, so what follows the element's components is left open.
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);

    TObjectStreamWriter documentWriter(nullptr, kPurposeDocument);
    // The round trip saves the whole world because the attachment can come back only if the coord
    // is loaded too.
    world.WriteObjects(documentWriter);
    TWorld loaded;
    model_test::ReadInto(loaded, model_test::BytesOf(*documentWriter.GetBuffer()));
    auto* copy = dynamic_cast<TTorque*>(loaded.FindObjectById(5));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetTypeCode(), 3213);
    // Loading must restore the right kind of element as well as the code.
    ASSERT_NE(dynamic_cast<TorqueElement*>(copy->GetElement()), nullptr);
    EXPECT_TRUE(copy->IsBodyRelative());
    EXPECT_EQ(static_cast<const TFormulaField&>(Element(copy).GetComponent(0)), x);
    EXPECT_EQ(static_cast<const TFormulaField&>(Element(copy).GetComponent(1)), TFormulaField(0.0));
    EXPECT_EQ(static_cast<const TFormulaField&>(Element(copy).GetComponent(2)), z);
    ASSERT_EQ(copy->GetAttachmentCount(), 1);
    // Attachments are counted from 1, so this is the single one.
    EXPECT_EQ(copy->GetAttachment(1)->GetId(), 100001);
}

// --- Through the engine

// A 2 kg sphere turned a quarter turn about z, pushed by a force of 1 N
// along x: in world axes it accelerates along the world's x, following the
// body along the body's x, which is the world's y.
TEST_F(ForceTest, EngineAppliesTheForceInWorldOrBodyAxes) {
    struct Case {
        bool follows;
        // 1 N on 2 kg gives 0.5, along x in world axes and along y when the force follows the
        // turned body.
        Vector3 acceleration;
    };
    for (const Case& c : {Case{false, Vector3(0.5, 0, 0)}, Case{true, Vector3(0, 0.5, 0)}}) {
        SCOPED_TRACE(c.follows);
        // A fresh world for each case, so that the second run starts from rest and not from the
        // first one's state.
        TWorld engineWorld;
        TSphereBody* sphere = load_test::AddSphere(engineWorld, 3, 2.0, 0, 0, 0);
        CoordinateFrame turned = sphere->GetWorldFrame();
        turned.SetOrientation(Orientation(0, 0, std::numbers::pi / 2));
        sphere->SetWorldFrame(turned);
        auto* coord = new TCoord();
        coord->SetId(100001);
        engineWorld.AddChild(coord);
        // The expected motion is a straight line. That holds for the following force only if it
        // acts through the centre, since a body that started to spin would take the force round
        // with it.
        coord->SetBody(sphere, false);
        auto* force = new TForce();
        force->SetId(7);
        engineWorld.AddChild(force);
        force->AddAttachment(coord);
        // A new force is (0, 0, 1), so z has to be cleared as well as x set. Otherwise the sphere
        // would also rise.
        const TFormulaField one(1.0), zero(0.0);
        force->SetFormulaAttr(FourCC(1187u), &one);
        force->SetFormulaAttr(FourCC(1189u), &zero);
        force->SetBoolAttr(kFollowsBody, c.follows);

        load_test::EngineSettingsBlock settings(3, 0.005, 0.0);
        // State values by ascending id: the sphere's, the force's, the coord's.
        const long forceEnd = 13 + 7 + sphere->GetStateValueCount() + force->GetStateValueCount();
        // The ids are 3, 7 and 100001, so the coord's values come last, and forceEnd is the index
        // just past those of the force.
        const long values = forceEnd + coord->GetStateValueCount();
        // The objects are described so that each follows what it refers to: sphere, coord, force.
        // The values come back in the order of ids instead.
        load_test::EngineRun run(load_test::Describe({sphere, coord, force, &settings}), values);
        ASSERT_EQ(run.ReadResult(), 0);
        const int frames = 20;
        // One call more than the frame number, as frame 0 takes a call of its own.
        for (int f = 0; f <= frames; ++f) ASSERT_EQ(run.Run(), 0);
        const std::vector<double> r = run.Frame(frames);
        // Frame 20 lies 20 frame times after the start.
        const double t = frames * settings.FrameTime();
        // Position, then velocity of the body's reference point.
        for (int i = 0; i < 3; ++i) {
            // Constant acceleration from rest: a * t * t / 2 for the position and a * t for the
            // velocity, which starts at entry 7. The axes without force must stay at zero.
            EXPECT_NEAR(r[static_cast<size_t>(i)], 0.5 * c.acceleration[i] * t * t, 1e-9) << i;
            EXPECT_NEAR(r[static_cast<size_t>(7 + i)], c.acceleration[i] * t, 1e-9) << i;
        }
        // The constraint's force output, in world axes, ends with its
        // torque.
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(r[static_cast<size_t>(forceEnd - 6 + i)], 2.0 * c.acceleration[i], 1e-9) << i;
    }
}

}  // namespace

}  // namespace
}  // namespace force_test_cpp
