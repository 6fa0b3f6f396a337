// A window's text as a byte string in the ANSI code page.
#pragma once

#include <windows.h>

#include <string>

namespace tabrino {

// The whole text of a window or control; empty when it has none.
std::string WindowText(HWND hwnd);

}  // namespace tabrino
