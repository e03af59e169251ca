/*
 * Runs the message loop on top of Qt's: posted messages become Qt events sent to this object,
 * timers become QObject timers, and both end in Deliver. Counts of the waiting messages are kept
 * beside Qt's queue, under mutex_. Nested loops are QEventLoops stacked in loops_; CheckLoops
 * tests their end conditions after a delivery and before the dispatcher blocks. Idle work advances
 * one step per low-priority probe event, and only at the loop level that asked for it.
 */
#include "platform/qt/QtLoop.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <stdexcept>

#include "platform/Guard.h"

namespace ui {
namespace {

// Bounds PumpUntilIdle when handlers keep posting or idle work never finishes.
constexpr int kMaxStepsUntilIdle = 1'000'000;
// A limit no real loop reaches: a loop with it sets no watchdog.
constexpr std::chrono::milliseconds kForever = std::chrono::hours(24 * 365);

// The number of event loops now running on this thread, 0 outside any.
int CurrentLoopLevel() { return QThread::currentThread()->loopLevel(); }

}  // namespace

// Carries a message and its target through Qt's queue; once posted, the event belongs to Qt, which
// deletes it.
class QtLoop::MessageEvent : public QEvent {
public:
    MessageEvent(int type, TargetId target, const Message& message)
        : QEvent(static_cast<QEvent::Type>(type)), target_(target), message_(message) {}
    TargetId GetTarget() const { return target_; }
    const Message& GetMessage() const { return message_; }

private:
    TargetId target_;
    Message message_;
};

QtLoop::QtLoop()
    : probeType_(QEvent::registerEventType()),
      quitType_(QEvent::registerEventType()),
      wakeType_(QEvent::registerEventType()) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || app->thread() != QThread::currentThread())
        throw std::logic_error("the message loop needs the application object, on its thread");
    // A filter on the application object sees the events of all objects in its thread, so input to
    // any widget reaches eventFilter.
    app->installEventFilter(this);
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this,
            &QtLoop::OnAboutToBlock, Qt::DirectConnection);
}

QtLoop::~QtLoop() {
    // The application object may already be gone here.
    if (QCoreApplication* app = QCoreApplication::instance()) app->removeEventFilter(this);
    for (const auto& entry : timersByQtId_) killTimer(entry.first);
}

// --- Messages

int QtLoop::EventTypeLocked(MessageId id) {
    // Each message id gets its own Qt event type, which lets RemoveQueued pull one id out of Qt's
    // queue by type. The caller holds mutex_.
    auto found = eventTypes_.find(id);
    if (found != eventTypes_.end()) return found->second;
    int type = QEvent::registerEventType();
    if (type < 0) throw std::length_error("no event types left for messages");
    eventTypes_.emplace(id, type);
    return type;
}

// Called with mutex_ held: event() takes the same lock before counting down, so it cannot see a
// message whose count has not gone up yet.
void QtLoop::Enqueue(TargetId target, const Message& message) {
    int type = EventTypeLocked(message.id);
    ++pending_[message.id];
    ++pendingByTarget_[target][message.id];
    QCoreApplication::postEvent(this, new MessageEvent(type, target, message));
}

void QtLoop::DropTarget(TargetId target) {
    // Its events stay queued, but arrive for no target and are dropped; they
    // no longer count as waiting.
    auto counts = pendingByTarget_.find(target);
    // With 5 messages of an id waiting, 2 of them for this target, pending_ falls to 3. event()
    // skips the count for a target that is gone, so those 2 are not subtracted again.
    if (counts != pendingByTarget_.end()) {
        for (const auto& [id, count] : counts->second) pending_[id] -= count;
        pendingByTarget_.erase(counts);
    }
    for (auto it = timers_.begin(); it != timers_.end();) {
        if (it->first.target == target) {
            killTimer(it->second);
            timersByQtId_.erase(it->second);
            it = timers_.erase(it);
        } else {
            ++it;
        }
    }
}

// Queue and counts change under one lock, so no post from another thread falls between them. The
// result comes from pending_, which leaves out messages of dropped targets even though their
// events are removed too.
std::size_t QtLoop::RemoveQueued(MessageId id) {
    CheckUiThread("RemoveQueued");
    std::lock_guard<std::mutex> lock(mutex_);
    auto type = eventTypes_.find(id);
    if (type == eventTypes_.end()) return 0;
    QCoreApplication::removePostedEvents(this, type->second);
    std::size_t removed = pending_[id];
    pending_[id] = 0;
    for (auto& entry : pendingByTarget_) entry.second.erase(id);
    return removed;
}

std::size_t QtLoop::PendingCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t total = 0;
    for (const auto& entry : pending_) total += entry.second;
    return total;
}

// pending_ knows only messages, not toolkit events or timers. Until a pump has run since OnRunIdle
// last cleared the flag, the answer is therefore true, so that those get their turn.
bool QtLoop::HasPending() {
    CheckUiThread("HasPending");
    return !pumpedSinceIdle_ || PendingCount() > 0;
}

// One call handles the whole batch that is waiting, not a single message. False means a quit was
// requested, before or during the batch.
bool QtLoop::PumpOne() {
    CheckUiThread("PumpOne");
    if (IsQuitRequested()) return false;
    HandleWaitingEvents();
    return !IsQuitRequested();
}

void QtLoop::HandleWaitingEvents() {
    // Inside the handler of a posted event, the glib dispatcher does not
    // dispatch the rest of the batch being sent; sending them directly does.
    QCoreApplication::sendPostedEvents();
    // Also takes in window system events and due timers; without WaitForMoreEvents it does not
    // block.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    pumpedSinceIdle_ = true;
}

void QtLoop::OnRunIdle() { pumpedSinceIdle_ = false; }

bool QtLoop::event(QEvent* event) {
    // A message event was made by the posting thread under mutex_. Qt's own
    // queue lock orders that before this point, but a race detector cannot
    // see Qt's lock; taking ours shows it the order.
    { std::lock_guard<std::mutex> sync(mutex_); }
    if (auto* message = dynamic_cast<MessageEvent*>(event)) {
        {
            // The count drops before delivery, so a handler that asks what is pending does not
            // find its own message. The lock is released before Deliver, which leaves the handler
            // free to post.
            std::lock_guard<std::mutex> lock(mutex_);
            if (HasTargetLocked(message->GetTarget())) {
                --pending_[message->GetMessage().id];
                auto counts = pendingByTarget_.find(message->GetTarget());
                if (counts != pendingByTarget_.end()) --counts->second[message->GetMessage().id];
            }
        }
        Deliver(message->GetTarget(), message->GetMessage());
        CheckLoops();
        return true;
    }
    if (event->type() == probeType_) {
        // Cleared before the step, so that the next block can post a new probe.
        probePending_ = false;
        // Checked again because a nested or modal loop may have started since the probe was
        // posted. Such a probe does nothing; OnAboutToBlock posts another once the idle level is
        // current again.
        if (CurrentLoopLevel() == idleLevel_ && !IsModal()) {
            IdleStep();
            CheckLoops();
        }
        return true;
    }
    if (event->type() == quitType_) {
        OnQuit();
        return true;
    }
    if (event->type() == wakeType_) {
        CheckLoops();
        return true;
    }
    return QObject::event(event);
}

bool QtLoop::eventFilter(QObject* watched, QEvent* event) {
    // Our own events are messages, timers and probes, none of them input.
    if (watched != this && event->isInputEvent()) RestartIdle();
    return QObject::eventFilter(watched, event);
}

// --- Idle

void QtLoop::OnAboutToBlock() {
    // Whatever the dispatcher just handled (a toolkit timer, input, a
    // repaint) may have ended a loop: this is the look after each of them.
    CheckLoops();
    if (probePending_ || IsIdleDone() || IsModal() || CurrentLoopLevel() != idleLevel_) return;
    // At most one probe is queued at a time. Its low priority lets waiting messages go first, and
    // its presence keeps the dispatcher from sleeping, so idle steps follow one another until
    // IsIdleDone.
    probePending_ = true;
    QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(probeType_)), Qt::LowEventPriority);
}

// --- Timers

bool QtLoop::SetTimer(TargetId target, uint32_t timerId, uint32_t ms) {
    CheckUiThread("SetTimer");
    if (!HasTarget(target)) return false;
    TimerKey key{target, timerId};
    auto found = timers_.find(key);
    // Setting a timer that already runs replaces it, and its interval starts again.
    if (found != timers_.end()) {
        killTimer(found->second);
        timersByQtId_.erase(found->second);
        timers_.erase(found);
    }
    // An interval of 0 becomes 1 ms, as a zero timer in Qt fires on every pass of the loop; the
    // upper bound is what startTimer's int can hold.
    int qtId = startTimer(static_cast<int>(std::min<uint32_t>(std::max<uint32_t>(ms, 1), INT32_MAX)),
                          Qt::PreciseTimer);
    if (qtId == 0) return false;
    // The two maps mirror each other: one finds the Qt timer to kill, the other the target and id
    // when it fires. Every change must touch both.
    timers_[key] = qtId;
    timersByQtId_[qtId] = key;
    return true;
}

bool QtLoop::KillTimer(TargetId target, uint32_t timerId) {
    CheckUiThread("KillTimer");
    auto found = timers_.find(TimerKey{target, timerId});
    if (found == timers_.end()) return false;
    killTimer(found->second);
    timersByQtId_.erase(found->second);
    timers_.erase(found);
    return true;
}

void QtLoop::timerEvent(QTimerEvent* event) {
    auto found = timersByQtId_.find(event->timerId());
    if (found == timersByQtId_.end()) return;
    // A copy, because the handler may kill or reset this timer and erase the entry. The timer
    // repeats until it is killed.
    TimerKey key = found->second;
    Deliver(key.target, Message{kTimerMessage, key.id, 0});
    CheckLoops();
}

// --- Loops

void QtLoop::OnQuit() {
    // loops_ has no lock and belongs to the UI thread, so a quit from another thread comes back
    // here as an event.
    if (!IsUiThread()) {
        QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(quitType_)));
        return;
    }
    // Every nested loop is told to exit, not just the innermost; the exec calls then return from
    // the inside out.
    for (RunningLoop& running : loops_) running.loop->exit(ExitCode());
}

void QtLoop::OnWake() {
    if (!IsUiThread()) {
        QCoreApplication::postEvent(this, new QEvent(static_cast<QEvent::Type>(wakeType_)));
        return;
    }
    CheckLoops();
}

// An outer loop may be told to exit while an inner one still runs; its exec returns only after the
// inner one has ended.
void QtLoop::CheckLoops() {
    for (RunningLoop& running : loops_) {
        if (running.finished && running.finished()) running.loop->exit(0);
    }
}

// True only when the condition holds at the end, without a quit or a timeout. The condition is
// asked once more after exec, since it may have turned false again while an inner loop was
// unwinding.
bool QtLoop::RunLoop(const std::function<bool()>& finished, bool runsIdle, std::chrono::milliseconds watchdog) {
    bool timedOut = false;
    auto done = [&] { return IsQuitRequested() || finished(); };
    // A condition that already holds starts no loop, so no event is handled.
    if (done()) return !IsQuitRequested();

    QEventLoop loop;
    QTimer deadline;
    if (watchdog < kForever) {
        deadline.setSingleShot(true);
        deadline.setTimerType(Qt::PreciseTimer);
        connect(&deadline, &QTimer::timeout, &loop, [&] {
            timedOut = true;
            loop.exit(0);
        });
        // A negative watchdog fires at once; one beyond INT32_MAX milliseconds, about 24.8 days,
        // is cut to that.
        deadline.start(std::clamp(watchdog, std::chrono::milliseconds(0), std::chrono::milliseconds(INT32_MAX)));
    }
    loops_.push_back(RunningLoop{&loop, done});
    int savedLevel = idleLevel_;
    // Inside exec the level is one higher than here. A Run started at level 0 sets idleLevel_ to
    // 1; a modal loop within it runs at level 2 and leaves idleLevel_ alone, so idle work pauses
    // until that loop returns.
    if (runsIdle) idleLevel_ = CurrentLoopLevel() + 1;
    loop.exec();
    idleLevel_ = savedLevel;
    loops_.pop_back();
    return !IsQuitRequested() && !timedOut && finished();
}

int QtLoop::Run() {
    CheckUiThread("Run");
    // The condition is never true, so only a quit or Qt itself ends this loop.
    RunLoop([] { return false; }, true, kForever);
    // The toolkit ends every loop when the application quits (its last
    // window closed): that is a quit too.
    if (!IsQuitRequested()) Quit(0);
    return ExitCode();
}

bool QtLoop::RunModal(const std::function<bool()>& done) {
    CheckUiThread("RunModal");
    ModalScope modal(*this);
    return RunLoop(done, false, kForever);
}

bool QtLoop::PumpUntil(const std::function<bool()>& predicate, std::chrono::milliseconds watchdog) {
    CheckUiThread("PumpUntil");
    return RunLoop(predicate, true, watchdog);
}

// Handles events and idle steps in turn until neither is left. A quit or a modal scope also gives
// true; false means the step limit was reached.
bool QtLoop::PumpUntilIdle() {
    CheckUiThread("PumpUntilIdle");
    for (int step = 0; step < kMaxStepsUntilIdle; ++step) {
        if (IsQuitRequested()) return true;
        HandleWaitingEvents();
        // A handler may have posted more messages; they go before the next idle step.
        if (PendingCount() > 0) continue;
        if (IsIdleDone() || IsModal()) return true;
        IdleStep();
    }
    return false;
}

}  // namespace ui
