#pragma once
// The one simulation run of the whole application. Whatever starts a run,
// and whatever creates or destroys an engine world, first ends the run in
// progress through Stop, so no engine world is ever freed or replaced under
// a running engine.

#include <atomic>

class RunThreadControl {
public:
    // The application's control.
    static RunThreadControl& Global();

    RunThreadControl() = default;
    RunThreadControl(const RunThreadControl&) = delete;
    RunThreadControl& operator=(const RunThreadControl&) = delete;

    // Ends the run in progress, if any, and returns once nothing of it is
    // left: the run asked to stop, waited for, its queued messages dropped.
    // User-interface thread only.
    void Stop();

    // Polled by the engine's progress callback and between frames.
    bool IsStopFlagSet() const { return stopFlag_.load() != 0; }

private:
    std::atomic<long> stopFlag_{0};
};
