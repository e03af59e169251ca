#pragma once
// Which stored frames a track shows: a window of at most length + 1 frames
// that ends at the newest frame reached and slides back when the current
// frame steps before it. Plain state, so the rule can be checked without GL.
//
// An empty window has first > last. Each operation answers whether the
// window (or the track's content) changed, so the caller can redraw.

class TrackWindow {
public:
    long First() const { return first_; }
    long Last() const { return last_; }
    bool IsEmpty() const { return first_ > last_; }

    // Erase Track: nothing is shown until the next frame arrives.
    void Clear() {
        first_ = 0;
        last_ = -1;
    }
    // Frames outside stored..stored were erased: the window shrinks to them.
    bool OnStoredFramesChanged(long firstStored, long lastStored);
    // Frame `frame` became current, with `length` the track length and the
    // stored frames firstStored..lastStored.
    bool OnFrameShown(long frame, long length, long firstStored, long lastStored);

private:
    long first_ = 0;
    long last_ = -1;
};
