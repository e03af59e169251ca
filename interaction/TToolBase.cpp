/*
 * Turns the view's press, move and end calls into calls on virtual slots, which by default all
 * funnel into one Track method that subclasses fill. A press records the start point and tick
 * count; each move is filtered through the drag threshold, may start the edit, and is bracketed by
 * erasing the old feedback and drawing the new. The state shared between calls is the last tracked
 * point and the moved flag that went with it. An optional repeat timer feeds the move slot without
 * any mouse input. The view ends a gesture through EndTracking and hands the tool on through
 * Commit.
 */
#include "interaction/TToolBase.h"

#include <cstdlib>

#include "platform/Clock.h"
#include "platform/Loop.h"
#include "render/views/C3DOpenGLView.h"

namespace tool_base_cpp {

// The id of the repeat timer on the tool's own message target.
constexpr uint32_t kRepeatTimerId = 1;

bool SamePoint(ScreenPoint a, ScreenPoint b) { return a.x == b.x && a.y == b.y; }

}  // namespace tool_base_cpp

TToolBase::TToolBase(unsigned commandId, C3DOpenGLView* view, TWorld* world, bool undoable)
    : TEditAction(commandId, world, undoable), view_(view) {}

TToolBase::~TToolBase() { KillRepeatTimer(); }

// --- Mouse routing

void TToolBase::HandleMouse(int phase, ScreenPoint point, int clicks) {
    // The timer check comes after OnButtonDown, so an interval a subclass sets there already
    // counts for this press.
    if (phase == 0) {
        start_ = current_ = point;
        downTime_ = ui::TickCount();
        downTimeSet_ = true;
        thresholdOrigin_ = point;
        moved_ = false;
        OnButtonDown(start_, clicks);
        DrawFeedback(start_, start_, true, false);
        if (repeatInterval_ != 0) StartRepeatTimer();
        return;
    }
    if (phase == 1) {
        ScreenPoint p = point;
        // The comparison is with the last tracked point, which stays pinned to the press until the
        // threshold is passed. A pointer resting 10 pixels away is therefore tested again at its
        // next move message and can pass once the delay is over.
        const bool moved = tool_base_cpp::SamePoint(p, current_) ? false : PassedThreshold(p);
        if (moved && !IsDone()) BeginEdit();
        const ScreenPoint previous = current_;
        OnMouseMove(start_, previous, p, moved, clicks);
        // Erasing uses the flag of the previous draw, not the new one. At the first move of a drag
        // nothing was drawn yet, and under the XOR rule an erase with the new flag would add lines
        // instead.
        DrawFeedback(start_, previous, false, moved_);
        DrawFeedback(start_, p, true, moved);
        current_ = p;
        moved_ = moved;
        return;
    }
    // The end is reported at the last tracked point; the point passed in is not used.
    OnButtonUp(start_, current_);
    DrawFeedback(start_, current_, false, moved_);
}

bool TToolBase::PassedThreshold(ScreenPoint& point) {
    if (downTimeSet_) {
        // Unsigned: right across the wrap of the 32-bit tick count.
        if (ui::TickCount() - downTime_ <= kDragDelay) {
            point = thresholdOrigin_;
            return false;
        }
        downTimeSet_ = false;
    }
    // With a press at x = 100, a pointer at 105 is still pinned and one at 106 starts the drag.
    if (std::abs(point.x - thresholdOrigin_.x) > kDragDistance ||
        std::abs(point.y - thresholdOrigin_.y) > kDragDistance) {
        thresholdOrigin_ = ScreenPoint{kPassedOrigin, kPassedOrigin};
        return true;
    }
    point = thresholdOrigin_;
    return false;
}

void TToolBase::BeginEdit() { PerformOnce(); }

void TToolBase::EndTracking(bool abort, bool revert) {
    // The timer goes first, because killing it needs the id and loop of the target released next.
    KillRepeatTimer();
    repeatTarget_.reset();
    // Whatever feedback is left goes with the gesture.
    if (!feedback_.IsEmpty()) {
        feedback_.Clear();
        if (ViewHost* host = view_ ? view_->GetHost() : nullptr) host->Invalidate(false);
    }
    // A click that never became a drag has performed nothing, so there is nothing to revert.
    if (abort && revert && IsDone()) RevertRecording();
}

void TToolBase::Commit() {
    // Set before the base call, since the tool may no longer exist when that returns.
    committed_ = true;
    TEditAction::Commit();
}

// --- Slots

bool TToolBase::OnKeyDown(int /*keyCode*/) { return false; }

void TToolBase::OnHover(int /*x*/, int /*y*/, const PickHitList& /*hits*/, std::string& /*statusText*/) {}

bool TToolBase::HighlightsHover() { return true; }

void TToolBase::OnIdleHook() {}

bool TToolBase::ShouldRelease(bool buttonDown, int /*clicks*/) { return !buttonDown || finished_; }

void TToolBase::DrawFeedback(ScreenPoint /*start*/, ScreenPoint /*point*/, bool show, bool moved) {
    if (show && moved && view_) view_->UpdateWindow();
}

void TToolBase::OnPairHook(long /*a*/, long /*b*/) {}

void TToolBase::OnButtonDown(ScreenPoint start, int clicks) { Track(0, start, start, start, false, clicks); }

void TToolBase::OnMouseMove(ScreenPoint start, ScreenPoint previous, ScreenPoint point, bool moved, int clicks) {
    Track(1, start, previous, point, moved, clicks);
}

void TToolBase::OnButtonUp(ScreenPoint start, ScreenPoint point) { Track(2, start, point, start, false, 0); }

void TToolBase::Track(int /*phase*/, ScreenPoint /*start*/, ScreenPoint /*a*/, ScreenPoint /*b*/, bool /*moved*/,
                      int /*clicks*/) {}

// --- Plain operations

void TToolBase::GetClientRect(int& width, int& height) const {
    width = height = 0;
    if (ViewHost* host = view_ ? view_->GetHost() : nullptr) host->GetClientSize(width, height);
}

bool TToolBase::IsShiftDown() const {
    const ViewHost* host = view_ ? view_->GetHost() : nullptr;
    return host && host->IsShiftDown();
}

bool TToolBase::IsCtrlDown() const {
    const ViewHost* host = view_ ? view_->GetHost() : nullptr;
    return host && host->IsCtrlDown();
}

// --- Repeat timer

void TToolBase::SetRepeatInterval(uint32_t ms) {
    if (ms == repeatInterval_) return;
    repeatInterval_ = ms;
    // With no timer running the value is only stored, and takes effect at the next press.
    if (!IsRepeatTimerRunning()) return;
    KillRepeatTimer();
    if (ms != 0) StartRepeatTimer();
}

void TToolBase::StartRepeatTimer() {
    ui::Loop* loop = ui::Loop::Current();
    if (!loop || !view_) return;
    if (!repeatTarget_) {
        // The tick goes through the view, which hands it back to the tool
        // while it is tracking and ends the tool should it fail.
        repeatTarget_ = std::make_unique<ui::MessageTarget>(
            [this](const ui::Message& message) {
                if (message.id == ui::kTimerMessage && view_) view_->OnToolTimer(*this);
            },
            loop);
    }
    if (loop->SetTimer(repeatTarget_->GetId(), tool_base_cpp::kRepeatTimerId, repeatInterval_))
        repeatTimer_ = tool_base_cpp::kRepeatTimerId;
}

void TToolBase::KillRepeatTimer() {
    if (repeatTimer_ != 0 && repeatTarget_) repeatTarget_->GetLoop().KillTimer(repeatTarget_->GetId(), repeatTimer_);
    repeatTimer_ = 0;
}

// Bypasses HandleMouse, so a tick neither tests the threshold nor changes the tracked point or the
// feedback.
void TToolBase::HandleTimer() { OnMouseMove(start_, current_, current_, false, 0); }

// --- Feedback

void TToolBase::DrawFeedbackLine(ScreenPoint from, ScreenPoint to) {
    feedback_.AddLine(CanvasPoint{from.x, from.y}, CanvasPoint{to.x, to.y});
    if (ViewHost* host = view_ ? view_->GetHost() : nullptr) host->Invalidate(false);
}

void TToolBase::DrawFeedback() {
    if (!view_ || feedback_.IsEmpty()) return;
    COpenGLView::PaintClientLines(feedback_.Lines(), view_->GetWidth(), view_->GetHeight(), feedbackStyle_);
}
