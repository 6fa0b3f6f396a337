// The C++ object behind a window, and behind a subclassed control: one
// procedure per class that finds the object, and one subclass thunk that
// hands a member function its typed object. No window procedure lets an
// exception out: handlers return results.
#pragma once

#include <windows.h>

#include <commctrl.h>

namespace tabrino {

// The object for this message of hwnd's procedure: handed to the window's creation
// as its last argument, kept in GWLP_USERDATA from WM_NCCREATE (attached)
// until WM_NCDESTROY (still given, and detached); null for the few messages
// that come before WM_NCCREATE.
template <typename T>
T* WindowObject(HWND hwnd, UINT msg, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<T*>(reinterpret_cast<CREATESTRUCTW*>(lp)->lpCreateParams);
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        return self;
    }
    auto* self = reinterpret_cast<T*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (msg == WM_NCDESTROY) SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
    return self;
}

// A window whose class procedure is Procedure: T derives from
// WindowBase<T>, passes `this` to the window's creation, and defines
//   LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
// and, when it has something to do then, Attached() (hwnd() is set, at
// WM_NCCREATE) and Detached() (after the system's WM_NCDESTROY handling,
// hwnd() already null).
template <typename T>
class WindowBase {
public:
    HWND hwnd() const { return hwnd_; }

protected:
    static LRESULT CALLBACK Procedure(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
        T* self = WindowObject<T>(hwnd, msg, lp);
        if (self == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
        if (msg == WM_NCCREATE) {
            self->hwnd_ = hwnd;
            self->Attached();
        }
        if (msg == WM_NCDESTROY) {
            const LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
            self->hwnd_ = nullptr;
            self->Detached();
            return r;
        }
        return self->Handle(msg, wp, lp);
    }
    void Attached() {}
    void Detached() {}

    HWND hwnd_ = nullptr;
};

// Subclasses control with a member function of object's, which gets every
// message and passes on what it does not take with DefSubclassProc; the
// subclass removes itself when the control goes.
template <typename T, LRESULT (T::*Handler)(HWND, UINT, WPARAM, LPARAM)>
bool Subclass(HWND control, T* object) {
    struct Thunk {
        static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                     DWORD_PTR ref) noexcept {
            if (msg == WM_NCDESTROY) {
                RemoveWindowSubclass(hwnd, Proc, id);
                return DefSubclassProc(hwnd, msg, wp, lp);
            }
            return (reinterpret_cast<T*>(ref)->*Handler)(hwnd, msg, wp, lp);
        }
    };
    return SetWindowSubclass(control, Thunk::Proc, 1, reinterpret_cast<DWORD_PTR>(object)) != FALSE;
}

}  // namespace tabrino
