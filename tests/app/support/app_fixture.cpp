#include "support/app_fixture.h"

#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QMdiArea>
#include <QMenu>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/AppClasses.h"
#include "app/CMainFrame.h"
#include "core/EngineApi.h"
#include "document/C3DDoc.h"
#include "document/DocumentClasses.h"
#include "document/run/RunThreadControl.h"
#include "interaction/InteractionClasses.h"
#include "model/ModelClasses.h"
#include "platform/qt/QtLoop.h"
#include "render/RenderClasses.h"
#include "render/qt/ViewSurfaceFormat.h"
#include "scripted_engine.h"

namespace app_test {
namespace {

// One toolkit application and loop for the executable.
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        std::string runtime = (std::filesystem::temp_directory_path() / "pd3-app-runtime-XXXXXX").string();
        if (::mkdtemp(runtime.data())) ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        static int argc = 1;
        static char name[] = "pendula3d-test";
        static char* argv[] = {name, nullptr};
        // The document windows' GL views need the program's surface format.
        ApplyViewSurfaceFormat();
        application_ = std::make_unique<QApplication>(argc, argv);
        loop_ = std::make_unique<ui::QtLoop>();
        RegisterModelClasses();
        RegisterDocumentClasses();
        RegisterRenderClasses();
        RegisterInteractionClasses();
        // The application's own managers, as the program's entry registers them.
        RegisterAppClasses();
        RegisterRunMessages();
        scripted::SetScript(scripted::Script{});
        EngineApi::SetCurrent(&scripted::ScriptedEngineApi());
    }
    void TearDown() override {
        EngineApi::SetCurrent(nullptr);
        loop_.reset();
        // Kept to the end of the process: once GL views have been shown, the
        // X and GL libraries drop what they allocated for the display when
        // the toolkit's application goes, and the leak check would report it.
        (void)application_.release();
    }

private:
    std::unique_ptr<QApplication> application_;
    std::unique_ptr<ui::QtLoop> loop_;
};

const auto* environment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace

TempSettings::TempSettings() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pd3-app-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary folder";
    folder_ = pattern;
}

TempSettings::~TempSettings() {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
}

void TempSettings::WriteMachine(const std::string& json) const {
    std::ofstream out(MachineFile(), std::ios::binary | std::ios::trunc);
    out << json;
}

std::string TempSettings::ReadUserFile() const {
    std::ifstream in(UserFile(), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::unique_ptr<ui::SettingsStore> TempSettings::NewStore() const {
    return std::make_unique<ui::SettingsStore>(UserFile(), std::vector<std::string>{MachineFile()});
}

void AppTest::SetUp() {
    engineScope.emplace(&EngineApi::Current, &EngineApi::SetCurrent);
    settings = files.NewStore();
    sinkScope = std::make_unique<ScopedUserMessageSink>(messages);
    launcherScope = std::make_unique<ui::ScopedShellLauncher>(launcher);
}

void AppTest::TearDown() {
    launcherScope.reset();
    sinkScope.reset();
    settings.reset();
    engineScope.reset();
}

void TestChildFrame::InitialUpdateFrame(C3DDoc*, bool makeVisible) {
    if (makeVisible) show();
}

void TestChildFrame::DestroyFrame() {
    hide();
    if (QMdiArea* area = mdiArea()) area->removeSubWindow(this);
    deleteLater();
}

bool TestChildFrame::OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe) {
    C3DDoc* document = GetDocument();
    return document && document->OnCmdMsg(id, code, state, probe);
}

void TestChildFrame::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (C3DDoc* document = GetDocument()) document->CloseFrame(this);
}

QMdiSubWindow* AddTestMeterFrame(CMainFrame& frame) {
    auto* meter = new QMdiSubWindow;
    meter->setProperty("pd3MeterFrame", true);
    frame.GetMdiArea()->addSubWindow(meter);
    meter->show();
    return meter;
}

QAction* FindMenuAction(const std::vector<QMenu*>& popups, uint32_t id) {
    for (QMenu* popup : popups) {
        for (QAction* action : popup->actions()) {
            if (action->property("pd3CommandId").toULongLong() == id) return action;
            if (action->menu()) {
                if (QAction* found = FindMenuAction({action->menu()}, id)) return found;
            }
        }
    }
    return nullptr;
}

}  // namespace app_test
