// A timer's period held as a number: a positive value (re)arms the timer with
// a new interval, 0 or less stops it, and setting the value in force changes
// nothing. What arming means is handed in (a window timer in the program, a
// recording in tests), so the rule lives in one place.
#pragma once

#include <functional>
#include <utility>

namespace tabrino {

class PeriodTimer {
public:
    // apply(ms) arms the real timer with a new interval, or stops it for 0.
    explicit PeriodTimer(std::function<void(int)> apply, int initial)
        : apply_(std::move(apply)), value_(initial < 0 ? 0 : initial) {}
    PeriodTimer(const PeriodTimer&) = delete;
    PeriodTimer& operator=(const PeriodTimer&) = delete;
    virtual ~PeriodTimer() = default;

    void Set(int ms) {
        if (ms < 0) ms = 0;
        if (ms == value_) return;
        value_ = ms;
        apply_(ms);
    }
    int Get() const { return value_; }

protected:
    // The real timer is gone (its window was destroyed): only the number is
    // set, for the next start.
    void Forget(int ms) { value_ = ms < 0 ? 0 : ms; }

private:
    std::function<void(int)> apply_;
    int value_;
};

}  // namespace tabrino
