/*
 * Runs the engine on its own thread and passes each step to the user-interface thread as a
 * message. SetRequest has to fill in the run before Start creates the thread. ThreadMain then
 * computes new frames or steps through those already there, and PostAndWait blocks it after each
 * message until the event is set. HandleRunMessage gives the message to the history, provided that
 * one is still running. The stop flag, frame numbers, progress and running history are atomics
 * because both threads use them.
 */
#include "document/run/RunThreadControl.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "document/run/KHistory.h"

namespace {

RunMessageIds registeredIds;
std::once_flag registerOnce;
ui::TargetId runMessageTarget = 0;

void RunThreadEntry(RunThreadControl* control) { control->ThreadMain(); }

}  // namespace

const RunMessageIds& RegisterRunMessages() {
    std::call_once(registerOnce, [] {
        registeredIds.syncRequest = ui::Loop::RegisterMessage(run_messages::kSyncRequestName);
        registeredIds.frameComputed = ui::Loop::RegisterMessage(run_messages::kFrameComputedName);
        registeredIds.completed = ui::Loop::RegisterMessage(run_messages::kCompletedName);
        registeredIds.errorOccurred = ui::Loop::RegisterMessage(run_messages::kErrorOccurredName);
    });
    return registeredIds;
}

const RunMessageIds& GetRunMessageIds() { return registeredIds; }

void SetRunMessageTarget(ui::TargetId target) { runMessageTarget = target; }

ui::TargetId GetRunMessageTarget() { return runMessageTarget; }

bool HandleRunMessage(const ui::Message& message) {
    const RunMessageIds& ids = GetRunMessageIds();
    if (message.id == 0 || (message.id != ids.syncRequest && message.id != ids.frameComputed &&
                            message.id != ids.completed && message.id != ids.errorOccurred))
        return false;
    // Compared before it is used: a message whose run has ended names a
    // history that may be gone.
    auto* history = reinterpret_cast<KHistory*>(message.lParam);
    if (!history || history != RunThreadControl::Global().GetRunningHistory()) return true;
    if (message.id == ids.syncRequest)
        history->OnRunSyncRequest();
    else if (message.id == ids.frameComputed)
        history->OnRunFrameComputed(true);
    else if (message.id == ids.errorOccurred)
        history->OnRunErrorOccurred();
    else
        history->OnRunCompleted();
    return true;
}

void RunProgressCallback(pd_long* stop, double* start, double* now, double* end) {
    RunThreadControl& control = RunThreadControl::Global();
    if (control.IsStopRequested()) {
        if (stop) *stop = 1;
        return;
    }
    if (stop) *stop = 0;
    // Equal start and end times would divide by zero, so they leave the progress alone. With start
    // 2.0, now 2.25 and end 3.0 the progress becomes 0.25.
    if (start && now && end && *end != *start) control.RaiseProgress((*now - *start) / (*end - *start));
}

RunThreadControl& RunThreadControl::Global() {
    static RunThreadControl control;
    return control;
}

RunThreadControl::~RunThreadControl() {
    // Destroying a thread that is still joinable would terminate the program. The flag is set
    // before the event so that the woken thread finds it.
    if (thread_.joinable()) {
        stopFlag_.store(1);
        event_.Set();
        thread_.join();
    }
}

// --- User-interface thread

void RunThreadControl::SetRequest(KHistory* history, long target, long runFrame, long lastFrame,
                                  ui::TargetId window) {
    RegisterRunMessages();
    running_.store(history);
    target_.store(target);
    runFrame_.store(runFrame);
    lastComputed_.store(lastFrame);
    // The window, the loop and the synced flag are plain members. The run thread sees them because
    // it is created afterwards, so they must not be written here while it runs.
    window_ = window;
    loop_ = ui::Loop::Current();
    stopFlag_.store(0);
    worldSynced_ = history && history->IsWorldLoaded();
    progress_.store(0.0);
    releasePending_ = false;
}

void RunThreadControl::Start() {
    ++generation_;
    thread_ = std::thread(&RunThreadEntry, this);
}

void RunThreadControl::Stop() {
    // Kept because the running history is cleared before its handler is called.
    KHistory* ended = running_.load();
    if (!ended && !thread_.joinable()) return;
    stopFlag_.store(1);
    if (thread_.joinable()) {
        // One set suffices: the run thread resets the event before it looks
        // at the stop flag, so a wait it begins after that look ends here.
        event_.Set();
        thread_.join();
    }
    // Once the thread is joined nothing more can be posted: what is queued
    // now is all there is of this run.
    if (loop_ && loop_ == ui::Loop::Current()) {
        const RunMessageIds& ids = GetRunMessageIds();
        for (ui::MessageId id : {ids.errorOccurred, ids.completed, ids.frameComputed, ids.syncRequest})
            if (id) loop_->RemoveQueued(id);
    }
    stopFlag_.store(0);
    running_.store(nullptr);
    releasePending_ = false;
    ++generation_;
    // Called last, when the running history is already null and the generation raised, so the
    // handler finds the run over.
    if (ended) ended->OnRunStopped();
}

void RunThreadControl::Release() {
    // Progress can only be raised during a frame, so it has to return to 0 between frames. This
    // comes before the event: afterwards it could wipe out progress the next frame has already
    // reported.
    progress_.store(0.0);
    event_.Set();
}

void RunThreadControl::Signal() { event_.Set(); }

bool RunThreadControl::ResumePendingRun() {
    if (!releasePending_) return false;
    releasePending_ = false;
    Release();
    return true;
}

// --- Run thread

void RunThreadControl::RaiseProgress(double value) {
    // Written as a negated comparison so that a value that is not a number also becomes 0.
    if (!(value > 0.0)) value = 0.0;
    if (value > 1.0) value = 1.0;
    double present = progress_.load();
    // A failed exchange reloads the present value, so the loop ends once the value is stored or a
    // value at least as large is found.
    while (value > present && !progress_.compare_exchange_weak(present, value)) {
    }
}

bool RunThreadControl::PostAndWait(ui::MessageId message) {
    // Clears a set left over from earlier, which would otherwise end the coming wait at once.
    event_.Reset();
    if (IsStopFlagSet() || !loop_) return false;
    const auto frame = static_cast<ui::WParam>(static_cast<intptr_t>(runFrame_.load()));
    if (!loop_->Post(window_, message, frame, reinterpret_cast<ui::LParam>(running_.load()))) return false;
    event_.Wait();
    // Stop sets the event too, so waking up alone does not mean the run may go on.
    return !IsStopFlagSet();
}

void RunThreadControl::ThreadMain() {
    progress_.store(0.0);
    KHistory* history = running_.load();
    const RunMessageIds& ids = GetRunMessageIds();
    long runFrame = runFrame_.load();
    const long target = target_.load();
    long last = lastComputed_.load();
    // Two kinds of step share this loop. From frame 0 with last frame 5, target 8 and skip 2, it
    // replays 2, 4 and 5, then computes 6, 7 and 8 one at a time. Backwards from 5 to 0 it shows
    // 3, 1 and 0.
    while (runFrame != target && !IsStopFlagSet()) {
        if (last < target && runFrame == last) {
            // Asked for at most once in a run, just before the first computed frame; a run that
            // only replays frames never needs it.
            if (!worldSynced_) {
                if (!PostAndWait(ids.syncRequest)) break;
                worldSynced_ = true;
            }
            if (IsStopFlagSet()) break;
            TEngineWorld::ClearErrorRecord(errors_);
            const bool computed = history->Run(&RunProgressCallback, errors_, false);
            // Stopped during the frame: the frame is not counted here; the
            // history puts the engine back in step before the next run.
            if (IsStopFlagSet()) break;
            // When the error handler lets the run continue, the failed frame is counted like a
            // computed one.
            if (!computed && !PostAndWait(ids.errorOccurred)) break;
            ++last;
            runFrame = last;
        } else {
            // Read on each pass, so a changed skip count takes effect during the run. A step of at
            // least 1 keeps the loop moving towards the target.
            const long step = std::max(1L, history->GetSkipCount());
            if (runFrame < target)
                runFrame = std::min({runFrame + step, target, last});
            else
                runFrame = std::max(runFrame - step, target);
        }
        // Both numbers are stored before the post, because PostAndWait sends the stored run frame
        // with the message.
        lastComputed_.store(last);
        runFrame_.store(runFrame);
        if (!PostAndWait(ids.frameComputed)) break;
    }
    // Posted without waiting: the thread ends here but stays joinable until Stop joins it.
    if (!IsStopFlagSet() && loop_)
        loop_->Post(window_, ids.completed, 0, reinterpret_cast<ui::LParam>(history));
}
