// A pop-up menu at the pointer, made, shown and destroyed in one call.
#pragma once

#include <windows.h>

#include <initializer_list>

namespace tabrino {

struct MenuItem {
    UINT id;
    const char* text;
};

// Shows the items offset pixels right of and below the pointer, owned by
// owner, with TrackPopupMenu's flags; returns what TrackPopupMenu returns
// (the chosen id with TPM_RETURNCMD) once the menu has closed.
int MenuAtCursor(HWND owner, std::initializer_list<MenuItem> items, UINT flags, int offset = 0);
// The same for a menu made by the caller (one with checks or submenus).
int ShowMenuAtCursor(HWND owner, HMENU menu, UINT flags, int offset = 0);
// The same at a place on the screen (a menu asked for from the keyboard).
int MenuAt(HWND owner, std::initializer_list<MenuItem> items, UINT flags, POINT at);
int ShowMenuAt(HWND owner, HMENU menu, UINT flags, POINT at);

}  // namespace tabrino
