/*
 * Supplies elapsed and local time from the system or from an installed clock. The installed
 * pointer is atomic, and null stands for the built-in system clock. Elapsed time comes from the
 * steady clock, which setting the system time does not disturb; the local date comes from the
 * system clock.
 */
#include "platform/Clock.h"

#include <chrono>
#include <ctime>

namespace ui {
namespace {

SystemClock& DefaultClock() {
    static SystemClock clock;
    return clock;
}

std::atomic<Clock*>& CurrentClock() {
    static std::atomic<Clock*> clock{nullptr};
    return clock;
}

// Taken at the first use, which the program makes at start-up.
std::chrono::steady_clock::time_point StartTime() {
    static const std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
    return start;
}

}  // namespace

uint64_t SystemClock::Milliseconds() const {
    auto elapsed = std::chrono::steady_clock::now() - StartTime();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

LocalDateTime SystemClock::LocalNow() const {
    auto now = std::chrono::system_clock::now();
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm parts{};
    localtime_r(&seconds, &parts);
    LocalDateTime local;
    local.year = parts.tm_year + 1900;
    local.month = parts.tm_mon + 1;
    local.day = parts.tm_mday;
    local.hour = parts.tm_hour;
    local.minute = parts.tm_min;
    local.second = parts.tm_sec;
    // Before 1970 the remainder is negative: -250 becomes 750, keeping the field in 0..999.
    local.millisecond = static_cast<int>(ms < 0 ? ms + 1000 : ms);
    local.dayOfWeek = parts.tm_wday;
    return local;
}

LocalDateTime ManualClock::LocalNow() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return local_;
}

void ManualClock::SetLocalNow(const LocalDateTime& now) {
    std::lock_guard<std::mutex> lock(mutex_);
    local_ = now;
}

Clock& GetClock() {
    Clock* clock = CurrentClock().load();
    return clock ? *clock : DefaultClock();
}

Clock* SetClock(Clock* clock) {
    // Fixes the zero point now, even if the system clock is first read only after a manual clock
    // is removed.
    StartTime();
    Clock* previous = CurrentClock().exchange(clock);
    // The result is not null, so a caller can pass it back to restore the same clock.
    return previous ? previous : &DefaultClock();
}

}  // namespace ui
