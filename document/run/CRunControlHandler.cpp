/*
 * Steers the run of one document: its commands start, stop, step, rewind or erase the history, and
 * its update handlers derive the state of the buttons, slider, frame field and status panes from
 * that history whenever they are called. Both sides read the position through Current() and
 * Last(), which give -1 without a history. Notices from the history work the progress bar. The
 * history pointer is not owned: the constructor registers as an observer and OnObjectDeleted
 * clears the pointer, so later calls must expect null.
 */
#include "document/run/CRunControlHandler.h"

#include <algorithm>
#include <climits>
#include <vector>

#include "core/StringTable.h"
#include "core/TDimensionCode.h"
#include "core/Tags.h"
#include "core/UnitSystemItem.h"
#include "core/UserMessages.h"
#include "document/ProgramSettings.h"
#include "document/run/KHistory.h"
#include "document/run/RunProgressBar.h"
#include "document/run/TEngineSettings.h"
#include "model/TJointBase.h"
#include "model/TWorld.h"
#include "platform/DialogModel.h"
#include "platform/SettingsStore.h"
#include "resources/CommandIds.h"

namespace {

// The status texts, split from one string of the table at its line breaks.
struct StatusFormats {
    // A text keeps its default when the string has too few lines to reach it.
    std::string run = "Run";
    std::string stop = "Stop";
    std::string frame = "Frame=%d";
    std::string engine = "Engine=%d";
    std::string time = "Time=%s %s";
};

const StatusFormats& Formats() {
    // Split once, on the first call, and kept until the program ends.
    static const StatusFormats formats = [] {
        StatusFormats f;
        const std::string all = LoadStringResource(run_strings::kStatusFormats).value_or(std::string());
        std::vector<std::string> parts;
        size_t begin = 0;
        // A missing break gives npos, which min cuts to the string's size. For "a\nb" (size 3) the
        // parts are [0,1) and [2,3); begin then becomes 4 and the loop ends. The "<=" also keeps
        // an empty last part after a closing break.
        while (begin <= all.size()) {
            const size_t end = std::min(all.find('\n', begin), all.size());
            parts.push_back(all.substr(begin, end - begin));
            begin = end + 1;
        }
        std::string* fields[] = {&f.run, &f.stop, &f.frame, &f.engine, &f.time};
        // The order of the fields is the order of the lines in the string. Surplus lines are
        // ignored.
        for (size_t i = 0; i < parts.size() && i < std::size(fields); ++i) *fields[i] = parts[i];
        return f;
    }();
    return formats;
}

// Fills the "%d" and "%s" of a format from the string table in order; the
// pattern is data, so it never reaches printf.
std::string FillFormat(const std::string& pattern, const std::vector<std::string>& values) {
    // "Time=%s %s" with {"1.5", "s"} gives "Time=1.5 s". Inserted values are not scanned again, a
    // placeholder without a value vanishes, "%%" gives one percent sign, and any other "%" is
    // copied as it stands.
    std::string out;
    size_t next = 0;
    for (size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        if (c == '%' && i + 1 < pattern.size()) {
            const char kind = pattern[i + 1];
            if (kind == 'd' || kind == 's') {
                if (next < values.size()) out += values[next];
                ++next;
                ++i;
                continue;
            }
            if (kind == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += c;
    }
    return out;
}

// Where long is wider than int, a plain cast could turn a huge frame number negative; clamping
// keeps it at the end of the range.
int ToInt(long value) { return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX)); }

}  // namespace

CRunControlHandler::CRunControlHandler(KHistory* history, TWorldObject* world)
    : CCohandler(history, Lifetime::OwnedByOwner, world), history_(history) {
    // The destructor must remove the observer with the same flag.
    history_->AddObserver(this, true);
    // With a settings store, repaintStep_ is true only if the entry exists and reads exactly "1".
    // OnStep then repaints at the newest frame instead of computing another.
    if (ui::SettingsStore* settings = GetProgramSettingsStore())
        repaintStep_ = settings->Has(ui::SettingsStore::kEnvironment, ui::SettingsStore::kEngineGl) &&
                       settings->GetText(ui::SettingsStore::kEnvironment, ui::SettingsStore::kEngineGl) == "1";
    // The first handler makes the application's progress bar.
    RunProgressBar::Get();
}

CRunControlHandler::~CRunControlHandler() {
    // Null if the history was deleted first, so nothing is removed from a dead object.
    if (history_) history_->RemoveObserver(this, true);
}

const ui::CommandTable& CRunControlHandler::ClassCommandTable() {
    using H = CRunControlHandler;
    using namespace run_commands;
    // The skip commands are registered as ranges of one id each because OnSkip needs the id, which
    // plain command handlers do not receive.
    static const ui::CommandTable table(&CCohandler::ClassCommandTable(), {
        ui::Command(cmd::kToggleRun, &H::OnToggleRun),
        ui::Update(cmd::kToggleRun, &H::OnUpdateToggleRun),
        ui::Command(cmd::kRun, &H::OnRun),
        ui::Update(cmd::kRun, &H::OnUpdateRun),
        ui::Command(cmd::kStop, &H::OnStop),
        ui::Update(cmd::kStop, &H::OnUpdateStop),
        ui::Command(cmd::kReset, &H::OnReset),
        ui::Update(cmd::kReset, &H::OnUpdateReset),
        ui::Command(cmd::kEraseHistory, &H::OnEraseHistory),
        ui::Update(cmd::kEraseHistory, &H::OnUpdateEraseHistory),
        ui::Command(cmd::kRunBackwards, &H::OnRunBackwards),
        ui::Update(cmd::kRunBackwards, &H::OnUpdateBackwards),
        ui::Command(cmd::kStepBackwards, &H::OnStepBackwards),
        ui::Update(cmd::kStepBackwards, &H::OnUpdateBackwards),
        ui::Command(cmd::kStep, &H::OnStep),
        ui::Update(cmd::kStep, &H::OnUpdateStep),
        ui::Command(cmd::kGoToLast, &H::OnGoToLast),
        ui::Update(cmd::kGoToLast, &H::OnUpdateGoToLast),
        ui::CommandRange(cmd::kSkipNone, cmd::kSkipNone, &H::OnSkip),
        ui::CommandRange(cmd::kSkip2, cmd::kSkip2, &H::OnSkip),
        ui::CommandRange(cmd::kSkip4, cmd::kSkip4, &H::OnSkip),
        ui::CommandRange(cmd::kSkip8, cmd::kSkip8, &H::OnSkip),
        ui::CommandRange(cmd::kSkip16, cmd::kSkip16, &H::OnSkip),
        ui::Update(cmd::kSkipNone, &H::OnUpdateSkip),
        ui::Update(cmd::kSkip2, &H::OnUpdateSkip),
        ui::Update(cmd::kSkip4, &H::OnUpdateSkip),
        ui::Update(cmd::kSkip8, &H::OnUpdateSkip),
        ui::Update(cmd::kSkip16, &H::OnUpdateSkip),
        ui::Update(cmd::kRunSlider, &H::OnUpdateSlider),
        ui::Update(cmd::kRunFrameField, &H::OnUpdateFrameField),
        ui::Update(kEnginePane, &H::OnUpdateEnginePane),
        ui::Update(kFramePane, &H::OnUpdateFramePane),
        ui::Update(kTimePane, &H::OnUpdateTimePane),
    });
    return table;
}

// With no frames the result is below 0, so the tests for "> 0" and ">= 0" in the update handlers
// cover a missing history as well.
long CRunControlHandler::Current() const { return history_ ? history_->GetCurrentFrame() : -1; }

long CRunControlHandler::Last() const { return history_ ? history_->GetLastFrame() : -1; }

// --- Notices

void CRunControlHandler::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    // Only notices about this history reach the bar; others go straight to the base class.
    if (history_ && notice.GetSubject() == static_cast<Observable*>(history_) &&
        (tag == tags::kRunStarted || tag == tags::kRunStopped || tag == tags::kNewestFrameShown)) {
        if (RunProgressBar* bar = RunProgressBar::Get()) {
            // Tested before the frames are compared, so the bar also stops when the run ends
            // behind the newest frame.
            if (tag == tags::kRunStopped) {
                // Whatever frame the run ended on, nothing is computing now.
                bar->Stop();
            } else if (Current() == Last()) {
                // At the newest frame a forward run has to compute what follows; behind it, the
                // frames exist already and the bar is left alone.
                if (tag == tags::kRunStarted) {
                    // Only a run that computes frames can take long.
                    if (history_->IsRunningForward()) bar->ArmStartTimer();
                } else if (bar->IsShown()) {
                    // A visible bar starts over for the next frame.
                    bar->RestartFromZero();
                } else if (history_->IsRunning()) {
                    // The bar is still hidden, so the wait for it begins anew with each newest
                    // frame shown while the run goes on.
                    bar->ArmStartTimer();
                }
            }
        }
    }
    CCohandler::Notify(tag, notice, sender);
}

void CRunControlHandler::OnObjectDeleted(Observable* object, bool flag) {
    // Cleared before the base class is told, so nothing called from there can reach the dying
    // history through this handler.
    if (history_ && object == static_cast<Observable*>(history_)) history_ = nullptr;
    CCohandler::OnObjectDeleted(object, flag);
}

// --- Commands

void CRunControlHandler::OnToggleRun() {
    if (history_) history_->ToggleRun();
}

void CRunControlHandler::OnUpdateToggleRun(ui::CmdUI& state) {
    state.Enable(true);
    // The label names what the next click will do, not the present state.
    state.SetText(history_ && history_->IsRunning() ? Formats().stop : Formats().run);
}

void CRunControlHandler::OnRun() {
    // A backward run does not block this command; only a forward one makes it pointless.
    if (history_ && !history_->IsRunningForward()) history_->StartRun(run_commands::kEndlessTarget);
}

void CRunControlHandler::OnUpdateRun(ui::CmdUI& state) { state.Enable(history_ && !history_->IsRunningForward()); }

void CRunControlHandler::OnStop() {
    if (history_) history_->StopRun();
}

void CRunControlHandler::OnUpdateStop(ui::CmdUI& state) { state.Enable(history_ && history_->IsRunning()); }

void CRunControlHandler::OnReset() {
    if (history_) history_->Reset();
}

void CRunControlHandler::OnUpdateReset(ui::CmdUI& state) { state.Enable(Current() > 0); }

void CRunControlHandler::OnEraseHistory() {
    if (!history_) return;
    // At frame 0 the history is erased without a question, even if later frames have been
    // computed.
    if (Current() > 0) {
        UserMessage question;
        question.text = LoadStringResource(run_strings::kEraseQuestion).value_or(std::string());
        question.icon = MessageIcon::Question;
        question.buttons = MessageButtons::YesNo;
        // Nobody to ask: keep the frames.
        question.defaultReply = MessageReply::No;
        if (ShowUserMessage(question) != MessageReply::Yes) return;
        // The question may have outlived the history.
        if (!history_) return;
    }
    history_->EraseHistory();
}

void CRunControlHandler::OnUpdateEraseHistory(ui::CmdUI& state) { state.Enable(Last() >= 0); }

void CRunControlHandler::OnRunBackwards() {
    // Frame 0 as the target makes the run go backwards from the current frame.
    if (history_ && !history_->IsRunningBackward()) history_->StartRun(0);
}

void CRunControlHandler::OnUpdateBackwards(ui::CmdUI& state) {
    state.Enable(Current() > 0 && history_ && !history_->IsRunningBackward());
}

void CRunControlHandler::OnStepBackwards() {
    if (!history_) return;
    // Stopping comes first, so that the step counts from the frame the run ended on: stopped at 12
    // it shows 11, and at 0 it stays.
    history_->StopRun();
    const long current = Current();
    if (current > 0) history_->GoToFrame(current - 1);
}

void CRunControlHandler::OnStep() {
    if (!history_ || history_->IsRunningForward()) return;
    const long current = Current();
    // At frame 5 of 9 the existing frame 6 is shown. At 9 of 9 a run with target 10 adds one
    // frame, unless repaintStep_ asks for a repaint only. With no frames both values are -1 and
    // the target is 0.
    if (current < Last())
        history_->GoToFrame(current + 1);
    else if (repaintStep_)
        history_->RepaintViewNow();
    else
        history_->StartRun(current + 1);
}

void CRunControlHandler::OnUpdateStep(ui::CmdUI& state) { state.Enable(history_ && !history_->IsRunningForward()); }

void CRunControlHandler::OnGoToLast() {
    if (!history_) return;
    history_->StopRun();
    // Read after the stop, because a run in progress can still add frames.
    const long last = Last();
    if (last >= 0) history_->GoToFrame(last);
}

// False without frames too, since -1 is not below -1.
void CRunControlHandler::OnUpdateGoToLast(ui::CmdUI& state) { state.Enable(Current() < Last()); }

namespace {
// The skip ids must be consecutive from kSkipNone: offset 0 gives 1, offset 1 gives 2 and offset 4
// gives 16.
long SkipCountOf(uint32_t id) { return 1L << (id - cmd::kSkipNone); }
}  // namespace

void CRunControlHandler::OnSkip(uint32_t id) {
    if (history_) history_->SetSkipCount(SkipCountOf(id));
}

void CRunControlHandler::OnUpdateSkip(ui::CmdUI& state) {
    state.Enable(true);
    // The counts differ for each id, so at most one item is checked; a count that none of them
    // stands for leaves all unchecked.
    state.SetCheck(history_ && history_->GetSkipCount() == SkipCountOf(state.id) ? 1 : 0);
}

// --- Bar controls and panes

void CRunControlHandler::OnUpdateSlider(ui::CmdUI& state) {
    const long last = Last();
    // Frame 0 alone leaves nothing to slide to, so at least two frames are needed.
    const bool enabled = last > 0;
    state.Enable(enabled);
    ui::Control* slider = state.control;
    if (!slider) return;
    // A slider with nothing to choose from shows no thumb, and no trace of
    // the frames it had before the history was erased or cut back to frame
    // 0: a drawn slider fills its groove up to its position even without a
    // thumb.
    slider->SetNoThumb(!enabled);
    // The range goes first, so that the position is set against the new limits.
    slider->SetRange(0, enabled ? ToInt(last) : 0);
    slider->SetPosition(enabled ? ToInt(Current()) : 0);
}

void CRunControlHandler::OnUpdateFrameField(ui::CmdUI& state) {
    const long last = Last();
    state.Enable(last >= 0);
    // Frame 0 shows as "0"; only a history without frames empties the field.
    state.SetText(last >= 0 ? std::to_string(Current()) : std::string());
}

void CRunControlHandler::OnUpdateEnginePane(ui::CmdUI& state) {
    state.Enable(true);
    // This pane shows the newest computed frame and the frame pane the displayed one: replaying
    // frame 5 of 9 gives 9 here and 5 there.
    state.SetText(FillFormat(Formats().engine, {std::to_string(Last())}));
}

void CRunControlHandler::OnUpdateFramePane(ui::CmdUI& state) {
    state.Enable(true);
    const long current = Current();
    state.SetText(current < 0 ? std::string() : FillFormat(Formats().frame, {std::to_string(current)}));
}

void CRunControlHandler::OnUpdateTimePane(ui::CmdUI& state) {
    state.Enable(true);
    // Past this test history_ is not null, as Current() gives -1 without it.
    if (Current() < 0) {
        state.SetText(std::string());
        return;
    }
    TWorld* world = history_ ? GetWorldOf(history_) : nullptr;
    // TimeText uses the world and the unit system unchecked, so both must be confirmed here. On
    // this return the pane keeps its text.
    if (!world || !world->FindObjectByTag(EngineSettingsServices::kSettingsTag) ||
        !dynamic_cast<UnitSystemItem*>(world->FindObjectByTag(tags::kUnitSystem)))
        return;
    state.SetText(TimeText());
}

std::string CRunControlHandler::TimeText() {
    TWorld* world = GetWorldOf(history_);
    auto* units = dynamic_cast<UnitSystemItem*>(world->FindObjectByTag(tags::kUnitSystem));
    std::string number;
    // The number and its label come from the same unit system, so they match whichever time unit
    // the document uses.
    units->FormatValue(&number, kDimTime, 0, 4, history_->GetCurrentTime());
    return FillFormat(Formats().time, {number, units->GetUnitLabel(kDimTime)});
}
