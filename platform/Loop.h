#pragma once
// The user-interface thread's message loop. Other threads hand work to the
// user-interface thread by posting messages to targets (the main frame, a
// dialog); the loop delivers them there in the order they were posted, runs
// timers, and runs idle hooks when it has nothing else to do. One loop exists
// per process, made on the thread that becomes the user-interface thread:
// HeadlessLoop for tests and windowless runs, QtLoop (platform/qt) for the
// program.
//
// Every delivery runs inside a guard (platform/Guard.h): an exception is
// reported and the loop goes on.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace ui {

using MessageId = uint32_t;
using TargetId = uint64_t;
using WParam = uintptr_t;
using LParam = intptr_t;

struct Message {
    MessageId id = 0;
    WParam wParam = 0;
    LParam lParam = 0;
};

// A timer's tick reaches its target as this message, wParam the timer id.
inline constexpr MessageId kTimerMessage = 0x0113;
// Fixed ids of the program's own messages start here (1124 is 0x0400 + 100).
inline constexpr MessageId kUserMessage = 0x0400;
// RegisterMessage hands out ids from here up.
inline constexpr MessageId kFirstRegisteredMessage = 0xC000;

using MessageHandler = std::function<void(const Message&)>;
// Called with 0, 1, 2, ... while the loop is idle; true asks for another call.
using IdleHook = std::function<bool(int count)>;

class Loop {
public:
    static constexpr std::chrono::milliseconds kDefaultWatchdog{30000};

    virtual ~Loop();
    Loop(const Loop&) = delete;
    Loop& operator=(const Loop&) = delete;

    // The process's loop, null when none exists. Any thread.
    static Loop* Current();

    // The id for a message name: the same name gives the same id for the
    // whole process, from any thread.
    static MessageId RegisterMessage(std::string_view name);

    // --- Targets (user-interface thread) ---
    // A receiver of messages and timer ticks. Ids are never reused.
    TargetId AddTarget(MessageHandler handler);
    // The target's queued messages and its timers go with it; later posts to
    // it are dropped. Safe inside the target's own handler.
    void RemoveTarget(TargetId target);

    // --- Posting (any thread) ---
    // Queues the message for the target; false (and nothing queued) when the
    // target does not exist.
    bool Post(TargetId target, MessageId id, WParam wParam = 0, LParam lParam = 0);

    // --- The rest: user-interface thread only ---
    // Removes every queued message with this id, whatever its target, and
    // returns how many there were. Messages posted after it returns stay.
    virtual std::size_t RemoveQueued(MessageId id) = 0;
    // Whether a message or a timer tick waits to be delivered.
    virtual bool HasPending() = 0;
    // Whether a message posted with Post waits to be delivered. Unlike
    // HasPending it never asks the toolkit: it costs a lock and a count.
    virtual bool HasPostedMessages() = 0;
    // Delivers what waits (nothing when nothing does, without blocking).
    // False once quitting was asked; the request stays, for the outer loop.
    virtual bool PumpOne() = 0;

    // Idle processing. Hooks run in the order added.
    int AddIdleHook(IdleHook hook);
    void RemoveIdleHook(int handle);
    // Runs every idle hook once with this count; true when one wants more.
    // Runs them even inside a modal loop: the caller asked.
    bool RunIdle(int count);

    // Periodic until killed; setting the same id again restarts it. At most
    // one tick of a timer waits at a time, and a killed timer never fires.
    // False when the target does not exist.
    virtual bool SetTimer(TargetId target, uint32_t timerId, uint32_t ms) = 0;
    // False when no such timer was set.
    virtual bool KillTimer(TargetId target, uint32_t timerId) = 0;

    // Asks every loop to end: the outermost Run returns the exit code. Any thread.
    void Quit(int exitCode = 0);
    bool IsQuitRequested() const { return quit_.load(); }

    // The running loops look again at what ends them. A loop looks after
    // every message, tick and idle round it handles, and otherwise sleeps:
    // whoever makes a loop's condition true without posting anything (a
    // worker thread setting a flag) calls this. Any thread.
    void Wake();

    // The outermost loop: delivers, runs idle hooks while nothing waits,
    // sleeps when they want no more, until quitting is asked. Returns the
    // exit code. Asleep it wakes only for a message, a timer, the toolkit's
    // own events or a quit: never to look around.
    virtual int Run() = 0;
    // A modal loop: delivers until done() holds (true) or quitting is asked
    // (false). done() is looked at after each delivery and on Wake, not by
    // the clock. Idle hooks do not run inside it.
    virtual bool RunModal(const std::function<bool()>& done) = 0;

    // Marks a modal loop run by the toolkit itself (a dialog's exec), so that
    // idle hooks wait until it ends.
    class ModalScope {
    public:
        explicit ModalScope(Loop& loop);
        ~ModalScope();
        ModalScope(const ModalScope&) = delete;
        ModalScope& operator=(const ModalScope&) = delete;

    private:
        Loop& loop_;
    };
    bool IsModal() const { return modalDepth_ > 0; }

    bool IsUiThread() const { return std::this_thread::get_id() == uiThread_; }

    // --- For tests ---
    // Delivers everything waiting and runs idle rounds, as the outermost loop
    // would, until nothing waits and no hook wants more. Timers not yet due
    // are not waited for. False when that never happens (a handler or hook
    // that keeps itself busy).
    virtual bool PumpUntilIdle() = 0;
    // Runs as the outermost loop until the predicate holds; false when the
    // watchdog (real time) ran out or quitting was asked first. The predicate
    // is looked at as done() is in RunModal.
    virtual bool PumpUntil(const std::function<bool()>& predicate,
                           std::chrono::milliseconds watchdog = kDefaultWatchdog) = 0;

protected:
    Loop();

    // Called with mutex_ held: queue the message for a live target.
    virtual void Enqueue(TargetId target, const Message& message) = 0;
    // Called with mutex_ held, after the target left the table: drop its
    // queued messages and its timers.
    virtual void DropTarget(TargetId target) = 0;
    // Quitting was asked (any thread).
    virtual void OnQuit() {}
    // Wake was called (any thread).
    virtual void OnWake() {}
    // Modal depth went back to zero.
    virtual void OnModalEnded() {}
    // Called with mutex_ held when a target was added.
    virtual void OnTargetAdded(TargetId) {}
    // RunIdle is about to run the hooks.
    virtual void OnRunIdle() {}

    bool HasTarget(TargetId target) const;
    // The same with mutex_ already held.
    bool HasTargetLocked(TargetId target) const { return targets_.count(target) != 0; }
    // Runs the target's handler inside the guard; a message to a target that
    // is gone is dropped. Restarts the idle count.
    void Deliver(TargetId target, const Message& message);
    // One idle round of the outermost loop; marks the loop idle when no hook
    // wants more.
    bool IdleStep();
    bool IsIdleDone() const { return idleDone_; }
    void RestartIdle();
    // Throws std::logic_error off the user-interface thread.
    void CheckUiThread(const char* what) const;
    int ExitCode() const { return exitCode_.load(); }

    mutable std::mutex mutex_;

private:
    std::thread::id uiThread_;
    std::map<TargetId, std::shared_ptr<MessageHandler>> targets_;  // guarded by mutex_
    TargetId nextTarget_ = 1;                                      // guarded by mutex_
    std::vector<std::pair<int, std::shared_ptr<IdleHook>>> idleHooks_;
    int nextIdleHook_ = 1;
    int idleCount_ = 0;
    bool idleDone_ = false;
    int modalDepth_ = 0;
    std::atomic<bool> quit_{false};
    std::atomic<int> exitCode_{0};
};

// A target for the lifetime of its owner: made on the current loop, removed
// when destroyed.
class MessageTarget {
public:
    explicit MessageTarget(MessageHandler handler, Loop* loop = Loop::Current());
    ~MessageTarget();
    MessageTarget(const MessageTarget&) = delete;
    MessageTarget& operator=(const MessageTarget&) = delete;

    TargetId GetId() const { return id_; }
    Loop& GetLoop() const { return *loop_; }

private:
    Loop* loop_;
    TargetId id_;
};

}  // namespace ui
