/*
 * Delivers queued messages, timer ticks and idle work on one thread, and sleeps when there is
 * nothing to do. Run, RunModal, PumpUntilIdle and PumpUntil differ in when they stop; they share
 * HasPending to look for work, PumpOne to deliver one item and Wait to sleep. The queue and the
 * wake flag are shared with other threads under mutex_, while the timers belong to the
 * user-interface thread and are used without a lock.
 */
#include "platform/HeadlessLoop.h"

#include <algorithm>

#include "platform/Clock.h"

namespace ui {
namespace {

// A loop that keeps delivering this long has a handler that feeds itself.
constexpr int kMaxStepsUntilIdle = 10'000'000;
// Time driven by a test cannot wake a sleeper; look again this often.
constexpr std::chrono::milliseconds kPollSlice{2};

}  // namespace

HeadlessLoop::HeadlessLoop() = default;
HeadlessLoop::~HeadlessLoop() = default;

// Takes no lock itself, so the caller must hold mutex_, which guards queue_.
void HeadlessLoop::Enqueue(TargetId target, const Message& message) {
    queue_.push_back(Entry{target, message});
    posted_.notify_all();
}

void HeadlessLoop::DropTarget(TargetId target) {
    queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                                [target](const Entry& entry) { return entry.target == target; }),
                 queue_.end());
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(),
                                 [target](const Timer& timer) { return timer.target == target; }),
                  timers_.end());
}

void HeadlessLoop::OnQuit() {
    // Locking before the notify closes the gap between a waiter's test of its predicate and its
    // sleep; a quit falling into that gap would otherwise wake nobody.
    std::lock_guard<std::mutex> lock(mutex_);
    posted_.notify_all();
}

void HeadlessLoop::OnWake() {
    std::lock_guard<std::mutex> lock(mutex_);
    woken_ = true;
    posted_.notify_all();
}

std::size_t HeadlessLoop::RemoveQueued(MessageId id) {
    CheckUiThread("RemoveQueued");
    std::lock_guard<std::mutex> lock(mutex_);
    auto kept = std::remove_if(queue_.begin(), queue_.end(),
                               [id](const Entry& entry) { return entry.message.id == id; });
    std::size_t removed = static_cast<std::size_t>(queue_.end() - kept);
    queue_.erase(kept, queue_.end());
    return removed;
}

std::size_t HeadlessLoop::QueuedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queue_.size();
}

HeadlessLoop::Timer* HeadlessLoop::DueTimer() {
    uint64_t now = GetClock().Milliseconds();
    Timer* first = nullptr;
    for (Timer& timer : timers_) {
        // The strict comparison lets the timer set earlier win when two are due at the same time.
        // The pointer returned is good only until timers_ changes.
        if (timer.due <= now && (!first || timer.due < first->due)) first = &timer;
    }
    return first;
}

bool HeadlessLoop::HasPending() {
    CheckUiThread("HasPending");
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!queue_.empty()) return true;
    }
    return DueTimer() != nullptr;
}

bool HeadlessLoop::PumpOne() {
    CheckUiThread("PumpOne");
    if (IsQuitRequested()) return false;
    // The entry is copied out and the lock released before delivery, so that a handler can post
    // messages or query the queue without deadlock.
    Entry entry{};
    bool have = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!queue_.empty()) {
            entry = queue_.front();
            queue_.pop_front();
            have = true;
        }
    }
    // Posted messages come before timer ticks.
    if (have) {
        Deliver(entry.target, entry.message);
    } else if (Timer* timer = DueTimer()) {
        // The next tick is one period on; a clock that jumped (or a handler
        // that blocked) past several periods gives one tick, not a burst.
        uint64_t now = GetClock().Milliseconds();
        // With a period of 100 and a tick due at 1000, delivery at 1030 sets the next to 1100.
        // Delivery at 1350 finds 1100 already past and sets 1450.
        timer->due += timer->period;
        if (timer->due <= now) timer->due = now + timer->period;
        // Target and id are copied, and the due time moved on, before the handler runs: it may set
        // or kill timers, which can move or erase this one.
        TargetId target = timer->target;
        uint32_t id = timer->id;
        Deliver(target, Message{kTimerMessage, id, 0});
    }
    return !IsQuitRequested();
}

bool HeadlessLoop::SetTimer(TargetId target, uint32_t timerId, uint32_t ms) {
    CheckUiThread("SetTimer");
    if (!HasTarget(target)) return false;
    // At least 1 ms: a period of 0 would leave the timer due again at once after each tick.
    uint64_t due = GetClock().Milliseconds() + std::max<uint32_t>(ms, 1);
    // Setting a timer that already exists restarts it in place with the new period, so a target
    // has one timer per id.
    for (Timer& timer : timers_) {
        if (timer.target == target && timer.id == timerId) {
            timer.period = std::max<uint32_t>(ms, 1);
            timer.due = due;
            return true;
        }
    }
    timers_.push_back(Timer{target, timerId, std::max<uint32_t>(ms, 1), due});
    return true;
}

bool HeadlessLoop::KillTimer(TargetId target, uint32_t timerId) {
    CheckUiThread("KillTimer");
    for (auto it = timers_.begin(); it != timers_.end(); ++it) {
        if (it->target == target && it->id == timerId) {
            timers_.erase(it);
            return true;
        }
    }
    return false;
}

void HeadlessLoop::Wait(std::chrono::steady_clock::time_point deadline) {
    auto until = deadline;
    if (!timers_.empty()) {
        // A manual clock says nothing about how long to sleep in real time, hence the short slice.
        // With a running clock the sleep ends at the nearest tick: at 500, with timers due at 620
        // and 540, it lasts at most 40 ms.
        if (GetClock().IsManual()) {
            until = std::min(until, std::chrono::steady_clock::now() + kPollSlice);
        } else {
            uint64_t now = GetClock().Milliseconds();
            uint64_t next = timers_.front().due;
            for (const Timer& timer : timers_) next = std::min(next, timer.due);
            auto wait = std::chrono::milliseconds(next > now ? next - now : 0);
            until = std::min(until, std::chrono::steady_clock::now() + wait);
        }
    }
    std::unique_lock<std::mutex> lock(mutex_);
    // A wake that came before the sleep is still seen here through woken_. Clearing the flag
    // afterwards makes it end one wait and not the next.
    posted_.wait_until(lock, until, [this] { return !queue_.empty() || IsQuitRequested() || woken_; });
    woken_ = false;
}

int HeadlessLoop::Run() {
    CheckUiThread("Run");
    while (!IsQuitRequested()) {
        if (HasPending()) {
            PumpOne();
        } else if (!IsIdleDone() && !IsModal()) {
            IdleStep();
        } else {
            // Without timers this sleeps until a post, a quit or a wake; with timers, Wait
            // shortens it.
            Wait(std::chrono::steady_clock::time_point::max());
        }
    }
    return ExitCode();
}

bool HeadlessLoop::RunModal(const std::function<bool()>& done) {
    CheckUiThread("RunModal");
    ModalScope modal(*this);
    auto deadline = std::chrono::steady_clock::now() + kDefaultWatchdog;
    // The condition is tested before the quit request, so a loop that is already done returns true
    // even while quitting. Idle work does not run in here.
    while (!done()) {
        if (IsQuitRequested()) return false;
        if (HasPending()) {
            PumpOne();
            continue;
        }
        // Nothing here can end a modal loop that nobody ends: a test that
        // forgot to has failed, and must not hang.
        if (std::chrono::steady_clock::now() >= deadline) return false;
        Wait(deadline);
    }
    return true;
}

bool HeadlessLoop::PumpUntilIdle() {
    CheckUiThread("PumpUntilIdle");
    // Idle steps count towards the limit as well as messages and ticks. A quit counts as idle;
    // false means that the limit was used up.
    for (int step = 0; step < kMaxStepsUntilIdle; ++step) {
        if (IsQuitRequested()) return true;
        if (HasPending()) {
            PumpOne();
        } else if (!IsIdleDone() && !IsModal()) {
            IdleStep();
        } else {
            return true;
        }
    }
    return false;
}

bool HeadlessLoop::PumpUntil(const std::function<bool()>& predicate, std::chrono::milliseconds watchdog) {
    CheckUiThread("PumpUntil");
    // The watchdog runs on the steady clock, so moving a manual clock neither trips nor delays it.
    auto deadline = std::chrono::steady_clock::now() + watchdog;
    while (!predicate()) {
        if (IsQuitRequested() || std::chrono::steady_clock::now() >= deadline) return false;
        if (HasPending()) {
            PumpOne();
        } else if (!IsIdleDone() && !IsModal()) {
            IdleStep();
        } else {
            // The predicate may wait on another thread that posts nothing
            // and does not wake us.
            Wait(std::min(deadline, std::chrono::steady_clock::now() + kPollSlice));
        }
    }
    return true;
}

}  // namespace ui
