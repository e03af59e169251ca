// A body's per-frame history: recording a run, the engine outputs a body
// asks for and the order their values arrive in, showing a recorded frame
// again, cutting the history, and its two document records.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/CoordinateFrame.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/Observable.h"
#include "core/TObjectStreamWriter.h"
#include "model/BodyFrameRecord.h"
#include "model/TBoxBody.h"
#include "model/TWorld.h"
#include "support/body_test_objects.h"
#include "support/model_test_objects.h"
#include "support/primitive_body_test_objects.h"

namespace body_frame_history_test_cpp {
namespace {

using model_test::Bytes;
using model_test::Hex;
using model_test::Int32;
using model_test::NoticeRecorder;
using model_test::operator+;
using model_test::Real64;
using model_test::Record;

namespace {

// Sent by the body when its recorded history grows or is cut; the tests count it to tell a real
// change from a refused one.
const FourCC khIst("hIst");
// Sent when a recorded frame is shown again, with the frame's number in a TFrameNotice.
const FourCC kFrAm("FrAm");

// Keeps the requested names in the order of the calls. That order is the point, since the values
// later arrive in it without names.
struct NameList : StateRequestList {
    void AddStateVariable(const std::string& text) override { names.push_back(text); }
    std::vector<std::string> names;
};

// Remembers the frame numbers of the "FrAm" notices it receives.
struct FrameWatcher : Observable {
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override {
        // The tag alone isn't enough: the number can be read only if the notice really is a
        // TFrameNotice, so one with another payload is passed over.
        if (tag == kFrAm)
            if (const auto* frame = dynamic_cast<const TFrameNotice*>(&notice)) frames.push_back(frame->GetFrame());
        // Passes every notice on to the base class, including those just recorded.
        Observable::Notify(tag, notice, sender);
    }
    std::vector<long> frames;
};

// A frame at the given origin, turned by the third orientation angle only. Expected frames are
// built through the same function as stored ones, so they can be compared exactly.
CoordinateFrame Placed(double x, double y, double z, double turn) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(Orientation(0.0, 0.0, turn), origin);
}

// The bytes that open a box in the stream: its id, then its four-character tags. The records
// follow directly.
Bytes BoxHead(int32_t id) { return Int32(id) + Hex("\"MBox\" \"Mass\" \"    \""); }
Bytes Reals(std::initializer_list<double> values) {
    Bytes out;
    for (double v : values) out = out + Real64(v);
    return out;
}
// One frame in the stream form of record 200119: origin, angles, matrix by
// rows, velocity.
Bytes MotionEntry(double z, double vz) {
    // There are 21 numbers: 3 for the origin, 3 angles, 9 for the identity matrix and 6 for the
    // velocity, of which vz is the third.
    return Reals({0, 0, z, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, vz, 0, 0, 0});
}

// The tests record into a box with id 2 in one world and read streams into a second world, so a
// box that was read can't be confused with the one recorded.
class BodyFrameHistoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        primitive_test::RegisterPrimitiveTestClasses();
        box = new TBoxBody();
        box->SetId(2);
        world.AddChild(box);
        const double size[3] = {1, 2, 3};
        box->SetDimensions(size);
    }

    // Reads a stream holding one box with id 3 and returns it, or null if none turned up. The id
    // is fixed, so a test that loads repeatedly has to empty the second world before each call.
    // Errors thrown while reading pass through to the caller.
    TBoxBody* Load(const Bytes& records) {
        model_test::ReadInto(loaded, model_test::StreamHeader() + BoxHead(3) + records + model_test::kEnd +
                                         model_test::kEnd);
        return dynamic_cast<TBoxBody*>(loaded.FindObjectById(3));
    }

    TWorld world;
    TWorld loaded;
    TBoxBody* box = nullptr;
};

// Storing frame 5 into an empty history also creates frames 0 to 4, each at the identity and at
// rest, so frame numbers can serve directly as positions in the history.
TEST_F(BodyFrameHistoryTest, StoringAFrameGrowsTheHistoryWithRestingRecords) {
    NoticeRecorder recorder;
    box->AddObserver(&recorder, true);
    const TVelocity v(1, 2, 3, 4, 5, 6);
    box->StoreFrameMotion(5, Placed(1, 2, 3, 0.5), v);
    // The recorder is local while the box belongs to the fixture and outlives it, so it must be
    // taken off before the test ends.
    box->RemoveObserver(&recorder, true);

    EXPECT_EQ(box->GetFirstFrame(), 0);
    EXPECT_EQ(box->GetLastFrame(), 5);
    EXPECT_EQ(box->GetFrameHistory().GetCount(), 6);
    for (long f = 0; f < 5; ++f) {
        const BodyFrameRecord* r = box->GetFrameRecord(f);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->frame.IsIdentity()) << f;
        EXPECT_EQ(r->velocity, TVelocity()) << f;
    }
    const BodyFrameRecord* last = box->GetFrameRecord(5);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->frame, Placed(1, 2, 3, 0.5));
    EXPECT_EQ(last->velocity, v);
    // Motion brings no accelerations; those arrive separately through StoreFrameState and are zero
    // until then.
    EXPECT_TRUE(last->acceleration.IsZero());
    EXPECT_TRUE(last->angularAcceleration.IsZero());
    // One notice covers the whole call, although it added six records.
    EXPECT_EQ(recorder.Count(khIst), 1);
}

// A long run recorded a frame at a time: the records moved when the storage
// grows add up to a bounded multiple of the frames, not to their square.
TEST(BodyFrameHistoryGrowthTest, RecordingFrameByFrameCopiesEachRecordABoundedNumberOfTimes) {
    BodyFrameHistory history;
    constexpr long kFrames = 200000;
    // Counts records moved, taking each change of capacity as a move of everything held just
    // before the store.
    long copied = 0;
    long capacity = history.GetCapacity();
    for (long frame = 0; frame < kFrames; ++frame) {
        const long before = history.GetCount();
        ASSERT_TRUE(history.StoreMotion(frame, CoordinateFrame(), TVelocity()));
        if (history.GetCapacity() != capacity) {
            copied += before;
            capacity = history.GetCapacity();
        }
    }
    EXPECT_EQ(history.GetCount(), kFrames);
    // The limit is 2.4 million moves. Growing by a single record each time would need about 200000
    // * 200000 / 2, or 20 billion.
    EXPECT_LE(copied, 12 * kFrames);
    // The storage stays within a fixed share of what is kept.
    EXPECT_LE(history.GetCapacity(), kFrames + kFrames / 4);
}

// The body's own accelerations open the list, linear before angular, with the body's id in the
// names. StoreFrameState depends on this order.
TEST_F(BodyFrameHistoryTest, TheBodyAsksForItsSixAccelerationsFirst) {
    NameList list;
    const long count = box->RequestStateVariables(&list);
    EXPECT_EQ(count, box->GetStateValueCount());
    EXPECT_EQ(count, static_cast<long>(list.names.size()));
    // Stops the test here if the list is shorter, since the next line steps six names in.
    ASSERT_GE(list.names.size(), 6u);
    const std::vector<std::string> first(list.names.begin(), list.names.begin() + 6);
    EXPECT_EQ(first, (std::vector<std::string>{"body[2].a.x", "body[2].a.y", "body[2].a.z", "body[2].alf.x",
                                               "body[2].alf.y", "body[2].alf.z"}));
}

TEST_F(BodyFrameHistoryTest, StateValuesFillTheAccelerationsInRequestOrder) {
    // The motion has to be stored first: state values for a frame that isn't in the history are
    // dropped.
    box->StoreFrameMotion(0, CoordinateFrame(), TVelocity());
    box->StoreFrameMotion(1, CoordinateFrame(), TVelocity());
    const long count = box->GetStateValueCount();
    std::vector<double> values(static_cast<size_t>(count), 0.0);
    // The values 10 to 15 tell the slots apart: 10, 11, 12 belong to the linear and 13, 14, 15 to
    // the angular acceleration.
    for (size_t i = 0; i < 6; ++i) values[i] = 10.0 + static_cast<double>(i);
    // Returns how many values belong to this body, so a caller walking through a frame's values
    // knows where the next object's begin.
    EXPECT_EQ(box->StoreFrameState(1, values.data()), count);

    double a[3], alpha[3];
    box->GetFrameAcceleration(a, 1);
    box->GetFrameAngularAcceleration(alpha, 1);
    EXPECT_EQ(a[0], 10.0);
    EXPECT_EQ(a[2], 12.0);
    EXPECT_EQ(alpha[0], 13.0);
    EXPECT_EQ(alpha[2], 15.0);

    // Filled with -1 so that a slot the call leaves unwritten can't pass for a loaded value.
    std::vector<double> back(static_cast<size_t>(count), -1.0);
    EXPECT_EQ(box->LoadFrameState(1, back.data()), count);
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(back[i], values[i]) << i;
    // A later motion record for the frame starts it over at rest.
    box->StoreFrameMotion(1, CoordinateFrame(), TVelocity());
    box->GetFrameAcceleration(a, 1);
    EXPECT_EQ(a[0], 0.0);
}

TEST_F(BodyFrameHistoryTest, FramesThatWereNotRecordedAreRefused) {
    box->StoreFrameMotion(1, Placed(1, 0, 0, 0), TVelocity());
    const long count = box->GetStateValueCount();
    std::vector<double> values(static_cast<size_t>(count), 7.0);
    // One before the first frame, one just past the last, and one far beyond; the history holds
    // frames 0 and 1.
    for (long frame : {-1L, 2L, 100000L}) {
        SCOPED_TRACE(frame);
        // The count comes back even though nothing is stored, so the caller's position in the
        // values stays right.
        EXPECT_EQ(box->StoreFrameState(frame, values.data()), count);
        std::vector<double> out(static_cast<size_t>(count), 9.0);
        box->LoadFrameState(frame, out.data());
        // The 9s must be overwritten with zeros; a refused frame doesn't leave the caller's old
        // numbers standing.
        for (size_t i = 0; i < 6; ++i) EXPECT_EQ(out[i], 0.0);
        double a[3] = {1, 1, 1};
        box->GetFrameAcceleration(a, frame);
        EXPECT_EQ(a[0], 0.0);
        box->GetFrameAngularAcceleration(a, frame);
        EXPECT_EQ(a[1], 0.0);
        EXPECT_EQ(box->GetFrameRecord(frame), nullptr);
        EXPECT_EQ(box->GetFrameVelocity(frame), TVelocity());
    }
    // Unlike StoreFrameMotion, none of these calls may add the frame it was asked about.
    EXPECT_EQ(box->GetFrameHistory().GetCount(), 2);

    box->SetWorldFrame(Placed(0, 0, 4, 0));
    // Frame 5 was never recorded, so the body stays where it was put by hand.
    box->RestoreFrame(5);
    EXPECT_EQ(box->GetWorldFrame(), Placed(0, 0, 4, 0));

    NoticeRecorder recorder;
    box->AddObserver(&recorder, true);
    // A negative frame is the one motion that is refused: no record and no notice.
    box->StoreFrameMotion(-1, Placed(1, 0, 0, 0), TVelocity());
    box->RemoveObserver(&recorder, true);
    EXPECT_EQ(box->GetFrameHistory().GetCount(), 2);
    EXPECT_EQ(recorder.Count(khIst), 0);
}

// Goes forward to frame 1 and back to 0, so restoring can't depend on the frames being shown in
// ascending order. Place and velocity both come from the record.
TEST_F(BodyFrameHistoryTest, RestoringAFrameShowsTheBodyWhereItWas) {
    box->StoreFrameMotion(0, Placed(0, 0, 10, 0), TVelocity());
    box->StoreFrameMotion(1, Placed(1, 2, 9, 0.25), TVelocity(0, 0, -1, 0, 0, 2));
    FrameWatcher watcher;
    box->AddObserver(&watcher, true);
    box->RestoreFrame(1);
    EXPECT_EQ(box->GetWorldFrame(), Placed(1, 2, 9, 0.25));
    TVelocity v;
    box->GetVelocity(v);
    EXPECT_EQ(v, TVelocity(0, 0, -1, 0, 0, 2));
    box->RestoreFrame(0);
    EXPECT_EQ(box->GetWorldFrame(), Placed(0, 0, 10, 0));
    box->RemoveObserver(&watcher, true);
    EXPECT_EQ(watcher.frames, (std::vector<long>{1, 0}));
}

// Showing a frame sets the velocity without the "engX" notice. Otherwise mere playback would look
// like a change to the data the engine run was built from.
TEST_F(BodyFrameHistoryTest, ReplayingAFrameIsNoEditOfTheEngineData) {
    box->SetWorldFrame(Placed(0, 0, 10, 0));
    box->SetInitialVelocity(TVelocity(1, 0, 0, 0, 0, 0));
    // The place matches the body's present one but the velocity differs from the initial one, so
    // any notice beyond the frame's own would have to come from the velocity.
    box->StoreFrameMotion(0, Placed(0, 0, 10, 0), TVelocity(0, 0, -3, 0, 0, 1));
    box->StoreFrameMotion(1, Placed(0, 0, 8, 0), TVelocity(0, 0, -5, 0, 0, 2));

    // The body is already where frame 0 has it: only the velocity changes.
    NoticeRecorder recorder;
    box->AddObserver(&recorder, true);
    box->RestoreFrame(0);
    TVelocity v;
    box->GetVelocity(v);
    EXPECT_EQ(v, TVelocity(0, 0, -3, 0, 0, 1));
    EXPECT_EQ(recorder.Count("engX"), 0);
    EXPECT_EQ(recorder.Count(kFrAm), 1);

    // Moving to frame 1 announces the move (and with it "engX" once); the
    // velocity adds nothing.
    recorder.tags.clear();
    box->RestoreFrame(1);
    box->RemoveObserver(&recorder, true);
    box->GetVelocity(v);
    EXPECT_EQ(v, TVelocity(0, 0, -5, 0, 0, 2));
    EXPECT_EQ(recorder.Count("Move"), 1);
    EXPECT_EQ(recorder.Count("engX"), 1);
}

TEST_F(BodyFrameHistoryTest, ErasingAfterAFrameKeepsTheFramesUpToIt) {
    for (long f = 0; f <= 4; ++f) box->StoreFrameMotion(f, Placed(0, 0, static_cast<double>(f), 0), TVelocity());
    // Frame 4 is the last one, so neither this call nor the one for frame 9 finds anything to cut.
    box->EraseHistoryAfter(4);
    box->EraseHistoryAfter(9);
    EXPECT_EQ(box->GetLastFrame(), 4);

    NoticeRecorder recorder;
    box->AddObserver(&recorder, true);
    box->EraseHistoryAfter(2);
    EXPECT_EQ(box->GetLastFrame(), 2);
    EXPECT_EQ(box->GetFrameRecord(2)->frame, Placed(0, 0, 2, 0));
    // The frame named is itself kept, so erasing after 0 leaves one record and not an empty
    // history.
    box->EraseHistoryAfter(0);
    box->RemoveObserver(&recorder, true);
    EXPECT_EQ(box->GetFrameHistory().GetCount(), 1);
    // A lower bound: each of the two cuts must be announced, but how many notices one cut sends
    // isn't fixed here.
    EXPECT_GE(recorder.Count(khIst), 2);
}

// Records two frames, writes the world, checks the bytes and then reads them into the second
// world, so both the layout and the way back are covered.
TEST_F(BodyFrameHistoryTest, DocumentsCarryTheHistoryInTwoRecords) {
    box->StoreFrameMotion(0, Placed(0, 0, 10, 0), TVelocity());
    box->StoreFrameMotion(1, Placed(0, 0, 9.5, 0), TVelocity(0, 0, -2, 0, 0, 0));
    std::vector<double> values(static_cast<size_t>(box->GetStateValueCount()), 0.0);
    // By the request order, slot 2 is the linear acceleration along z and slot 3 the angular one
    // about x.
    values[2] = -9.80665;
    values[3] = 0.5;
    box->StoreFrameState(1, values.data());

    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    world.WriteObjects(writer);
    const Bytes bytes = model_test::BytesOf(*writer.GetBuffer());
    const auto records = body_test::BlockRecords(bytes, model_test::StreamHeader().size(), 2);
    const auto kinds = body_test::Kinds(records);
    // Between the inertia mode and the centre of mass, motion first.
    const std::vector<long> leading = {100004, 100011, 100010, 100000, 100008, 500003, 100013,
                                       100019, 200119, 200122, 100021, 100024, 100031};
    ASSERT_GE(kinds.size(), leading.size());
    // Only the front of the list is compared, so records after these may change without breaking
    // this test.
    EXPECT_EQ(std::vector<long>(kinds.begin(), kinds.begin() + static_cast<long>(leading.size())), leading);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 200119L), 1);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 200122L), 1);
    const Bytes motion = body_test::BodyOf(records, 200119);
    ASSERT_GE(motion.size(), 4u);
    // The record opens with the number of frames as a 4-byte integer; the frames' numbers fill the
    // rest.
    EXPECT_EQ(Bytes(motion.begin(), motion.begin() + 4), Int32(2));
    EXPECT_EQ(body_test::Reals(Bytes(motion.begin() + 4, motion.end())),
              body_test::Reals(MotionEntry(10, 0) + MotionEntry(9.5, -2)));
    // Six numbers per frame after the count. Frame 0 was never given state values and is written
    // as zeros, so both records cover the same frames.
    EXPECT_EQ(body_test::BodyOf(records, 200122),
              Int32(2) + Reals({0, 0, 0, 0, 0, 0}) + Reals({0, 0, -9.80665, 0.5, 0, 0}));

    model_test::ReadInto(loaded, bytes);
    auto* copy = dynamic_cast<TBoxBody*>(loaded.FindObjectById(2));
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(copy->GetLastFrame(), 1);
    EXPECT_EQ(copy->GetFrameRecord(1)->frame.GetOrigin(), Vector3(0, 0, 9.5));
    EXPECT_EQ(copy->GetFrameVelocity(1), TVelocity(0, 0, -2, 0, 0, 0));
    double a[3], alpha[3];
    copy->GetFrameAcceleration(a, 1);
    copy->GetFrameAngularAcceleration(alpha, 1);
    // An exact comparison works because the stream carries the full 64-bit value.
    EXPECT_EQ(a[2], -9.80665);
    EXPECT_EQ(alpha[0], 0.5);
}

// Clipboard and change set streams leave out both history records, even when the body has frames.
TEST_F(BodyFrameHistoryTest, OnlyDocumentsCarryTheHistory) {
    box->StoreFrameMotion(0, Placed(0, 0, 10, 0), TVelocity());
    for (long purpose : {kPurposeClipboard, kPurposeChangeSet}) {
        TObjectStreamWriter writer(nullptr, purpose);
        writer.WriteObject(box);
        writer.WriteEndOfObjects();
        // No header was written this time, so the block is looked for from byte 0 and not from
        // behind the header.
        const auto kinds = body_test::Kinds(body_test::BlockRecords(model_test::BytesOf(*writer.GetBuffer()), 0, 2));
        // Guards the two counts below, which would also be zero if no records had been found at
        // all.
        ASSERT_FALSE(kinds.empty()) << purpose;
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 200119L), 0) << purpose;
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 200122L), 0) << purpose;
    }
}

// Reading the motion record builds the frames anew and so clears accelerations read before it.
// This is why documents write motion first.
TEST_F(BodyFrameHistoryTest, MotionReadAfterAccelerationsStartsTheFramesAtRest) {
    const Bytes accelerations = Record(200122, Int32(1) + Reals({1, 2, 3, 4, 5, 6}));
    const Bytes motion = Record(200119, Int32(1) + MotionEntry(7, 1));
    struct Case {
        const char* name;
        Bytes records;
        double ax;
    } cases[] = {
        {"motion last", accelerations + motion, 0.0},
        {"motion first", motion + accelerations, 1.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Load uses id 3 each time, so the previous case's box has to go first.
        loaded.DestroyAllChildren();
        TBoxBody* body = Load(c.records);
        ASSERT_NE(body, nullptr);
        ASSERT_EQ(body->GetLastFrame(), 0);
        EXPECT_EQ(body->GetFrameRecord(0)->frame.GetOrigin().z, 7.0);
        double a[3];
        body->GetFrameAcceleration(a, 0);
        EXPECT_EQ(a[0], c.ax);
    }
    loaded.DestroyAllChildren();
    // The accelerations alone create two frames; the motion record with count 0 that follows must
    // remove them again.
    TBoxBody* emptied = Load(Record(200122, Int32(2) + Reals({1, 2, 3, 4, 5, 6}) + Reals({1, 2, 3, 4, 5, 6})) +
                             Record(200119, Int32(0)));
    ASSERT_NE(emptied, nullptr);
    EXPECT_EQ(emptied->GetFrameHistory().GetCount(), 0);
}

TEST_F(BodyFrameHistoryTest, CountsBeyondTheRecordAreFileErrors) {
    // Each count is negative or claims more frames than the record holds: a million with one
    // entry, three with one, and the largest 32-bit number with none. The count has to be checked
    // against the record's size and not simply believed.
    const Bytes damaged[] = {
        Record(200119, Int32(1000000) + MotionEntry(1, 0)),
        Record(200119, Int32(-1)),
        Record(200122, Int32(3) + Reals({1, 2, 3, 4, 5, 6})),
        Record(200122, Int32(0x7FFFFFFF)),
    };
    for (const Bytes& records : damaged) {
        loaded.DestroyAllChildren();
        try {
            Load(records);
            // Reached only if the damaged record was read without an exception.
            ADD_FAILURE() << "accepted";
        } catch (const CVException& e) {
            // The code must be the one for a file error; an exception of an unrelated type isn't
            // caught here and fails the test.
            EXPECT_EQ(e.GetCode(), 1928);
        }
    }
}

}  // namespace

}  // namespace
}  // namespace body_frame_history_test_cpp
