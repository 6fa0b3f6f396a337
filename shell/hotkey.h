// The hotkey for the whole system, registered on a window: it brings the
// main window back from wherever the user is. Ctrl+A unless the user chose
// another, or none.
#pragma once

#include <windows.h>

#include <commctrl.h>

namespace tabrino {

class ShowHotkey {
public:
    static constexpr int kId = 0x80E9;

    // key: a virtual-key code (0: none); modifiers: the hotkey control's
    // HOTKEYF_ bits. The identifier, or 0 when there is none or Windows
    // refuses (another program holds it).
    int Register(HWND hwnd, unsigned key = 'A', unsigned modifiers = HOTKEYF_CONTROL);
    void Release();
    bool Matches(WPARAM id) const { return id_ != 0 && static_cast<int>(id) == id_; }

private:
    HWND hwnd_ = nullptr;
    int id_ = 0;
};

}  // namespace tabrino
