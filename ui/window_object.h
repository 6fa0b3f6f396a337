// The C++ object behind a window: handed to CreateWindowExA as its last
// argument, kept in GWLP_USERDATA from WM_NCCREATE until WM_NCDESTROY.
#pragma once

#include <windows.h>

namespace tabrino {

// The object for this message of hwnd's procedure: attached at WM_NCCREATE,
// still given (and detached) at WM_NCDESTROY, null for the few messages
// that come before WM_NCCREATE.
template <typename T>
T* WindowObject(HWND hwnd, UINT msg, LPARAM lp) {
    if (msg == WM_NCCREATE) {
        auto* self = static_cast<T*>(reinterpret_cast<CREATESTRUCTA*>(lp)->lpCreateParams);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        return self;
    }
    auto* self = reinterpret_cast<T*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (msg == WM_NCDESTROY) SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    return self;
}

}  // namespace tabrino
