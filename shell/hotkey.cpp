/*
 * Keeps at most one system-wide hotkey: Register gives up the earlier one before claiming the
 * next, and a non-zero id_ records that Release has something to unregister from the remembered
 * window.
 */
#include "hotkey.h"

#include <commctrl.h>

namespace tabrino {

int ShowHotkey::Register(HWND hwnd, unsigned key, unsigned modifiers) {
    Release();
    hwnd_ = hwnd;
    if (key == 0) return 0;
    // The hotkey control's bits are not RegisterHotKey's.
    const UINT mods = ((modifiers & HOTKEYF_CONTROL) ? MOD_CONTROL : 0) |
                      ((modifiers & HOTKEYF_ALT) ? MOD_ALT : 0) |
                      ((modifiers & HOTKEYF_SHIFT) ? MOD_SHIFT : 0);
    id_ = RegisterHotKey(hwnd, kId, mods, key) ? kId : 0;
    return id_;
}

void ShowHotkey::Release() {
    if (id_ != 0) UnregisterHotKey(hwnd_, id_);
    id_ = 0;
}

}  // namespace tabrino
