// Threaded runs of the frame history on the scripted engine, through the
// message loop as the main frame and the application wire it: every frame is
// shown before the next is computed, replays step by the skip count, Stop
// ends a run at once and nothing of it arrives later, and engine failures,
// failed loads and failures while showing a frame end the run cleanly.
// Tests that start the run thread carry "Thread" in their names.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "document/run/RunThreadControl.h"
#include "model/BodyFrameRecord.h"
#include "model/TInput.h"
#include "model/TSphereBody.h"
#include "support/run_fixture.h"

namespace run_thread_test_cpp {
namespace {

using run_test::HistoryTest;
using run_test::NoticeRecorder;
using run_test::RunLoop;

namespace {

using scripted::FrameValue;

// A run is driven here from both ends: the scripted engine counts its calls and plays back chosen
// results, while the test itself pumps the message loop that hands frames to the history. A
// threaded test sets the script first, hangs a NoticeRecorder on the history, calls StartRun, and
// pumps until the run stops before it looks at frames, notices and messages. What the run thread
// posts has no effect until the loop is pumped, and several tests use that gap to act between a
// post and its handling. The HistoryTest cases at the end start no thread; two of them call
// RunThreadControl directly. That control is one global object, so a test that sets a request on
// it by hand stops it again before returning.
std::vector<long> Range(long first, long last) {
    std::vector<long> frames;
    for (long f = first; f <= last; ++f) frames.push_back(f);
    return frames;
}

// Two bodies exist before each test, so a recorded frame holds values for both. The checks read
// the origin x of the first as value 0 of a frame and that of the second as value 13, which shows
// that results reach the right body.
class RunThreadTest : public HistoryTest {
protected:
    RunThreadTest() {
        a = AddBody(100001);
        b = AddBody(100002);
    }

    // At every frame shown, the engine has computed that frame and no
    // further: the run thread waited until the frame was handled.
    void WatchHandOver(NoticeRecorder& notices) {
        // The comparison is made just when the frame shown is the newest one recorded, because
        // replayed frames cost no engine call. With both offsets at 0, showing frame 7 must find
        // exactly 8 engine calls: 9 would mean the thread had gone on without waiting. The
        // function captures the recorder and the fixture by reference, so a copy of it still reads
        // the same recorder.
        notices.onNotice = [this, &notices](const std::string& tag) {
            if (tag == "dFRM" && notices.shown.back() == history->GetLastFrame()) {
                EXPECT_EQ(scripted::GetCalls().runWorld - runsBefore, notices.shown.back() + 1 - firstComputed)
                    << "frame " << notices.shown.back();
            }
        };
    }
    // Waits, without pumping, until the run thread has posted a message.
    bool WaitForPost() {
        // The sleeps add up to at least ten seconds before giving up, so a thread that never posts
        // makes the caller's assertion fail instead of hanging the test. Since nothing is pumped,
        // the message found is still queued on return.
        for (int i = 0; i < 10000; ++i) {
            if (run.loop.QueuedCount() > 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }

    RunLoop run;
    TSphereBody* a = nullptr;
    TSphereBody* b = nullptr;
    // Zero fits a history that starts empty with no engine call made: frame n is then shown after
    // n + 1 calls.
    int runsBefore = 0;
    long firstComputed = 0;
};

TEST_F(RunThreadTest, AnEmptyHistoryRunsToItsTargetShowingEveryFrameOnceBeforeTheNextIsComputed) {
    NoticeRecorder notices(history);
    WatchHandOver(notices);
    history->StartRun(100);
    EXPECT_TRUE(history->IsRunning());
    ASSERT_TRUE(run.PumpUntilStopped());

    EXPECT_EQ(history->GetLastFrame(), 100);
    EXPECT_EQ(history->GetCurrentFrame(), 100);
    EXPECT_EQ(scripted::GetCalls().readWorld, 1);
    // Frames 0 to 100 make 101 engine calls, all after a single load of the world. The sync
    // request below is likewise delivered once for the whole run, not once per frame.
    EXPECT_EQ(scripted::GetCalls().runWorld, 101);
    EXPECT_EQ(std::count(run.delivered.begin(), run.delivered.end(), GetRunMessageIds().syncRequest), 1);
    EXPECT_EQ(notices.shown, Range(0, 100));
    EXPECT_EQ(notices.Count("nFRM"), 101);
    ASSERT_FALSE(notices.tags.empty());
    EXPECT_EQ(notices.tags.front(), "sTRT");
    EXPECT_EQ(notices.tags.back(), "sTOP");
    EXPECT_EQ(notices.Count("sTOP"), 1);
    EXPECT_EQ(a->GetFrameRecord(100)->frame.GetOrigin().x, FrameValue(100, 0));
    // The thread must be gone once the stop has been announced, not merely idle, so that the next
    // run can start its own.
    EXPECT_FALSE(RunThreadControl::Global().HasThread());
    EXPECT_TRUE(sink.messages.empty());
}

TEST_F(RunThreadTest, StartingAtTheCurrentFrameStartsNoThread) {
    ASSERT_TRUE(history->RunTo(3, false));
    // The recorder is attached after the synchronous run, so an empty tag list speaks for StartRun
    // alone: not even a start or stop notice is sent when there is nothing to do.
    NoticeRecorder notices(history);
    history->StartRun(3);
    EXPECT_FALSE(history->IsRunning());
    EXPECT_FALSE(RunThreadControl::Global().HasThread());
    EXPECT_TRUE(notices.tags.empty());
    EXPECT_FALSE(run.loop.HasPending());
}

TEST_F(RunThreadTest, ReplaysStepByTheSkipCountAndNewFramesFollowOneByOne) {
    struct Case {
        const char* what;
        // A stopAt of -1 matches no frame number, so those cases run to their target.
        long computed, from, target, stopAt;
        std::vector<long> shown;
    };
    // With a skip count of 4, the first case steps from 0 to 4 and 8, and 12 is cut back to the
    // target 10. The second is cut back to 10 too, as the last computed frame, and then goes on by
    // ones through new frames until it is stopped at 14. Backward from 9 gives 5 and 1, and -3 is
    // cut back to 0.
    const Case cases[] = {
        {"forward within the frames", 19, 0, 10, -1, {4, 8, 10}},
        {"forward past the last frame", 10, 0, 1000000, 14, {4, 8, 10, 11, 12, 13, 14}},
        {"backward", 19, 9, 0, -1, {5, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The history and skip count of the previous case are cleared first, since each case needs
        // its own number of computed frames.
        history->EraseHistory();
        history->SetSkipCount(1);
        ASSERT_TRUE(history->RunTo(c.computed, false));
        history->GoToFrame(c.from);
        history->SetSkipCount(4);
        // Taken after the synchronous run, so that the frames it computed are not counted against
        // the threaded one.
        const int runs = scripted::GetCalls().runWorld;
        NoticeRecorder notices(history);
        notices.onNotice = [&](const std::string& tag) {
            if (tag != "dFRM") return;
            // Short of the target the run says which way it goes.
            if (notices.shown.back() != c.target) {
                EXPECT_EQ(history->IsRunningForward(), c.target > c.from);
                EXPECT_EQ(history->IsRunningBackward(), c.target < c.from);
            }
            // The run is stopped from inside the notice, while the thread still waits for this
            // frame to be handled. Frame 15 is therefore never begun.
            if (notices.shown.back() == c.stopAt) history->StopRun();
        };
        history->StartRun(c.target);
        ASSERT_TRUE(run.PumpUntilStopped());
        EXPECT_EQ(notices.shown, c.shown);
        EXPECT_EQ(notices.Count("sTOP"), 1);
        // Only new frames cost an engine call: the second case makes 14 - 10 = 4. In the others -1
        // - 19 is negative and max turns it into 0, as a replay leaves the engine alone.
        EXPECT_EQ(scripted::GetCalls().runWorld - runs, std::max(0L, c.stopAt - c.computed));
    }
}

TEST_F(RunThreadTest, StopEndsARunInsideTheEngineAndNothingOfItArrivesLater) {
    scripted::Script script;
    script.blockUntilStopped = true;
    scripted::SetScript(script);
    NoticeRecorder notices(history);
    history->StartRun(100);
    // Waiting for the first engine call makes sure the stop finds the thread inside the engine,
    // not still on its way there. The loop has to be pumped meanwhile, so that requests the thread
    // sends to the main thread are answered.
    ASSERT_TRUE(run.loop.PumpUntil([] { return scripted::GetCalls().runWorld > 0; }));
    history->StopRun();

    // These checks follow StopRun with no pumping between, so the thread must have ended, the stop
    // notice been sent and the queue been emptied by the time StopRun returns.
    EXPECT_FALSE(RunThreadControl::Global().HasThread());
    EXPECT_FALSE(history->IsRunning());
    EXPECT_EQ(notices.tags, (std::vector<std::string>{"sTRT", "sTOP"}));
    EXPECT_EQ(run.loop.QueuedCount(), 0u);
    const size_t delivered = run.delivered.size();
    EXPECT_TRUE(run.loop.PumpUntilIdle());
    EXPECT_EQ(run.delivered.size(), delivered);
    EXPECT_EQ(notices.tags.size(), 2u);
    // The engine was stopped within frame 0, and an unfinished frame is not recorded, so the
    // history is still empty, which reads as -1.
    EXPECT_EQ(history->GetLastFrame(), -1);
}

TEST_F(RunThreadTest, ARunInAnotherDocumentStopsTheFirst) {
    scripted::Script script;
    script.blockUntilStopped = true;
    scripted::SetScript(script);
    TWorld other;
    other.GetObjectByTag(FourCC("KEng"));
    auto* second = dynamic_cast<KHistory*>(other.GetObjectByTag(FourCC("Hist")));
    ASSERT_NE(second, nullptr);
    NoticeRecorder first(history);
    NoticeRecorder next(second);

    history->StartRun(100);
    ASSERT_TRUE(run.loop.PumpUntil([] { return scripted::GetCalls().runWorld > 0; }));
    // The first run is blocked in the engine at this point, so starting the second has to stop it
    // before going on. Its stop notice is expected at once, without pumping the loop.
    second->StartRun(100);
    EXPECT_EQ(first.tags, (std::vector<std::string>{"sTRT", "sTOP"}));
    EXPECT_TRUE(second->IsRunning());
    EXPECT_FALSE(history->IsRunning());
    // The second run must end inside the test, because its history belongs to a world that is
    // destroyed when the test returns.
    second->StopRun();
    EXPECT_EQ(next.tags, (std::vector<std::string>{"sTRT", "sTOP"}));
}

TEST_F(RunThreadTest, AStopCodeEndsTheRunWithItsMessageAndKeepsTheFramesBefore) {
    scripted::Script script;
    // The result is given for frame 5, so frames 0 to 4 are the ones that must survive with their
    // values intact; frame 5 itself is neither recorded nor shown.
    script.resultAtFrame[5] = 2135;
    scripted::SetScript(script);
    NoticeRecorder notices(history);
    history->StartRun(100);
    ASSERT_TRUE(run.PumpUntilStopped());

    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text,
              "Unable to achieve the desired accuracy with variable time step integration.  The time step has "
              "become too small.");
    EXPECT_EQ(sink.messages[0].buttons, MessageButtons::Ok);
    EXPECT_EQ(sink.messages[0].helpId, 8134u);
    EXPECT_EQ(history->GetLastFrame(), 4);
    EXPECT_EQ(notices.shown, Range(0, 4));
    EXPECT_EQ(notices.tags.back(), "sTOP");
    for (long f = 0; f <= 4; ++f) EXPECT_EQ(b->GetFrameRecord(f)->frame.GetOrigin().x, FrameValue(int32_t(f), 13));
}

TEST_F(RunThreadTest, AnEngineQuestionAnsweredYesGoesOnAndNoEndsBeforeTheFrameAsked) {
    for (const MessageReply reply : {MessageReply::Yes, MessageReply::No}) {
        const bool yes = reply == MessageReply::Yes;
        SCOPED_TRACE(yes ? "Yes" : "No");
        history->EraseHistory();
        sink.messages.clear();
        // The sink is given a pointer to the loop variable, so it has to be cleared again before
        // this pass of the loop ends; otherwise it would point at a dead object.
        sink.replyOverride = &reply;
        scripted::Script script;
        script.resultAtFrame[3] = 2102;
        script.objectsAtFrame[3] = {b->GetId(), 0};
        scripted::SetScript(script);
        history->StartRun(6);
        ASSERT_TRUE(run.PumpUntilStopped());
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].text, "Acceleration of " + b->GetName() +
                                             " is exceedingly high for the current simulation setup. Do you wish "
                                             "to continue?");
        EXPECT_EQ(sink.messages[0].buttons, MessageButtons::YesNo);
        // On Yes the frame asked about is kept and the run goes on to its target 6. On No frame 3
        // is dropped and the history ends at 2, which is where the run after the loop takes over.
        EXPECT_EQ(history->GetLastFrame(), yes ? 6 : 2);
        sink.replyOverride = nullptr;
    }
    // The next run loads the world again and computes frame 3 afresh.
    scripted::SetScript(scripted::Script{});
    history->StartRun(4);
    ASSERT_TRUE(run.PumpUntilStopped());
    // The counts start again with the script set just above. From last frame 2 to target 4 there
    // are two frames to compute, 3 and 4, after one load.
    EXPECT_EQ(scripted::GetCalls().readWorld, 1);
    EXPECT_EQ(scripted::GetCalls().runWorld, 2);
    EXPECT_EQ(b->GetFrameRecord(3)->frame.GetOrigin().x, FrameValue(3, 13));
    EXPECT_EQ(b->GetFrameRecord(4)->frame.GetOrigin().x, FrameValue(4, 13));
}

TEST_F(RunThreadTest, ALoadThatFailsIsReportedAndStopsTheRun) {
    scripted::Script script;
    script.readResult = 1001;
    scripted::SetScript(script);
    NoticeRecorder notices(history);
    history->StartRun(10);
    ASSERT_TRUE(run.PumpUntilStopped());
    EXPECT_EQ(sink.messages.size(), 1u);
    // A run whose load fails is still announced as started and stopped, so observers see a matched
    // pair even though no frame was computed.
    EXPECT_EQ(notices.tags, (std::vector<std::string>{"sTRT", "sTOP"}));
    EXPECT_FALSE(history->IsWorldLoaded());
    EXPECT_EQ(scripted::GetCalls().runWorld, 0);
}

TEST_F(RunThreadTest, AFailureWhileShowingAFrameIsReportedAndStopsTheRunWithTheFrameRecorded) {
    NoticeRecorder notices(history);
    notices.onNotice = [&](const std::string& tag) {
        // The exception is thrown out of the notice on the pumping thread, in the middle of
        // handling a frame. It must end up as a message in the sink and not escape from the pump.
        if (tag == "dFRM" && notices.shown.back() == 2) throw std::runtime_error("the view could not draw");
    };
    history->StartRun(10);
    ASSERT_TRUE(run.PumpUntilStopped());
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_THAT(sink.messages[0].text, ::testing::HasSubstr("the view could not draw"));
    // Frame 2 is recorded before it is shown, so a failure in showing it does not lose it; the
    // thread was still waiting, so frame 3 was not computed.
    EXPECT_EQ(history->GetLastFrame(), 2);
    EXPECT_EQ(a->GetFrameRecord(2)->acceleration.x, FrameValue(2, 26));
    EXPECT_EQ(notices.tags.back(), "sTOP");
}

TEST_F(RunThreadTest, AFrameAlreadyShownIsReleasedToo) {
    ASSERT_TRUE(history->RunTo(19, false));
    history->GoToFrame(0);
    history->SetSkipCount(4);
    history->StartRun(10);
    // The thread posts frame 4 and waits; the frame is shown before the
    // message is handled.
    ASSERT_TRUE(WaitForPost());
    // When the message for frame 4 is handled, the document is already there and has no move to
    // make. The thread must be let go all the same, or it would wait for good and the pump below
    // would never see the stop.
    history->GoToFrame(4);
    ASSERT_TRUE(run.PumpUntilStopped());
    EXPECT_EQ(history->GetCurrentFrame(), 10);
}

TEST_F(RunThreadTest, ARunRestartedWhileAFrameIsShownIsNotReleasedByTheFrameOfTheOldRun) {
    NoticeRecorder notices(history);
    WatchHandOver(notices);
    bool restarted = false;
    // The hand-over check is copied before onNotice is replaced, so that the new function can
    // still call it first.
    const auto watch = notices.onNotice;
    notices.onNotice = [&](const std::string& tag) {
        watch(tag);
        if (tag == "dFRM" && notices.shown.back() == 3 && !restarted) {
            restarted = true;
            // The new run starts while the old run's frame 3 is still being handled. When that
            // handling finishes, it must not release the new thread, which would then get ahead of
            // what is shown and fail the hand-over check.
            history->StartRun(8);
        }
    };
    history->StartRun(5);
    ASSERT_TRUE(run.PumpUntilStopped());
    EXPECT_EQ(notices.shown, Range(0, 8));
    EXPECT_EQ(notices.Count("sTRT"), 2);
    EXPECT_EQ(notices.Count("sTOP"), 2);
    // Frames 0 to 8 take nine calls, so the restart neither recomputes frame 3 nor skips one.
    EXPECT_EQ(scripted::GetCalls().runWorld, 9);
}

TEST_F(RunThreadTest, ACompletionQueuedWhenItsHistoryGoesIsDropped) {
    history->StartRun(3);
    ASSERT_TRUE(run.loop.PumpUntil([&] { return history->GetLastFrame() == 3; }));
    // The last frame's release lets the thread post its completion and end.
    run.loop.RunIdle(0);
    ASSERT_TRUE(WaitForPost());
    world.RemoveChild(history);
    history->Destroy();
    // The fixture's pointer is cleared because the object it named has been destroyed.
    history = nullptr;
    const size_t delivered = run.delivered.size();
    EXPECT_TRUE(run.loop.PumpUntilIdle());
    // The queued completion is taken off the loop without being delivered, as the history it would
    // report to is gone.
    EXPECT_EQ(run.delivered.size(), delivered);
    EXPECT_EQ(RunThreadControl::Global().GetRunningHistory(), nullptr);
}

TEST_F(RunThreadTest, AnInputChangedDuringAThreadedRunReachesTheEngineSafely) {
    world.GetObjectByTag(FourCC("InMg"));
    auto* input = new TInput();
    world.AddChild(input);
    ASSERT_NE(history->GetRunParameters(), nullptr);
    ASSERT_TRUE(history->RunTo(2, false));
    double value = 0.0;
    history->StartRun(60);
    // The user drags the slider while frames are computed.
    ASSERT_TRUE(run.loop.PumpUntil([&] {
        // The predicate runs on the main thread between messages, so the input gets a new value
        // again and again while the run thread computes. Just the input's id is checked
        // afterwards, since the last value the engine saw depends on timing.
        input->SetValue(value += 1.0);
        return !history->IsRunning();
    }));
    EXPECT_EQ(history->GetLastFrame(), 60);
    const std::vector<std::pair<int32_t, double>> inputs = scripted::GetCalls().lastInputs;
    ASSERT_EQ(inputs.size(), 1u);
    EXPECT_EQ(inputs[0].first, input->GetId());
}

TEST_F(HistoryTest, APendingReleaseBelongsToTheRunWhoseFrameWasHandled) {
    RunThreadControl& control = RunThreadControl::Global();
    ASSERT_TRUE(history->RunTo(2, false));
    // A run at frame 2, whose frame message arrives for the frame shown.
    control.SetRequest(history, 10, 2, 2, 0);
    history->OnRunFrameComputed(true);
    // Handling a frame only marks the run for release; ResumePendingRun performs it and uses up
    // the mark, so a second call finds nothing.
    EXPECT_TRUE(control.ResumePendingRun());
    EXPECT_FALSE(control.ResumePendingRun());
    // Stopping drops what is pending.
    history->OnRunFrameComputed(true);
    control.Stop();
    EXPECT_FALSE(control.ResumePendingRun());

    // A frame whose showing starts another run releases nothing of it.
    history->GoToFrame(0);
    control.SetRequest(history, 10, 1, 2, 0);
    NoticeRecorder notices(history);
    notices.onNotice = [&](const std::string& tag) {
        if (tag != "dFRM") return;
        control.Stop();
        // The replacement request names the same history and the same frame 1 as the old one. The
        // release must therefore be tied to the run itself, as comparing history or frame would
        // take the new run for the old.
        control.SetRequest(history, 0, 1, 2, 0);
    };
    history->OnRunFrameComputed(true);
    EXPECT_EQ(notices.shown, (std::vector<long>{1}));
    EXPECT_FALSE(control.ResumePendingRun());
    // The control outlives this test, so its request is dropped here while the history still
    // exists.
    control.Stop();
}

TEST_F(HistoryTest, ASynchronousRunWithoutShowMovesTheDocumentOnce) {
    NoticeRecorder notices(history);
    // Frames 0 to 5 are computed but just the last is shown. With true as the second argument, the
    // way back from 5 shows 4, 3 and 2 in turn.
    ASSERT_TRUE(history->RunTo(5, false));
    EXPECT_EQ(notices.shown, (std::vector<long>{5}));
    ASSERT_TRUE(history->RunTo(2, true));
    EXPECT_EQ(notices.shown, (std::vector<long>{5, 4, 3, 2}));
    // Below frame 0 means frame 0.
    ASSERT_TRUE(history->RunTo(-3, false));
    EXPECT_EQ(history->GetCurrentFrame(), 0);
}

TEST_F(HistoryTest, TheProgressCallbackStopsWhenAskedAndOtherwiseOnlyRaisesTheProgressWithinZeroToOne) {
    RunThreadControl& control = RunThreadControl::Global();
    // The value 7 is neither answer of the callback, so reading 0 or 1 afterwards proves that it
    // was written.
    pd_long stop = 7;
    double start = 0, now = 0.5, end = 1;
    RunProgressCallback(&stop, &start, &now, &end);
    EXPECT_EQ(stop, 1);  // no run

    control.SetRequest(history, 10, 0, 0, 0);
    struct Step {
        double start, now, end, progress;
    };
    // The share done is (now - start) / (end - start). The first step gives 0.5; 0.25 is lower and
    // changes nothing; a span from 2 to 2 has no length and leaves 0.5; (5 - 1) / (2 - 1) = 4 is
    // held to 1; and -1 cannot lower it again. The order matters, as each step builds on the
    // progress left by the one before.
    for (const Step s : {Step{0, 0.5, 1, 0.5}, Step{0, 0.25, 1, 0.5}, Step{2, 3, 2, 0.5}, Step{1, 5, 2, 1.0},
                         Step{0, -1, 1, 1.0}}) {
        start = s.start, now = s.now, end = s.end;
        stop = 7;
        RunProgressCallback(&stop, &start, &now, &end);
        EXPECT_EQ(stop, 0);
        EXPECT_EQ(control.GetProgress(), s.progress);
    }
    control.Release();
    EXPECT_EQ(control.GetProgress(), 0.0);
    control.Stop();
    EXPECT_EQ(control.GetRunningHistory(), nullptr);
}

}  // namespace

}  // namespace
}  // namespace run_thread_test_cpp
