// Edits given through the main window after a run of the real engine: the
// document they leave is the one of frame 0. Delete and Undo give back the
// saved document byte for byte, and the next run starts where the first
// did; a meter added after a run leaves the document at frame 0 with its
// time.

#include <gtest/gtest.h>

#include <QTest>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "app/C3DApp.h"
#include "app/CMainFrame.h"
#include "app/CRunControlBar.h"
#include "app/StatusPane.h"
#include "core/EngineApi.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/CUndoRedoHandler.h"
#include "document/TSelectMgr.h"
#include "document/run/KHistory.h"
#include "model/TMassBody.h"
#include "model/TWorld.h"
#include "platform/Loop.h"
#include "resources/CommandIds.h"
#include "scripted_engine.h"
#include "support/app_fixture.h"

namespace app_test::edits_after_run_test_cpp {
namespace {

namespace fs = std::filesystem;

std::vector<char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

class EditsAfterRunTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        const fs::path copy = fs::path(files.Folder()) / "pendulum.pd3";
        fs::copy_file(fs::path(PD3_EXAMPLES_DIR) / "pendulum.pd3", copy);
        app_ = std::make_unique<C3DApp>(*settings, engine_, C3DApp::Options{false});
        app_->SetChildFrameFactory([](C3DDoc&, DocumentFrame*, CMainFrame& main) {
            auto* child = new TestChildFrame;
            main.AddDocumentWindow(child);
            return child;
        });
        ASSERT_TRUE(app_->InitInstance({copy.string()}));
        frame_ = app_->GetMainFrame();
        QTest::qWait(10);
        document_ = frame_->GetActiveDocument();
        ASSERT_NE(document_, nullptr);
        history_ = dynamic_cast<KHistory*>(document_->GetWorld().FindObjectByTag("Hist"));
        ASSERT_NE(history_, nullptr);
        ASSERT_NE(Bob(), nullptr);
    }
    void TearDown() override {
        if (app_) app_->ExitInstance();
        app_.reset();
        EngineApi::SetCurrent(&scripted::ScriptedEngineApi());
        AppTest::TearDown();
    }

    // The document as File > Save would write it now.
    std::vector<char> Saved(const char* name) {
        const std::string path = (fs::path(files.Folder()) / name).string();
        EXPECT_TRUE(document_->OnSaveDocument(path));
        return FileBytes(path);
    }
    // The pendulum's body (Undo brings back an object of its own).
    TMassBody* Bob() const {
        const ObservableList& children = document_->GetWorld().GetChildren();
        for (long i = 1; i <= children.GetCount(); ++i)
            if (auto* body = dynamic_cast<TMassBody*>(children[i])) return body;
        return nullptr;
    }
    ui::CmdUI StateOf(uint32_t id) {
        ui::CmdUI state(id);
        ui::UpdateCommandState(*frame_, state, true);
        return state;
    }

    const EngineApi engine_ = LinkedEngineApi();
    std::unique_ptr<C3DApp> app_;
    CMainFrame* frame_ = nullptr;
    C3DDoc* document_ = nullptr;
    KHistory* history_ = nullptr;
};

TEST_F(EditsAfterRunTest, DeleteThenUndoGivesBackTheDocumentByteForByte) {
    // Never run: what Delete took, Undo gives back as it was.
    ASSERT_TRUE(ui::RouteCommand(*frame_, cmd::kSelectAll));
    const std::vector<char> before = Saved("before.pd3");
    ASSERT_TRUE(ui::RouteCommand(*frame_, cmd::kDelete));
    ASSERT_NE(Saved("deleted.pd3"), before);
    ASSERT_TRUE(ui::RouteCommand(*frame_, CUndoRedoHandler::kUndoCommand));
    EXPECT_EQ(Saved("after.pd3"), before);
}

TEST_F(EditsAfterRunTest, DeleteAndUndoAtALaterFrameGiveBackTheDocumentOfFrameZero) {
    // A twin of the document takes the same run and goes back to frame 0
    // without the frames: what the document must be after Delete and Undo.
    const fs::path twinPath = fs::path(files.Folder()) / "twin.pd3";
    fs::copy_file(fs::path(PD3_EXAMPLES_DIR) / "pendulum.pd3", twinPath);
    C3DDoc* twin = app_->OpenDocumentFile(twinPath.string());
    ASSERT_NE(twin, nullptr);
    auto* twinHistory = dynamic_cast<KHistory*>(twin->GetWorld().FindObjectByTag("Hist"));
    ASSERT_TRUE(twinHistory->RunTo(201, true));
    ASSERT_TRUE(ui::RouteCommand(*twin, cmd::kSelectAll));
    twinHistory->Reset();
    twinHistory->EraseHistory();
    const std::string twinSaved = (fs::path(files.Folder()) / "twin-saved.pd3").string();
    ASSERT_TRUE(twin->OnSaveDocument(twinSaved));
    const std::vector<char> frameZero = FileBytes(twinSaved);

    ASSERT_TRUE(history_->RunTo(201, true));
    history_->GoToFrame(10);
    const Vector3 atFrame10 = Bob()->GetWorldFrame().GetOrigin();
    history_->GoToFrame(201);
    ASSERT_NE(Bob()->GetWorldFrame().GetOrigin(), atFrame10);
    ASSERT_TRUE(ui::RouteCommand(*document_, cmd::kSelectAll));
    ASSERT_TRUE(ui::RouteCommand(*document_, cmd::kDelete));
    ASSERT_TRUE(ui::RouteCommand(*document_, CUndoRedoHandler::kUndoCommand));
    // The run's frames went with the deletion; the objects are those of
    // frame 0, byte for byte.
    EXPECT_EQ(history_->GetLastFrame(), -1);
    EXPECT_EQ(Saved("after.pd3"), frameZero);
    // The next run goes the way the first did.
    ASSERT_TRUE(history_->RunTo(10, false));
    TMassBody* bob = Bob();
    ASSERT_NE(bob, nullptr);
    EXPECT_NEAR(bob->GetWorldFrame().GetOrigin().x, atFrame10.x, 1e-12);
    EXPECT_NEAR(bob->GetWorldFrame().GetOrigin().z, atFrame10.z, 1e-12);
}

TEST_F(EditsAfterRunTest, AMeterAddedAfterARunLeavesTheDocumentAtFrameZeroWithItsTime) {
    // Run and Stop from the World menu.
    ASSERT_TRUE(ui::RouteCommand(*frame_, cmd::kToggleRun));
    ASSERT_TRUE(ui::Loop::Current()->PumpUntil([&] { return history_->GetLastFrame() >= 50; }));
    ASSERT_TRUE(ui::RouteCommand(*frame_, cmd::kToggleRun));
    ASSERT_TRUE(ui::Loop::Current()->PumpUntil([&] { return !history_->IsRunning(); }));
    frame_->UpdateCommandUI();
    ASSERT_NE(frame_->GetPane(CMainFrame::kFramePane)->GetText(), "Frame=0");

    ASSERT_TRUE(ui::RouteCommand(*frame_, cmd::kMeasureTime));
    QTest::qWait(20);
    frame_->UpdateCommandUI();
    // Only frame 0 is left, and the document stands at it.
    EXPECT_EQ(history_->GetLastFrame(), 0);
    EXPECT_EQ(history_->GetCurrentFrame(), 0);
    EXPECT_EQ(frame_->GetPane(CMainFrame::kFramePane)->GetText(), "Frame=0");
    EXPECT_EQ(frame_->GetPane(CMainFrame::kTimePane)->GetText(), "Time=0 s");
    EXPECT_EQ(frame_->GetRunControlBar().GetControl(int(CRunControlBar::kFrameField)).GetText(), "0");
    // Nothing to go back to; running on and erasing are there.
    EXPECT_FALSE(StateOf(cmd::kReset).IsEnabled());
    EXPECT_TRUE(StateOf(cmd::kRun).IsEnabled());
    EXPECT_TRUE(StateOf(cmd::kEraseHistory).IsEnabled());
}

}  // namespace
}  // namespace app_test::edits_after_run_test_cpp
