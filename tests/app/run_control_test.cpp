// Running from the World menu through the main window: the run messages
// reach the history, idle releases the run thread, the panes follow, and the
// run-control bar's slider scrubs the history.

#include <QDialog>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <filesystem>

#include "app/C3DApp.h"
#include "app/CMainFrame.h"
#include "app/CRunControlBar.h"
#include "app/StatusPane.h"
#include "core/EngineApi.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "document/run/KHistory.h"
#include "document/run/RunThreadControl.h"
#include "document/run/TRunControl.h"
#include "core/TFormulaField.h"
#include "platform/Loop.h"
#include "platform/qt/QtDialogView.h"
#include "scripted_engine.h"
#include "support/app_fixture.h"

namespace app_test::run_control_test_cpp {
namespace {

// The example in the test's folder: closing a run document may save it.
std::string CopyOfExample(const TempSettings& files) {
    // The copy lands in the test's temporary folder, which goes away with the fixture.
    const std::filesystem::path copy = std::filesystem::path(files.Folder()) / "pendulum.pd3";
    // This overload throws when the copy fails, so a missing example fails the test here. A second
    // call in the same folder replaces the first copy.
    std::filesystem::copy_file(std::filesystem::path(PD3_EXAMPLES_DIR) / "pendulum.pd3", copy,
                               std::filesystem::copy_options::overwrite_existing);
    return copy.string();
}

// Starts the application on the scripted engine with the copied example open. document_ and
// history_ are plain pointers into the open document, so a test that closes it sets both to null
// and must not use them again.
class RunControlTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        // The script is shared by the whole process. A fresh one undoes what an earlier test set,
        // such as a run that blocks.
        scripted::SetScript(scripted::Script{});
        app_ = std::make_unique<C3DApp>(*settings, scripted::ScriptedEngineApi(), C3DApp::Options{false});
        // The factory has to be in place before InitInstance, which opens the example and so needs
        // a window for it.
        app_->SetChildFrameFactory([](C3DDoc&, DocumentFrame*, CMainFrame& main) {
            auto* child = new TestChildFrame;
            main.AddDocumentWindow(child);
            return child;
        });
        ASSERT_TRUE(app_->InitInstance({CopyOfExample(files)}));
        frame_ = app_->GetMainFrame();
        QTest::qWait(10);
        document_ = frame_->GetActiveDocument();
        ASSERT_NE(document_, nullptr);
        history_ = dynamic_cast<KHistory*>(document_->GetWorld().FindObjectByTag("Hist"));
        ASSERT_NE(history_, nullptr);
    }
    void TearDown() override {
        // The application was given the settings store by reference, so it is shut down and
        // destroyed before the base class releases that store. The check covers a SetUp that
        // failed before app_ was made.
        if (app_) app_->ExitInstance();
        app_.reset();
        AppTest::TearDown();
    }

    std::string FramePane() {
        // The pane is refreshed first, so the text read belongs to the present state and not to
        // the last idle pass.
        frame_->UpdateCommandUI();
        return frame_->GetPane(10001)->GetText();
    }
    // Asks for the command's state without running it. The text is optional, which is why callers
    // read it with a fallback.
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
    // Nothing computed yet: no current frame.
    ASSERT_EQ(history_->GetLastFrame(), -1);
    EXPECT_EQ(FramePane(), "");
    EXPECT_EQ(StateOf(32809).text.value_or(""), "Run");

    // One command both starts and stops the run, and its text tells which of the two it would do
    // next.
    ASSERT_TRUE(ui::RouteCommand(*frame_, 32809));
    EXPECT_EQ(StateOf(32809).text.value_or(""), "Stop");
    std::vector<std::string> seen;
    // The condition also records: each time it is evaluated it notes the pane's text if that
    // differs from the last one noted. Readings of Frame=3, Frame=3, Frame=4 add two entries.
    ASSERT_TRUE(loop.PumpUntil([&] {
        std::string pane = FramePane();
        if (seen.empty() || seen.back() != pane) seen.push_back(pane);
        return history_->GetLastFrame() >= 20;
    }));
    // The stop takes effect only as the loop is pumped, and frames may still arrive until then.
    // The expected pane text is therefore built from the history's current frame and not from 20.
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
    // Frame 10 exists for certain, because the run was stopped only after frame 20 had been
    // reached.
    bar.GetModel().UserScroll(32878, 10);
    EXPECT_EQ(FramePane(), "Frame=10");
    EXPECT_EQ(bar.GetControl(32879).GetText(), "10");
    // The range is widened so that the slider's own limit cannot be what holds the position back.
    // With a last frame of 23 the scroll asks for 28, and the pane has to stay at 10.
    bar.GetControl(32878).SetRange(0, 100000);
    bar.GetModel().UserScroll(32878, static_cast<int>(history_->GetLastFrame()) + 5);
    EXPECT_EQ(FramePane(), "Frame=10");
}

// Looks at the Qt slider itself and not at the bar's model, so it covers what is really drawn.
TEST_F(RunControlTest, AfterTheHistoryIsErasedOrItsDocumentClosedTheSliderShowsNoFrames) {
    ui::Loop& loop = *ui::Loop::Current();
    ui::QtDialogView* view = frame_->GetRunControlBar().GetView();
    ASSERT_NE(view, nullptr);
    auto* slider = qobject_cast<QSlider*>(view->WidgetFor(32878));
    ASSERT_NE(slider, nullptr);
    // An ASSERT inside this lambda leaves only the lambda; the test body goes on after the failure
    // is recorded.
    auto runSomeFrames = [&] {
        ASSERT_TRUE(ui::RouteCommand(*frame_, 32809));
        ASSERT_TRUE(loop.PumpUntil([&] { return history_->GetLastFrame() >= 20; }));
        ASSERT_TRUE(ui::RouteCommand(*frame_, 32809));
        ASSERT_TRUE(loop.PumpUntil([&] { return !history_->IsRunning(); }));
        frame_->UpdateCommandUI();
        ASSERT_TRUE(slider->isEnabled());
        ASSERT_EQ(slider->maximum(), history_->GetLastFrame());
        ASSERT_GE(slider->value(), 20);
    };
    // The groove is drawn filled up to the value, thumb or not: an empty
    // slider has nothing between its minimum and its value.
    auto expectEmpty = [&] {
        frame_->UpdateCommandUI();
        EXPECT_FALSE(slider->isEnabled());
        EXPECT_EQ(slider->minimum(), 0);
        EXPECT_EQ(slider->maximum(), 0);
        EXPECT_EQ(slider->value(), 0);
    };
    runSomeFrames();
    history_->EraseHistory();
    {
        SCOPED_TRACE("erased");
        expectEmpty();
    }
    // The second run gives the slider a range and a value again. Without it the zeros left by the
    // erase would satisfy the last check even if closing the document changed nothing.
    runSomeFrames();
    document_->OnCloseDocument();
    // Both pointers are dropped with the document, so runSomeFrames, which reads history_, cannot
    // be called from here on.
    document_ = nullptr;
    history_ = nullptr;
    ASSERT_TRUE(loop.PumpUntilIdle());
    SCOPED_TRACE("no document");
    expectEmpty();
}

TEST_F(RunControlTest, ClosingTheDocumentMidRunLeavesNoRunMessage) {
    scripted::Script script;
    // The run must still be going when the document closes, so the script is set before the run
    // command.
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
    // The queue is examined before the loop is pumped again. Pumping would deliver any message
    // left over, and there would be nothing to count.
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
}  // namespace app_test::run_control_test_cpp

namespace app_test::run_control_test_cpp {
namespace {

// Runs the application on the linked engine in place of the scripted one.
class RealEngineRunTest : public AppTest {
protected:
    void TearDown() override {
        if (app_) app_->ExitInstance();
        app_.reset();
        // engine_ goes away with the fixture, so the process must not keep it as its current
        // engine.
        EngineApi::SetCurrent(&scripted::ScriptedEngineApi());
        AppTest::TearDown();
    }

    // Declared before app_, so it is destroyed after the application that uses it.
    const EngineApi engine_ = LinkedEngineApi();
    std::unique_ptr<C3DApp> app_;
};

TEST_F(RealEngineRunTest, APauseControlStopEndsTheRunAtItsFrameWithNoFurtherInput) {
    app_ = std::make_unique<C3DApp>(*settings, engine_, C3DApp::Options{false});
    app_->SetChildFrameFactory([](C3DDoc&, DocumentFrame*, CMainFrame& main) {
        auto* child = new TestChildFrame;
        main.AddDocumentWindow(child);
        return child;
    });
    ASSERT_TRUE(app_->InitInstance({CopyOfExample(files)}));
    CMainFrame* frame = app_->GetMainFrame();
    QTest::qWait(10);
    C3DDoc* document = frame->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    auto* control = dynamic_cast<TRunControl*>(document->GetWorld().FindObjectByTag("RunX"));
    auto* history = dynamic_cast<KHistory*>(document->GetWorld().FindObjectByTag("Hist"));
    ASSERT_NE(control, nullptr);
    ASSERT_NE(history, nullptr);
    // The condition first holds at frame 100, which is why the run is expected to end exactly
    // there.
    control->SetCondition(TFormulaField("frame()>=100"));
    control->SetAction(TRunControl::kStop);

    ui::Loop& loop = *ui::Loop::Current();
    ASSERT_TRUE(ui::RouteCommand(*frame, 32809));
    // Frame 40 leaves a good part of the run to go when the dialog opens.
    ASSERT_TRUE(loop.PumpUntil([&] { return history->GetLastFrame() >= 40; }));

    // Under a modal dialog the loop idles no more: the pane stands still.
    frame->UpdateCommandUI();
    const std::string before = frame->GetPane(10001)->GetText();
    const long lastBefore = history->GetLastFrame();
    std::string during;
    long lastDuring = 0;
    {
        QDialog dialog(frame);
        // The timer fires inside exec, takes its readings while the dialog is still up, and then
        // closes it.
        QTimer::singleShot(400, &dialog, [&] {
            during = frame->GetPane(10001)->GetText();
            lastDuring = history->GetLastFrame();
            dialog.accept();
        });
        // The scope has to open before exec and ends with this block, so the loop is back to
        // normal for the wait below.
        ui::Loop::ModalScope modal(loop);
        dialog.exec();
    }
    EXPECT_EQ(during, before);
    // One frame may already be on its way when the dialog opens: with 40 before, 41 is still
    // accepted.
    EXPECT_LE(lastDuring, lastBefore + 1);

    // With nothing more from the user the run goes on to the pause control's frame.
    ASSERT_TRUE(loop.PumpUntil([&] { return !history->IsRunning(); }, std::chrono::seconds(120)));
    frame->UpdateCommandUI();
    ui::CmdUI state(32809);
    ui::UpdateCommandState(*frame, state, true);
    EXPECT_EQ(state.text.value_or(""), "Run");
    EXPECT_EQ(history->GetCurrentFrame(), 100);
    EXPECT_EQ(frame->GetPane(10001)->GetText(), "Frame=100");
}

}  // namespace
}  // namespace app_test::run_control_test_cpp
