#pragma once
// A manual-reset event: once set it stays set, releasing every waiter, until
// it is reset. Created clear. Safe to use from any thread.

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace ui {

class Event {
public:
    Event() = default;
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;

    void Set();
    void Reset();
    bool IsSet() const;
    // Blocks until the event is set.
    void Wait();
    // Blocks at most ms milliseconds; true when the event is set.
    bool WaitFor(uint32_t ms);

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
};

}  // namespace ui
