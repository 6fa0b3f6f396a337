// The window's text in and out: every text the program gives Windows or
// reads from it goes through here, as GBK byte strings on the program's side
// and UTF-16 (the wide functions) on Windows' side, so the window reads
// right whatever the system's code page.
#pragma once

#include <windows.h>

#include <string>

#include "wide_text.h"

namespace tabrino {

// The whole text of a window or control, as GBK ("?" for a character GBK
// lacks); empty when it has none.
std::string WindowText(HWND hwnd);
// The text typed into a control; false when a character has no place in GBK
// (text is then empty).
bool TypedText(HWND hwnd, std::string& text);
bool SetWindowTextGbk(HWND hwnd, const std::string& text);
bool SetDlgItemTextGbk(HWND dialog, int id, const std::string& text);

// A window of an ASCII-named class with GBK text.
HWND CreateWindowGbk(DWORD exStyle, const char* className, const char* text, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param);
bool AppendMenuGbk(HMENU menu, UINT flags, UINT_PTR id, const char* text);
int MessageBoxGbk(HWND owner, const char* text, const char* title, UINT flags);
int DrawTextGbk(HDC dc, const std::string& text, RECT& rect, UINT format);
// A combo box's new item, by its index.
LRESULT AddComboText(HWND combo, const std::string& text);

}  // namespace tabrino
