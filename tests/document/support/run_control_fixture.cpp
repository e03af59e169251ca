/*
 * Gives each run-control test a fresh document under a recording main window, and takes both down
 * in a fixed order. Commands and update requests go through the document as the user interface
 * would send them, and MakeFrames computes real history frames on the scripted engine.
 */
#include "support/run_control_fixture.h"

#include "document/run/RunProgressBar.h"
#include "document/run/RunThreadControl.h"
#include "platform/Dialog.h"
#include "platform/DialogModel.h"
#include "scripted_engine.h"

namespace run_control_test {

void FakeMainWindow::HostStatusPanel(ui::Dialog& panel, int paneId) {
    hosted = &panel;
    hostedPane = paneId;
    ++hostings;
}

void FakeMainWindow::ReleaseStatusPanel(ui::Dialog& panel) {
    // A panel other than the hosted one doesn't clear the pointer, so a late release can't drop
    // its successor; the call is counted either way.
    if (hosted == &panel) hosted = nullptr;
    ++releases;
}

ui::Control* FakeMainWindow::ProgressBar() const {
    return hosted ? hosted->GetModel().Find(RunProgressBar::kControlId) : nullptr;
}

RunControlTest::RunControlTest() {
    scripted::SetScript(scripted::Script{});
    MakeDocument();
}

void RunControlTest::MakeDocument() {
    // The old document is gone before the new one is built, so two never exist together; the three
    // manager pointers are then taken anew.
    doc.reset();
    doc = std::make_unique<C3DDoc>();
    TWorld& world = doc->GetWorld();
    history = dynamic_cast<KHistory*>(world.FindObjectByTag(FourCC("Hist")));
    runControl = dynamic_cast<TRunControl*>(world.FindObjectByTag(FourCC("RunX")));
    settings = dynamic_cast<TEngineSettings*>(world.FindObjectByTag(FourCC("KEng")));
    EXPECT_NE(history, nullptr);
    EXPECT_NE(runControl, nullptr);
    EXPECT_NE(settings, nullptr);
}

RunControlTest::~RunControlTest() {
    // The run is stopped first, while the history it works on still exists.
    RunThreadControl::Global().Stop();
    doc.reset();
    // The progress bar leaves with the window, while the loop still exists.
    mainWindowScope.reset();
}

ui::CmdUI RunControlTest::Update(uint32_t id, ui::Control* control) {
    ui::CmdUI state(id, control);
    ui::UpdateCommandState(*doc, state);
    return state;
}

std::string RunControlTest::Text(uint32_t id) { return Update(id).text.value_or("<no text>"); }

void RunControlTest::Command(uint32_t id) { EXPECT_TRUE(ui::RouteCommand(*doc, id)) << id; }

void RunControlTest::MakeFrames(long last, long current) {
    // A failed assertion leaves only this helper, not the calling test.
    ASSERT_TRUE(history->RunTo(last, false));
    history->GoToFrame(current);
    ASSERT_EQ(history->GetLastFrame(), last);
    ASSERT_EQ(history->GetCurrentFrame(), current);
}

}  // namespace run_control_test
