#pragma once
// The message loop on Qt's event loop. Each posted message is a QEvent of
// a type registered for its message id, posted to this object, so messages
// keep their order among each other and among the toolkit's own events;
// RemoveQueued takes them back out with removePostedEvents. Timers are Qt
// timers on this object.
//
// Nothing here polls. A running loop's end is looked at after each message
// and tick it delivers, after each idle round, and whenever the dispatcher
// is about to block (so after the toolkit's own events too); a quit or a
// Wake from another thread arrives as an event; a watchdog is one
// single-shot timer at its deadline. Between events the thread sleeps in
// the dispatcher.
//
// Idle hooks run when the loop is about to block (the dispatcher's
// aboutToBlock), through a probe event posted at the lowest priority: it is
// delivered only after every event already posted (repaints included), so
// the hooks see a loop with nothing left to do. The glib dispatcher signals
// aboutToBlock even with events waiting, hence the probe. A user's input,
// a message or a timer tick starts the idle count again at 0. Hooks run only
// in the outermost loop (Run, or PumpUntil in tests); a dialog's exec nests a
// loop and so runs none.

#include <QObject>

#include <map>
#include <utility>
#include <vector>

#include "platform/Loop.h"

class QEventLoop;

namespace ui {

class QtLoop : public QObject, public Loop {
    Q_OBJECT
public:
    // Needs the QCoreApplication, on its thread.
    QtLoop();
    ~QtLoop() override;

    std::size_t RemoveQueued(MessageId id) override;
    // Whether the toolkit has events waiting cannot be asked without handling
    // them, so after an idle round this answers true once and PumpOne then
    // handles whatever waits; otherwise it answers for posted messages.
    bool HasPending() override;
    bool HasPostedMessages() override { return PendingCount() > 0; }
    // Handles every event waiting now, without blocking.
    bool PumpOne() override;
    bool SetTimer(TargetId target, uint32_t timerId, uint32_t ms) override;
    bool KillTimer(TargetId target, uint32_t timerId) override;
    int Run() override;
    bool RunModal(const std::function<bool()>& done) override;
    bool PumpUntilIdle() override;
    bool PumpUntil(const std::function<bool()>& predicate,
                   std::chrono::milliseconds watchdog = kDefaultWatchdog) override;

protected:
    void Enqueue(TargetId target, const Message& message) override;
    void DropTarget(TargetId target) override;
    void OnQuit() override;
    void OnWake() override;
    void OnRunIdle() override;

    bool event(QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class MessageEvent;

    void OnAboutToBlock();
    void HandleWaitingEvents();
    // The event type of a message id, registered on first use (mutex_ held).
    int EventTypeLocked(MessageId id);
    std::size_t PendingCount() const;
    // Runs a nested QEventLoop in which idle hooks run (when asked) until
    // the check ends it, quitting is asked or the watchdog runs out.
    bool RunLoop(const std::function<bool()>& finished, bool runsIdle, std::chrono::milliseconds watchdog);
    void CheckLoops();

    // Guarded by mutex_.
    std::map<MessageId, int> eventTypes_;
    std::map<MessageId, std::size_t> pending_;
    std::map<TargetId, std::map<MessageId, std::size_t>> pendingByTarget_;

    // User-interface thread.
    struct TimerKey {
        TargetId target;
        uint32_t id;
        bool operator<(const TimerKey& other) const {
            return target != other.target ? target < other.target : id < other.id;
        }
    };
    std::map<TimerKey, int> timers_;        // our timer -> Qt's timer id
    std::map<int, TimerKey> timersByQtId_;  // and back
    struct RunningLoop {
        QEventLoop* loop;
        std::function<bool()> finished;
    };
    std::vector<RunningLoop> loops_;
    int idleLevel_ = -1;  // the loop level whose loop runs idle hooks
    bool probePending_ = false;
    bool pumpedSinceIdle_ = false;
    int probeType_;
    int quitType_;
    int wakeType_;
};

}  // namespace ui
