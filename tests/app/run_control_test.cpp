// Running from the World menu through the main window: the run messages
// reach the history, idle releases the run thread, the panes follow, and the
// run-control bar's slider scrubs the history.

#include <QTest>

#include <filesystem>

#include "app/C3DApp.h"
#include "app/CMainFrame.h"
#include "app/CRunControlBar.h"
#include "app/StatusPane.h"
#include "core/EngineApi.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "document/run/KHistory.h"
#include "document/run/RunThreadControl.h"
#include "engine/scripted/ScriptedEngine.h"
#include "platform/Loop.h"
#include "support/app_fixture.h"

namespace app_test {
namespace {

class RunControlTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        scripted::SetScript(scripted::Script{});
        app_ = std::make_unique<C3DApp>(*settings, scripted::ScriptedEngineApi(), C3DApp::Options{false});
        app_->SetChildFrameFactory([](C3DDoc&, DocumentFrame*, CMainFrame& main) {
            auto* child = new TestChildFrame;
            main.AddDocumentWindow(child);
            return child;
        });
        app_->SetLauncher([](const std::string&) {});
        ASSERT_TRUE(app_->InitInstance({(std::filesystem::path(PD3_EXAMPLES_DIR) / "pendulum.pd3").string()}));
        frame_ = app_->GetMainFrame();
        QTest::qWait(10);
        document_ = frame_->GetActiveDocument();
        ASSERT_NE(document_, nullptr);
        history_ = dynamic_cast<KHistory*>(document_->GetWorld().FindObjectByTag("Hist"));
        ASSERT_NE(history_, nullptr);
    }
    void TearDown() override {
        if (app_) app_->ExitInstance();
        app_.reset();
        AppTest::TearDown();
    }

    std::string FramePane() {
        frame_->UpdateCommandUI();
        return frame_->GetPane(10001)->GetText();
    }
    ui::CmdUI StateOf(uint32_t id) {
        ui::CmdUI state(id);
        ui::UpdateCommandState(*frame_, state, true);
        return state;
    }

    std::unique_ptr<C3DApp> app_;
    CMainFrame* frame_ = nullptr;
    C3DDoc* document_ = nullptr;
    KHistory* history_ = nullptr;
};

TEST_F(RunControlTest, RunFromTheWorldMenuAndScrub) {
    ui::Loop& loop = *ui::Loop::Current();
    // The example keeps the frames it was saved with; Reset goes to the first.
    const long saved = history_->GetLastFrame();
    ASSERT_TRUE(ui::RouteCommand(*frame_, 32800));
    EXPECT_EQ(FramePane(), "Frame=0");
    EXPECT_EQ(StateOf(32809).text.value_or(""), "Run");

    ASSERT_TRUE(ui::RouteCommand(*frame_, 32809));
    EXPECT_EQ(StateOf(32809).text.value_or(""), "Stop");
    std::vector<std::string> seen;
    ASSERT_TRUE(loop.PumpUntil([&] {
        std::string pane = FramePane();
        if (seen.empty() || seen.back() != pane) seen.push_back(pane);
        return history_->GetLastFrame() >= saved + 10;
    }));
    ASSERT_TRUE(ui::RouteCommand(*frame_, 32809));
    ASSERT_TRUE(loop.PumpUntil([&] { return !history_->IsRunning(); }));
    EXPECT_EQ(StateOf(32809).text.value_or(""), "Run");
    // The pane followed the frames one by one.
    EXPECT_GE(seen.size(), 5u);
    EXPECT_EQ(FramePane(), "Frame=" + std::to_string(history_->GetCurrentFrame()));

    // The slider scrubs; a place past the last frame changes nothing.
    CRunControlBar& bar = frame_->GetRunControlBar();
    frame_->UpdateCommandUI();
    EXPECT_TRUE(bar.GetControl(32878).IsEnabled());
    EXPECT_FALSE(bar.GetControl(32878).HasNoThumb());
    bar.GetModel().UserScroll(32878, 10);
    EXPECT_EQ(FramePane(), "Frame=10");
    EXPECT_EQ(bar.GetControl(32879).GetText(), "10");
    bar.GetControl(32878).SetRange(0, 100000);
    bar.GetModel().UserScroll(32878, static_cast<int>(history_->GetLastFrame()) + 5);
    EXPECT_EQ(FramePane(), "Frame=10");
}

TEST_F(RunControlTest, ClosingTheDocumentMidRunLeavesNoRunMessage) {
    scripted::Script script;
    script.blockUntilStopped = true;
    scripted::SetScript(script);
    ui::Loop& loop = *ui::Loop::Current();
    ASSERT_TRUE(ui::RouteCommand(*frame_, 32809));
    ASSERT_TRUE(loop.PumpUntil([&] { return history_->IsRunning(); }));
    QTest::qWait(20);
    document_->OnCloseDocument();
    document_ = nullptr;
    history_ = nullptr;
    const RunMessageIds& ids = GetRunMessageIds();
    for (ui::MessageId id : {ids.syncRequest, ids.frameComputed, ids.completed, ids.errorOccurred})
        EXPECT_EQ(loop.RemoveQueued(id), 0u);
    ASSERT_TRUE(loop.PumpUntilIdle());
    // No document: the bar's slider is off and the frame pane empty.
    frame_->UpdateCommandUI();
    EXPECT_FALSE(frame_->GetRunControlBar().GetControl(32878).IsEnabled());
    EXPECT_TRUE(frame_->GetRunControlBar().GetControl(32878).HasNoThumb());
    EXPECT_EQ(frame_->GetPane(10001)->GetText(), "");
}

}  // namespace
}  // namespace app_test
