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

#include "app/CMainFrame.h"
#include "core/EngineApi.h"
#include "document/C3DDoc.h"
#include "platform/qt/QtLoop.h"
#include "scripted_engine.h"
#include "test_wiring.h"

namespace app_test {
namespace {

// One toolkit application and loop for the executable.
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        WireTestProgram();
        loop_ = std::make_unique<ui::QtLoop>();
        scripted::SetScript(scripted::Script{});
        EngineApi::SetCurrent(&scripted::ScriptedEngineApi());
    }
    void TearDown() override {
        // The engine is withdrawn before the loop is destroyed, the reverse of SetUp.
        EngineApi::SetCurrent(nullptr);
        loop_.reset();
    }

private:
    std::unique_ptr<ui::QtLoop> loop_;
};

// Registered during static initialisation, before the tests start. The test framework takes
// ownership of the object and deletes it.
const auto* environment = ::testing::AddGlobalTestEnvironment(new AppEnvironment);

}  // namespace

TempSettings::TempSettings() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pd3-app-XXXXXX").string();
    // mkdtemp writes the name it chose over the six X characters, so the string is passed as
    // writable and then kept as the folder.
    if (!::mkdtemp(pattern.data())) ADD_FAILURE() << "no temporary folder";
    folder_ = pattern;
}

TempSettings::~TempSettings() {
    std::error_code error;
    // With an error code the removal does not throw, which matters in a destructor.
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
    // Saved first and restored last, so whatever engine a test installs is undone after everything
    // else has gone.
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
    // Deletion waits for the event loop, because the call may come from within one of this
    // window's own event handlers.
    deleteLater();
}

bool TestChildFrame::OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe) {
    C3DDoc* document = GetDocument();
    return document && document->OnCmdMsg(id, code, state, probe);
}

void TestChildFrame::closeEvent(QCloseEvent* event) {
    // Qt must not close the window itself; the document is asked to, and without a document the
    // window stays open.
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
            // An action without the property reads as 0, so the id looked for must not be 0.
            // Submenus are searched in depth before the next action.
            if (action->property("pd3CommandId").toULongLong() == id) return action;
            if (action->menu()) {
                if (QAction* found = FindMenuAction({action->menu()}, id)) return found;
            }
        }
    }
    return nullptr;
}

}  // namespace app_test
