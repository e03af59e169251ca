/*
 * Runs the headless message loop, its timers, the message-id registry, the manual clock and the
 * event type through their rules. Tests on the plain fixture pass their loop to shared scenario
 * functions. Timer tests move time by hand: they advance a manual clock, pump the loop until it is
 * idle, and a message target notes each timer message with the clock reading at that moment. A
 * second live loop is refused with an exception, so a test that uses a fixture works with the loop
 * it owns.
 */
#include "platform/HeadlessLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>

#include "platform/Clock.h"
#include "support/loop_scenarios.h"

namespace loop_test_cpp {
namespace {

namespace {

// GoogleTest builds a new fixture for each test and destroys it before the next, so a scenario
// starts with a fresh loop and two fixtures never hold a loop at the same time.
class HeadlessLoopTest : public ::testing::Test {
protected:
    ui::HeadlessLoop loop;
};

TEST_F(HeadlessLoopTest, FloodWhileRemoving) { loop_scenarios::FloodWhileRemoving(loop); }
TEST_F(HeadlessLoopTest, HandOverRounds) { loop_scenarios::HandOverRounds(loop, 1000); }
TEST_F(HeadlessLoopTest, ModalLoopRunsNoIdleHooks) { loop_scenarios::ModalLoopRunsNoIdleHooks(loop); }
TEST_F(HeadlessLoopTest, IdleCountsRestartAfterMessages) { loop_scenarios::IdleCountsRestartAfterMessages(loop); }
TEST_F(HeadlessLoopTest, ExceptionsAreReportedAndTheLoopGoesOn) {
    loop_scenarios::ExceptionsAreReportedAndTheLoopGoesOn(loop);
}
TEST_F(HeadlessLoopTest, TargetsTakeTheirMessagesAlong) { loop_scenarios::TargetsTakeTheirMessagesAlong(loop); }
TEST_F(HeadlessLoopTest, NestedPumpingAndQuit) { loop_scenarios::NestedPumpingAndQuit(loop); }

TEST(MessageRegistry, SameNameSameIdFromAnyThread) {
    constexpr int kNames = 40;
    // Sized before the threads start and not resized afterwards. Each thread appends only to its
    // own inner vector, so the test itself needs no lock.
    std::vector<std::vector<ui::MessageId>> ids(6);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < ids.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int n = 0; n < kNames; ++n) {
                // Each thread walks the names in its own order.
                int name = (n * 7 + static_cast<int>(t) * 13) % kNames;
                ids[t].push_back(ui::Loop::RegisterMessage("test.registry." + std::to_string(name)));
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<ui::MessageId> distinct;
    for (int name = 0; name < kNames; ++name) {
        ui::MessageId first = 0;
        for (std::size_t t = 0; t < ids.size(); ++t) {
            // Finds the step at which thread t registered this name. As 7 and 40 share no factor,
            // the formula reaches each of the 40 names once, so the search ends below 40. For t =
            // 1 and name 0 it stops at n = 21, since 147 + 13 = 160.
            int n = 0;
            while ((n * 7 + static_cast<int>(t) * 13) % kNames != name) ++n;
            if (t == 0) first = ids[t][n];
            EXPECT_EQ(ids[t][n], first) << "name " << name;
        }
        EXPECT_GE(first, ui::kFirstRegisteredMessage);
        distinct.insert(first);
    }
    // Forty distinct ids show that no two names share one; the loop above showed that one name has
    // one id in all six threads.
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kNames));
    EXPECT_EQ(ui::Loop::RegisterMessage("test.registry.3"), ui::Loop::RegisterMessage("test.registry.3"));
}

TEST(MessageLoop, OnlyOnePerProcess) {
    ui::HeadlessLoop first;
    EXPECT_EQ(ui::Loop::Current(), &first);
    // The constructor that throws must leave the current-loop pointer as it was, which the next
    // line checks.
    EXPECT_THROW(ui::HeadlessLoop second, std::logic_error);
    EXPECT_EQ(ui::Loop::Current(), &first);
}

// Timers on a manual clock: the test moves time, nothing sleeps.
class HeadlessTimerTest : public ::testing::Test {
protected:
    // Members are built in declaration order: the manual clock is installed before the loop
    // exists, and the target is attached to a finished loop. Destruction runs the other way, so
    // the target goes before the loop and the loop before its clock.
    HeadlessTimerTest()
        : scope(clock), target([this](const ui::Message& m) { OnMessage(m); }, &loop) {}

    void OnMessage(const ui::Message& m) {
        if (m.id == ui::kTimerMessage) {
            // Noted before the hook runs, so a hook that moves the clock can't alter the recorded
            // time.
            ticks.emplace_back(static_cast<uint32_t>(m.wParam), clock.Milliseconds());
            if (onTick) onTick(static_cast<uint32_t>(m.wParam));
        } else if (onMessage) {
            onMessage(m);
        }
    }
    // Moves the clock to `until` in steps, letting the loop run after each.
    void RunClockTo(uint64_t until, uint64_t step = 50) {
        while (clock.Milliseconds() < until) {
            // The last step is cut short so the clock stops exactly at the end: from 2980 to 3000
            // it advances 20, not 50.
            clock.Advance(std::min(step, until - clock.Milliseconds()));
            // A failed assertion returns from this helper only; the calling test carries on with
            // its own checks.
            ASSERT_TRUE(loop.PumpUntilIdle());
        }
    }
    std::vector<uint64_t> TicksOf(uint32_t id) const {
        std::vector<uint64_t> at;
        for (const auto& [tickId, ms] : ticks) {
            if (tickId == id) at.push_back(ms);
        }
        return at;
    }

    ui::ManualClock clock;
    ui::ScopedClock scope;
    ui::HeadlessLoop loop;
    ui::MessageTarget target;
    std::vector<std::pair<uint32_t, uint64_t>> ticks;
    std::function<void(uint32_t)> onTick;
    std::function<void(const ui::Message&)> onMessage;
};

TEST_F(HeadlessTimerTest, PeriodicTimerFiresEachPeriod) {
    ASSERT_TRUE(loop.SetTimer(target.GetId(), 2, 1000));
    RunClockTo(3000);
    EXPECT_EQ(TicksOf(2), (std::vector<uint64_t>{1000, 2000, 3000}));
}

TEST_F(HeadlessTimerTest, SettingATimerAgainRestartsIt) {
    ASSERT_TRUE(loop.SetTimer(target.GetId(), 1, 3000));
    RunClockTo(2500);
    ASSERT_TRUE(loop.SetTimer(target.GetId(), 1, 3000));
    RunClockTo(6000);
    // Set again at 2500, the timer is due at 5500 and no longer at 3000. The tick after that would
    // come at 8500, past the end of the run.
    EXPECT_EQ(TicksOf(1), std::vector<uint64_t>{5500});
}

TEST_F(HeadlessTimerTest, ClockJumpDuringABlockedHandlerGivesOneTick) {
    const ui::MessageId block = ui::Loop::RegisterMessage("test.timer.block");
    // Stands in for a handler that blocks for ten seconds: time passes while the loop is still
    // inside the call. Ten periods go by, yet one tick is expected.
    onMessage = [&](const ui::Message&) { clock.Advance(10000); };
    ASSERT_TRUE(loop.SetTimer(target.GetId(), 2, 1000));
    loop.Post(target.GetId(), block);
    ASSERT_TRUE(loop.PumpUntilIdle());
    EXPECT_EQ(TicksOf(2), std::vector<uint64_t>{10000});
    // The next tick is a full period after the late one.
    RunClockTo(10999, 1);
    EXPECT_EQ(TicksOf(2).size(), 1u);
    RunClockTo(11000, 1);
    EXPECT_EQ(TicksOf(2), (std::vector<uint64_t>{10000, 11000}));
}

TEST_F(HeadlessTimerTest, KilledTimerNeverFiresEvenWhenDue) {
    ASSERT_TRUE(loop.SetTimer(target.GetId(), 1, 1000));
    ASSERT_TRUE(loop.SetTimer(target.GetId(), 2, 1000));
    ASSERT_TRUE(loop.SetTimer(target.GetId(), 3, 1000));
    // Both due at once: the first tick's handler kills the other.
    bool killed = false;
    // Timers 1 and 2 are both due when the pump starts, so timer 2 must be dropped although its
    // time has come. The flag limits the kill to the first tick, as killing a timer that is gone
    // returns false.
    onTick = [&](uint32_t id) {
        if (id == 1 && !killed) {
            killed = true;
            EXPECT_TRUE(loop.KillTimer(target.GetId(), 2));
        }
    };
    clock.Advance(1500);
    // Overdue by 500 ms, but the loop has not run since the clock moved, so no tick has been
    // delivered yet.
    EXPECT_TRUE(loop.KillTimer(target.GetId(), 3));
    ASSERT_TRUE(loop.PumpUntilIdle());
    RunClockTo(5000);
    // The late first tick at 1500 does not shift the later ones, which stay on multiples of 1000.
    EXPECT_EQ(TicksOf(1), (std::vector<uint64_t>{1500, 2000, 3000, 4000, 5000}));
    EXPECT_TRUE(TicksOf(2).empty());
    EXPECT_TRUE(TicksOf(3).empty());
    EXPECT_FALSE(loop.KillTimer(target.GetId(), 3));
}

TEST(ManualClock, DrivesTickCountAndLocalTime) {
    ui::ManualClock clock;
    ui::ScopedClock scope(clock);
    // The tick count has 32 bits, so 2^32 + 5 milliseconds wraps round to 5.
    clock.SetMilliseconds((uint64_t{1} << 32) + 5);
    EXPECT_EQ(ui::TickCount(), 5u);
    ui::LocalDateTime when;
    when.year = 2024;
    when.month = 2;
    when.day = 29;
    when.hour = 13;
    clock.SetLocalNow(when);
    EXPECT_EQ(ui::GetClock().LocalNow().day, 29);
    EXPECT_EQ(ui::GetClock().LocalNow().hour, 13);
}

TEST(Event, ManualResetReleasesEveryWaiterUntilReset) {
    ui::Event event;
    EXPECT_FALSE(event.IsSet());
    EXPECT_FALSE(event.WaitFor(1));
    std::atomic<int> released{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i) {
        waiters.emplace_back([&] {
            event.Wait();
            ++released;
        });
    }
    // Some waiters may not have reached their wait yet. The event stays set, so they pass whenever
    // they arrive and the joins below can't hang on thread order.
    event.Set();
    for (auto& waiter : waiters) waiter.join();
    EXPECT_EQ(released.load(), 3);
    // Still set: later waits pass at once.
    EXPECT_TRUE(event.WaitFor(0));
    event.Wait();
    event.Reset();
    EXPECT_FALSE(event.WaitFor(1));
}

}  // namespace

}  // namespace
}  // namespace loop_test_cpp
