// The vectors bodies and coords show: their flags and what changing them
// announces, the state variables they ask of the engine, the values they keep
// per frame in a run of our real engine, and their records in documents and
// engine descriptions.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/AttributeHandler.h"
#include "core/CVException.h"
#include "core/EngineApi.h"
#include "core/FileLayer.h"
#include "core/MemoryBlock.h"
#include "core/StringTable.h"
#include "core/TFormulaField.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamWriter.h"
#include "core/TWorldObject.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "model/TCoord.h"
#include "model/TGravity.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "render/RenderClasses.h"
#include "render/camera/TVectorDisplay.h"
#include "scripted_engine.h"
#include "support/camera_test_support.h"

namespace vector_display_test_cpp {
namespace {

namespace {

using camera_test::NoticeRecorder;

// Collects the requested expressions in the order they arrive, so a test can compare both their
// text and their order.
class TextList : public StateRequestList {
public:
    void AddStateVariable(const std::string& text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

// Copies the first bytes out, so the result stays valid after the block is gone. The length must
// not exceed what the block holds.
std::vector<uint8_t> BlockBytes(const MemoryBlock& block, long length) {
    const auto* data = static_cast<const uint8_t*>(block.Data());
    return std::vector<uint8_t>(data, data + length);
}

// How often a record of that kind opens in the bytes (kind as a big-endian
// 32-bit number).
long CountRecordKind(const std::vector<uint8_t>& bytes, long kind) {
    // The shifts fix the byte order whatever the machine's own is: a kind of 0x0102 would give the
    // bytes 0, 0, 1, 2.
    const uint8_t key[4] = {static_cast<uint8_t>(kind >> 24), static_cast<uint8_t>(kind >> 16),
                            static_cast<uint8_t>(kind >> 8), static_cast<uint8_t>(kind)};
    long count = 0;
    // Compares raw bytes at every offset and does not follow the record structure. After a match
    // the search moves on by a single byte, and it ends when std::search returns the end.
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), key, key + 4)) != bytes.end(); ++at) ++count;
    return count;
}

// Every frames record's count set to `count` (kind and length 4 as the
// writer puts them in front of it, big-endian).
std::vector<uint8_t> WithFrameCounts(std::vector<uint8_t> bytes, long kind, uint32_t count) {
    // The length is part of the key, so only records of that kind with a length of 4 match, and
    // the count starts right behind the eight key bytes.
    const uint8_t key[8] = {static_cast<uint8_t>(kind >> 24), static_cast<uint8_t>(kind >> 16),
                            static_cast<uint8_t>(kind >> 8), static_cast<uint8_t>(kind), 0, 0, 0, 4};
    long patched = 0;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), key, key + 8)) != bytes.end(); ++at) {
        // Writes the highest byte first: 0x7FFFFFFF becomes 7F, FF, FF, FF.
        for (int i = 0; i < 4; ++i) at[8 + i] = static_cast<uint8_t>(count >> (24 - 8 * i));
        ++patched;
    }
    // Without a match the bytes would come back unchanged, and the calling test would pass or fail
    // on an undamaged document.
    EXPECT_GT(patched, 0) << kind;
    return bytes;
}

// Gives each test a new document with the linked engine current. The world and history pointers
// lead into that document and are of no use once TearDown has reset it.
class VectorDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterRenderClasses();
        // The engine interface is handed over by address, so api_ has to stay alive until TearDown
        // sets the current one back to null.
        EngineApi::SetCurrent(&api_);
        document = std::make_unique<C3DDoc>();
        world = &document->GetWorld();
        history = dynamic_cast<KHistory*>(world->FindObjectByTag(FourCC("Hist")));
        // A fatal failure here ends SetUp and keeps the test body from running, so the tests can
        // use history without checking it again.
        ASSERT_NE(history, nullptr);
        // Frames of 20 ms in fixed steps of 1 ms.
        auto* settings = dynamic_cast<TEngineSettings*>(world->FindObjectByTag(FourCC("KEng")));
        ASSERT_NE(settings, nullptr);
        EXPECT_TRUE(settings->SetBoolAttr(FourCC(1154u), true));
        // 0.02 s over 20 steps gives the 1 ms step.
        EXPECT_TRUE(settings->SetRealAttr(FourCC(201u), 0.02));
        EXPECT_TRUE(settings->SetLongAttr(FourCC(1327u), 20));
    }
    void TearDown() override {
        // The document goes first, while the engine interface it ran with is still current.
        document.reset();
        EngineApi::SetCurrent(nullptr);
    }

    // Adds a sphere of the given mass, 0.1 in radius, at a height of 1 on the z axis. The id
    // matters to the callers: it appears in the engine expressions and finds the ball again in a
    // reopened document. The returned pointer is for use only; no test deletes it.
    TSphereBody* AddBall(int32_t id, double mass) {
        auto* ball = new TSphereBody();
        ball->SetId(id);
        world->AddChild(ball);
        EXPECT_TRUE(ball->SetBoolAttr(FourCC(1018u), true));  // mass given
        ball->SetMass(TFormulaField(mass));
        ball->SetRadius(0.1);
        const double at[3] = {0.0, 0.0, 1.0};
        ball->SetWorldFrame(CoordinateFrame(at));
        return ball;
    }
    TCoord* AddCoord(int32_t id) {
        auto* coord = new TCoord();
        coord->SetId(id);
        world->AddChild(coord);
        return coord;
    }

    // Takes as many bytes as the stream reports as its length, not the size of the block. It can
    // be called again after a change to get the new state.
    std::vector<uint8_t> Save() {
        MemoryBlock block;
        TMemoryStream saved(block);
        document->Serialize(saved, C3DDoc::ArchiveDirection::Store);
        return BlockBytes(block, saved.GetLength());
    }
    // Loads a second, independent document from a copy of the bytes, so the same bytes can be used
    // again. Its objects are different ones from the fixture's and have to be looked up by id. An
    // exception from loading passes through to the caller, and the half-loaded document is freed
    // on the way.
    std::unique_ptr<C3DDoc> Reopen(const std::vector<uint8_t>& bytes) {
        MemoryHandle copy = NewMemoryHandle(static_cast<long>(bytes.size()));
        std::memcpy(copy->Data(), bytes.data(), bytes.size());
        TMemoryStream input(std::move(copy));
        auto reopened = std::make_unique<C3DDoc>();
        reopened->Serialize(input, C3DDoc::ArchiveDirection::Load);
        return reopened;
    }

    EngineApi api_ = LinkedEngineApi();
    std::unique_ptr<C3DDoc> document;
    TWorld* world = nullptr;
    KHistory* history = nullptr;
};

// Nothing here creates a display: adding the ball or the coord to the world is enough for
// FindVectorDisplay to find one of the matching type.
TEST_F(VectorDisplayTest, EveryBodyAndCoordCarriesOneAndItsFlagsAreTheOwnersAttributes) {
    TSphereBody* ball = AddBall(100001, 1.0);
    TCoord* coord = AddCoord(100002);
    auto* bodyVectors = dynamic_cast<TBodyVectorDisplay*>(FindVectorDisplay(ball));
    auto* coordVectors = dynamic_cast<TPointVectorDisplay*>(FindVectorDisplay(coord));
    ASSERT_NE(bodyVectors, nullptr);
    ASSERT_NE(coordVectors, nullptr);
    EXPECT_EQ(bodyVectors->GetBody(), ball);
    EXPECT_EQ(coordVectors->GetCoord(), coord);
    // No frame has been shown yet, which reads as -1 because 0 is a real frame.
    EXPECT_EQ(bodyVectors->GetCurrentFrame(), -1);

    using namespace vector_attributes;
    // Pairs each attribute number with the getter that must follow it, so a number wired to the
    // wrong flag fails under its own trace.
    const struct {
        unsigned attribute;
        bool (TVectorDisplay::*get)() const;
    } flags[] = {{kShowVelocity, &TVectorDisplay::GetShowVelocity},
                 {kShowAcceleration, &TVectorDisplay::GetShowAcceleration},
                 {kShowRotVelocity, &TVectorDisplay::GetShowRotVelocity},
                 {kShowRotAcceleration, &TVectorDisplay::GetShowRotAcceleration},
                 {kShowForce, &TVectorDisplay::GetShowForce},
                 {kShowTorque, &TVectorDisplay::GetShowTorque}};
    for (const auto& flag : flags) {
        SCOPED_TRACE(flag.attribute);
        bool value = true;
        bool editable = false;
        ASSERT_TRUE(ball->GetBoolAttr(FourCC(flag.attribute), &value, &editable));
        EXPECT_FALSE(value);
        // The flag is set on the coord through the attribute and read from its display. The ball's
        // display must stay off, which shows that the two owners share no state.
        ASSERT_TRUE(coord->SetBoolAttr(FourCC(flag.attribute), true));
        EXPECT_TRUE((coordVectors->*flag.get)());
        EXPECT_FALSE((bodyVectors->*flag.get)());
    }
    // Showing velocities keeps a run; the engine's vectors do not.
    for (TWorldObject* shown : {static_cast<TWorldObject*>(ball), static_cast<TWorldObject*>(coord)}) {
        EXPECT_TRUE(NoRewindAttributeSet::Keeps(FourCC(kShowVelocity), *shown));
        EXPECT_TRUE(NoRewindAttributeSet::Keeps(FourCC(kShowRotVelocity), *shown));
        EXPECT_FALSE(NoRewindAttributeSet::Keeps(FourCC(kShowForce), *shown));
    }
}

// Which vectors come from the engine depends on the owner: the two accelerations for a coord,
// force and torque for a body. Only those change the owner's number of state values.
TEST_F(VectorDisplayTest, FlagChangesAnnounceVecdAndEngineVectorsAlsoEngX) {
    TSphereBody* ball = AddBall(100001, 1.0);
    TCoord* coord = AddCoord(100002);
    TVectorDisplay* bodyVectors = FindVectorDisplay(ball);
    TVectorDisplay* coordVectors = FindVectorDisplay(coord);
    ASSERT_TRUE(bodyVectors && coordVectors);

    const struct {
        const char* name;
        TVectorDisplay* item;
        TWorldObject* owner;
        void (TVectorDisplay::*set)(bool);
        bool engine;
    } cases[] = {
        {"coord velocity", coordVectors, coord, &TVectorDisplay::SetShowVelocity, false},
        {"coord rot velocity", coordVectors, coord, &TVectorDisplay::SetShowRotVelocity, false},
        {"coord acceleration", coordVectors, coord, &TVectorDisplay::SetShowAcceleration, true},
        {"coord rot acceleration", coordVectors, coord, &TVectorDisplay::SetShowRotAcceleration, true},
        {"coord force", coordVectors, coord, &TVectorDisplay::SetShowForce, false},
        {"coord torque", coordVectors, coord, &TVectorDisplay::SetShowTorque, false},
        {"body velocity", bodyVectors, ball, &TVectorDisplay::SetShowVelocity, false},
        {"body acceleration", bodyVectors, ball, &TVectorDisplay::SetShowAcceleration, false},
        {"body rot acceleration", bodyVectors, ball, &TVectorDisplay::SetShowRotAcceleration, false},
        {"body force", bodyVectors, ball, &TVectorDisplay::SetShowForce, true},
        {"body torque", bodyVectors, ball, &TVectorDisplay::SetShowTorque, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new recorder for each case, so the counts start at zero.
        NoticeRecorder notices;
        c.owner->AddObserver(&notices, true);
        // Taken anew in each case because the flags of earlier cases stay on. The coord's
        // rotational acceleration starts from a count that already includes the 3 values of its
        // acceleration.
        const long before = c.owner->GetStateValueCount();
        (c.item->*c.set)(false);  // already off
        EXPECT_TRUE(notices.tags.empty());
        (c.item->*c.set)(true);
        EXPECT_EQ(notices.Count("Vecd"), 1);
        EXPECT_EQ(notices.Count("engX"), c.engine ? 1 : 0);
        // An engine vector adds one state value for each of x, y and z.
        EXPECT_EQ(c.owner->GetStateValueCount(), before + (c.engine ? 3 : 0));
        (c.item->*c.set)(true);
        // Setting a flag that is already on is silent, so the count is still 1 from the step
        // before.
        EXPECT_EQ(notices.Count("Vecd"), 1);
        // The recorder is a local and must be taken off the owner before it goes out of scope. The
        // checks above are all non-fatal, so a failed one cannot skip this.
        c.owner->RemoveObserver(&notices, true);
    }
}

// Follows six values through their whole life: requested as text, stored for a frame, restored,
// loaded back and erased. The order of the request is the order of the stored values, so a change
// to one needs the same change to the other.
TEST_F(VectorDisplayTest, EngineVectorsAskForTheirStateVariablesInOrder) {
    TSphereBody* ball = AddBall(100001, 1.0);
    TCoord* coord = AddCoord(100002);
    TVectorDisplay* bodyVectors = FindVectorDisplay(ball);
    TVectorDisplay* coordVectors = FindVectorDisplay(coord);
    bodyVectors->SetShowForce(true);
    bodyVectors->SetShowTorque(true);
    coordVectors->SetShowAcceleration(true);
    coordVectors->SetShowRotAcceleration(true);

    TextList bodyTexts;
    // The result is the number of values asked for: three for force, then three for torque. The
    // force is requested as acceleration times mass, while torque is requested only as the angular
    // acceleration.
    EXPECT_EQ(bodyVectors->RequestStateVariables(&bodyTexts), 6);
    EXPECT_EQ(bodyTexts.texts, (std::vector<std::string>{"body[100001].a.x * body[100001].mass",
                                                          "body[100001].a.y * body[100001].mass",
                                                          "body[100001].a.z * body[100001].mass",
                                                          "body[100001].alf.x", "body[100001].alf.y",
                                                          "body[100001].alf.z"}));
    TextList coordTexts;
    EXPECT_EQ(coordVectors->RequestStateVariables(&coordTexts), 6);
    EXPECT_EQ(coordTexts.texts,
              (std::vector<std::string>{"coord[100002].a.x", "coord[100002].a.y", "coord[100002].a.z",
                                        "coord[100002].alf.x", "coord[100002].alf.y", "coord[100002].alf.z"}));

    // Stored, restored and loaded back in that order; nothing reads as
    // anything but zero before.
    auto* points = dynamic_cast<TPointVectorDisplay*>(coordVectors);
    auto* bodies = dynamic_cast<TBodyVectorDisplay*>(bodyVectors);
    for (TVectorDisplay* item : {bodyVectors, coordVectors}) {
        for (auto get : {&TVectorDisplay::GetAcceleration, &TVectorDisplay::GetRotAcceleration,
                         &TVectorDisplay::GetForce}) {
            const Vector3 v = (item->*get)();
            EXPECT_EQ(v.x, 0.0);
            EXPECT_EQ(v.y, 0.0);
            EXPECT_EQ(v.z, 0.0);
        }
    }
    // No frame is stored at all here, so reading frame 5 or 0 has to give zero instead of reaching
    // past the end.
    EXPECT_EQ(points->GetStoredAcceleration(5).Length(), 0.0);
    EXPECT_EQ(bodies->GetStoredForce(0).Length(), 0.0);

    const double values[6] = {1, 2, 3, 4, 5, 6};
    // Frame 2 is stored without 0 and 1. Values 1 to 3 are the acceleration and 4 to 6 the
    // rotational acceleration, hence the z of 3 and the x of 4 after the restore.
    EXPECT_EQ(coordVectors->StoreFrameState(2, values), 6);
    coordVectors->RestoreFrame(2);
    EXPECT_EQ(coordVectors->GetAcceleration().z, 3.0);
    EXPECT_EQ(coordVectors->GetRotAcceleration().x, 4.0);
    double loaded[6] = {};
    EXPECT_EQ(coordVectors->LoadFrameState(2, loaded), 6);
    EXPECT_TRUE(std::equal(loaded, loaded + 6, values));
    // Frame 1 was skipped over by the store and reads as zero.
    EXPECT_EQ(points->GetStoredAcceleration(1).Length(), 0.0);
    // Frames 0 and 1 remain, which makes two, although neither was ever stored by a call of its
    // own.
    coordVectors->EraseHistoryAfter(1);
    EXPECT_EQ(points->GetStoredFrameCount(), 2);
    // Restoring the erased frame must replace the current values by zero and not leave the 3.0
    // from the earlier restore.
    coordVectors->RestoreFrame(2);
    EXPECT_EQ(coordVectors->GetAcceleration().Length(), 0.0);
}

TEST_F(VectorDisplayTest, AFreeBodysForceIsItsWeightAtEveryFrameAndItsTorqueZero) {
    auto* gravity = dynamic_cast<TGravity*>(world->FindObjectByTag(FourCC("Grav")));
    ASSERT_NE(gravity, nullptr);
    // The three components differ, so exchanged axes show up, and none is zero, because the
    // tolerances below are relative and would shrink to nothing.
    gravity->SetGravityVector(1.0, -2.0, -9.0);
    // Read back from the object, so the expected force follows what it holds. With the values set
    // above and a mass of 2 that is (2, -4, -18).
    const Vector3 g = gravity->GetGravityVector();
    TSphereBody* ball = AddBall(100001, 2.0);
    auto* vectors = dynamic_cast<TBodyVectorDisplay*>(FindVectorDisplay(ball));
    ASSERT_NE(vectors, nullptr);
    // Both flags are set before the run, since the frames hold only the vectors that were asked
    // for while it was computed.
    vectors->SetShowForce(true);
    vectors->SetShowTorque(true);

    // Stops the test if the run fails, as every check below reads its frames.
    ASSERT_TRUE(history->RunTo(10, false));
    // Frame 0 is the state the run started from; the engine computed 1 to 10.
    ASSERT_EQ(vectors->GetStoredFrameCount(), 11);
    for (long f = 1; f <= 10; ++f) {
        SCOPED_TRACE(f);
        // Kept from the stored frames before going to the frame, then compared with what the
        // display shows there. The two ways of reading must agree.
        const Vector3 force = vectors->GetStoredForce(f);
        EXPECT_NEAR(force.x, 2.0 * g.x, 1e-6 * std::fabs(2.0 * g.x));
        EXPECT_NEAR(force.y, 2.0 * g.y, 1e-6 * std::fabs(2.0 * g.y));
        EXPECT_NEAR(force.z, 2.0 * g.z, 1e-6 * std::fabs(2.0 * g.z));
        // Exactly zero and not merely close: nothing touches the ball, so nothing turns it.
        EXPECT_EQ(vectors->GetStoredRotAcceleration(f).Length(), 0.0);
        history->GoToFrame(f);
        EXPECT_EQ(vectors->GetCurrentFrame(), f);
        EXPECT_NEAR((vectors->GetForce() - force).Length(), 0.0, 1e-12);
        EXPECT_NEAR(vectors->GetTorque().Length(), 0.0, 1e-12);
    }

    // The frames go with a document save but never to the engine.
    const std::vector<uint8_t> saved = Save();
    // All 11 frames of the one body go into a single record.
    EXPECT_EQ(CountRecordKind(saved, TBodyVectorDisplay::kFramesRecord), 1);
    TObjectStreamWriter engine(nullptr, kPurposeEngine);
    engine.WriteHeader();
    // Writes the same ball as the save did, this time for the engine, so a missing record is due
    // to the purpose and not to an empty display.
    ASSERT_TRUE(engine.WriteObjectFor(ball, kEngineDescriptionPurpose));
    engine.WriteEndOfObjects();
    const std::vector<uint8_t> description = BlockBytes(*engine.GetBuffer(), engine.GetBuffer()->GetSize());
    EXPECT_EQ(CountRecordKind(description, TBodyVectorDisplay::kFramesRecord), 0);
    EXPECT_EQ(CountRecordKind(description, TVectorDisplay::kMotionFlagsRecord), 0);

    // The reopened document has not run, so its 11 frames can only come from the file.
    std::unique_ptr<C3DDoc> reopened = Reopen(saved);
    auto* copy = dynamic_cast<TBodyVectorDisplay*>(
        FindVectorDisplay(reopened->GetWorld().FindObjectById(100001)));
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(copy->GetShowForce());
    EXPECT_TRUE(copy->GetShowTorque());
    ASSERT_EQ(copy->GetStoredFrameCount(), 11);
    EXPECT_NEAR(copy->GetStoredForce(7).z, 2.0 * g.z, 1e-6 * std::fabs(2.0 * g.z));
}

// Every second flag or so is on, a mixed pattern in which two exchanged flags would be noticed.
TEST_F(VectorDisplayTest, FlagRecordsReadBackThroughTheSetters) {
    TCoord* coord = AddCoord(100002);
    TVectorDisplay* vectors = FindVectorDisplay(coord);
    vectors->SetShowVelocity(true);
    vectors->SetShowRotAcceleration(true);
    vectors->SetShowTorque(true);
    // Three values are enough: of the coord's shown vectors only the rotational acceleration comes
    // from the engine. The temporary vector lives until the call has returned.
    vectors->StoreFrameState(0, std::vector<double>{0, 0, 0.5}.data());

    std::unique_ptr<C3DDoc> reopened = Reopen(Save());
    TWorldObject* copy = reopened->GetWorld().FindObjectById(100002);
    ASSERT_NE(copy, nullptr);
    auto* read = dynamic_cast<TPointVectorDisplay*>(FindVectorDisplay(copy));
    ASSERT_NE(read, nullptr);
    EXPECT_TRUE(read->GetShowVelocity());
    EXPECT_FALSE(read->GetShowAcceleration());
    EXPECT_FALSE(read->GetShowRotVelocity());
    EXPECT_TRUE(read->GetShowRotAcceleration());
    EXPECT_FALSE(read->GetShowForce());
    EXPECT_TRUE(read->GetShowTorque());
    ASSERT_EQ(read->GetStoredFrameCount(), 1);
    EXPECT_EQ(read->GetStoredRotAcceleration(0).z, 0.5);
    // Acceleration was not shown and has no values in the frame, so it must read as zero and not
    // pick up the 0.5 stored for the other vector.
    EXPECT_EQ(read->GetStoredAcceleration(0).Length(), 0.0);
}

// A damaged document a fuzzing session found: a frames record of a display
// that shows no vector claims two billion frames, each of which holds
// nothing. The count must neither be walked through nor stored; where a
// vector is shown, the same claim runs into the end of the data.
TEST_F(VectorDisplayTest, AFrameCountIsBelievedOnlyAsFarAsTheDataHoldsFrames) {
    AddBall(100001, 1.0);
    AddCoord(100002);
    // Neither display shows a vector in this save, so its frames hold no values and the data alone
    // sets no limit to a count.
    const std::vector<uint8_t> saved = Save();
    // 0x7FFFFFFF is the largest positive count in a signed 32-bit number. The two kinds are
    // patched one after the other, the second on top of the first.
    std::vector<uint8_t> damaged = WithFrameCounts(saved, TPointVectorDisplay::kFramesRecord, 0x7FFFFFFFu);
    damaged = WithFrameCounts(damaged, TBodyVectorDisplay::kFramesRecord, 0x7FFFFFFFu);

    std::unique_ptr<C3DDoc> reopened = Reopen(damaged);
    auto* coord = dynamic_cast<TPointVectorDisplay*>(FindVectorDisplay(reopened->GetWorld().FindObjectById(100002)));
    auto* ball = dynamic_cast<TBodyVectorDisplay*>(FindVectorDisplay(reopened->GetWorld().FindObjectById(100001)));
    ASSERT_NE(coord, nullptr);
    ASSERT_NE(ball, nullptr);
    // The claimed count is dropped and the document still loads.
    EXPECT_EQ(coord->GetStoredFrameCount(), 0);
    EXPECT_EQ(ball->GetStoredFrameCount(), 0);
    EXPECT_EQ(coord->GetStoredAcceleration(7).Length(), 0.0);

    // Changes the fixture's own coord, not the reopened one, and saves again. Each claimed frame
    // now needs three values, which the file cannot supply.
    FindVectorDisplay(world->FindObjectById(100002))->SetShowAcceleration(true);
    const std::vector<uint8_t> shown = WithFrameCounts(Save(), TPointVectorDisplay::kFramesRecord, 0x7FFFFFFFu);
    // Two refusals count: the document error with this one code, or a file exception for the end
    // of the data. Another code or cause leaves this false, and loading without an exception does
    // too.
    bool refused = false;
    try {
        Reopen(shown);
    } catch (const CVException& e) {
        refused = e.GetCode() == static_cast<int32_t>(strings::kFileContainsErrors);
    } catch (const FileException& e) {
        refused = e.GetCause() == FileException::endOfFile;
    }
    EXPECT_TRUE(refused);
}

}  // namespace

}  // namespace
}  // namespace vector_display_test_cpp
