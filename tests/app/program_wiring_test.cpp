// The program's wiring: every port a lower layer declares is filled while
// the application runs, and empty again once it has exited, leaving what a
// test installed itself alone.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>

#include <filesystem>
#include <memory>

#include "app/C3DApp.h"
#include "app/CChildFrame.h"
#include "app/ProgramWiring.h"
#include "app/automation/DGLContext.h"
#include "app/import/TImportMgr.h"
#include "core/ClassRegistry.h"
#include "core/EngineApi.h"
#include "core/UserMessages.h"
#include "document/C3DDocTemplate.h"
#include "document/DocumentShell.h"
#include "document/ProgramSettings.h"
#include "document/dialogs/PropertiesWindowItem.h"
#include "document/meters/MeterFrame.h"
#include "model/RunServices.h"
#include "platform/Clipboard.h"
#include "platform/Dialog.h"
#include "platform/FilePicker.h"
#include "platform/PopupMenu.h"
#include "platform/PropertySheet.h"
#include "platform/qt/QtDialogView.h"
#include "render/camera/ViewWindowFrame.h"
#include "scripted_engine.h"
#include "support/app_fixture.h"

namespace app_test::program_wiring_test_cpp {
namespace {

namespace fs = std::filesystem;

// Runs the real application object on a copied pendulum document and reads the global service
// getters before and after its exit. Start builds and initialises the program, the tests compare
// what the getters return, and TearDown takes the program down ahead of the base fixture. The
// getters are process-wide state, so a service left behind by one test would be visible to the
// next. The last test never calls Start and checks the class wiring by itself.
class ProgramWiringTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        document_ = (fs::path(files.Folder()) / "pendulum.pd3").string();
        // The program opens this copy, so the example in the source tree stays out of the run.
        // Without copy options copy_file fails on an existing target, so the folder must not hold
        // the file yet.
        fs::copy_file(fs::path(PD3_EXAMPLES_DIR) / "pendulum.pd3", document_);
    }
    void TearDown() override {
        // Null when a test never called Start. Where the test already exited the program, this is
        // a second ExitInstance on the same object.
        if (app_) app_->ExitInstance();
        app_.reset();
        // Objects queued with deleteLater go only when their event is delivered; this delivers it
        // now, before the base fixture is torn down.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        AppTest::TearDown();
    }

    // The program is kept in app_ before it initialises, so TearDown also cleans up after a failed
    // start. The window factory goes in before InitInstance, which opens the document.
    bool Start(bool toolkitServices) {
        app_ = std::make_unique<C3DApp>(*settings, scripted::ScriptedEngineApi(), C3DApp::Options{toolkitServices});
        app_->SetChildFrameFactory(&MakeDocumentWindow);
        return app_->InitInstance({"--nologo", document_});
    }

    // The scripts' surface factory, put back as it was.
    static DGLContext::SurfaceFactory ScriptSurfaces() {
        // The setter hands back the previous factory, so reading it means swapping in null for a
        // moment.
        DGLContext::SurfaceFactory factory = DGLContext::SetSurfaceFactory(nullptr);
        DGLContext::SetSurfaceFactory(factory);
        return factory;
    }

    std::string document_;
    std::unique_ptr<C3DApp> app_;
};

TEST_F(ProgramWiringTest, EveryPortIsFilledWhileTheProgramRunsAndEmptyOnceItExited) {
    ASSERT_TRUE(Start(true));
    // Before any window.
    EXPECT_EQ(EngineApi::Current(), &scripted::ScriptedEngineApi());
    EXPECT_EQ(GetProgramSettingsStore(), settings.get());
    EXPECT_EQ(GetDocumentShell(), app_.get());
    // Over the main window.
    EXPECT_NE(dynamic_cast<ui::QtDialogBackend*>(ui::GetDialogBackend()), nullptr);
    EXPECT_NE(ui::GetFilePicker(), nullptr);
    EXPECT_NE(ui::GetColorPicker(), nullptr);
    EXPECT_NE(ui::GetPopupMenuService(), nullptr);
    EXPECT_NE(ui::GetPropertySheetBackend(), nullptr);
    EXPECT_NE(ui::GetClipboard(), nullptr);
    EXPECT_NE(GetMeterFrameFactory(), nullptr);
    EXPECT_EQ(CChildFrame::GetApplicationTarget(), app_.get());
    EXPECT_NE(ScriptSurfaces(), nullptr);
    // The program's document window is the one its documents get.
    ASSERT_EQ(app_->GetDocTemplate()->GetDocuments().size(), 1u);

    // The object stays alive here, so the nulls below come from ExitInstance and not from the
    // destructor.
    app_->ExitInstance();
    EXPECT_EQ(EngineApi::Current(), nullptr);
    EXPECT_EQ(GetProgramSettingsStore(), nullptr);
    EXPECT_EQ(GetDocumentShell(), nullptr);
    EXPECT_EQ(ui::GetDialogBackend(), nullptr);
    EXPECT_EQ(ui::GetFilePicker(), nullptr);
    EXPECT_EQ(ui::GetColorPicker(), nullptr);
    EXPECT_EQ(ui::GetPopupMenuService(), nullptr);
    EXPECT_EQ(ui::GetPropertySheetBackend(), nullptr);
    EXPECT_EQ(ui::GetClipboard(), nullptr);
    EXPECT_EQ(GetMeterFrameFactory(), nullptr);
    EXPECT_EQ(CChildFrame::GetApplicationTarget(), nullptr);
    EXPECT_EQ(ScriptSurfaces(), nullptr);
}

TEST_F(ProgramWiringTest, ATestsOwnServicesStayThroughTheProgramsLife) {
    ui::MemoryClipboard clipboard;
    ui::SetClipboard(&clipboard);
    ASSERT_TRUE(Start(false));
    // Without the toolkit's services the test's recording sink hears the
    // program, and nothing of the toolkit's is installed.
    EXPECT_EQ(ui::GetClipboard(), &clipboard);
    EXPECT_EQ(ui::GetDialogBackend(), nullptr);
    EXPECT_EQ(ui::GetFilePicker(), nullptr);
    ShowUserMessage("wired");
    ASSERT_FALSE(messages.messages.empty());
    EXPECT_EQ(messages.messages.back().text, "wired");

    app_->ExitInstance();
    EXPECT_EQ(ui::GetClipboard(), &clipboard);
    // The clipboard is a local of this test, so the global pointer is cleared before it goes out
    // of scope and before TearDown runs.
    ui::SetClipboard(nullptr);
}

TEST_F(ProgramWiringTest, TheClassesGiveTheApplicationsObjectsToTheLowerLayers) {
    WireClasses();
    // Read from documents by their tags.
    EXPECT_NE(dynamic_cast<TImportMgr*>(CreateObjectByTag(FourCC("iprt")).get()), nullptr);
    // The cast checks the class made for the tag, not merely that something was made.
    EXPECT_NE(dynamic_cast<PropertiesWindowItem*>(CreateObjectByTag(FourCC("Flot")).get()), nullptr);
    // The windows the model and the views open.
    EXPECT_NE(GetInputSliderFactory(), nullptr);
    EXPECT_NE(GetJointPageServices(), nullptr);
    EXPECT_TRUE(static_cast<bool>(GetListRowModelFactory()));
}

}  // namespace
}  // namespace app_test::program_wiring_test_cpp
