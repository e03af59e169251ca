#pragma once
// A mouse tool as a 3D view drives it: the view starts it on a button press,
// feeds it the mouse until it says it is done, and when the mouse capture
// goes (the normal end as well as a loss) gives it up to be committed. The
// interaction layer's tools implement this (they are undoable edits).

#include <string>

#include "render/views/PickHit.h"
#include "render/views/ViewHost.h"

class ViewTool {
public:
    virtual ~ViewTool() = default;

    // phase: 0 start, 1 continue, 2 end. buttonState: 0 none, 1 click,
    // 2 double click.
    virtual void HandleMouse(int phase, ScreenPoint point, int buttonState) = 0;
    // Whether tracking is over, given whether a button is down and the click
    // kind of the message just handled: 1 for a press, 2 for the second
    // press of a double click, 0 for a move or a release.
    virtual bool IsTrackingFinished(bool buttonDown, int clicks) = 0;
    // (false, false) at a normal end; (true, true) when an exception aborted
    // the tracking.
    virtual void EndTracking(bool cancelled, bool aborted) = 0;
    // True when the tool used the key.
    virtual bool HandleKey(int keyCode) = 0;
    // May fill the hover text for the point and what lies under it.
    virtual void GetStatusText(int x, int y, const PickHitList& hits, std::string& text) = 0;
    virtual bool AcceptsHoverFeedback() = 0;
    // Draws the tool's feedback into the view after each frame while the
    // view holds the tool (GL context current).
    virtual void DrawFeedback() = 0;
    // A tick of the tool's own timer, which the tool hands to its view
    // (C3DView::OnToolTimer) so that a failure ends it like one in a mouse
    // message.
    virtual void HandleTimer() {}
    // Commits the tool as an undoable edit. The view has released it just
    // before the call: from here on the tool belongs to whatever it commits
    // itself to, or deletes itself.
    virtual void Commit() = 0;
};
