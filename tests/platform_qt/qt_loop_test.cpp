#include "platform/qt/QtLoop.h"

#include <gtest/gtest.h>

#include "../platform/support/loop_scenarios.h"
#include "support/gui_application.h"

namespace qt_loop_test_cpp {
namespace {

namespace {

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

TEST_F(QtLoopTest, RunReturnsTheExitCodeWhenAnotherThreadQuits) {
    ui::QtLoop& loop = Loop();
    std::thread quitter([&] { loop.Quit(5); });
    EXPECT_EQ(loop.Run(), 5);
    quitter.join();
}

}  // namespace

}  // namespace
}  // namespace qt_loop_test_cpp
