// Frame semantics: numbering, ring records, record layout, meters and run control,
// stopping through the callback, one-time warnings, seeding and bad buffers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "support/StreamWriter.h"

namespace frames_test_cpp {
namespace {

using namespace enginetest;

namespace {

// Three outputs of one double each give the 24-byte frame that the tests using this world lay out,
// or deliberately undercut.
std::vector<uint8_t> MeterWorld() {
    WorldWriter w;
    Settings s;  // Kutta-Merson, fixed step, 2 steps of 0.01 per frame
    w.AddSettings(s);
    w.AddMeter(100, {"time", "frame()", "2*pi"});
    return w.Finish();
}

TEST(Frames, MeterReadsTimeFrameAndConstantsInTheRingRecords) {
    for (int32_t ring : {1, 3}) {
        Harness h;
        ASSERT_EQ(h.Read(MeterWorld()), 0);
        h.Layout(24, ring);
        for (int f = 0; f <= 6; ++f) {
            ASSERT_EQ(h.Run(), 0);
            EXPECT_EQ(h.Count(), f + 1);
            // Each record is read straight after its run, because with a ring of one the next
            // frame overwrites it.
            double* r = h.Record(f);
            EXPECT_NEAR(r[0], 0.02 * f, 1e-15);
            EXPECT_EQ(r[1], double(f));
            EXPECT_EQ(r[2], 6.283185307179586);
        }
        // With R = 3, frame 5 lives in record 2; with R = 1 every frame after 0 in record 1.
        double* rec = reinterpret_cast<double*>(&h.buffer()[48 + (ring == 3 ? 2 : 1) * 24]);
        // Frame f after 0 goes to record 1 + (f - 1) % R. For f = 5 and R = 3 that is 1 + 4 % 3 =
        // 2, where it replaced frame 2; frame 6 went on to record 3.
        EXPECT_EQ(rec[1], ring == 3 ? 5.0 : 6.0);
        // Record 0 stands outside the ring, so the starting state is still there after seven runs.
        double* rec0 = reinterpret_cast<double*>(&h.buffer()[48]);
        EXPECT_EQ(rec0[1], 0.0);
    }
}

TEST(Frames, RunControlConditionTurnsOnAtFrameTen) {
    WorldWriter w;
    w.AddSettings(Settings{});
    w.AddMeter(7, {"frame()>=10"});
    Harness h;
    ASSERT_EQ(h.Read(w.Finish()), 0);
    h.Layout(8);
    for (int f = 0; f <= 14; ++f) {
        ASSERT_EQ(h.Run(), 0);
        // A comparison used as an output reads as 1.0 or 0.0, and the bound is inclusive, so frame
        // 10 is already on.
        EXPECT_EQ(h.Record(f)[0], f >= 10 ? 1.0 : 0.0) << f;
    }
}

TEST(Frames, SectionsFollowBlockOrderAndStateObjectsAscendingId) {
    // Written in the program's order: bodies, coords, then the rest.
    WorldWriter w;
    StreamWriter& s = w.stream();
    for (int32_t id : {120, 200}) {
        s.Begin(id, {"MBox", "Mass"});
        Rec f = s.NewRec();
        // The id doubles as the x position, so every p.x found in the frame tells which body it
        // came from.
        f.Rs({double(id), 0, 0, 1, 0, 0, 0});
        s.Record(50000, f);
        Rec o = s.NewRec();
        o.L(6);
        for (int k = 0; k < 6; ++k) o.Text("body[" + std::to_string(id) + "].p.x");
        s.Record(1600, o);
        s.End();
    }
    s.Begin(130, {"Poit"}).Record(50001, s.NewRec().L(120)).Record(50000, s.NewRec().Rs({0, 1, 0, 1, 0, 0, 0}));
    s.Record(1600, s.NewRec().L(1).Text("coord[130].p.y")).End();
    // Id 100 is written after 120, 200 and 130, yet its output must come first among the outputs;
    // file order would put it elsewhere.
    s.Begin(100, {"metr"}).Record(1600, s.NewRec().L(1).Text("time")).End();
    s.Begin(150, {"Cnst"}).Record(1311, s.NewRec().L(3).L(0)).Record(100002, s.NewRec().L(0));
    Rec co = s.NewRec();
    co.L(6);
    for (int k = 0; k < 6; ++k) co.Text("constraint[150].force.x");
    s.Record(1600, co).End();
    s.Begin(140, {"Inpt"}).Record(1600, s.NewRec().L(1)).End();
    Harness h;
    ASSERT_EQ(h.Read(w.Finish()), 0);
    // 13 doubles per body, 7 for the coord, then one per output in ascending id: 100, 120, 130,
    // 140, 150, 200. That is 208 + 56 + 168 = 432 bytes.
    const size_t frameSize = 2 * 104 + 56 + 8 * (1 + 6 + 1 + 1 + 6 + 6);
    h.Layout(frameSize);
    auto params = InputTable({{140, 2.5}});
    ASSERT_EQ(h.Run(nullptr, params.data()), 0);
    double* r = h.Record(0);
    EXPECT_EQ(r[0], 120.0);        // body 120 first
    EXPECT_EQ(r[3], 1.0);          // its quaternion w
    EXPECT_EQ(r[13], 200.0);       // then body 200
    EXPECT_EQ(r[26], 120.0);       // coord 130 on body 120 at (0, 1, 0) of it
    EXPECT_EQ(r[27], 1.0);
    // Outputs start after two bodies and one coord: 2 * 13 + 7 = 33. The last one is at 33 + 15 +
    // 5 = 53, which ends the 54 doubles of the frame.
    size_t k = 33;
    EXPECT_EQ(r[k], 0.0);          // id 100: time at frame 0
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r[k + 1 + i], 120.0);  // id 120
    EXPECT_EQ(r[k + 7], 1.0);      // id 130: coord p.y
    EXPECT_EQ(r[k + 8], 2.5);      // id 140: the input's value
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r[k + 9 + i], 0.0);    // id 150
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r[k + 15 + i], 200.0); // id 200
}

TEST(Frames, BufferAndDescriptionProblemsStopWithoutWriting) {
    Harness empty;
    empty.Layout(24);
    // Running a world that has read no description gives 2404, and the same code is left in the
    // error record.
    EXPECT_EQ(empty.Run(), 2404);
    EXPECT_EQ(empty.errors.result, 2404);

    Harness small;
    ASSERT_EQ(small.Read(MeterWorld()), 0);
    small.Layout(16);  // the frame needs 24 bytes
    EXPECT_EQ(small.Run(), 2403);
    EXPECT_EQ(small.Count(), 0);

    Harness format;
    ASSERT_EQ(format.Read(MeterWorld()), 0);
    format.Layout(24);
    int32_t four = 4;
    // Layout writes a valid header first; changing just this one field shows that it alone causes
    // the refusal.
    std::memcpy(&format.buffer()[4], &four, 4);
    EXPECT_EQ(format.Run(), 2403);

    Harness ring;
    ASSERT_EQ(ring.Read(MeterWorld()), 0);
    ring.Layout(24);
    int32_t zero = 0;
    std::memcpy(&ring.buffer()[32], &zero, 4);
    EXPECT_EQ(ring.Run(), 2403);
    // Called directly because the harness passes its own buffer; here every pointer but the world
    // is null.
    EXPECT_EQ(run_world(ring.world, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 2403);

    Harness cleared;
    ASSERT_EQ(cleared.Read(MeterWorld()), 0);
    EXPECT_EQ(clear_world(cleared.world), 0);
    cleared.Layout(24);
    // Clearing succeeds but takes the description away, so the result matches that of a world
    // never read.
    EXPECT_EQ(cleared.Run(), 2404);
}

TEST(Frames, ZeroMassIsReportedOnceAndTheFrameCounts) {
    WorldWriter w;
    w.AddSettings(Settings{});
    BodySpec b;
    b.id = 5;
    b.massText = "0";
    w.AddBody(b);
    Harness h;
    ASSERT_EQ(h.Read(w.Finish()), 0);
    h.Layout(w.frameSize);
    // The code is a warning here: the run returns 2109, yet frame 0 is counted and the next run
    // returns 0.
    EXPECT_EQ(h.Run(), 2109);
    EXPECT_EQ(h.errors.object1, 5);
    EXPECT_EQ(h.errors.result, 2109);
    EXPECT_EQ(h.Count(), 1);
    EXPECT_EQ(h.Run(), 0);
    EXPECT_EQ(h.Count(), 2);
    // A division by the zero mass would show up as an infinity or NaN in the 13 body values.
    for (int k = 0; k < 13; ++k) EXPECT_TRUE(std::isfinite(h.Record(1)[k]));
}

// Frame size: 152 bytes a body.
std::vector<uint8_t> FallingBody(int bodies = 1) {
    WorldWriter w;
    Settings s;
    s.g = 9.80665;
    w.AddSettings(s);
    for (int i = 0; i < bodies; ++i) {
        BodySpec b;
        b.id = 1 + i;
        b.pos[0] = 2.0 * i;
        b.pos[2] = 10.0;
        b.hasVelocity = true;
        b.velocity[0] = 1.0;
        b.velocity[3] = 0.3;
        // The spin differs per body, -0.2 for the first and -0.3 for the second, so mixed-up body
        // states cannot compare equal.
        b.velocity[4] = -0.2 - 0.1 * i;
        b.velocity[5] = 0.7;
        b.inertia[0] = 0.002;  // asymmetric: the spin tumbles
        w.AddBody(b);
    }
    return w.Finish();
}

// The callback has no user argument, so its counter is global and must be reset before a run that
// uses it.
int g_calls = 0;
int g_stopAt = 3;
void StopOnThird(pd_long* stop, double* start, double* now, double* end) {
    ++g_calls;
    EXPECT_LE(*start, *now);
    EXPECT_LE(*now, *end + 1e-12);
    // Equality makes the request on one call only; later calls leave the flag alone.
    if (g_calls == g_stopAt) *stop = 1;
}

TEST(Frames, StopThroughTheCallbackRollsBackAndTheRetryIsIdentical) {
    Harness ref, stopped;
    ASSERT_EQ(ref.Read(FallingBody()), 0);
    ASSERT_EQ(stopped.Read(FallingBody()), 0);
    ref.Layout(152);
    stopped.Layout(152);
    for (int f = 0; f < 4; ++f) {
        ASSERT_EQ(ref.Run(), 0);
        ASSERT_EQ(stopped.Run(), 0);
    }
    g_calls = 0;
    EXPECT_EQ(stopped.Run(StopOnThird), 2101);
    EXPECT_EQ(stopped.errors.stopped, 1);
    // The abandoned frame is not counted, so the next run computes frame 4 again. Any state left
    // partly advanced would break the byte comparison with the reference.
    EXPECT_EQ(stopped.Count(), 4);
    ASSERT_EQ(stopped.Run(), 0);
    ASSERT_EQ(ref.Run(), 0);
    EXPECT_EQ(std::memcmp(ref.Record(4), stopped.Record(4), 152), 0);
}

// A world keeps its integration buffers when it reads another description: one with more
// or fewer body states than the last runs exactly as it does in a world of its own.
TEST(Frames, WorldReadAgainRunsAsAFreshWorld) {
    Harness reused;
    // Going from two bodies to one and then three covers both a shrinking and a growing state.
    for (int bodies : {2, 1, 3}) {
        const std::vector<uint8_t> description = FallingBody(bodies);
        const size_t frameSize = 152 * size_t(bodies);
        Harness fresh;
        ASSERT_EQ(reused.Read(description), 0);
        ASSERT_EQ(fresh.Read(description), 0);
        // The frame size changes with the body count (304, 152, 456 bytes), so the buffer is laid
        // out again after each read.
        reused.Layout(frameSize);
        fresh.Layout(frameSize);
        for (int f = 0; f <= 5; ++f) {
            ASSERT_EQ(reused.Run(), 0);
            ASSERT_EQ(fresh.Run(), 0);
            EXPECT_EQ(std::memcmp(reused.Record(f), fresh.Record(f), frameSize), 0) << bodies << " bodies, frame " << f;
        }
    }
}

TEST(Frames, SeededRecordContinuesAsTheUninterruptedRun) {
    Harness first;
    ASSERT_EQ(first.Read(FallingBody()), 0);
    // With 25 ring records none of frames 1 to 20 is overwritten, so record 10 and all later ones
    // can still be compared.
    first.Layout(152, 25);
    for (int f = 0; f <= 20; ++f) ASSERT_EQ(first.Run(), 0);
    Harness second;
    ASSERT_EQ(second.Read(FallingBody()), 0);
    second.Layout(152, 25);
    std::memcpy(second.Record(10), first.Record(10), 152);
    // A count of 11 marks frames 0 to 10 as done, so the next run computes frame 11 from the
    // copied record, though this world has run nothing itself.
    second.SetCount(11);
    for (int f = 11; f <= 20; ++f) {
        ASSERT_EQ(second.Run(), 0);
        // 152 bytes are 19 doubles. The tolerance is absolute near zero and relative for large
        // values: a value of 10 may differ by 1.1e-11.
        for (int k = 0; k < 19; ++k)
            EXPECT_NEAR(second.Record(f)[k], first.Record(f)[k], 1e-12 * (1 + std::fabs(first.Record(f)[k])))
                << "frame " << f << " value " << k;
    }
}

}  // namespace

}  // namespace
}  // namespace frames_test_cpp
