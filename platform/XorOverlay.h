#pragma once
// Lines drawn over a finished OpenGL picture, where the picture cannot be
// drawn into with XOR. The list stands for what XOR drawing would leave on
// the screen: adding a line that is already there takes it away again, just
// as a second XOR pass erases the first. The host paints the list over every
// frame it shows and clears it when the picture underneath is redrawn.

#include <vector>

#include "platform/CanvasGeometry.h"

class Canvas;

struct OverlayLine {
    CanvasPoint from;
    CanvasPoint to;

    // The same pixels whichever end comes first.
    bool SameLine(const OverlayLine& other) const {
        return (from == other.from && to == other.to) || (from == other.to && to == other.from);
    }
};

class XorOverlay {
public:
    // Adds the line, or removes it when an equal one is listed. True when the
    // line is listed afterwards.
    bool AddLine(CanvasPoint from, CanvasPoint to);
    void Clear() { lines_.clear(); }
    bool IsEmpty() const { return lines_.empty(); }
    const std::vector<OverlayLine>& Lines() const { return lines_; }

    // Draws every line, in the order added, from its start to its end with
    // the canvas's pen and raster mode; the current position ends at the last
    // line's end.
    void Paint(Canvas& canvas) const;

private:
    std::vector<OverlayLine> lines_;
};
