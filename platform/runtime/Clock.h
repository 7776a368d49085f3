#pragma once
// Clocks. Everything in the app that asks "what time is it" asks an injected Clock, so tests can
// drive time with a ManualClock instead of sleeping.
//
// Wall time (`Date`) is what the user sees and what documents store; monotonic time orders timers
// and never jumps. A ManualClock moves both together, only when told to.

#include <chrono>
#include <memory>
#include <mutex>

namespace platform {

// A point in wall-clock time (UTC). Shared by documents, records, settings and formatting.
using Date = std::chrono::system_clock::time_point;
using Duration = std::chrono::nanoseconds;

}  // namespace platform

namespace platform::runtime {

using MonotonicTime = std::chrono::steady_clock::time_point;

class Clock {
public:
    virtual ~Clock() = default;
    virtual Date now() const = 0;
    virtual MonotonicTime monotonicNow() const = 0;
};

class SystemClock final : public Clock {
public:
    Date now() const override { return std::chrono::system_clock::now(); }
    MonotonicTime monotonicNow() const override { return std::chrono::steady_clock::now(); }
};

// Time that moves only when a test (or the MainLoop's advance) says so. Thread-safe.
class ManualClock final : public Clock {
public:
    explicit ManualClock(Date start = Date{std::chrono::seconds{1'700'000'000}})
        : wall_(start) {}

    Date now() const override {
        std::lock_guard lock(mutex_);
        return wall_;
    }
    MonotonicTime monotonicNow() const override {
        std::lock_guard lock(mutex_);
        return mono_;
    }
    // Moves wall and monotonic time forward together. Prefer MainLoop::advance in tests, which
    // also runs the timers that fall due on the way.
    void advance(Duration by) {
        std::lock_guard lock(mutex_);
        wall_ += std::chrono::duration_cast<Date::duration>(by);
        mono_ += std::chrono::duration_cast<MonotonicTime::duration>(by);
    }
    // Jumps wall time only, as when the user changes the device clock or time zone.
    void setWallTime(Date d) {
        std::lock_guard lock(mutex_);
        wall_ = d;
    }

private:
    mutable std::mutex mutex_;
    Date wall_;
    MonotonicTime mono_{std::chrono::hours{1}};
};

}  // namespace platform::runtime
