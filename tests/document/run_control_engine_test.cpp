// The run control and the run-control commands with our engine, on the
// pendulum example document: a run that stops where the condition turns
// true and stops there again on a replay, a run that loops, one that cannot
// loop, a save that keeps the outcomes, and the commands end to end with
// every frame shown equal to the frame recorded, and an edit of a value the
// engine computes with, typed while a frame of the run is shown.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/AttributeHandler.h"
#include "core/CoordinateFrame.h"
#include "core/Vector3.h"
#include "core/linked/LinkedEngine.h"
#include "document/AttributeChangeRecord.h"
#include "document/dialogs/DialogValueBinder.h"
#include "document/run/CRunControlHandler.h"
#include "document/run/RunThreadControl.h"
#include "model/BodyFrameRecord.h"
#include "model/TMassBody.h"
#include "resources/CommandIds.h"
#include "support/run_control_fixture.h"

namespace run_control_engine_test_cpp {
namespace {

namespace {

using namespace run_commands;
using run_control_test::RunControlTest;
using run_test::NoticeRecorder;

// Counts the frames our engine computes.
std::atomic<int> enginedFrames{0};

pd_long CountedRunWorld(void* world, void* params, void* buffer, pd_long size, pd_progress_fn progress,
                        pd_progress_fn progress2, pd_terrors* errors) {
    ++enginedFrames;
    return run_world(world, params, buffer, size, progress, progress2, errors);
}

// The properties window's binder, without its window.
class PropertiesBinder : public DialogValueBinder {
public:
    explicit PropertiesBinder(TWorldObject* object) : DialogValueBinder(32798, object) {}
    ui::DialogModel* GetDialogWindow() override { return nullptr; }
    ui::DialogModel* GetMessageOwner() override { return nullptr; }
    void Confirm() override {}
    bool RefreshAllControls() override { return false; }
};

class RunControlEngineTest : public RunControlTest {
protected:
    RunControlEngineTest() {
        MakeDocument();
        if (!doc->OnOpenDocument((std::filesystem::path(PD3_EXAMPLES_DIR) / "pendulum.pd3").string())) ADD_FAILURE() << "not opened";
        TWorld& world = doc->GetWorld();
        history = dynamic_cast<KHistory*>(world.FindObjectByTag(FourCC("Hist")));
        runControl = dynamic_cast<TRunControl*>(world.FindObjectByTag(FourCC("RunX")));
        world.ForEachOfKind(FourCC("Mass"), [&](TWorldObject* o) { bar = dynamic_cast<TMassBody*>(o); });
        EXPECT_NE(bar, nullptr);
        // Sees every frame the history moves the objects to.
        watcher = new run_test::TestMeter(0);
        watcher->SetId(90001);
        world.AddChild(watcher);
        enginedFrames = 0;
    }

    void SetUpRunControl(long action, const char* condition) {
        runControl->SetAction(action);
        ASSERT_TRUE(runControl->SetStringAttr(FourCC(1418u), condition));
    }
    // Frames shown so far, and forgets them.
    std::vector<long> TakeShown() {
        std::vector<long> shown;
        shown.swap(watcher->shown);
        return shown;
    }
    // How far the bar's origin is from where the frame has it.
    double MovedFrom(const CoordinateFrame& frame) const {
        return (bar->GetWorldFrame().GetOrigin() - frame.GetOrigin()).Length();
    }
    static std::vector<long> Range(long first, long last) {
        std::vector<long> frames;
        for (long f = first; f <= last; ++f) frames.push_back(f);
        return frames;
    }

    EngineApi api_{[] {
        EngineApi api = LinkedEngineApi();
        api.run_world = &CountedRunWorld;
        return api;
    }()};
    ScopedEngineApi engineScope_{&api_};
    TMassBody* bar = nullptr;
    run_test::TestMeter* watcher = nullptr;
};

TEST_F(RunControlEngineTest, PauseStopsTheRunWhereTheConditionTurnsTrueAndAReplayStopsThereAgain) {
    SetUpRunControl(TRunControl::kStop, "frame()>=10");
    Command(cmd::kRun);
    ASSERT_TRUE(runLoop.PumpUntilStopped());
    EXPECT_EQ(history->GetCurrentFrame(), 10);
    EXPECT_EQ(history->GetLastFrame(), 10);
    std::vector<int32_t> outcomes(10, 0);
    outcomes.push_back(1);
    EXPECT_EQ(runControl->GetOutcomes(), outcomes);
    EXPECT_EQ(TakeShown(), Range(0, 10));

    Command(cmd::kReset);
    const int computed = enginedFrames;
    TakeShown();
    Command(cmd::kRun);
    ASSERT_TRUE(runLoop.PumpUntilStopped());
    EXPECT_EQ(TakeShown(), Range(1, 10));
    EXPECT_EQ(history->GetLastFrame(), 10);
    EXPECT_EQ(enginedFrames, computed);

    // Past frame 10 every new frame meets the condition: each Run computes
    // one frame and stops.
    Command(cmd::kRun);
    ASSERT_TRUE(runLoop.PumpUntilStopped());
    EXPECT_EQ(history->GetCurrentFrame(), 11);
    EXPECT_EQ(enginedFrames, computed + 1);
    EXPECT_EQ(runControl->GetOutcomes().size(), 12u);
}

TEST_F(RunControlEngineTest, LoopRunsFromFrameZeroAgainEachTimeTheConditionIsMet) {
    SetUpRunControl(TRunControl::kLoop, "frame()>=5");
    Command(cmd::kRun);
    ASSERT_TRUE(runLoop.loop.PumpUntil([&] { return watcher->shown.size() >= 18; }));
    Command(cmd::kStop);
    std::vector<long> threeTimes;
    for (int pass = 0; pass < 3; ++pass)
        for (long f : Range(0, 5)) threeTimes.push_back(f);
    const std::vector<long> shown = TakeShown();
    ASSERT_GE(shown.size(), 18u);
    EXPECT_EQ(std::vector<long>(shown.begin(), shown.begin() + 18), threeTimes);
    // The frames after the first pass are replays.
    EXPECT_EQ(history->GetLastFrame(), 5);
    EXPECT_EQ(enginedFrames, 6);
    EXPECT_FALSE(history->IsRunning());
}

TEST_F(RunControlEngineTest, ALoopWhoseConditionHoldsFromFrameTwoEndsTheRunAtFrameZero) {
    SetUpRunControl(TRunControl::kLoop, "frame()>=2");
    NoticeRecorder notices(history);
    Command(cmd::kRun);
    ASSERT_TRUE(runLoop.PumpUntilStopped());
    EXPECT_EQ(history->GetCurrentFrame(), 0);
    EXPECT_EQ(history->GetLastFrame(), 2);
    EXPECT_EQ(TakeShown(), (std::vector<long>{0, 1, 2, 0}));
    EXPECT_EQ(notices.Count("sTRT"), 1);
    // Frame 2 is left at once: only frames 0 and 1 were shown as the
    // newest.
    EXPECT_EQ(notices.Count("nFRM"), 2);
}

TEST_F(RunControlEngineTest, ASavedDocumentKeepsTheRunControlAndItsOutcomes) {
    SetUpRunControl(TRunControl::kStop, "frame()>=3");
    Command(cmd::kRun);
    ASSERT_TRUE(runLoop.PumpUntilStopped());
    doc_test::TempFolder folder;
    const std::string path = folder.File("stops.pd3");
    ASSERT_TRUE(doc->OnSaveDocument(path));

    C3DDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(path));
    auto* read = dynamic_cast<TRunControl*>(reopened.GetWorld().FindObjectByTag(FourCC("RunX")));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetAction(), TRunControl::kStop);
    EXPECT_EQ(read->GetCondition().GetText(), "frame()>=3");
    EXPECT_EQ(read->GetOutcomes(), (std::vector<int32_t>{0, 0, 0, 1}));
    auto* readHistory = dynamic_cast<KHistory*>(reopened.GetWorld().FindObjectByTag(FourCC("Hist")));
    EXPECT_EQ(readHistory->GetLastFrame(), 3);
}

TEST_F(RunControlEngineTest, TheCommandsEndToEndShowOnlyRecordedFrames) {
    NoticeRecorder notices(history);
    int checked = 0;
    notices.onNotice = [&](const std::string& tag) {
        if (tag != "dFRM") return;
        const BodyFrameRecord* record = bar->GetFrameRecord(history->GetCurrentFrame());
        ASSERT_NE(record, nullptr);
        EXPECT_TRUE(bar->GetWorldFrame() == record->frame) << "frame " << history->GetCurrentFrame();
        ++checked;
    };
    Command(cmd::kRun);
    ASSERT_TRUE(runLoop.loop.PumpUntil([&] { return history->GetCurrentFrame() >= 20; }));
    EXPECT_EQ(Text(cmd::kToggleRun), "Stop");
    Command(cmd::kStop);
    EXPECT_FALSE(history->IsRunning());
    const long last = history->GetLastFrame();
    ASSERT_GE(last, 20);
    EXPECT_EQ(history->GetCurrentFrame(), last);
    // The pendulum swings: its frames differ.
    EXPECT_FALSE(bar->GetFrameRecord(0)->frame == bar->GetFrameRecord(last)->frame);

    Command(cmd::kStepBackwards);
    EXPECT_EQ(history->GetCurrentFrame(), last - 1);
    Command(cmd::kSkip4);
    const int computed = enginedFrames;
    TakeShown();
    Command(cmd::kRunBackwards);
    ASSERT_TRUE(runLoop.PumpUntilStopped());
    std::vector<long> expected;
    for (long f = last - 5; f > 0; f -= 4) expected.push_back(f);
    expected.push_back(0);
    EXPECT_EQ(TakeShown(), expected);
    EXPECT_EQ(enginedFrames, computed);

    Command(cmd::kStep);
    EXPECT_EQ(history->GetCurrentFrame(), 1);
    Command(cmd::kReset);
    EXPECT_EQ(history->GetCurrentFrame(), 0);
    Command(cmd::kEraseHistory);
    EXPECT_TRUE(sink.messages.empty());
    EXPECT_EQ(history->GetLastFrame(), -1);
    EXPECT_EQ(Text(kEnginePane), "Engine=-1");
    EXPECT_GT(checked, 25);
}


TEST_F(RunControlEngineTest, ABodysCharacteristicDimensionTypedAtAShownFrameRewindsAndErasesTheRun) {
    // The space manager keeps the run for its world size, which goes by the
    // same attribute number as a body's characteristic dimension.
    NoRewindAttributeSet::Add(FourCC(1265u), [](const TWorldObject& object) {
        return object.GetClassTag() == FourCC("SMgr");
    });
    const CoordinateFrame start = bar->GetWorldFrame();
    SetUpRunControl(TRunControl::kStop, "frame()>=10");
    Command(cmd::kRun);
    ASSERT_TRUE(runLoop.PumpUntilStopped());
    Command(cmd::kStepBackwards);
    Command(cmd::kStepBackwards);
    ASSERT_EQ(history->GetCurrentFrame(), 8);
    ASSERT_GT(MovedFrom(start), 1e-3);

    // As the properties window's Geometry page commits the field.
    PropertiesBinder properties(bar);
    properties.CommitAction(
        std::make_unique<RealAttributeChange>(properties.GetCommandId(), &doc->GetWorld(), true, FourCC(1265u), 0.3));
    EXPECT_EQ(bar->GetCharacteristicDimension(), 0.3);
    // Back to the first frame, then the frames computed with the old value
    // are gone: the bar starts where it started, not where frame 8 had it.
    EXPECT_EQ(history->GetLastFrame(), -1);
    EXPECT_LT(MovedFrom(start), 1e-12);
    EXPECT_TRUE(sink.messages.empty());
}

}  // namespace

}  // namespace
}  // namespace run_control_engine_test_cpp
