#pragma once
// Box zoom: the user drags a rectangle and the camera zooms into it. In an
// orthographic view the rectangle's centre becomes the view's centre and the
// zoom fits the rectangle (a click zooms in by 1.5 about the clicked point);
// in perspective the camera moves in front of what lies inside the
// rectangle, and stays where it is when nothing does.

#include "interaction/TCameraTool.h"

class TBoxZoomTool : public TCameraTool {
public:
    // The cursor image of the tool.
    static constexpr int kCursorId = 9024;
    // A rectangle at most this high is a click.
    static constexpr int kClickHeight = 10;

    TBoxZoomTool(unsigned commandId, C3DOpenGLView* view, TCameraBase* camera);

    using TToolBase::DrawFeedback;
    // The rectangle from the press to the point, dotted, inverting.
    void DrawFeedback(ScreenPoint start, ScreenPoint point, bool show, bool moved) override;

protected:
    void HoverCursor(ScreenPoint point) override;
    void EndGesture(TCameraBase& camera, ScreenPoint start, ScreenPoint point) override;

private:
    void ZoomOrthographic(TCameraBase& camera, int x1, int y1, int x2, int y2);
    void ZoomPerspective(TCameraBase& camera, int x1, int y1, int x2, int y2);
};
