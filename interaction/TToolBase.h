#pragma once
// The base of every mouse tool of a 3D view. A tool is made when a button
// goes down, fed the moves of the drag and committed when the view gives up
// the mouse capture; it is an undoable edit action itself, so whatever the
// gesture changes in the world is one undo step named by its command.
//
// HandleMouse tells a click from a drag: the drag begins (BeginEdit, which
// performs the action's first part) only once the button has been down for
// more than kDragDelay ms and the pointer has left a square of
// kDragDistance pixels around the press. Until then every move reaches the
// tool at the press point. An abort (EndTracking with both flags) puts the
// world back as it was before the drag.
//
// Feedback is a list of lines in client pixels kept under the XOR rule
// (drawing a line again takes it away) and painted over every frame the view
// draws while it holds the tool, so a repaint in the middle of a gesture
// neither loses it nor leaves a ghost behind.

#include <cstdint>
#include <memory>
#include <string>

#include "document/TEditAction.h"
#include "platform/XorOverlay.h"
#include "render/views/COpenGLView.h"
#include "render/views/ViewTool.h"

class C3DOpenGLView;
class TWorld;

namespace ui {
class MessageTarget;
}

class TToolBase : public TEditAction, public ViewTool {
public:
    // The drag threshold: the button down for longer than this (ms) and the
    // pointer further than this (pixels) from the press in x or y.
    static constexpr uint32_t kDragDelay = 180;
    static constexpr int kDragDistance = 5;
    // The threshold origin once the threshold was passed: every later move
    // is far from it.
    static constexpr int kPassedOrigin = -16000;

    // The view is not owned; the action gets the command id, the world and
    // the undoable flag.
    TToolBase(unsigned commandId, C3DOpenGLView* view, TWorld* world, bool undoable);
    ~TToolBase() override;

    // --- What the view calls (ViewTool)
    // Phase 0 press, 1 move (also a further press while the tool lives,
    // with clicks 1 or 2), 2 end; clicks 1 press, 2 double click, 0 else.
    void HandleMouse(int phase, ScreenPoint point, int clicks) override;
    bool IsTrackingFinished(bool buttonDown, int clicks) override { return ShouldRelease(buttonDown, clicks); }
    // Kills the repeat timer; with both flags set the drag is undone (see
    // TEditAction::RevertRecording).
    void EndTracking(bool abort, bool revert) override;
    bool HandleKey(int keyCode) override { return OnKeyDown(keyCode); }
    void GetStatusText(int x, int y, const PickHitList& hits, std::string& text) override { OnHover(x, y, hits, text); }
    bool AcceptsHoverFeedback() override { return HighlightsHover(); }
    // Paints the feedback lines (GL context current).
    void DrawFeedback() override;
    // A repeat tick: OnMouseMove (start, current, current, 0, 0).
    void HandleTimer() override;
    // The view has let the tool go: it is committed as an edit action and
    // belongs to the undo manager afterwards (or is gone).
    void Commit() override;

    // --- Slots
    // Once, at the first move past the threshold: the action's first
    // performance (see TEditAction::PerformOnce), so the commit at the end
    // only runs Apply.
    virtual void BeginEdit();
    // A key pressed in the view while the tool lives; true when used.
    virtual bool OnKeyDown(int keyCode);
    // No button down: the hits under the pointer, and the status text.
    virtual void OnHover(int x, int y, const PickHitList& hits, std::string& statusText);
    // True here: the object under the pointer is highlighted. A tool that
    // answers false has hovering over objects treated as over empty space.
    virtual bool HighlightsHover();
    virtual void OnIdleHook();
    // True once the button is up or the tool said it is finished.
    virtual bool ShouldRelease(bool buttonDown, int clicks);
    // The drag threshold; pins the point to the press point while the
    // threshold is not passed.
    virtual bool PassedThreshold(ScreenPoint& point);
    // Draws (show) or erases the feedback for the point. The base repaints
    // the view at once when both show and moved are set.
    virtual void DrawFeedback(ScreenPoint start, ScreenPoint point, bool show, bool moved);
    virtual void OnPairHook(long a, long b);
    // Track (0, start, start, start, 0, clicks).
    virtual void OnButtonDown(ScreenPoint start, int clicks);
    // Track (1, start, previous, point, moved, clicks).
    virtual void OnMouseMove(ScreenPoint start, ScreenPoint previous, ScreenPoint point, bool moved, int clicks);
    // Track (2, start, point, start, 0, 0).
    virtual void OnButtonUp(ScreenPoint start, ScreenPoint point);
    // The one entry of all three phases; empty here.
    virtual void Track(int phase, ScreenPoint start, ScreenPoint a, ScreenPoint b, bool moved, int clicks);

    // --- Plain operations
    C3DOpenGLView* GetView() const { return view_; }
    // The view's client area, in framebuffer pixels.
    void GetClientRect(int& width, int& height) const;
    // Whether Shift (Ctrl) was held for the input being handled.
    bool IsShiftDown() const;
    bool IsCtrlDown() const;
    // A tool that is done before the button comes up says so; the view
    // releases the capture at its next check.
    void SetFinished(bool finished) { finished_ = finished; }
    bool IsFinished() const { return finished_; }
    // 0: no repeat timer. A running timer starts again at the new interval
    // (and stops at 0).
    void SetRepeatInterval(uint32_t ms);
    uint32_t GetRepeatInterval() const { return repeatInterval_; }
    bool IsRepeatTimerRunning() const { return repeatTimer_ != 0; }

    ScreenPoint GetStartPoint() const { return start_; }
    ScreenPoint GetCurrentPoint() const { return current_; }
    ScreenPoint GetThresholdOrigin() const { return thresholdOrigin_; }
    // The result of the last threshold test.
    bool HasMoved() const { return moved_; }

    // --- Feedback lines (client pixels)
    // Adds the line, or takes it away when it is there already, and asks
    // the view for a repaint.
    void DrawFeedbackLine(ScreenPoint from, ScreenPoint to);
    const XorOverlay& GetFeedbackLines() const { return feedback_; }
    void SetFeedbackStyle(ClientLineStyle style) { feedbackStyle_ = style; }
    ClientLineStyle GetFeedbackStyle() const { return feedbackStyle_; }

protected:
    // Held by its view until committed: the world going only makes the tool
    // forget it.
    bool EndsWithWorld() const override { return committed_; }

private:
    void StartRepeatTimer();
    void KillRepeatTimer();

    C3DOpenGLView* view_;
    ScreenPoint thresholdOrigin_;
    ScreenPoint start_;
    ScreenPoint current_;
    bool moved_ = false;
    bool finished_ = false;
    // Time of the press while the delay runs.
    bool downTimeSet_ = false;
    uint32_t downTime_ = 0;
    uint32_t repeatInterval_ = 0;
    // The timer's id while it runs, 0 when none.
    uint32_t repeatTimer_ = 0;
    std::unique_ptr<ui::MessageTarget> repeatTarget_;
    XorOverlay feedback_;
    ClientLineStyle feedbackStyle_;
    bool committed_ = false;
};
