// The scripted engine behaves as the real one does towards the program: result
// buffer layout, count advance, ask versus stop codes, and stopping through the callback.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "scripted_engine.h"

namespace {

// A 48-byte header followed by ring + 1 records: record 0 keeps frame 0 and the others are reused
// in turn. The header has 3 at byte 4, the ring size at byte 32 and the frame count at byte 36.
struct Buffer {
    std::vector<uint8_t> bytes;
    Buffer(size_t frameSize, int32_t ring) : bytes(48 + size_t(ring + 1) * frameSize, 0) {
        int32_t three = 3;
        std::memcpy(&bytes[4], &three, 4);
        std::memcpy(&bytes[32], &ring, 4);
    }
    int32_t Count() const { int32_t c; std::memcpy(&c, &bytes[36], 4); return c; }
    double At(size_t record, size_t frameSize, size_t index) const {
        double v;
        std::memcpy(&v, &bytes[48 + record * frameSize + 8 * index], 8);
        return v;
    }
};

class ScriptedEngine : public ::testing::Test {
protected:
    const EngineApi& api = scripted::ScriptedEngineApi();
    // Must follow `api`, whose address it takes, as members are initialised in declaration order.
    // It outlives TearDown, so free_world still goes through the scripted table.
    ScopedEngineApi scope{&api};
    void* world = nullptr;
    pd_terrors errors{};

    void Open(const scripted::Script& s) {
        scripted::SetScript(s);
        world = EngineApi::Current()->new_world();
        ASSERT_NE(world, nullptr);
        char data[4] = {'F', 'z', 'z', 'X'};
        ASSERT_EQ(EngineApi::Current()->read_world(world, data, 4), 0);
    }
    // Passes `fn` in both callback slots; `errors` is shared by the runs of a test, so check it
    // before the next one.
    pd_long Run(Buffer& b, pd_progress_fn fn = nullptr) {
        return EngineApi::Current()->run_world(world, nullptr, b.bytes.data(), pd_long(b.bytes.size()), fn, fn, &errors);
    }
    void TearDown() override { EngineApi::Current()->free_world(world); }
};

TEST_F(ScriptedEngine, TableIsCompleteAndCurrentWithinScope) {
    EXPECT_TRUE(api.IsComplete());
    EXPECT_EQ(EngineApi::Current(), &api);
    EXPECT_FALSE(EngineApi{}.IsComplete());
}

TEST_F(ScriptedEngine, FramesGoToTheirRingRecordsWithKnownValues) {
    Open({});
    Buffer b(16, 3);
    // Frames 1 to 3 fill records 1 to 3, then frames 4 and 5 overwrite records 1 and 2, so record
    // 3 still holds frame 3.
    for (int f = 0; f < 6; ++f) ASSERT_EQ(Run(b), 0);
    EXPECT_EQ(b.Count(), 6);
    EXPECT_EQ(b.At(0, 16, 1), scripted::FrameValue(0, 1));
    EXPECT_EQ(b.At(2, 16, 0), scripted::FrameValue(5, 0));  // frame 5 -> record ((5-1) mod 3) + 1
    EXPECT_EQ(b.At(3, 16, 1), scripted::FrameValue(3, 1));
}

TEST_F(ScriptedEngine, AskCodesCountTheFrameStopCodesDoNot) {
    scripted::Script s;
    // Frame 0 has no entry and returns 0. Frame 1 returns 2102 and raises the count to 2; frame 2
    // returns 2135 and leaves it there.
    s.resultAtFrame = {{1, 2102}, {2, 2135}};
    s.objectsAtFrame = {{1, {12, 0}}};
    Open(s);
    Buffer b(8, 1);
    EXPECT_EQ(Run(b), 0);
    EXPECT_EQ(Run(b), 2102);
    EXPECT_EQ(errors.object1, 12);
    EXPECT_EQ(errors.result, 2102);
    EXPECT_EQ(b.Count(), 2);
    EXPECT_EQ(Run(b), 2135);
    EXPECT_EQ(b.Count(), 2);
}

TEST_F(ScriptedEngine, BlockingRunEndsWhenTheCallbackAsksToStop) {
    scripted::Script s;
    s.blockUntilStopped = true;
    Open(s);
    Buffer b(8, 1);
    // Static because a lambda that converts to a plain function pointer cannot capture locals;
    // reset below since statics keep their values if the test is repeated in one process.
    static std::atomic<bool> stopNow{false};
    static std::atomic<int> calls{0};
    stopNow = false;
    calls = 0;
    pd_progress_fn fn = [](pd_long* stop, double*, double*, double*) {
        ++calls;
        *stop = stopNow ? 1 : 0;
    };
    // Waiting for five calls shows that the run keeps polling the callback before a stop is asked
    // for.
    std::thread stopper([] {
        while (calls < 5) std::this_thread::yield();
        stopNow = true;
    });
    EXPECT_EQ(Run(b, fn), 2101);
    stopper.join();
    EXPECT_EQ(errors.stopped, 1);
    EXPECT_EQ(b.Count(), 0);
}

TEST_F(ScriptedEngine, RefusesBadBuffersAndMissingDescriptions) {
    Open({});
    Buffer b(8, 1);
    int32_t four = 4;
    std::memcpy(&b.bytes[4], &four, 4);
    EXPECT_EQ(Run(b), 2403);
    EngineApi::Current()->clear_world(world);
    // A fresh buffer with a valid header, so that 2404 comes from the cleared world and not from
    // the altered field.
    Buffer good(8, 1);
    EXPECT_EQ(Run(good), 2404);
}

}  // namespace
