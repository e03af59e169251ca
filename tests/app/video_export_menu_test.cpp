// "Export Video..." in the running program: the item of the document
// window's menu is enabled once frames are computed, reaches the 3D view of
// the active document window through the main window's routing, shows its
// progress strip at the top of that window, and writes the video.

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <filesystem>

#include "app/C3DApp.h"
#include "app/CChildFrame.h"
#include "app/CMainFrame.h"
#include "app/ProgramWiring.h"
#include "core/EngineApi.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/export/TVideoExporter.h"
#include "document/run/KHistory.h"
#include "platform/FilePicker.h"
#include "platform/qt/QtDialogView.h"
#include "render/views/C3DOpenGLView.h"
#include "resources/CommandIds.h"
#include "scripted_engine.h"
#include "support/app_fixture.h"
#include "support/video_probe.h"

namespace app_test::video_export_menu_test_cpp {
namespace {


// Looks at the strip each time the history shows a frame.
class FrameWatcher : public Observable {
public:
    FrameWatcher(KHistory* history, std::function<void()> shown) : history_(history), shown_(std::move(shown)) {
        history_->AddObserver(this, true);
    }
    ~FrameWatcher() override { history_->RemoveObserver(this, true); }
    void Notify(const FourCC& tag, const ChangeNotice&, Observable*) override {
        if (tag == FourCC("dFRM")) shown_();
    }

private:
    KHistory* history_;
    std::function<void()> shown_;
};

class VideoExportMenuTest : public AppTest {
protected:
    void TearDown() override {
        ui::SetFilePicker(nullptr);
        if (app_) app_->ExitInstance();
        app_.reset();
        EngineApi::SetCurrent(&scripted::ScriptedEngineApi());
        TVideoExporter::Compression() = VideoCompressionState{};
        AppTest::TearDown();
    }

    const EngineApi engine_ = LinkedEngineApi();
    std::unique_ptr<C3DApp> app_;
    ui::ScriptedFilePicker picker_;
};

TEST_F(VideoExportMenuTest, TheDocumentWindowsMenuItemExportsWhatItsViewShows) {
    const std::filesystem::path copy = std::filesystem::path(files.Folder()) / "pendulum.pd3";
    std::filesystem::copy_file(std::filesystem::path(PD3_EXAMPLES_DIR) / "pendulum.pd3", copy);
    app_ = std::make_unique<C3DApp>(*settings, engine_, C3DApp::Options{false});
    // The program's own document windows, as its entry makes them.
    app_->SetChildFrameFactory(&MakeDocumentWindow);
    ASSERT_TRUE(app_->InitInstance({copy.string()}));
    CMainFrame* frame = app_->GetMainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    QTest::qWait(50);
    C3DDoc* document = frame->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    auto* history = dynamic_cast<KHistory*>(document->GetWorld().FindObjectByTag("Hist"));
    ASSERT_NE(history, nullptr);
    QMdiSubWindow* active = frame->GetMdiArea()->activeSubWindow();
    auto* child = dynamic_cast<CChildFrame*>(active);
    ASSERT_NE(child, nullptr);
    ASSERT_NE(child->Get3DView(), nullptr);

    auto enabled = [&] {
        ui::CmdUI state(cmd::kExportVideo);
        ui::UpdateCommandState(*frame, state, true);
        return state.enabled.value_or(false);
    };
    EXPECT_FALSE(enabled());
    ASSERT_TRUE(history->RunTo(9, false));
    EXPECT_TRUE(enabled());

    const CanvasSize size = child->Get3DView()->GetCaptureSize();
    ASSERT_GT(size.cx, 0);
    const std::string target = (std::filesystem::path(files.Folder()) / "pendulum.avi").string();
    ui::SetFilePicker(&picker_);
    picker_.Answer(target);
    // The program's dialogs over its main window (the file picker stays
    // scripted).
    ui::QtDialogBackend dialogs(frame);
    ui::DialogBackend* previous = ui::SetDialogBackend(&dialogs);
    // The strip sits at the top-left of the document window's picture.
    bool stripSeen = false;
    auto* exporter = dynamic_cast<TVideoExporter*>(document->GetWorld().FindObjectByTag(".AVI"));
    ASSERT_NE(exporter, nullptr);
    FrameWatcher watcher(history, [&] {
        CExportProgressDlg* strip = exporter->GetProgressDialog();
        auto* backend = dynamic_cast<ui::QtDialogBackend*>(ui::GetDialogBackend());
        ui::QtDialogView* view = strip && backend ? backend->ViewOf(*strip) : nullptr;
        if (!view || stripSeen) return;
        stripSeen = true;
        const QPoint at = view->GetWidget()->mapToGlobal(QPoint(0, 0));
        const QPoint picture = active->widget()->mapToGlobal(QPoint(0, 0));
        EXPECT_GE(at.x(), picture.x());
        EXPECT_LE(at.x(), picture.x() + 10);
        EXPECT_EQ(at.y(), picture.y());
    });
    const bool routed = ui::RouteCommand(*frame, cmd::kExportVideo);
    ui::SetDialogBackend(previous);
    ASSERT_TRUE(routed);
    EXPECT_TRUE(stripSeen);
    EXPECT_TRUE(messages.messages.empty());

    const video_probe::StreamReport report = video_probe::Probe(target);
    EXPECT_EQ(report.codecName, "rawvideo");
    EXPECT_EQ(report.width, size.cx);
    EXPECT_EQ(report.height, size.cy);
    EXPECT_EQ(report.frameCount, 10);
}

}  // namespace
}  // namespace app_test::video_export_menu_test_cpp
