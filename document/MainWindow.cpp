/*
 * Keeps the installed main window and the innermost open busy scope in two file-level pointers,
 * and pumps the message loop for operations that run long. GetMainWindow hands out an inert window
 * when none is installed, so callers need no null test. Each busy scope links to the one it opened
 * inside, so scopes must close in the reverse order of opening.
 */
#include "document/MainWindow.h"

#include <utility>

#include "document/run/RunProgressBar.h"
#include "platform/Clock.h"
#include "platform/Loop.h"

namespace {

MainWindow* installed = nullptr;
MainWindowBusyScope* innermostBusy = nullptr;
// Idle hooks that keep asking for more would hold the operation forever.
constexpr int kMaxIdleRounds = 1000;

MainWindow& Inert() {
    static MainWindow window;
    return window;
}

}  // namespace

void SetMainWindow(MainWindow* window) {
    // Installing the same window again returns here, so a run bar it hosts stays in place.
    if (window == installed) return;
    // Panels hosted by the window going away are taken from it while it is
    // still whole.
    RunProgressBar::Release();
    installed = window;
}

MainWindow& GetMainWindow() { return installed ? *installed : Inert(); }

bool HasMainWindow() { return installed != nullptr; }

ScopedMainWindow::ScopedMainWindow(MainWindow& window) : previous_(installed) { SetMainWindow(&window); }

ScopedMainWindow::~ScopedMainWindow() { SetMainWindow(previous_); }

MainWindowBusyScope::MainWindowBusyScope(std::function<void()> requestStop)
    : requestStop_(std::move(requestStop)), outer_(innermostBusy), wasEnabled_(GetMainWindow().IsEnabled()) {
    GetMainWindow().Enable(false);
    innermostBusy = this;
}

MainWindowBusyScope::~MainWindowBusyScope() {
    innermostBusy = outer_;
    GetMainWindow().Enable(wasEnabled_);
}

bool MainWindowBusyScope::IsOpen() { return innermostBusy != nullptr; }

bool MainWindowBusyScope::RequestStop() {
    if (!innermostBusy) return false;
    if (innermostBusy->requestStop_) innermostBusy->requestStop_();
    return true;
}

bool PumpMessagesNow() {
    ui::Loop* loop = ui::Loop::Current();
    if (!loop) return false;
    if (loop->IsQuitRequested()) return true;
    while (loop->HasPending()) {
        // A false result is taken as quitting, and idle processing is skipped.
        if (!loop->PumpOne()) return true;
    }
    for (int count = 0; count < kMaxIdleRounds && loop->RunIdle(count); ++count) {
    }
    return loop->IsQuitRequested();
}

bool ThrottledMessagePump::PumpWaitingMessages() {
    if (ui::Loop* loop = ui::Loop::Current(); loop && loop->IsQuitRequested()) return true;
    const uint32_t now = ui::TickCount();
    if (!started_) {
        started_ = true;
        last_ = now;
        return false;
    }
    // Unsigned subtraction survives the clock's wrap: last_ 4294967200 and now 100 give 196, still
    // under 300.
    if (now - last_ < kIntervalMs) return false;
    ++pumps_;
    if (PumpMessagesNow()) return true;
    // Read again after pumping, so the next interval starts when the handlers have finished.
    last_ = ui::TickCount();
    return false;
}
