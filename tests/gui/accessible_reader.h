// The window as a screen reader reads it: through oleacc's IAccessible
// (the system's own objects, or those a window answers WM_GETOBJECT with),
// and the alert events a window raises.
#pragma once

#include <windows.h>

#include <oleacc.h>

#include <string>
#include <vector>

#include "wide_text.h"

namespace tabrino_test {

// IID_IAccessible written out: mingw-w64's import library may lack it.
inline const IID kIAccessible = {
    0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

struct Accessible {
    bool found = false;
    std::string name;  // GBK
    long role = -1;
    long state = 0;
    std::string action;  // the default action's words, GBK
};

// What a screen reader finds for an accessible object (OBJID_CLIENT,
// OBJID_WINDOW) of hwnd, or for the object an event named.
inline Accessible ReadAccessible(IAccessible* acc, VARIANT child) {
    Accessible a;
    if (acc == nullptr) return a;
    a.found = true;
    BSTR name = nullptr;
    if (acc->get_accName(child, &name) == S_OK && name != nullptr) {
        a.name = tabrino::NarrowShown(tabrino::WideText(name));
        SysFreeString(name);
    }
    VARIANT role;
    VariantInit(&role);
    if (SUCCEEDED(acc->get_accRole(child, &role)) && role.vt == VT_I4) a.role = role.lVal;
    VariantClear(&role);
    VARIANT state;
    VariantInit(&state);
    if (SUCCEEDED(acc->get_accState(child, &state)) && state.vt == VT_I4) a.state = state.lVal;
    VariantClear(&state);
    BSTR action = nullptr;
    if (acc->get_accDefaultAction(child, &action) == S_OK && action != nullptr) {
        a.action = tabrino::NarrowShown(tabrino::WideText(action));
        SysFreeString(action);
    }
    return a;
}

inline Accessible AccessibleOf(HWND hwnd, LONG object = OBJID_CLIENT) {
    IAccessible* acc = nullptr;
    if (FAILED(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(object), kIAccessible,
                                          reinterpret_cast<void**>(&acc)))) {
        return Accessible();
    }
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    const Accessible a = ReadAccessible(acc, self);
    acc->Release();
    return a;
}

// COM on this thread for a test's life, as a screen reader has it: the
// objects a program makes for its own windows reach another process through
// COM.
class ComOnThisThread {
public:
    ComOnThisThread() : on_(SUCCEEDED(CoInitialize(nullptr))) {}
    ~ComOnThisThread() {
        if (on_) CoUninitialize();
    }
    ComOnThisThread(const ComOnThisThread&) = delete;
    ComOnThisThread& operator=(const ComOnThisThread&) = delete;
    bool on() const { return on_; }

private:
    bool on_;
};

// A screen reader's press of the window's client object (its default
// action); whether it was taken.
inline bool PressAccessible(HWND hwnd) {
    IAccessible* acc = nullptr;
    if (FAILED(AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT), kIAccessible,
                                          reinterpret_cast<void**>(&acc)))) {
        return false;
    }
    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    const bool done = acc->accDoDefaultAction(self) == S_OK;
    acc->Release();
    return done;
}

// The alert events raised while it exists, by any process (read out of
// context: delivered while this thread takes its messages, see Pump).
class AlertWatch {
public:
    struct Alert {
        HWND hwnd;
        LONG object;
        LONG child;
    };
    AlertWatch() {
        watch_ = this;
        hook_ = SetWinEventHook(EVENT_SYSTEM_ALERT, EVENT_SYSTEM_ALERT, nullptr, &AlertWatch::Seen,
                                0, 0, WINEVENT_OUTOFCONTEXT);
    }
    ~AlertWatch() {
        if (hook_ != nullptr) UnhookWinEvent(hook_);
        watch_ = nullptr;
    }
    AlertWatch(const AlertWatch&) = delete;
    AlertWatch& operator=(const AlertWatch&) = delete;
    bool hooked() const { return hook_ != nullptr; }
    const std::vector<Alert>& alerts() const { return alerts_; }
    // Takes this thread's messages (so the events come in) until one was
    // raised for hwnd (or for any window, when hwnd is null) or timeoutMs
    // passed.
    bool WaitFor(HWND hwnd, int timeoutMs) {
        const DWORD start = GetTickCount();
        for (;;) {
            for (const Alert& a : alerts_) {
                if (hwnd == nullptr || a.hwnd == hwnd) return true;
            }
            if (static_cast<int>(GetTickCount() - start) > timeoutMs) return false;
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessageW(&msg);
            }
            Sleep(20);
        }
    }

private:
    static void CALLBACK Seen(HWINEVENTHOOK, DWORD, HWND hwnd, LONG object, LONG child, DWORD,
                              DWORD) {
        if (watch_ != nullptr) watch_->alerts_.push_back({hwnd, object, child});
    }
    static inline AlertWatch* watch_ = nullptr;
    HWINEVENTHOOK hook_ = nullptr;
    std::vector<Alert> alerts_;
};

}  // namespace tabrino_test
