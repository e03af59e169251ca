// The run-control commands of a document on the scripted engine: which
// commands are enabled in each state of the history, the Engine, Frame and
// Time panes, the bar's slider and frame field, skipping, stepping without
// and with the engine, going back and to the end, and erasing with its
// question.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/UnitSystemItem.h"
#include "document/ProgramSettings.h"
#include "document/run/CRunControlHandler.h"
#include "document/run/RunThreadControl.h"
#include "platform/DialogModel.h"
#include "platform/SettingsStore.h"
#include "resources/CommandIds.h"
#include "scripted_engine.h"
#include "support/run_control_fixture.h"

namespace run_commands_test_cpp {
namespace {

namespace {

using namespace run_commands;
using run_control_test::RunControlTest;
using run_test::NoticeRecorder;

// The commands of the map, in the order the table below gives their state.
const std::vector<uint32_t> kCommands = {cmd::kToggleRun,     cmd::kRun,       cmd::kStop,      cmd::kReset,
                                         cmd::kEraseHistory,  cmd::kRunBackwards, cmd::kStepBackwards, cmd::kStep,
                                         cmd::kGoToLast,      cmd::kSkipNone,  cmd::kSkip2,     cmd::kSkip4,
                                         cmd::kSkip8,         cmd::kSkip16,    cmd::kRunSlider, cmd::kRunFrameField,
                                         kEnginePane,         kFramePane,      kTimePane};

struct StateRow {
    const char* name;
    long last, current;
    enum { kStill, kForward, kBackward } run;
    // One letter per command of kCommands: E enabled, - disabled.
    const char* enabled;
    const char* toggleText;
};

using RunControlCommandsTest = RunControlTest;

TEST_F(RunControlCommandsTest, EachStateOfTheHistoryEnablesTheCommandsItsRulesGive) {
    //                                                      Run/Stop ... skips ... panes
    const StateRow rows[] = {
        {"empty", -1, -1, StateRow::kStill, "EE-----E-EEEEE--EEE", "Run"},
        {"0 of 10", 10, 0, StateRow::kStill, "EE--E--EEEEEEEEEEEE", "Run"},
        {"5 of 10", 10, 5, StateRow::kStill, "EE-EEEEEEEEEEEEEEEE", "Run"},
        {"10 of 10", 10, 10, StateRow::kStill, "EE-EEEEE-EEEEEEEEEE", "Run"},
        {"running forward from 5", 10, 5, StateRow::kForward, "E-EEEEE-EEEEEEEEEEE", "Stop"},
        {"running backward from 5", 10, 5, StateRow::kBackward, "EEEEE--EEEEEEEEEEEE", "Stop"},
    };
    for (const StateRow& row : rows) {
        SCOPED_TRACE(row.name);
        history->EraseHistory();
        if (row.last >= 0) MakeFrames(row.last, row.current);
        // The run thread posts its first frame and waits for it to be shown:
        // until the loop runs, the run stays in this state.
        if (row.run == StateRow::kForward) history->StartRun(kEndlessTarget);
        if (row.run == StateRow::kBackward) history->StartRun(0);
        ASSERT_EQ(history->IsRunningForward(), row.run == StateRow::kForward);
        ASSERT_EQ(history->IsRunningBackward(), row.run == StateRow::kBackward);
        for (size_t i = 0; i < kCommands.size(); ++i)
            EXPECT_EQ(Enabled(kCommands[i]), row.enabled[i] == 'E') << "command " << kCommands[i];
        EXPECT_EQ(Text(cmd::kToggleRun), row.toggleText);
        history->StopRun();
    }
}

TEST_F(RunControlCommandsTest, PanesShowTheEngineFrameAndTimeInTheDocumentsUnits) {
    EXPECT_EQ(Text(kEnginePane), "Engine=-1");
    EXPECT_EQ(Text(kFramePane), "");
    EXPECT_EQ(Text(kTimePane), "");
    EXPECT_EQ(Text(cmd::kRunFrameField), "");

    // 120 frames of 0.02 s: 2.4 s, in seconds with the unit system's three
    // digits (the pane's 4 only limit a unit system with more).
    MakeFrames(120, 120);
    EXPECT_EQ(Text(kEnginePane), "Engine=120");
    EXPECT_EQ(Text(kFramePane), "Frame=120");
    EXPECT_EQ(Text(kTimePane), "Time=2.4 s");
    EXPECT_EQ(Text(cmd::kRunFrameField), "120");

    auto* units = dynamic_cast<UnitSystemItem*>(doc->GetWorld().FindObjectByTag(FourCC("unit")));
    ASSERT_NE(units, nullptr);
    ASSERT_TRUE(units->SetLongAttr(FourCC("un_T"), 2));  // minutes
    EXPECT_EQ(Text(kTimePane), "Time=0.04 min");
    history->GoToFrame(30);
    EXPECT_EQ(Text(kFramePane), "Frame=30");
    EXPECT_EQ(Text(kTimePane), "Time=0.01 min");
    EXPECT_EQ(Text(kEnginePane), "Engine=120");

    // With more digits in the unit system the pane still asks for 4:
    // 0.02 s is 0.000333333... min.
    units->SetDigits(7);
    history->GoToFrame(1);
    EXPECT_EQ(Text(kTimePane), "Time=0.0003333 min");
}

TEST_F(RunControlCommandsTest, TheSliderHasAThumbAndTheHistorysRangeOnlyWithTwoFramesOrMore) {
    // Each case follows a longer history, so a disabled slider must also let
    // go of the range and position it showed before.
    ui::DialogModel bar(ui::DialogTemplate{0, "", 100, 20, "MS Sans Serif", 8, ui::DialogStyle::Child,
                                           {{int(cmd::kRunSlider), ui::ControlKind::Slider, "", {}, 0}}});
    ui::Control& slider = bar.Get(int(cmd::kRunSlider));
    struct Case {
        long last, current;
        bool enabled;
        int max, position;
    };
    for (const Case c : {Case{7, 3, true, 7, 3}, Case{-1, -1, false, 0, 0}, Case{12, 12, true, 12, 12},
                         Case{0, 0, false, 0, 0}}) {
        SCOPED_TRACE(c.last);
        history->EraseHistory();
        if (c.last >= 0) MakeFrames(c.last, c.current);
        EXPECT_EQ(Update(cmd::kRunSlider, &slider).IsEnabled(), c.enabled);
        EXPECT_EQ(slider.HasNoThumb(), !c.enabled);
        EXPECT_EQ(slider.GetRangeMin(), 0);
        EXPECT_EQ(slider.GetRangeMax(), c.max);
        EXPECT_EQ(slider.GetPosition(), c.position);
    }
}

TEST_F(RunControlCommandsTest, SkipFramesSetsTheCountMovesTheCheckMarkAndRunsBackwardsInItsSteps) {
    const uint32_t items[] = {cmd::kSkipNone, cmd::kSkip2, cmd::kSkip4, cmd::kSkip8, cmd::kSkip16};
    const long counts[] = {1, 2, 4, 8, 16};
    for (size_t chosen = 0; chosen < 5; ++chosen) {
        Command(items[chosen]);
        EXPECT_EQ(history->GetSkipCount(), counts[chosen]);
        for (size_t i = 0; i < 5; ++i) EXPECT_EQ(Update(items[i]).check, i == chosen ? 1 : 0) << items[i];
    }

    MakeFrames(10, 9);
    Command(cmd::kSkip4);
    NoticeRecorder notices(history);
    const int enginesBefore = scripted::GetCalls().runWorld;
    Command(cmd::kRunBackwards);
    ASSERT_TRUE(runLoop.PumpUntilStopped());
    EXPECT_EQ(notices.shown, (std::vector<long>{5, 1, 0}));
    EXPECT_EQ(scripted::GetCalls().runWorld, enginesBefore);
}

TEST_F(RunControlCommandsTest, StepMovesWithinTheHistoryAndComputesOneFrameOnlyAtItsEnd) {
    MakeFrames(4, 2);
    const int enginesBefore = scripted::GetCalls().runWorld;
    Command(cmd::kStep);
    EXPECT_EQ(history->GetCurrentFrame(), 3);
    Command(cmd::kStep);
    EXPECT_EQ(history->GetCurrentFrame(), 4);
    EXPECT_EQ(scripted::GetCalls().runWorld, enginesBefore);

    Command(cmd::kStep);
    ASSERT_TRUE(runLoop.PumpUntilStopped());
    EXPECT_EQ(history->GetCurrentFrame(), 5);
    EXPECT_EQ(history->GetLastFrame(), 5);
    EXPECT_EQ(scripted::GetCalls().runWorld, enginesBefore + 1);

    // Stepping from an empty history computes its first frame.
    history->EraseHistory();
    Command(cmd::kStep);
    ASSERT_TRUE(runLoop.PumpUntilStopped());
    EXPECT_EQ(history->GetLastFrame(), 0);
    EXPECT_EQ(history->GetCurrentFrame(), 0);
}

TEST_F(RunControlCommandsTest, WithEngineGlOnAStepAtTheLastFrameRepaintsTheViewInstead) {
    doc_test::TempFolder folder;
    ui::SettingsStore store(folder.File("settings.json"), {});
    ASSERT_TRUE(store.SetText(ui::SettingsStore::kEnvironment, ui::SettingsStore::kEngineGl, "1"));
    SetProgramSettingsStore(&store);
    // The setting is read when the handler is made: with the document.
    MakeDocument();
    SetProgramSettingsStore(nullptr);
    ASSERT_TRUE(history->GetRunControlHandler()->RepaintsAtLastFrame());
    run_control_test::RepaintingView view;
    doc->AddView(&view);

    MakeFrames(3, 2);
    const int enginesBefore = scripted::GetCalls().runWorld;
    Command(cmd::kStep);
    EXPECT_EQ(history->GetCurrentFrame(), 3);
    EXPECT_EQ(view.repaints, 0);
    Command(cmd::kStep);
    EXPECT_FALSE(history->IsRunning());
    EXPECT_EQ(view.repaints, 1);
    EXPECT_EQ(history->GetLastFrame(), 3);
    EXPECT_EQ(scripted::GetCalls().runWorld, enginesBefore);
    doc->RemoveView(&view);
}

TEST_F(RunControlCommandsTest, StepBackStopsTheRunGoToLastStopsAndGoesToTheEndResetOnlyPastFrameZero) {
    MakeFrames(10, 6);
    scripted::Script blocking;
    blocking.blockUntilStopped = true;
    scripted::SetScript(blocking);
    // A run computing new frames from the last one: the engine holds it.
    history->GoToFrame(10);
    Command(cmd::kRun);
    ASSERT_TRUE(history->IsRunningForward());
    Command(cmd::kStepBackwards);
    EXPECT_FALSE(history->IsRunning());
    EXPECT_EQ(history->GetCurrentFrame(), 9);
    EXPECT_EQ(history->GetLastFrame(), 10);

    history->GoToFrame(3);
    Command(cmd::kRun);
    ASSERT_TRUE(history->IsRunning());
    Command(cmd::kGoToLast);
    EXPECT_FALSE(history->IsRunning());
    EXPECT_EQ(history->GetCurrentFrame(), 10);
    EXPECT_FALSE(Enabled(cmd::kGoToLast));

    Command(cmd::kReset);
    EXPECT_EQ(history->GetCurrentFrame(), 0);
    EXPECT_FALSE(Enabled(cmd::kReset));
    // Stepping back from frame 0 stays there.
    Command(cmd::kStepBackwards);
    EXPECT_EQ(history->GetCurrentFrame(), 0);
}

TEST_F(RunControlCommandsTest, EraseHistoryAsksPastFrameZeroAndErasesOnlyOnYes) {
    const std::string question =
        "Erasing the history cannot be undone; you will not be able to return to your initial conditions.  "
        "Do you wish to erase the history now?";
    MakeFrames(10, 5);
    Reply(MessageReply::No);
    Command(cmd::kEraseHistory);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_EQ(sink.messages[0].text, question);
    EXPECT_EQ(sink.messages[0].buttons, MessageButtons::YesNo);
    EXPECT_EQ(history->GetLastFrame(), 10);
    EXPECT_EQ(history->GetCurrentFrame(), 5);

    Reply(MessageReply::Yes);
    Command(cmd::kEraseHistory);
    EXPECT_EQ(sink.messages.size(), 2u);
    EXPECT_EQ(history->GetLastFrame(), -1);
    EXPECT_EQ(history->GetCurrentFrame(), -1);
    EXPECT_FALSE(Enabled(cmd::kEraseHistory));

    MakeFrames(4, 0);
    Reply(MessageReply::No);
    Command(cmd::kEraseHistory);
    EXPECT_EQ(sink.messages.size(), 2u);
    EXPECT_EQ(history->GetLastFrame(), -1);
}

}  // namespace

}  // namespace
}  // namespace run_commands_test_cpp
