#pragma once
// What the run-control tests share: a document (the managers of every new
// document) on a message loop wired as the main frame and the application
// wire it, a main window that records what it is asked to host, the state of
// a command as the user interface would show it, and frames made quickly
// with the scripted engine.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/UserMessages.h"
#include "document/C3DDoc.h"
#include "document/DocumentWindows.h"
#include "document/MainWindow.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "document/run/TRunControl.h"
#include "platform/Clock.h"
#include "platform/CommandTarget.h"
#include "support/document_fixture.h"
#include "support/run_fixture.h"

namespace ui {
class Control;
class Dialog;
}  // namespace ui

namespace run_control_test {

// Records the panels it hosts and the texts it is given.
class FakeMainWindow : public MainWindow {
public:
    void HostStatusPanel(ui::Dialog& panel, int paneId) override;
    void ReleaseStatusPanel(ui::Dialog& panel) override;
    void SetPaneText(int paneId, const std::string& text) override { paneTexts.emplace_back(paneId, text); }

    // The run progress bar inside the hosted panel, or null.
    ui::Control* ProgressBar() const;

    ui::Dialog* hosted = nullptr;
    int hostedPane = 0;
    int hostings = 0;
    int releases = 0;
    std::vector<std::pair<int, std::string>> paneTexts;
};

// A 3D view that paints at once when asked to.
class RepaintingView : public DocumentView {
public:
    DocumentFrame* GetParentFrame() const override { return nullptr; }
    bool IsVisible() const override { return true; }
    bool RepaintFrameNow() override {
        ++repaints;
        return true;
    }
    int repaints = 0;
};

// A document with the managers of every document, on the headless loop,
// with a main window installed before it was made.
class RunControlTest : public ::testing::Test {
protected:
    RunControlTest();
    ~RunControlTest() override;

    // The state of an item after its update request through the document.
    ui::CmdUI Update(uint32_t id, ui::Control* control = nullptr);
    bool Enabled(uint32_t id) { return Update(id).IsEnabled(); }
    std::string Text(uint32_t id);
    // A new document in place of the present one (made with the engine
    // current now).
    void MakeDocument();
    // Carries the command out through the document.
    void Command(uint32_t id);
    // Frames 0 to `last` computed by the scripted engine, `current` shown.
    void MakeFrames(long last, long current);
    void Reply(MessageReply reply) { reply_ = reply, sink.replyOverride = &reply_; }

    ui::ManualClock clock;
    ui::ScopedClock clockScope{clock};
    RecordingMessageSink sink;
    ScopedUserMessageSink sinkScope{sink};
    run_test::RunLoop runLoop;
    FakeMainWindow mainWindow;
    std::unique_ptr<ScopedMainWindow> mainWindowScope = std::make_unique<ScopedMainWindow>(mainWindow);
    std::unique_ptr<C3DDoc> doc;
    KHistory* history = nullptr;
    TRunControl* runControl = nullptr;
    TEngineSettings* settings = nullptr;

private:
    MessageReply reply_ = MessageReply::Ok;
};

}  // namespace run_control_test
