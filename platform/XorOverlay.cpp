/*
 * Keeps the overlay as a list that adding toggles, and replays it onto a canvas.
 */
#include "platform/XorOverlay.h"

#include <algorithm>

#include "platform/Canvas.h"

bool XorOverlay::AddLine(CanvasPoint from, CanvasPoint to) {
    const OverlayLine line{from, to};
    const auto found =
        std::find_if(lines_.begin(), lines_.end(), [&](const OverlayLine& other) { return other.SameLine(line); });
    // Adding (0,0)-(5,5) and then (5,5)-(0,0) leaves neither listed and answers false.
    if (found != lines_.end()) {
        lines_.erase(found);
        return false;
    }
    lines_.push_back(line);
    return true;
}

void XorOverlay::Paint(Canvas& canvas) const {
    for (const OverlayLine& line : lines_) {
        canvas.MoveTo(line.from);
        canvas.LineTo(line.to);
    }
}
