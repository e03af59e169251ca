#pragma once
// Shared set-up of the application tests: one QApplication and message loop
// for the executable, the classes registered, the scripted engine, and per
// test a private settings folder (user and machine scope) and a recording
// message sink.

#include <gtest/gtest.h>

#include <QMdiSubWindow>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/EngineApi.h"
#include "core/UserMessages.h"
#include "document/DocumentWindows.h"
#include "platform/CommandTarget.h"
#include "platform/SettingsStore.h"
#include "platform/ShellLauncher.h"
#include "scoped_restore.h"

class C3DDoc;
class CMainFrame;
class QMenu;
class QAction;

namespace app_test {

// Settings files in a temporary folder; the machine file is written by the
// test before the store reads it.
class TempSettings {
public:
    TempSettings();
    ~TempSettings();
    const std::string& Folder() const { return folder_; }
    std::string MachineFile() const { return folder_ + "/machine.json"; }
    std::string UserFile() const { return folder_ + "/user.json"; }
    void WriteMachine(const std::string& json) const;
    std::string ReadUserFile() const;
    // A fresh store over the files (as a new start of the program reads them).
    std::unique_ptr<ui::SettingsStore> NewStore() const;

private:
    std::string folder_;
};

class AppTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    TempSettings files;
    std::unique_ptr<ui::SettingsStore> settings;
    RecordingMessageSink messages;
    std::unique_ptr<ScopedUserMessageSink> sinkScope;
    // What the program asked the desktop to open; nothing really starts.
    ui::RecordingShellLauncher launcher;
    std::unique_ptr<ui::ScopedShellLauncher> launcherScope;
    // A started application leaves no engine behind when it exits; the
    // tests after it get the process's engine back.
    std::optional<ScopedRestore<const EngineApi*>> engineScope;
};

// A document window for tests: a sub-window that shows nothing, routes
// commands to its document, and closes the way document windows do.
class TestChildFrame : public QMdiSubWindow, public DocumentFrame, public ui::CommandTarget {
public:
    TestChildFrame() = default;
    void InitialUpdateFrame(C3DDoc* document, bool makeVisible) override;
    void DestroyFrame() override;
    bool OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe = false) override;

protected:
    void closeEvent(QCloseEvent* event) override;
};

// A meter window for the tiling tests.
QMdiSubWindow* AddTestMeterFrame(CMainFrame& frame);

// The action of a menu item by its text path ("&File", "&Open...").
QAction* FindMenuAction(const std::vector<QMenu*>& popups, uint32_t id);

}  // namespace app_test
