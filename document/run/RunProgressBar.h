#pragma once
// The run progress bar: one for the whole application, placed over the main
// window's coordinate pane and hidden until a frame has taken long to
// compute. Timer 1 is armed when a run that computes new frames starts and at
// each new frame; when it fires (the frame has taken 3 s) the bar is shown at
// 0 and timer 2 sets it to the engine's progress within the frame every
// second. Each new frame starts the bar again from 0; the end of the run
// hides it.
//
// The bar exists while a main window and a message loop do: it is made on
// first use and released when the main window changes.
//
// User-interface thread only.

#include <cstdint>
#include <memory>

#include "platform/Loop.h"

namespace ui {
class Control;
class Dialog;
}  // namespace ui

class RunProgressBar {
public:
    static constexpr int kControlId = 1350;
    static constexpr uint32_t kStartTimer = 1;
    static constexpr uint32_t kStartDelayMs = 3000;
    static constexpr uint32_t kUpdateTimer = 2;
    static constexpr uint32_t kUpdatePeriodMs = 1000;

    // The bar, made now when a main window and a message loop exist; null
    // when either is missing.
    static RunProgressBar* Get();
    // The bar when it was made already, else null.
    static RunProgressBar* Find();
    // Stops the display, takes the bar from its window and ends it.
    static void Release();

    ~RunProgressBar();
    RunProgressBar(const RunProgressBar&) = delete;
    RunProgressBar& operator=(const RunProgressBar&) = delete;

    // Timer 1 (anew): the bar shows if the frame takes another 3 s.
    void ArmStartTimer();
    // A new frame while the bar shows: back to 0, timer 2 anew.
    void RestartFromZero();
    // Kills both timers, hides the bar at position 0.
    void Stop();

    bool IsShown() const { return shown_; }
    int GetPosition() const { return position_; }
    bool IsStartTimerSet() const { return startTimer_; }
    bool IsUpdateTimerSet() const { return updateTimer_; }
    ui::Control& GetControl();
    // The panel that holds the bar (what the main window shows).
    ui::Dialog& GetPanel() { return *panel_; }

private:
    RunProgressBar(ui::Loop& loop);

    void OnTimer(uint32_t timer);
    void SetTimer(uint32_t timer, uint32_t ms);
    void KillTimer(uint32_t timer);
    void SetPosition(int position);
    void Show(bool shown);

    ui::Loop* loop_;
    ui::TargetId target_ = 0;
    std::unique_ptr<ui::Dialog> panel_;
    bool startTimer_ = false;
    bool updateTimer_ = false;
    int position_ = 0;
    bool shown_ = false;
};
