// A window timer with a period: the id names which of the window's timers it
// is; the rule for setting the period is PeriodTimer's.
#pragma once

#include <windows.h>

#include "period_timer.h"

namespace tabrino {

class WindowTimer final : public PeriodTimer {
public:
    WindowTimer(UINT_PTR id, int period)
        : PeriodTimer([this](int ms) { Apply(ms); }, period), id_(id) {}

    UINT_PTR id() const { return id_; }
    // The window now exists: the timer runs from here when its period is positive.
    void Bind(HWND hwnd) {
        hwnd_ = hwnd;
        Apply(Get());
    }
    // The window is going: the timer stops, and a later Bind starts from period.
    void Unbind(int period) {
        Apply(0);
        hwnd_ = nullptr;
        Forget(period);
    }

private:
    void Apply(int ms) {
        if (hwnd_ == nullptr) return;
        if (ms > 0) {
            SetTimer(hwnd_, id_, static_cast<UINT>(ms), nullptr);
        } else {
            KillTimer(hwnd_, id_);
        }
    }

    UINT_PTR id_;
    HWND hwnd_ = nullptr;
};

}  // namespace tabrino
