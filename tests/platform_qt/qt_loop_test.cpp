#include "platform/qt/QtLoop.h"

#include <gtest/gtest.h>

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "../platform/support/loop_scenarios.h"
#include "support/gui_application.h"

namespace qt_loop_test_cpp {
namespace {

namespace {

using namespace std::chrono_literals;

// Counts what wakes the thread while it lives: the dispatcher's rounds (each
// one ends in a wait) and the timer events delivered to any object.
class WakeCounter : public QObject {
public:
    WakeCounter() {
        QCoreApplication::instance()->installEventFilter(this);
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
                [this] { ++rounds; }, Qt::DirectConnection);
    }
    ~WakeCounter() override { QCoreApplication::instance()->removeEventFilter(this); }

    int rounds = 0;
    int timerEvents = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Timer) ++timerEvents;
        return QObject::eventFilter(watched, event);
    }
};

// Runs `action` on another thread after `delay`.
class Later {
public:
    Later(std::chrono::milliseconds delay, std::function<void()> action)
        : thread_([delay, action = std::move(action)] {
              std::this_thread::sleep_for(delay);
              action();
          }) {}
    ~Later() { thread_.join(); }

private:
    std::thread thread_;
};

class QtLoopTest : public ::testing::Test {
protected:
    QtLoopTest() { EnsureGuiApplication(); }
    ui::QtLoop& Loop() {
        if (!loop) loop = std::make_unique<ui::QtLoop>();
        return *loop;
    }
    std::unique_ptr<ui::QtLoop> loop;
};

TEST_F(QtLoopTest, FloodWhileRemoving) { loop_scenarios::FloodWhileRemoving(Loop()); }
TEST_F(QtLoopTest, HandOverRounds) { loop_scenarios::HandOverRounds(Loop(), 1000); }
TEST_F(QtLoopTest, ModalLoopRunsNoIdleHooks) { loop_scenarios::ModalLoopRunsNoIdleHooks(Loop()); }
TEST_F(QtLoopTest, IdleCountsRestartAfterMessages) { loop_scenarios::IdleCountsRestartAfterMessages(Loop()); }
TEST_F(QtLoopTest, ExceptionsAreReportedAndTheLoopGoesOn) {
    loop_scenarios::ExceptionsAreReportedAndTheLoopGoesOn(Loop());
}
TEST_F(QtLoopTest, TargetsTakeTheirMessagesAlong) { loop_scenarios::TargetsTakeTheirMessagesAlong(Loop()); }
TEST_F(QtLoopTest, NestedPumpingAndQuit) { loop_scenarios::NestedPumpingAndQuit(Loop()); }

TEST_F(QtLoopTest, TimersFireThroughTheEventLoopUntilKilled) {
    ui::QtLoop& loop = Loop();
    int fast = 0, slow = 0;
    ui::MessageTarget target(
        [&](const ui::Message& m) {
            ASSERT_EQ(m.id, ui::kTimerMessage);
            if (m.wParam == 1) ++fast;
            if (m.wParam == 2) ++slow;
        },
        &loop);
    ASSERT_TRUE(loop.SetTimer(target.GetId(), 1, 20));
    EXPECT_TRUE(loop.PumpUntil([&] { return fast >= 3; }));
    EXPECT_TRUE(loop.KillTimer(target.GetId(), 1));
    int fastWhenKilled = fast;
    // A slower timer measures the time in which the killed one would have
    // fired several times.
    ASSERT_TRUE(loop.SetTimer(target.GetId(), 2, 30));
    EXPECT_TRUE(loop.PumpUntil([&] { return slow >= 3; }));
    EXPECT_EQ(fast, fastWhenKilled);
}

// Waiting 200 ms for another thread's message, a loop that looked around
// every few milliseconds would wake dozens of times; one that sleeps wakes
// for the message, the idle round after it and little else, and no timer
// ticks meanwhile.
TEST_F(QtLoopTest, LoopsSleepUntilTheEventThatEndsThem) {
    ui::QtLoop& loop = Loop();
    const ui::MessageId id = ui::Loop::RegisterMessage("test.sleep.message");
    int delivered = 0;
    ui::MessageTarget target([&](const ui::Message&) { ++delivered; }, &loop);
    int idleRounds = 0;
    const int hook = loop.AddIdleHook([&](int) {
        ++idleRounds;
        return false;
    });
    ASSERT_TRUE(loop.PumpUntilIdle());
    constexpr int kFewRounds = 20;

    {
        SCOPED_TRACE("PumpUntil");
        WakeCounter wakes;
        Later post(200ms, [&] { loop.Post(target.GetId(), id); });
        EXPECT_TRUE(loop.PumpUntil([&] { return delivered == 1; }));
        EXPECT_EQ(wakes.timerEvents, 0);
        EXPECT_LT(wakes.rounds, kFewRounds);
    }
    {
        SCOPED_TRACE("RunModal");
        WakeCounter wakes;
        Later post(200ms, [&] { loop.Post(target.GetId(), id); });
        EXPECT_TRUE(loop.RunModal([&] { return delivered == 2; }));
        EXPECT_EQ(wakes.timerEvents, 0);
        EXPECT_LT(wakes.rounds, kFewRounds);
    }
    {
        SCOPED_TRACE("Run");
        // A message at rest gets its idle round, once; then the loop sleeps
        // until the quit.
        ASSERT_TRUE(loop.PumpUntilIdle());
        idleRounds = 0;
        WakeCounter wakes;
        Later postThenQuit(100ms, [&] {
            loop.Post(target.GetId(), id);
            std::this_thread::sleep_for(200ms);
            loop.Quit(4);
        });
        EXPECT_EQ(loop.Run(), 4);
        EXPECT_EQ(delivered, 3);
        EXPECT_EQ(idleRounds, 1);
        EXPECT_EQ(wakes.timerEvents, 0);
        EXPECT_LT(wakes.rounds, kFewRounds);
    }
    loop.RemoveIdleHook(hook);
}

// A condition another thread makes true without posting is looked at when
// that thread says so.
TEST_F(QtLoopTest, WakeEndsALoopWhoseConditionAnotherThreadChanged) {
    ui::QtLoop& loop = Loop();
    std::atomic<bool> set{false};
    WakeCounter wakes;
    Later change(100ms, [&] {
        set = true;
        loop.Wake();
    });
    EXPECT_TRUE(loop.PumpUntil([&] { return set.load(); }));
    EXPECT_EQ(wakes.timerEvents, 0);
}

// A watchdog is one timer event, at its deadline.
TEST_F(QtLoopTest, AWatchdogFiresOnceAtItsDeadline) {
    ui::QtLoop& loop = Loop();
    WakeCounter wakes;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(loop.PumpUntil([] { return false; }, 150ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms);
    EXPECT_EQ(wakes.timerEvents, 1);
}

TEST_F(QtLoopTest, RunReturnsTheExitCodeWhenAnotherThreadQuits) {
    ui::QtLoop& loop = Loop();
    std::thread quitter([&] { loop.Quit(5); });
    EXPECT_EQ(loop.Run(), 5);
    quitter.join();
}

}  // namespace

}  // namespace
}  // namespace qt_loop_test_cpp
