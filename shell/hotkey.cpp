#include "hotkey.h"

namespace tabrino {

int ShowHotkey::Register(HWND hwnd) {
    hwnd_ = hwnd;
    id_ = RegisterHotKey(hwnd, kId, MOD_CONTROL, 'A') ? kId : 0;
    return id_;
}

void ShowHotkey::Release() {
    if (id_ != 0) UnregisterHotKey(hwnd_, id_);
    id_ = 0;
}

}  // namespace tabrino
