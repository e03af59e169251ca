#pragma once
// The one simulation run of the whole application. A threaded run computes
// its frames on the run thread while the user-interface thread keeps drawing:
// the run thread only calls the engine and counts frames; everything that
// touches documents and objects happens on the user-interface thread, in the
// handlers of four run messages that the run thread posts to the run-message
// target (the main frame, or a test's own target). After each message the run
// thread waits on one event until the user-interface thread has handled the
// message (and, for a frame, become idle), so every frame is shown before the
// next one is computed.
//
// Only the user-interface thread starts, stops and joins the run thread and
// sets or clears the running history. Whatever starts a run, and whatever
// creates or destroys an engine world, first ends the run in progress through
// Stop, so no engine world is ever freed or replaced under a running engine.

#include <atomic>
#include <cstdint>
#include <thread>

#include "core/EngineApi.h"
#include "platform/Event.h"
#include "platform/Loop.h"

class KHistory;

// The names of the run messages.
namespace run_messages {
inline constexpr const char* kSyncRequestName = "PD3D.WM_RUN_SYNC_REQUEST";
inline constexpr const char* kFrameComputedName = "PD3D.WM_RUN_FRAME_COMPUTED";
inline constexpr const char* kCompletedName = "PD3D.WM_RUN_COMPLETED";
inline constexpr const char* kErrorOccurredName = "PD3D.WM_RUN_ERROR_OCCURED";
}  // namespace run_messages

struct RunMessageIds {
    ui::MessageId syncRequest = 0;
    ui::MessageId frameComputed = 0;
    ui::MessageId completed = 0;
    ui::MessageId errorOccurred = 0;
};

// Registers the four run messages once for the process (the application and
// the test mains call it at start-up) and returns their ids; later calls
// return the same ids. Any thread.
const RunMessageIds& RegisterRunMessages();
// The ids registered so far; all 0 before RegisterRunMessages.
const RunMessageIds& GetRunMessageIds();

// The target that receives the run messages: the application's main frame
// sets itself when it is made and 0 when it goes. Without one no threaded
// run starts. User-interface thread.
void SetRunMessageTarget(ui::TargetId target);
ui::TargetId GetRunMessageTarget();

// The main frame's handler of the run messages: hands a run message to the
// handler of its history (lParam) and returns true; false for any other
// message. A message of a history that no longer runs is dropped.
bool HandleRunMessage(const ui::Message& message);

// The engine's progress callback during a threaded run: asks the engine to
// stop when a stop is requested, else raises the run progress to
// (now - start) / (end - start), kept within 0..1 and never lowered within a
// frame. Called on the run thread.
void RunProgressCallback(pd_long* stop, double* start, double* now, double* end);

class RunThreadControl {
public:
    // The application's control.
    static RunThreadControl& Global();

    RunThreadControl() = default;
    // Ends a run still going (a test's own control).
    ~RunThreadControl();
    RunThreadControl(const RunThreadControl&) = delete;
    RunThreadControl& operator=(const RunThreadControl&) = delete;

    // --- User-interface thread
    // Prepares a run of the history from runFrame towards target, whose last
    // computed frame is lastFrame, posting to `window`; clears the stop flag;
    // the world counts as synced when the history's engine world is loaded.
    void SetRequest(KHistory* history, long target, long runFrame, long lastFrame, ui::TargetId window);
    // Starts the run thread for the request. No run may be going.
    void Start();
    // Ends the run in progress, if any, and returns once nothing of it is
    // left: the stop flag set, the run thread released and joined, its queued
    // messages removed, its pending release dropped. The history whose run
    // ended then announces that it stopped.
    void Stop();
    // Sets the event and sets the progress to 0: the run thread goes on.
    void Release();
    // Sets the event only.
    void Signal();
    // A frame message was handled: the run thread is released at the next
    // ResumePendingRun.
    void SetReleasePending() { releasePending_ = true; }
    // Idle processing: releases the run thread when a release is pending.
    // True when it did.
    bool ResumePendingRun();

    KHistory* GetRunningHistory() const { return running_.load(); }
    bool HasThread() const { return thread_.joinable(); }
    long GetRunFrame() const { return runFrame_.load(); }
    long GetTargetFrame() const { return target_.load(); }
    // The error record of the engine's last call; read while the run thread
    // waits.
    pd_terrors& GetErrorRecord() { return errors_; }
    // Counts the runs started and stopped, so that a handler can tell whether
    // the run it served is still the one going.
    uint64_t GetRunGeneration() const { return generation_; }

    // --- Any thread
    // No running history, or the stop flag set.
    bool IsStopRequested() const { return running_.load() == nullptr || stopFlag_.load() != 0; }
    bool IsStopFlagSet() const { return stopFlag_.load() != 0; }
    // The progress of the frame being computed, 0..1.
    double GetProgress() const { return progress_.load(); }

    // --- Run thread
    // The body of the run thread.
    void ThreadMain();
    // Resets the event, posts the message with the run frame and the running
    // history to the run-message target and waits on the event. False, with
    // nothing posted or the wait ended, when a stop was requested or the
    // target is gone.
    bool PostAndWait(ui::MessageId message);
    // Raises the progress to `value` (clamped to 0..1) when that is larger.
    void RaiseProgress(double value);

private:
    std::atomic<long> stopFlag_{0};
    // Written by SetRequest and the run thread alone while it runs.
    bool worldSynced_ = false;
    std::atomic<long> lastComputed_{-1};
    ui::Event event_;
    std::thread thread_;
    std::atomic<KHistory*> running_{nullptr};
    std::atomic<long> runFrame_{-1};
    std::atomic<long> target_{-1};
    pd_terrors errors_{};
    ui::TargetId window_ = 0;
    ui::Loop* loop_ = nullptr;
    std::atomic<double> progress_{0.0};
    bool releasePending_ = false;
    uint64_t generation_ = 0;
};
