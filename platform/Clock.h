#pragma once
// The program's clock: milliseconds since the program started (time stamps,
// time estimates, timers) and the local date and time (text written into
// exported files). Tests install a ManualClock, which also drives the
// headless loop's timers, so no test has to sleep.

#include <atomic>
#include <cstdint>
#include <mutex>

namespace ui {

struct LocalDateTime {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int dayOfWeek = 4;  // 0 is Sunday
};

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the program started; never goes back.
    virtual uint64_t Milliseconds() const = 0;
    virtual LocalDateTime LocalNow() const = 0;
    // True when time moves only when a test moves it: waiting for it is useless.
    virtual bool IsManual() const { return false; }
};

class SystemClock : public Clock {
public:
    uint64_t Milliseconds() const override;
    LocalDateTime LocalNow() const override;
};

// Time that moves only when told to. Safe to read and move from any thread.
class ManualClock : public Clock {
public:
    uint64_t Milliseconds() const override { return ms_.load(); }
    LocalDateTime LocalNow() const override;
    bool IsManual() const override { return true; }

    void SetMilliseconds(uint64_t ms) { ms_.store(ms); }
    void Advance(uint64_t ms) { ms_.fetch_add(ms); }
    void SetLocalNow(const LocalDateTime& now);

private:
    std::atomic<uint64_t> ms_{0};
    mutable std::mutex mutex_;
    LocalDateTime local_;
};

// The clock in use: the system clock unless another was installed.
Clock& GetClock();
// Installs a clock (null restores the system clock) and returns the previous
// one. Not owned; it must outlive its installation.
Clock* SetClock(Clock* clock);

// Installs a clock for one scope.
class ScopedClock {
public:
    explicit ScopedClock(Clock& clock) : previous_(SetClock(&clock)) {}
    ~ScopedClock() { SetClock(previous_); }
    ScopedClock(const ScopedClock&) = delete;
    ScopedClock& operator=(const ScopedClock&) = delete;

private:
    Clock* previous_;
};

// The millisecond count as a 32-bit word that wraps, for stamps and elapsed
// times computed with unsigned arithmetic.
inline uint32_t TickCount() { return static_cast<uint32_t>(GetClock().Milliseconds()); }

}  // namespace ui
