// 设置热键…: the system's hotkey control holding the key now, and 无 for no
// hotkey at all (Ctrl+A back for Select All in every program).
#pragma once

#include <windows.h>

#include <functional>

#include "hotkey_choice.h"

namespace tabrino {

// At 确定, apply(choice) makes it the hotkey at once; false (it has said why:
// another program holds that key) leaves the dialog open for another.
void RunHotkeyDialog(HWND owner, const HotkeyChoice& current,
                     const std::function<bool(const HotkeyChoice&)>& apply);

}  // namespace tabrino
