#pragma once
// The message loop without a window system: for tests and windowless runs.
// Messages wait in one queue; timers run on the current clock (platform/
// Clock.h), so a ManualClock moves them; waiting sleeps on a condition
// variable that every post, quit and Wake wakes. PumpUntil also looks at its
// predicate every few milliseconds: tests wait there on worker threads that
// change what they wait for without a word.

#include <condition_variable>
#include <deque>
#include <vector>

#include "platform/Loop.h"

namespace ui {

class HeadlessLoop : public Loop {
public:
    HeadlessLoop();
    ~HeadlessLoop() override;

    std::size_t RemoveQueued(MessageId id) override;
    bool HasPending() override;
    bool HasPostedMessages() override { return QueuedCount() > 0; }
    bool PumpOne() override;
    bool SetTimer(TargetId target, uint32_t timerId, uint32_t ms) override;
    bool KillTimer(TargetId target, uint32_t timerId) override;
    int Run() override;
    bool RunModal(const std::function<bool()>& done) override;
    bool PumpUntilIdle() override;
    bool PumpUntil(const std::function<bool()>& predicate,
                   std::chrono::milliseconds watchdog = kDefaultWatchdog) override;

    // How many posted messages wait.
    std::size_t QueuedCount() const;

protected:
    void Enqueue(TargetId target, const Message& message) override;
    void DropTarget(TargetId target) override;
    void OnQuit() override;
    void OnWake() override;

private:
    struct Entry {
        TargetId target;
        Message message;
    };
    struct Timer {
        TargetId target;
        uint32_t id;
        uint32_t period;
        uint64_t due;
    };

    // The timer whose tick is due first, or null.
    Timer* DueTimer();
    // Sleeps until a post, a quit, a wake, the next timer or the deadline,
    // whichever comes first.
    void Wait(std::chrono::steady_clock::time_point deadline);

    std::deque<Entry> queue_;  // guarded by mutex_
    bool woken_ = false;       // guarded by mutex_
    std::condition_variable posted_;
    std::vector<Timer> timers_;  // in the order set; user-interface thread
};

}  // namespace ui
