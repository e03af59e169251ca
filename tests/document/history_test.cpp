// The frame history on the scripted engine, without threads: frames laid out
// in the record reach the bodies, coords and meters, frames are shown again
// exactly, what enters and leaves the world erases or keeps the history, the
// engine is seeded from the last frame, and the history's records.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "core/MemoryBlock.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamWriter.h"
#include "document/C3DDoc.h"
#include "document/DocumentClasses.h"
#include "document/DocumentWindows.h"
#include "document/run/TEngineSettings.h"
#include "model/BodyFrameRecord.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TGravity.h"
#include "model/TSphereBody.h"
#include "support/run_fixture.h"
#include "support/stream_bytes.h"

namespace history_test_cpp {
namespace {

using run_test::HistoryTest;
using run_test::NoticeRecorder;
using run_test::TestMeter;

namespace {

using scripted::FrameValue;

void PutDouble(uint8_t* record, size_t index, double value) { std::memcpy(record + 8 * index, &value, 8); }

// The three script values starting at position first of the given frame's record, so V3(2, 13) is
// what the engine writes at 13 to 15 for frame 2.
Vector3 V3(long frame, size_t first) {
    return Vector3(FrameValue(int32_t(frame), first), FrameValue(int32_t(frame), first + 1),
                   FrameValue(int32_t(frame), first + 2));
}

// A plain object with one state value per frame that remembers what it was
// asked to show; a class of its own, so that documents can hold it.
class StateThing : public TWorldObject {
public:
    // The local static registers the tag on the first call and once only, however often Entry is
    // called. Reading a document needs the registration to make a StateThing from its tag.
    static const ClassTagEntry& Entry() {
        static const ClassTagEntry& entry = ClassRegistry::Global().Register(
            FourCC("TsSt"), FourCC("_CV_"), false, [] { return std::unique_ptr<TaggedObject>(new StateThing); });
        return entry;
    }
    const ClassTagEntry& GetClassEntry() const override { return Entry(); }
    void WriteClassTag(ObjectStreamWriter* writer) override { writer->WriteTag(FourCC("TsSt")); }
    long GetStateValueCount() override { return 1; }
    long StoreFrameState(long, const double*) override { return 1; }
    long LoadFrameState(long, double* values) override {
        values[0] = 0.0;
        return 1;
    }
    // Logs the frame instead of changing anything, so a test can tell both which frame was shown
    // and how many times.
    void RestoreFrame(long frame) override { shown.push_back(frame); }
    std::vector<long> shown;
};

// Two bodies (ids out of order), a coord and a meter with two columns:
// section 1 holds body 100002 at 0..12 and body 100010 at 13..25, section 2
// the coord at 26..32, section 3 the state values by id: body 100002 at
// 33..38, the meter 100005 at 39..40, body 100010 at 41..46.
class LaidOutHistoryTest : public HistoryTest {
protected:
    LaidOutHistoryTest() {
        // The higher id goes in first, so that arrival order and id order differ and a test can
        // tell which one was followed.
        b = AddBody(100010);
        a = AddBody(100002);
        c = AddCoord(100007, a);
        m = AddMeter(100005, 2);
    }
    TSphereBody* a = nullptr;
    TSphereBody* b = nullptr;
    TCoord* c = nullptr;
    TestMeter* m = nullptr;
};

TEST_F(LaidOutHistoryTest, ComputedFramesReachTheObjectsAsTheRecordLaysThemOut) {
    ASSERT_EQ(a->GetStateValueCount(), 6);
    NoticeRecorder notices(history);
    ASSERT_TRUE(history->RunTo(2, true));

    // 47 doubles, 376 bytes: 13 per body, 7 for the coord, 6 state values per body and 2 meter
    // columns.
    EXPECT_EQ(history->GetFrameRecordSize(), 8 * (2 * 13 + 7 + 6 + 2 + 6));
    EXPECT_EQ(history->GetLastFrame(), 2);
    EXPECT_EQ(history->GetCurrentFrame(), 2);
    EXPECT_EQ(notices.shown, (std::vector<long>{0, 1, 2}));
    EXPECT_EQ(notices.Count("nFRM"), 3);
    for (long f = 0; f <= 2; ++f) {
        SCOPED_TRACE(f);
        const BodyFrameRecord* ra = a->GetFrameRecord(f);
        const BodyFrameRecord* rb = b->GetFrameRecord(f);
        ASSERT_NE(ra, nullptr);
        ASSERT_NE(rb, nullptr);
        // Within a body's 13 values the origin is at 0 to 2, the linear velocity at 7 to 9 and the
        // angular velocity at 10 to 12; the accelerations come from the state section.
        EXPECT_EQ(ra->frame.GetOrigin(), V3(f, 0));
        EXPECT_EQ(ra->velocity, TVelocity(V3(f, 7).x, V3(f, 7).y, V3(f, 7).z, V3(f, 10).x, V3(f, 10).y, V3(f, 10).z));
        EXPECT_EQ(ra->acceleration, V3(f, 33));
        EXPECT_EQ(ra->angularAcceleration, V3(f, 36));
        // The second body repeats the layout 13 further on. Its state values start at 41 and not
        // 39, as the meter's id lies between those of the two bodies.
        EXPECT_EQ(rb->frame.GetOrigin(), V3(f, 13));
        EXPECT_EQ(rb->velocity.linear, V3(f, 20));
        EXPECT_EQ(rb->velocity.angular, V3(f, 23));
        EXPECT_EQ(rb->acceleration, V3(f, 41));
        EXPECT_EQ(rb->angularAcceleration, V3(f, 44));
        EXPECT_EQ(m->values[f], (std::vector<double>{FrameValue(int32_t(f), 39), FrameValue(int32_t(f), 40)}));
    }
}

TEST_F(LaidOutHistoryTest, GoingToAFrameShowsItExactlyAndTheLastOneIsAnnouncedAsNewest) {
    ASSERT_TRUE(history->RunTo(2, false));
    NoticeRecorder notices(history);
    history->GoToFrame(0);
    EXPECT_EQ(a->GetWorldFrame(), a->GetFrameRecord(0)->frame);
    EXPECT_EQ(b->GetWorldFrame(), b->GetFrameRecord(0)->frame);
    TVelocity shown;
    a->GetVelocity(shown);
    EXPECT_EQ(shown, a->GetFrameRecord(0)->velocity);
    EXPECT_EQ(m->shown.back(), 0);
    // An older frame gives dFRM alone; the last one adds nFRM, as the jump to frame 2 below shows.
    EXPECT_EQ(notices.tags, (std::vector<std::string>{"dFRM"}));

    history->GoToFrame(2);
    EXPECT_EQ(a->GetWorldFrame(), a->GetFrameRecord(2)->frame);
    EXPECT_EQ(notices.tags, (std::vector<std::string>{"dFRM", "dFRM", "nFRM"}));
    // The frame already shown: nothing happens.
    const size_t restores = m->shown.size();
    history->GoToFrame(2);
    EXPECT_EQ(notices.tags.size(), 3u);
    EXPECT_EQ(m->shown.size(), restores);
}

TEST_F(LaidOutHistoryTest, WithoutMaintainedHistoryOnlyTheNewestFrameIsKeptAndShownEachTime) {
    ASSERT_TRUE(history->RunTo(1, false));
    NoticeRecorder notices(history);
    history->SetMaintainHistory(false);
    EXPECT_EQ(history->GetLastFrame(), -1);
    EXPECT_EQ(a->GetLastFrame(), -1);

    // Frames 0..3 are computed, each stored as frame 0: the run ends.
    const int runsBefore = scripted::GetCalls().runWorld;
    ASSERT_TRUE(history->RunTo(3, true));
    EXPECT_EQ(history->GetLastFrame(), 0);
    EXPECT_EQ(a->GetLastFrame(), 0);
    // The record numbered 0 holds the values of the fourth frame computed, number 3, since each
    // new frame replaces the one before.
    EXPECT_EQ(a->GetFrameRecord(0)->frame.GetOrigin(), V3(3, 0));
    EXPECT_EQ(scripted::GetCalls().runWorld - runsBefore, 4);

    notices.tags.clear();
    const size_t restores = m->shown.size();
    history->GoToFrame(0);
    // Frame 2 does not exist here, so frame 0 is shown instead. With the history off, the frame
    // already shown is shown and announced again, where a maintained history does nothing.
    history->GoToFrame(2);
    EXPECT_EQ(history->GetCurrentFrame(), 0);
    EXPECT_EQ(m->shown.size(), restores + 2);
    EXPECT_EQ(notices.tags, (std::vector<std::string>{"dFRM", "nFRM", "dFRM", "nFRM"}));
}

TEST_F(HistoryTest, PositionsThatAreNotNumbersOrOutOfRangeArePlacedFarAway) {
    auto* body = AddBody(100001);
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double in[3];
        double out[3];
    };
    // NaN and positive infinity become 1e10, negative infinity -1e10. Large finite values keep
    // their sign when replaced; 2e306 is replaced while 1e306 passes unchanged, so the limit lies
    // between them.
    const Case cases[] = {
        {{nan, inf, -inf}, {1e10, 1e10, -1e10}},
        {{2e306, -2e306, 1e306}, {1e10, -1e10, 1e306}},
    };
    long frame = 0;
    history->Load();
    for (const Case& c : cases) {
        SCOPED_TRACE(frame);
        terrors errors{};
        // Run, the overwrite and RecordFrame are called by hand in this order: the engine fills
        // the record, the test replaces its numbers, and only then are they stored with the body.
        ASSERT_TRUE(history->Run(nullptr, errors, false));
        uint8_t* record = history->GetFrameRecord(frame);
        for (size_t i = 0; i < 3; ++i) PutDouble(record, i, c.in[i]);
        PutDouble(record, 7, nan);  // velocities are taken as they come
        history->RecordFrame(frame);
        const BodyFrameRecord* stored = body->GetFrameRecord(frame);
        ASSERT_NE(stored, nullptr);
        EXPECT_EQ(stored->frame.GetOrigin(), Vector3(c.out[0], c.out[1], c.out[2]));
        EXPECT_TRUE(std::isnan(stored->velocity.linear.x));
        ++frame;
    }
}

TEST_F(LaidOutHistoryTest, ObjectsAreVisitedMetersBodiesCoordsFirstNewestFirstThenTheRestInArrivalOrder) {
    auto* constraint = new TConstraint(2007);
    constraint->SetId(100020);
    world.AddChild(constraint);
    auto* thing = new StateThing;
    thing->SetId(100030);
    world.AddChild(thing);
    // Positions in the list start at 1, so GetCount() is the index of the last object.
    const ObservableList& tracked = history->GetTrackedObjects();
    ASSERT_GE(tracked.GetCount(), 6);
    // The constraint arrived after the meter, the coord and both bodies, so it leads them.
    EXPECT_EQ(tracked[1], constraint);
    EXPECT_EQ(tracked[2], m);
    EXPECT_EQ(tracked[3], c);
    EXPECT_EQ(tracked[4], a);
    EXPECT_EQ(tracked[5], b);
    // Settings that came before the history, then the newcomer last.
    EXPECT_EQ(tracked[6], world.FindObjectByTag(FourCC("KEng")));
    EXPECT_EQ(tracked[tracked.GetCount()], thing);
    // Sorted by identifier whatever the arrival order.
    ASSERT_EQ(history->GetBodies().GetCount(), 2);
    EXPECT_EQ(history->GetBodies()[1], a);
    EXPECT_EQ(history->GetBodies()[2], b);
    // Only objects with state become children.
    EXPECT_TRUE(history->HasChild(thing));
    EXPECT_FALSE(history->HasChild(world.FindObjectByTag(FourCC("SMgr"))));
}

TEST_F(LaidOutHistoryTest, WhatEntersOrLeavesTheWorldErasesTheHistoryOrKeepsIt) {
    struct Case {
        const char* what;
        bool erases;
        std::function<void()> change;
    };
    // The cases share one world and each leaves its change in place, so the order counts: b has to
    // be there for the coord and the move and is destroyed last.
    const Case cases[] = {
        {"engine settings enter", false, [&] { world.AddChild(new TEngineSettings); }},
        {"a plain object with state enters", false, [&] { world.AddChild(new StateThing); }},
        {"gravity enters", true, [&] { world.AddChild(new TGravity); }},
        {"a body enters", true, [&] { AddBody(100100); }},
        {"a coord enters", true, [&] { AddCoord(100101, b); }},
        {"a meter enters", true, [&] { AddMeter(100102); }},
        {"a constraint enters", true, [&] { world.AddChild(new TConstraint(2007)); }},
        {"a body moves", true, [&] {
             const double to[3] = {1, 2, 3};
             b->SetWorldFrame(CoordinateFrame(to));
         }},
        {"the settings change", true,
         [&] { static_cast<TEngineSettings*>(world.FindObjectByTag(FourCC("KEng")))->SetRealAttr(FourCC(201u), 0.05); }},
        {"a meter leaves", true, [&] { m->Destroy(); }},
        {"a body leaves", true, [&] { b->Destroy(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two more frames than there are: after an erase this is RunTo(1), from -1, and after a
        // case that kept frames 0 and 1 it is RunTo(3). Each case therefore starts with frames to
        // lose.
        ASSERT_TRUE(history->RunTo(history->GetLastFrame() + 2, false));
        const long last = history->GetLastFrame();
        c.change();
        EXPECT_EQ(history->GetLastFrame(), c.erases ? -1 : last);
        EXPECT_EQ(a->GetLastFrame(), c.erases ? -1 : last);
    }
    // One meter added and one destroyed leaves 1; two bodies, one added and one destroyed, leaves
    // 2.
    EXPECT_EQ(history->GetMeters().GetCount(), 1);
    EXPECT_EQ(history->GetBodies().GetCount(), 2);
}

// An edit holds the frames from its rewind until it is known whether the
// change was made: a change put back keeps them and the frame shown, one
// that was made erases them once no hold is left, and a run asked for
// while a change is held starts from a history without them.
TEST_F(LaidOutHistoryTest, HeldFramesGoOnlyWithAChangeThatIsMade) {
    const double to[3] = {1, 2, 3};
    ASSERT_TRUE(history->RunTo(3, false));
    history->GoToFrame(2);
    const RunHistoryServices::FrameHold outer = history->HoldFrames();
    history->Reset();
    const RunHistoryServices::FrameHold inner = history->HoldFrames();
    b->SetWorldFrame(CoordinateFrame(to));
    // The inner hold ends without a return to a frame, so frame 0 stays on show; the outer hold
    // still keeps the frames.
    history->ReleaseFrames(inner, false, true);
    EXPECT_EQ(history->GetLastFrame(), 3);
    EXPECT_EQ(history->GetCurrentFrame(), 0);
    // With both flags true the change counts as put back and the history returns to frame 2, where
    // the outer hold began. Showing it also puts b back where frame 2 has it.
    history->ReleaseFrames(outer, true, true);
    EXPECT_EQ(history->GetLastFrame(), 3);
    EXPECT_EQ(history->GetCurrentFrame(), 2);
    EXPECT_EQ(b->GetWorldFrame(), b->GetFrameRecord(2)->frame);

    const RunHistoryServices::FrameHold made = history->HoldFrames();
    b->SetWorldFrame(CoordinateFrame(to));
    EXPECT_EQ(history->GetLastFrame(), 3);
    // A last argument of false reports a change that was made, and as this was the last hold the
    // frames go now.
    history->ReleaseFrames(made, false, false);
    EXPECT_EQ(history->GetLastFrame(), -1);
    EXPECT_EQ(b->GetLastFrame(), -1);

    ASSERT_TRUE(history->RunTo(3, false));
    const RunHistoryServices::FrameHold open = history->HoldFrames();
    b->SetWorldFrame(CoordinateFrame(to));
    // Had the held frames 0 to 3 still counted, going to frame 1 would have been a replay and the
    // last frame would stay 3. The run discards them first and computes 0 and 1.
    ASSERT_TRUE(history->RunTo(1, false));
    EXPECT_EQ(history->GetLastFrame(), 1);
    // A release that calls the change put back does not bring the old frames back once a run has
    // replaced them.
    history->ReleaseFrames(open, true, true);
    EXPECT_EQ(history->GetLastFrame(), 1);
}

TEST_F(LaidOutHistoryTest, AnObjectEnteringWhileAFrameIsShownShowsThatFrame) {
    ASSERT_TRUE(history->RunTo(2, false));
    history->GoToFrame(1);
    auto* thing = new StateThing;
    // The newcomer is told of frame 1 right on entering, exactly once, and being a plain object it
    // leaves the recorded frames alone.
    world.AddChild(thing);
    EXPECT_EQ(thing->shown, (std::vector<long>{1}));
    EXPECT_EQ(history->GetLastFrame(), 2);
}

TEST_F(LaidOutHistoryTest, AnIdentifierChangeReordersTheArraysAndMakesTheEngineLoadAgain) {
    ASSERT_TRUE(history->RunTo(1, false));
    ASSERT_TRUE(history->IsWorldLoaded());
    // Moves b from 100010 to 100001, below a's 100002. The frames survive, but the loaded world no
    // longer matches the sorted order.
    b->SetId(100001);
    EXPECT_FALSE(history->IsWorldLoaded());
    EXPECT_EQ(history->GetBodies()[1], b);
    EXPECT_EQ(history->GetBodies()[2], a);
    // The next frame is described and laid out anew: b comes first now.
    ASSERT_TRUE(history->RunTo(2, false));
    EXPECT_EQ(scripted::GetCalls().readWorld, 2);
    // b's origin now comes from value 0, where before the change it came from 13.
    EXPECT_EQ(b->GetFrameRecord(2)->frame.GetOrigin(), V3(2, 0));
}

TEST_F(LaidOutHistoryTest, TheEngineGoesOnFromTheLastFrameSeededFromItsStoredStates) {
    ASSERT_TRUE(history->RunTo(3, false));
    // Frame 1 is on show while 3 is the last, so a seed taken from the poses shown would fail the
    // comparisons below.
    history->GoToFrame(1);
    history->ClearLoadFlags();
    history->Load();
    // Ring length 1: frame 3 is in record 1, counted as held.
    const uint8_t* record = history->GetLastFrameRecord();
    ASSERT_EQ(record, history->GetFrameRecord(3));
    std::vector<double> seeded(size_t(history->GetFrameRecordSize() / 8));
    std::memcpy(seeded.data(), record, seeded.size() * 8);
    const BodyFrameRecord* stored = a->GetFrameRecord(3);
    EXPECT_EQ(Vector3(seeded[0], seeded[1], seeded[2]), stored->frame.GetOrigin());
    EXPECT_EQ(Vector3(seeded[7], seeded[8], seeded[9]), stored->velocity.linear);
    EXPECT_EQ(Vector3(seeded[33], seeded[34], seeded[35]), stored->acceleration);
    EXPECT_EQ(Vector3(seeded[13], seeded[14], seeded[15]), b->GetFrameRecord(3)->frame.GetOrigin());
    EXPECT_EQ(seeded[39], FrameValue(3, 39));
    // The coord sits where its body was at frame 3, not where it is shown now.
    EXPECT_EQ(Vector3(seeded[26], seeded[27], seeded[28]),
              (stored->frame * c->GetFrameRelativeTo(a)).GetOrigin());

    // The next run computes frame 4.
    ASSERT_TRUE(history->RunTo(4, false));
    EXPECT_EQ(a->GetFrameRecord(4)->frame.GetOrigin(), V3(4, 0));
}

TEST_F(HistoryTest, AnInactiveJointIsLeftOutOfTheDescription) {
    TSphereBody* body = AddBody(100001);
    TCoord* ground = AddCoord(100002, nullptr);
    TCoord* onBody = AddCoord(100003, body);
    auto* joint = new TConstraint(2002);
    joint->SetId(100004);
    world.AddChild(joint);
    joint->AddAttachment(ground);
    joint->AddAttachment(onBody);
    // Loads the world anew and searches the description handed to the engine, so the answer
    // reflects the object's state at the time of the call.
    const auto describes = [&](TWorldObject* object) {
        history->ClearLoadFlags();
        history->Load();
        const std::vector<char> chars = scripted::GetCalls().lastDescription;
        const stream_bytes::Bytes text(chars.begin(), chars.end());
        // A block opens with the object's id, then its class tag.
        stream_bytes::Bytes id = stream_bytes::Builder().Long(object->GetId()).Tag("Cnst").Get();
        // Id and class tag together must match, so the bare id turning up elsewhere in the
        // description is not enough.
        return std::search(text.begin(), text.end(), id.begin(), id.end()) != text.end();
    };
    // Checked while active first: it proves that the pattern can be found, so that its absence
    // afterwards means something.
    EXPECT_TRUE(describes(joint));
    joint->SetActive(false);
    ASSERT_FALSE(joint->IsActive());
    EXPECT_FALSE(describes(joint));
}

TEST_F(LaidOutHistoryTest, TheCurrentTimeIsTheFrameTimesTheFrameTime) {
    ASSERT_TRUE(history->RunTo(3, false));
    static_cast<TEngineSettings*>(world.FindObjectByTag(FourCC("KEng")))->SetRealAttr(FourCC(201u), 0.05);
    // Changing the frame time erased the history, so frames 0 to 3 are computed again; 3 times
    // 0.05 s gives 0.15 s.
    ASSERT_TRUE(history->RunTo(3, false));
    EXPECT_DOUBLE_EQ(history->GetCurrentTime(), 0.15);
}

// --- Records

stream_bytes::Bytes RecordBody(KHistory* history, long kind) {
    return stream_bytes::BodyOf(stream_bytes::DocumentRecords(history), static_cast<int32_t>(kind));
}

TEST_F(HistoryTest, AnEmptyHistoryWritesItsRecordsAsTheLayoutSays) {
    using stream_bytes::Builder;
    EXPECT_EQ(RecordBody(history, KHistory::kMaintainRecord), Builder().Bool(true).Get());
    // The second and third numbers are the last and the current frame, both -1 when there is none.
    EXPECT_EQ(RecordBody(history, KHistory::kFramesRecord), Builder().Long(0).Long(-1).Long(-1).Get());
    EXPECT_EQ(RecordBody(history, KHistory::kLastStateRecord), Builder().Long(-1).Long(0).Get());
    EXPECT_EQ(RecordBody(history, KHistory::kSkipRecord), Builder().Long(1).Get());
}

TEST_F(LaidOutHistoryTest, TheLastFrameStateHoldsBodiesCoordsAndMeterColumns) {
    ASSERT_TRUE(history->RunTo(2, false));
    // Makes the coord's present place differ from its place at frame 2, so the test can tell which
    // of them was saved.
    history->GoToFrame(1);
    const stream_bytes::Bytes body = RecordBody(history, KHistory::kLastStateRecord);
    ASSERT_GE(body.size(), 8u);
    EXPECT_EQ(stream_bytes::LongAt(body, 0), 2);
    // 35 values against 47 in the engine's record: the bodies' accelerations are left out, so the
    // meter's columns move up from 39 to 33.
    EXPECT_EQ(stream_bytes::LongAt(body, 4), 2 * 13 + 7 + 2);
    ASSERT_EQ(body.size(), 8u + 8u * (2 * 13 + 7 + 2));
    const auto value = [&](size_t i) {
        uint64_t bits = 0;
        // Most significant byte first, the order in the record; memcpy then turns the bits into a
        // double.
        for (size_t k = 0; k < 8; ++k) bits = (bits << 8) | body[8 + 8 * i + k];
        double v;
        std::memcpy(&v, &bits, 8);
        return v;
    };
    // Bodies from their frame 2, the coord where it is now, the meter's columns at frame 2.
    EXPECT_EQ(Vector3(value(0), value(1), value(2)), V3(2, 0));
    EXPECT_EQ(Vector3(value(7), value(8), value(9)), V3(2, 7));
    EXPECT_EQ(Vector3(value(13), value(14), value(15)), V3(2, 13));
    EXPECT_EQ(Vector3(value(26), value(27), value(28)), c->GetWorldFrame().GetOrigin());
    EXPECT_EQ(value(33), FrameValue(2, 39));
    EXPECT_EQ(value(34), FrameValue(2, 40));
}

}  // namespace

namespace {

TEST_F(HistoryTest, RecordsReadBackGuardAgainstImpossibleValues) {
    using stream_bytes::Builder;
    struct Case {
        const char* what;
        std::vector<stream_bytes::Record> records;
        bool maintain;
        long skip, last, current;
    };
    // In the first case the history is not maintained, and the stored current frame 3 comes back
    // as 0. In the others it is held between -1 and the last frame, so 9 becomes 5, and -7 becomes
    // -1 as -4 does; skip counts 0 and -3 become 1.
    const Case cases[] = {
        {"as written", {{200209, Builder().Bool(false).Get()}, {200119, Builder().Long(0).Long(5).Long(3).Get()},
                        {200203, Builder().Long(4).Get()}}, false, 4, 5, 0},
        {"skip below 1, current beyond the last", {{200119, Builder().Long(0).Long(5).Long(9).Get()},
                                                   {200203, Builder().Long(0).Get()}}, true, 1, 5, 5},
        {"frames below -1", {{200119, Builder().Long(0).Long(-4).Long(-7).Get()},
                             {200203, Builder().Long(-3).Get()}}, true, 1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Undoes the false that the first case leaves behind, as the other two bring no maintain
        // record of their own.
        history->SetMaintainHistory(true);
        stream_bytes::ReadBlockInto(&world, history->GetId(), "Hist", c.records);
        EXPECT_EQ(history->GetMaintainHistory(), c.maintain);
        EXPECT_EQ(history->GetSkipCount(), c.skip);
        EXPECT_EQ(history->GetLastFrame(), c.last);
        EXPECT_EQ(history->GetCurrentFrame(), c.current);
    }
}

TEST_F(LaidOutHistoryTest, AReadDocumentShowsItsCurrentFrameInObjectsReadBeforeAndAfterTheHistory) {
    StateThing::Entry();
    auto* after = new StateThing;
    after->SetId(100050);
    world.AddChild(after);
    ASSERT_TRUE(history->RunTo(4, false));
    // Last frame 4 and shown frame 3 differ, so mixing them up when reading would show.
    history->GoToFrame(3);
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    world.WriteObjects(writer);
    const MemoryBlock* written = writer.GetBuffer();
    // The stream's position marks the end of what was written; the block itself may be larger.
    const stream_bytes::Bytes bytes(written->Data(), written->Data() + writer.GetStream()->GetPosition());

    // A new document reads it (erasing locked while it does).
    C3DDoc document;
    auto* read = dynamic_cast<KHistory*>(FindRunHistory(&document.GetWorld()));
    ASSERT_NE(read, nullptr);
    MemoryHandle block = NewMemoryHandle(static_cast<long>(bytes.size()));
    std::memcpy(block->Data(), bytes.data(), bytes.size());
    TMemoryStream input(std::move(block));
    document.Serialize(input, C3DDoc::ArchiveDirection::Load);
    TWorld& other = document.GetWorld();

    EXPECT_EQ(read->GetLastFrame(), 4);
    EXPECT_EQ(read->GetCurrentFrame(), 3);
    auto* body = dynamic_cast<TSphereBody*>(other.FindObjectById(a->GetId()));
    ASSERT_NE(body, nullptr);
    ASSERT_EQ(body->GetLastFrame(), 4);
    EXPECT_EQ(body->GetWorldFrame().GetOrigin(), V3(3, 0));
    auto* thing = dynamic_cast<StateThing*>(other.FindObjectById(after->GetId()));
    ASSERT_NE(thing, nullptr);
    ASSERT_FALSE(thing->shown.empty());
    EXPECT_EQ(thing->shown.back(), 3);
}

}  // namespace

namespace {

class HistoryDocumentTest : public ::testing::Test {
protected:
    // The comma expression runs both setup calls while the first member is initialised, ahead of
    // the engine scope and of the document. Declared further down, it would come too late for the
    // document's construction.
    bool registered_ = (RegisterDocumentClasses(), scripted::SetScript(scripted::Script{}), true);
    ScopedEngineApi engine_{&scripted::ScriptedEngineApi()};
    RecordingMessageSink sink_;
    ScopedUserMessageSink sinkScope_{sink_};
    C3DDoc document;
    // Borrowed from the document; null if the world has no history of this class, which the tests
    // check first.
    KHistory* history = dynamic_cast<KHistory*>(FindRunHistory(&document.GetWorld()));
};

TEST_F(HistoryDocumentTest, RecordingAndErasingFramesMarkTheDocumentModified) {
    ASSERT_NE(history, nullptr);
    auto* body = new TSphereBody();
    document.GetWorld().AddChild(body);
    // Clears what adding the body may have set, so that the flag answers for the run alone.
    document.SetModifiedFlag(false);
    ASSERT_TRUE(history->RunTo(1, false));
    EXPECT_TRUE(document.IsModified());
    document.SetModifiedFlag(false);
    history->GoToFrame(0);
    EXPECT_FALSE(document.IsModified());
    history->EraseHistory();
    EXPECT_TRUE(document.IsModified());
}

class FakeView : public DocumentView {
public:
    explicit FakeView(bool paintsFrames) : paintsFrames_(paintsFrames) {}
    DocumentFrame* GetParentFrame() const override { return nullptr; }
    bool IsVisible() const override { return true; }
    // Counts every request, also when the view answers false, meaning that it paints no frames and
    // the search must go on to the next view.
    bool RepaintFrameNow() override {
        ++repaints;
        return paintsFrames_;
    }
    int repaints = 0;

private:
    bool paintsFrames_;
};

TEST_F(HistoryDocumentTest, TheFirstViewThatPaintsFramesIsRepaintedAtOnce) {
    ASSERT_NE(history, nullptr);
    EXPECT_FALSE(history->RepaintViewNow());
    FakeView list(false), first(true), second(true);
    // Views are asked in the order they were added: list declines, first accepts, and second is
    // not reached.
    for (FakeView* view : {&list, &first, &second}) document.AddView(view);
    EXPECT_TRUE(history->RepaintViewNow());
    EXPECT_EQ(first.repaints, 1);
    EXPECT_EQ(second.repaints, 0);
    // The views live on this function's stack and the document outlives them, so they are taken
    // out before they go.
    for (FakeView* view : {&list, &first, &second}) document.RemoveView(view);
}

}  // namespace

}  // namespace
}  // namespace history_test_cpp
