/*
 * Shows the engine's progress within a slow frame on a bar driven by two timers. Get makes the bar
 * on demand and lends its panel to the main window; Release takes it back. Timer messages arrive
 * at the target registered in the constructor, and OnTimer acts on them: the start timer reveals
 * the bar and hands over to the update timer, which polls the run until no history is running.
 * Both timers are set and killed through one pair of helpers, which keep a flag for each.
 */
#include "document/run/RunProgressBar.h"

#include <cmath>

#include "document/MainWindow.h"
#include "document/run/RunThreadControl.h"
#include "platform/Dialog.h"

namespace {

std::unique_ptr<RunProgressBar>& Instance() {
    static std::unique_ptr<RunProgressBar> bar;
    return bar;
}

// A child panel holding only the bar: range 0 to 100, hidden.
ui::DialogTemplate PanelTemplate() {
    ui::DialogTemplate panel;
    panel.style = ui::DialogStyle::Child;
    panel.width = 80;
    panel.height = 10;
    ui::ControlTemplate bar;
    bar.id = RunProgressBar::kControlId;
    bar.kind = ui::ControlKind::ProgressBar;
    bar.rect = ui::DialogRect{0, 0, 80, 10};
    bar.flags = ui::kControlHidden;
    panel.controls.push_back(bar);
    return panel;
}

}  // namespace

RunProgressBar* RunProgressBar::Get() {
    std::unique_ptr<RunProgressBar>& bar = Instance();
    // A failed attempt leaves the instance null, so a later call tries again once the window and
    // the loop exist.
    if (!bar && HasMainWindow()) {
        if (ui::Loop* loop = ui::Loop::Current()) {
            bar.reset(new RunProgressBar(*loop));
            GetMainWindow().HostStatusPanel(bar->GetPanel(), MainWindow::kCoordinatePane);
        }
    }
    return bar.get();
}

RunProgressBar* RunProgressBar::Find() { return Instance().get(); }

void RunProgressBar::Release() {
    // Emptying the instance first means Find returns null while the panel is being released. The
    // bar itself is destroyed on return, after the window has let go of its panel.
    std::unique_ptr<RunProgressBar> bar = std::move(Instance());
    if (!bar) return;
    bar->Stop();
    GetMainWindow().ReleaseStatusPanel(bar->GetPanel());
}

RunProgressBar::RunProgressBar(ui::Loop& loop) : loop_(&loop), panel_(std::make_unique<ui::Dialog>(PanelTemplate())) {
    ui::Control& control = GetControl();
    control.SetRange(0, 100);
    control.SetPosition(0);
    control.Show(false);
    // The handler captures this, so the target must not outlive the bar; the destructor removes
    // it.
    target_ = loop_->AddTarget([this](const ui::Message& message) {
        if (message.id == ui::kTimerMessage) OnTimer(static_cast<uint32_t>(message.wParam));
    });
}

RunProgressBar::~RunProgressBar() {
    // The loop may have ended before the program's statics do.
    if (loop_ == ui::Loop::Current()) loop_->RemoveTarget(target_);
}

ui::Control& RunProgressBar::GetControl() { return panel_->GetControl(kControlId); }

void RunProgressBar::ArmStartTimer() { SetTimer(kStartTimer, kStartDelayMs); }

void RunProgressBar::RestartFromZero() {
    SetPosition(0);
    SetTimer(kUpdateTimer, kUpdatePeriodMs);
}

void RunProgressBar::Stop() {
    KillTimer(kStartTimer);
    KillTimer(kUpdateTimer);
    SetPosition(0);
    Show(false);
}

void RunProgressBar::OnTimer(uint32_t timer) {
    if (timer == kStartTimer) {
        // One frame has taken long: from now on the bar follows the engine.
        SetPosition(0);
        Show(true);
        KillTimer(kStartTimer);
        SetTimer(kUpdateTimer, kUpdatePeriodMs);
    } else if (timer == kUpdateTimer) {
        const RunThreadControl& control = RunThreadControl::Global();
        if (!control.GetRunningHistory()) {
            Stop();
            return;
        }
        // Read without a lock: the run thread may be raising it meanwhile.
        SetPosition(static_cast<int>(std::trunc(control.GetProgress() * 100.0)));
    }
}

void RunProgressBar::SetTimer(uint32_t timer, uint32_t ms) {
    // The flag is set only when the loop accepted the timer.
    if (loop_ != ui::Loop::Current() || !loop_->SetTimer(target_, timer, ms)) return;
    (timer == kStartTimer ? startTimer_ : updateTimer_) = true;
}

void RunProgressBar::KillTimer(uint32_t timer) {
    bool& set = timer == kStartTimer ? startTimer_ : updateTimer_;
    // The loop is touched only while it is the current one, but the flag is cleared in either
    // case.
    if (set && loop_ == ui::Loop::Current()) loop_->KillTimer(target_, timer);
    set = false;
}

void RunProgressBar::SetPosition(int position) {
    position_ = position;
    GetControl().SetPosition(position);
}

void RunProgressBar::Show(bool shown) {
    shown_ = shown;
    GetControl().Show(shown);
}
