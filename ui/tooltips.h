// Tooltips for a window's controls.
#pragma once

#include <windows.h>

#include <initializer_list>

#include "unique_handle_win.h"

namespace tabrino {

struct Tip {
    HWND control;
    const char* text;
};

// One tooltip window over owner's controls, each with its text; an empty
// window when none could be made.
UniqueWindow MakeTooltips(HWND owner, std::initializer_list<Tip> tips);

}  // namespace tabrino
