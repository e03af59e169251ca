#pragma once
// The application's main window as the document layer sees it: its status
// bar (the message pane, the pane texts, and a panel placed over a pane, such
// as the run progress bar over the coordinate pane), the tiling of the
// document windows, and whether the window takes input. The document layer
// has no toolkit: the application's main frame derives from this class and
// installs itself while it exists. With none installed (tests, tools) every
// call does nothing.
//
// User-interface thread only.

#include <cstdint>
#include <functional>
#include <string>

namespace ui {
class Dialog;
}

class MainWindow {
public:
    // The status pane of the gesture read-outs, over which the run progress
    // bar is placed.
    static constexpr int kCoordinatePane = 1899;

    MainWindow() = default;
    virtual ~MainWindow() = default;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Shows a child panel (its controls, the window's own view of the panel's
    // model) with its top-left corner at the top-left of status pane
    // `paneId`, and keeps it there while the bar changes size. The panel's
    // controls decide what is visible. The window keeps its view until
    // ReleaseStatusPanel; the panel outlives that call.
    virtual void HostStatusPanel(ui::Dialog& /*panel*/, int /*paneId*/) {}
    // Drops the window's view of the panel.
    virtual void ReleaseStatusPanel(ui::Dialog& /*panel*/) {}
    // Moves a modeless strip (created already) to the top of the active
    // document window, over its picture.
    virtual void PlaceOverActiveFrame(ui::Dialog& /*strip*/) {}
    // The text of a status pane.
    virtual void SetPaneText(int /*paneId*/, const std::string& /*text*/) {}
    // The message pane (menu prompts, hover texts).
    virtual void SetMessageText(const std::string& /*text*/) {}
    // Restores and tiles the document windows. With maxMeterWindows 0 or
    // more, meter windows go to the right two fifths of the client area,
    // unless there are more of them than that.
    virtual void TileChildWindows(int /*maxMeterWindows*/) {}
    // Whether the window takes input; a frame export switches it off while
    // it runs and back afterwards.
    virtual bool IsEnabled() const { return true; }
    virtual void Enable(bool /*enabled*/) {}
};

// Installs the main window (null removes it). Whatever the previous window
// hosts is released from it first, so uninstall a window before taking it
// down.
void SetMainWindow(MainWindow* window);
// The installed window, or a window that does nothing when none is.
MainWindow& GetMainWindow();
bool HasMainWindow();

// Installs a main window for one scope and puts the previous one back.
class ScopedMainWindow {
public:
    explicit ScopedMainWindow(MainWindow& window);
    ~ScopedMainWindow();
    ScopedMainWindow(const ScopedMainWindow&) = delete;
    ScopedMainWindow& operator=(const ScopedMainWindow&) = delete;

private:
    MainWindow* previous_;
};

// A long operation that pumps messages of its own (a dynamic assembly, a
// frame export) holds one of these while it runs: the main window is
// switched off, and put back as it was on every way out. Closing the main
// window meanwhile would close documents under the operation, so while a
// scope is open the window's close asks the innermost scope's operation to
// stop and the window stays.
class MainWindowBusyScope {
public:
    explicit MainWindowBusyScope(std::function<void()> requestStop);
    ~MainWindowBusyScope();
    MainWindowBusyScope(const MainWindowBusyScope&) = delete;
    MainWindowBusyScope& operator=(const MainWindowBusyScope&) = delete;

    // Whether a scope is open.
    static bool IsOpen();
    // Asks the innermost open scope's operation to stop; false when none is
    // open (the window may close).
    static bool RequestStop();

private:
    std::function<void()> requestStop_;
    MainWindowBusyScope* outer_;
    bool wasEnabled_;
};

// Delivers every waiting message, then runs idle processing until no hook
// wants more. True when the program is quitting: the request stays for the
// outermost loop, which ends once the operation has returned.
bool PumpMessagesNow();

// The same at most every kIntervalMs on the program's clock, so that a loop
// that calls it often spends its time on its own work. The first call only
// notes the time.
class ThrottledMessagePump {
public:
    static constexpr uint32_t kIntervalMs = 300;

    // True when the program is quitting (at once, whatever the time).
    bool PumpWaitingMessages();
    // How many times messages were delivered.
    long GetPumpCount() const { return pumps_; }

private:
    bool started_ = false;
    uint32_t last_ = 0;
    long pumps_ = 0;
};
