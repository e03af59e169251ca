#include "render/drawables/TrackWindow.h"

#include <algorithm>

bool TrackWindow::OnStoredFramesChanged(long firstStored, long lastStored) {
    bool changed = false;
    if (lastStored < last_) {
        last_ = lastStored;
        changed = true;
    }
    if (firstStored > first_) {
        first_ = firstStored;
        changed = true;
    }
    return changed;
}

bool TrackWindow::OnFrameShown(long frame, long length, long firstStored, long lastStored) {
    bool changed = false;
    if (frame > last_) {
        // The run went forward: the window ends at the new frame.
        last_ = frame;
        first_ = std::max(frame - length, firstStored);
        changed = true;
    }
    if (frame < first_) {
        // Stepped back before the window: it starts at the frame shown.
        first_ = frame > firstStored ? frame : firstStored;
        last_ = std::min(first_ + length, lastStored);
        changed = true;
    }
    return changed;
}
