/*
 * Keeps the toolkit-independent half of a message loop: the targets, the idle hooks, the quit
 * request and the modal depth. Queues, timers and sleeping belong to the derived loop. Post checks
 * the target and hands the message to Enqueue; Deliver, called by the derived loop, looks the
 * target up again and runs its handler inside the guard. The mutex covers the target table, while
 * idle and modal state have no lock and rely on staying on one thread.
 */
#include "platform/Loop.h"

#include <stdexcept>
#include <string>
#include <unordered_map>

#include "platform/Guard.h"

namespace ui {
namespace {

std::atomic<Loop*>& CurrentLoop() {
    static std::atomic<Loop*> loop{nullptr};
    return loop;
}

struct MessageNames {
    std::mutex mutex;
    std::unordered_map<std::string, MessageId> ids;
    MessageId next = kFirstRegisteredMessage;
};

MessageNames& MessageNameTable() {
    static MessageNames names;
    return names;
}

}  // namespace

Loop::Loop() : uiThread_(std::this_thread::get_id()) {
    Loop* expected = nullptr;
    // Succeeds only from null, so of two loops made at once one throws and the registered one
    // stays in place.
    if (!CurrentLoop().compare_exchange_strong(expected, this))
        throw std::logic_error("a message loop already exists in this process");
}

Loop::~Loop() {
    Loop* expected = this;
    CurrentLoop().compare_exchange_strong(expected, nullptr);
}

Loop* Loop::Current() { return CurrentLoop().load(); }

MessageId Loop::RegisterMessage(std::string_view name) {
    MessageNames& names = MessageNameTable();
    std::lock_guard<std::mutex> lock(names.mutex);
    auto found = names.ids.find(std::string(name));
    if (found != names.ids.end()) return found->second;
    // Ids run from 0xC000 to 0xFFFF, 16384 in all, after which next is 0. Names already registered
    // are found above and still get their id.
    if (names.next == 0) throw std::length_error("no message ids left to register");
    MessageId id = names.next;
    names.next = (names.next == 0xFFFF) ? 0 : names.next + 1;
    names.ids.emplace(std::string(name), id);
    return id;
}

TargetId Loop::AddTarget(MessageHandler handler) {
    CheckUiThread("AddTarget");
    std::lock_guard<std::mutex> lock(mutex_);
    TargetId id = nextTarget_++;
    targets_.emplace(id, std::make_shared<MessageHandler>(std::move(handler)));
    OnTargetAdded(id);
    return id;
}

void Loop::RemoveTarget(TargetId target) {
    CheckUiThread("RemoveTarget");
    // The handler may be running right now (a target removing itself); the
    // delivery holds its own reference, so it is released after the call.
    std::shared_ptr<MessageHandler> keep;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = targets_.find(target);
        if (found == targets_.end()) return;
        // Moved out so that the handler and its captures are destroyed after the lock is released:
        // a captured object whose destructor posts would otherwise lock the same mutex twice.
        keep = std::move(found->second);
        targets_.erase(found);
        DropTarget(target);
    }
}

bool Loop::HasTarget(TargetId target) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_.count(target) != 0;
}

bool Loop::Post(TargetId target, MessageId id, WParam wParam, LParam lParam) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Checked under the same lock as the queuing, so nothing is queued for a target after
    // RemoveTarget has dropped it.
    if (targets_.count(target) == 0) return false;
    Enqueue(target, Message{id, wParam, lParam});
    return true;
}

void Loop::Deliver(TargetId target, const Message& message) {
    std::shared_ptr<MessageHandler> handler;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        auto found = targets_.find(target);
        if (found == targets_.end()) return;
        // The handler runs without the lock, so it may itself post, or add and remove targets.
        handler = found->second;
    }
    RestartIdle();
    if (*handler) CallGuarded([&] { (*handler)(message); });
}

int Loop::AddIdleHook(IdleHook hook) {
    CheckUiThread("AddIdleHook");
    int handle = nextIdleHook_++;
    idleHooks_.emplace_back(handle, std::make_shared<IdleHook>(std::move(hook)));
    return handle;
}

void Loop::RemoveIdleHook(int handle) {
    CheckUiThread("RemoveIdleHook");
    for (auto it = idleHooks_.begin(); it != idleHooks_.end(); ++it) {
        if (it->first == handle) {
            idleHooks_.erase(it);
            return;
        }
    }
}

bool Loop::RunIdle(int count) {
    CheckUiThread("RunIdle");
    OnRunIdle();
    // A hook may add or remove hooks: run over a copy.
    auto hooks = idleHooks_;
    bool more = false;
    for (auto& entry : hooks) {
        // Stays false when the hook throws, so a failing hook asks for no further round.
        bool wants = false;
        CallGuarded([&] { wants = (*entry.second)(count); });
        more = more || wants;
    }
    return more;
}

bool Loop::IdleStep() {
    bool more = RunIdle(idleCount_++);
    if (!more) idleDone_ = true;
    return more;
}

void Loop::RestartIdle() {
    idleCount_ = 0;
    idleDone_ = false;
}

void Loop::Quit(int exitCode) {
    // Stored before the flag, so a thread that sees the request also reads its code.
    exitCode_.store(exitCode);
    quit_.store(true);
    OnQuit();
}

void Loop::Wake() { OnWake(); }

Loop::ModalScope::ModalScope(Loop& loop) : loop_(loop) {
    loop_.CheckUiThread("ModalScope");
    ++loop_.modalDepth_;
}

Loop::ModalScope::~ModalScope() {
    // With two nested scopes, closing the inner one leaves 1 and reports nothing; closing the
    // outer one reaches 0.
    if (--loop_.modalDepth_ == 0) loop_.OnModalEnded();
}

void Loop::CheckUiThread(const char* what) const {
    if (!IsUiThread()) throw std::logic_error(std::string(what) + " called off the user-interface thread");
}

MessageTarget::MessageTarget(MessageHandler handler, Loop* loop) : loop_(loop) {
    if (!loop_) throw std::logic_error("no message loop for a message target");
    id_ = loop_->AddTarget(std::move(handler));
}

// The loop must outlive this object, which has to be destroyed on the user-interface thread
// because RemoveTarget checks for it.
MessageTarget::~MessageTarget() { loop_->RemoveTarget(id_); }

}  // namespace ui
