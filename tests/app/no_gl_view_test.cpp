// A document window where no GL context can be made: it opens with an empty
// view area, the failure is told once, the window is drawn without a crash,
// and the menus, Save and Close go on working. Once with the context made to
// fail on this display, once in a child process on the toolkit's offscreen
// platform, which cannot draw GL widgets at all.

#include <gtest/gtest.h>

#include <QMenuBar>
#include <QOpenGLWidget>
#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>

#include "app/C3DApp.h"
#include "app/CChildFrame.h"
#include "app/CMainFrame.h"
#include "app/ProgramWiring.h"
#include "core/StringTable.h"
#include "document/C3DDoc.h"
#include "render/qt/GLViewWidget.h"
#include "resources/CommandIds.h"
#include "scripted_engine.h"
#include "support/app_fixture.h"
#include "support/app_test_support.h"

namespace app_test::no_gl_view_test_cpp {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kNoRenderingContext = 24102;

// Sets an environment variable (null: removes it) until the scope ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) ::setenv(name_, old_->c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

class NoGLViewTest : public AppTest {
protected:
    void TearDown() override {
        if (app_) app_->ExitInstance();
        app_.reset();
        AppEnvironment::FlushDeletes();
        GLViewWidget::SetContextFailureForTesting(false);
        AppTest::TearDown();
    }

    // Starts the program on a copy of the pendulum as main does and uses the
    // window; what went wrong, empty when all did as it should.
    std::string OpenSaveAndClose() {
        std::ostringstream problems;
        const fs::path copy = fs::path(files.Folder()) / "pendulum.pd3";
        fs::copy_file(fs::path(PD3_EXAMPLES_DIR) / "pendulum.pd3", copy);
        app_ = std::make_unique<C3DApp>(*settings, scripted::ScriptedEngineApi(), C3DApp::Options{false});
        app_->SetChildFrameFactory(&MakeDocumentWindow);
        if (!app_->InitInstance({"--nologo", copy.string()})) return "the program did not start";
        CMainFrame* frame = app_->GetMainFrame();
        if (!QTest::qWaitForWindowExposed(frame)) problems << "main window not shown; ";
        auto* child = dynamic_cast<CChildFrame*>(frame->GetActiveSubWindow());
        if (!child) return problems.str() + "no document window";
        QWidget* viewArea = child->findChild<QWidget*>("view3D");
        if (!viewArea || !viewArea->isVisible()) problems << "no view area shown; ";
        if (child->Get3DWidget()) problems << "a GL view widget was made; ";
        if (!frame->findChildren<QOpenGLWidget*>().isEmpty()) problems << "a GL widget is in the window; ";

        // The window is drawn, repeatedly, and the failure told once.
        for (int i = 0; i < 3; ++i) {
            frame->repaint();
            QTest::qWait(100);
        }
        (void)frame->grab();
        const std::string told = LoadStringResource(kNoRenderingContext).value_or("?");
        if (messages.messages.size() != 1) problems << messages.messages.size() << " messages; ";
        for (const UserMessage& message : messages.messages)
            if (message.text != told) problems << "message \"" << message.text << "\"; ";

        // The menus are there; Save writes the document, Close closes it.
        if (!frame->menuBar() || frame->menuBar()->actions().isEmpty()) problems << "no menus; ";
        C3DDoc* document = frame->GetActiveDocument();
        if (!document) return problems.str() + "no active document";
        std::ofstream(copy, std::ios::trunc).close();
        document->SetModifiedFlag(true);
        if (!ui::RouteCommand(*frame, cmd::kFileSave)) problems << "Save not handled; ";
        std::ifstream saved(copy, std::ios::binary);
        std::string magic(4, '\0');
        saved.read(magic.data(), 4);
        if (magic != "FzzX" && magic != "FZZX") problems << "Save wrote no document; ";
        if (!ui::RouteCommand(*frame, cmd::kFileClose)) problems << "Close not handled; ";
        AppEnvironment::FlushDeletes();
        QTest::qWait(50);
        if (frame->GetActiveDocument()) problems << "the document stayed open; ";
        for (std::size_t i = 1; i < messages.messages.size(); ++i)
            problems << "then \"" << messages.messages[i].text << "\"; ";
        return problems.str();
    }

    std::unique_ptr<C3DApp> app_;
};

TEST_F(NoGLViewTest, WhereTheContextFailsTheWindowOpensEmptyTellsItOnceAndWorks) {
    GLViewWidget::SetContextFailureForTesting(true);
    EXPECT_FALSE(GLViewWidget::CanMakeContext());
    EXPECT_EQ(OpenSaveAndClose(), "");
}

TEST_F(NoGLViewTest, OnTheOffscreenPlatformTheProgramRunsWithoutGLViews) {
    // The child starts from scratch with this environment, so its toolkit
    // application is made on the offscreen platform with no display.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ScopedEnv platform("QT_QPA_PLATFORM", "offscreen");
    ScopedEnv display("DISPLAY", nullptr);
    EXPECT_EXIT(
        {
            const bool canMake = GLViewWidget::CanMakeContext();
            const std::string problems = canMake ? "the offscreen platform made GL views" : OpenSaveAndClose();
            std::cerr << (problems.empty() ? "without GL views: all well" : problems) << std::endl;
            std::_Exit(problems.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "without GL views: all well");
}

}  // namespace
}  // namespace app_test::no_gl_view_test_cpp
