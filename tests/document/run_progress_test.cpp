// The run progress bar over the main window's coordinate pane, on the
// scripted engine with frames the test holds open and a clock the test
// moves: hidden for frames under 3 s, shown at 0 once a frame has taken 3 s,
// following the engine's progress each second, back to 0 at each new frame,
// and gone when the run ends.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "document/run/CRunControlHandler.h"
#include "document/run/RunProgressBar.h"
#include "document/run/RunThreadControl.h"
#include "platform/DialogModel.h"
#include "resources/CommandIds.h"
#include "scripted_engine.h"
#include "support/run_control_fixture.h"

namespace run_progress_test_cpp {
namespace {

namespace {

using run_control_test::RunControlTest;

// Frames the engine computes only when the test lets it: while a frame is
// held the engine reports the progress the test sets.
struct FrameGate {
    std::mutex mutex;
    std::condition_variable changed;
    int allowed = 0;   // frames the engine may finish
    int entered = 0;   // frames the engine began
    std::atomic<double> progress{0.0};
};
FrameGate gate;

pd_long HeldRunWorld(void* world, void* params, void* buffer, pd_long size, pd_progress_fn progress,
                     pd_progress_fn progress2, pd_terrors* errors) {
    pd_progress_fn report = progress ? progress : progress2;
    int frame;
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        frame = gate.entered++;
    }
    gate.changed.notify_all();
    for (;;) {
        pd_long stop = 0;
        double start = 0.0, now = gate.progress.load(), end = 1.0;
        if (report) report(&stop, &start, &now, &end);
        if (stop) {
            errors->stopped = 1;
            errors->result = 2101;
            return 2101;
        }
        std::unique_lock<std::mutex> lock(gate.mutex);
        if (gate.allowed > frame) break;
        gate.changed.wait_for(lock, std::chrono::milliseconds(1));
    }
    return scripted::ScriptedEngineApi().run_world(world, params, buffer, size, nullptr, nullptr, errors);
}

class RunProgressTest : public RunControlTest {
protected:
    RunProgressTest() {
        std::lock_guard<std::mutex> lock(gate.mutex);
        gate.allowed = 0;
        gate.entered = 0;
        gate.progress.store(0.0);
        // The document's engine world keeps the engine that was current
        // when it was made.
        MakeDocument();
    }

    // Runs the loop until the engine has begun frame `count` - 1, which it
    // holds.
    void WaitForHeldFrame(int count) {
        ASSERT_TRUE(runLoop.loop.PumpUntil([&] {
            std::lock_guard<std::mutex> lock(gate.mutex);
            return gate.entered >= count;
        }));
    }
    void Allow(int frames) {
        {
            std::lock_guard<std::mutex> lock(gate.mutex);
            gate.allowed = frames;
        }
        gate.changed.notify_all();
    }
    // Lets the engine report a progress and waits until the run has it.
    void Report(double progress) {
        gate.progress.store(progress);
        ASSERT_TRUE(runLoop.loop.PumpUntil([&] { return RunThreadControl::Global().GetProgress() >= progress; }));
    }
    // Moves the clock and delivers the timers that came due.
    void Advance(uint64_t ms) {
        clock.Advance(ms);
        ASSERT_TRUE(runLoop.loop.PumpUntilIdle());
    }
    ui::Control& Bar() {
        ui::Control* bar = mainWindow.ProgressBar();
        if (!bar) throw std::runtime_error("no progress bar over the pane");
        return *bar;
    }

    EngineApi api_{[] {
        EngineApi api = scripted::ScriptedEngineApi();
        api.run_world = &HeldRunWorld;
        return api;
    }()};
    ScopedEngineApi engineScope_{&api_};
};

TEST_F(RunProgressTest, TheBarIsOneHiddenControlOverTheCoordinatePaneFromZeroToAHundred) {
    ASSERT_NE(mainWindow.hosted, nullptr);
    EXPECT_EQ(mainWindow.hostedPane, 1899);
    EXPECT_EQ(mainWindow.hostings, 1);
    ui::Control* bar = mainWindow.ProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetKind(), ui::ControlKind::ProgressBar);
    EXPECT_EQ(bar->GetRangeMin(), 0);
    EXPECT_EQ(bar->GetRangeMax(), 100);
    EXPECT_EQ(bar->GetPosition(), 0);
    EXPECT_FALSE(bar->IsVisible());

    // A second document shares it.
    C3DDoc second;
    EXPECT_EQ(mainWindow.hostings, 1);
    // The main window going away takes its panel along.
    mainWindowScope.reset();
    EXPECT_EQ(mainWindow.hosted, nullptr);
    EXPECT_EQ(RunProgressBar::Find(), nullptr);
}

TEST_F(RunProgressTest, FramesUnderThreeSecondsNeverShowTheBar) {
    Command(cmd::kRun);
    for (int frame = 1; frame <= 5; ++frame) {
        WaitForHeldFrame(frame);
        Report(0.5);
        Advance(2999);
        EXPECT_FALSE(Bar().IsVisible()) << "frame " << frame - 1;
        Allow(frame);
        ASSERT_TRUE(runLoop.loop.PumpUntil([&] { return history->GetCurrentFrame() == frame - 1; }));
    }
    EXPECT_FALSE(Bar().IsVisible());
    Command(cmd::kStop);
}

TEST_F(RunProgressTest, ASlowFrameShowsTheBarWhichFollowsTheEngineAndStartsAgainAtEachFrame) {
    Command(cmd::kRun);
    WaitForHeldFrame(1);
    RunProgressBar* bar = RunProgressBar::Find();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsStartTimerSet());

    Report(0.372);
    Advance(2999);
    EXPECT_FALSE(Bar().IsVisible());
    Advance(1);
    EXPECT_TRUE(Bar().IsVisible());
    EXPECT_EQ(Bar().GetPosition(), 0);
    EXPECT_FALSE(bar->IsStartTimerSet());
    EXPECT_TRUE(bar->IsUpdateTimerSet());
    Advance(999);
    EXPECT_EQ(Bar().GetPosition(), 0);
    Advance(1);
    EXPECT_EQ(Bar().GetPosition(), 37);
    Report(0.999);
    Advance(1000);
    EXPECT_EQ(Bar().GetPosition(), 99);

    // The next frame starts from 0, still shown, and follows its own
    // progress a second later.
    gate.progress.store(0.0);
    Allow(1);
    WaitForHeldFrame(2);
    ASSERT_TRUE(runLoop.loop.PumpUntil([&] { return history->GetCurrentFrame() == 0; }));
    EXPECT_TRUE(Bar().IsVisible());
    EXPECT_EQ(Bar().GetPosition(), 0);
    Report(0.5);
    Advance(999);
    EXPECT_EQ(Bar().GetPosition(), 0);
    Advance(1);
    EXPECT_EQ(Bar().GetPosition(), 50);

    // The end of the run hides the bar and kills both timers.
    Command(cmd::kStop);
    EXPECT_FALSE(Bar().IsVisible());
    EXPECT_EQ(Bar().GetPosition(), 0);
    EXPECT_FALSE(bar->IsStartTimerSet());
    EXPECT_FALSE(bar->IsUpdateTimerSet());
    Advance(10000);
    EXPECT_FALSE(Bar().IsVisible());
}

TEST_F(RunProgressTest, AReplayThatTakesLongShowsNoBarAndItsEndLeavesNoTimer) {
    Allow(1000);
    MakeFrames(20, 20);
    // Backwards over recorded frames: nothing is computed.
    Command(cmd::kRunBackwards);
    EXPECT_FALSE(RunProgressBar::Find()->IsStartTimerSet());
    Advance(5000);
    EXPECT_FALSE(Bar().IsVisible());
    Command(cmd::kStop);
    EXPECT_FALSE(RunProgressBar::Find()->IsStartTimerSet());
    EXPECT_FALSE(RunProgressBar::Find()->IsUpdateTimerSet());
}

}  // namespace

}  // namespace
}  // namespace run_progress_test_cpp
