// The program's message boxes.
#pragma once

#include <windows.h>

namespace tabrino {

// A task-modal message box with no owner, as every box of the program is;
// the window the user was working in stays active after it.
int ShowBox(const char* text, const char* title, UINT flags);

}  // namespace tabrino
