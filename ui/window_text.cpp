/*
 * Thin wrappers that convert text at the boundary and pass everything else to the wide Windows
 * functions unchanged. Reading goes through one helper that fetches the UTF-16 text, after which
 * the two readers differ only in how they narrow it.
 */
#include "window_text.h"

#include <vector>

namespace tabrino {

namespace {

// The reported length leaves out the terminator, so the buffer has one more place. The result
// takes its size from the count really copied, which can be smaller than the length reported.
WideText WideWindowText(HWND hwnd) {
    const int n = GetWindowTextLengthW(hwnd);
    if (n <= 0) return WideText();
    std::vector<wchar_t> buf(static_cast<std::size_t>(n) + 1);
    const int got = GetWindowTextW(hwnd, buf.data(), n + 1);
    return WideText(buf.data(), static_cast<std::size_t>(got > 0 ? got : 0));
}

}  // namespace

std::string WindowText(HWND hwnd) {
    return NarrowShown(WideWindowText(hwnd));
}

bool TypedText(HWND hwnd, std::string& text) {
    return Narrow(WideWindowText(hwnd), text);
}

bool SetWindowTextGbk(HWND hwnd, const std::string& text) {
    return SetWindowTextW(hwnd, Wide(text).c_str()) != FALSE;
}

bool SetDlgItemTextGbk(HWND dialog, int id, const std::string& text) {
    return SetDlgItemTextW(dialog, id, Wide(text).c_str()) != FALSE;
}

HWND CreateWindowGbk(DWORD exStyle, const char* className, const char* text, DWORD style, int x,
                     int y, int width, int height, HWND parent, HMENU menu, HINSTANCE instance,
                     void* param) {
    // The converted strings are temporaries that last until the call returns. A null text stays
    // null instead of being converted.
    return CreateWindowExW(exStyle, Wide(className).c_str(), text ? Wide(text).c_str() : nullptr,
                           style, x, y, width, height, parent, menu, instance, param);
}

bool AppendMenuGbk(HMENU menu, UINT flags, UINT_PTR id, const char* text) {
    return AppendMenuW(menu, flags, id, Wide(text).c_str()) != FALSE;
}

int MessageBoxGbk(HWND owner, const char* text, const char* title, UINT flags) {
    return MessageBoxW(owner, Wide(text).c_str(), Wide(title).c_str(), flags);
}

// The length is passed explicitly. With DT_CALCRECT in format, rect receives the measured size.
int DrawTextGbk(HDC dc, const std::string& text, RECT& rect, UINT format) {
    const WideText wide = Wide(text);
    return DrawTextW(dc, wide.c_str(), static_cast<int>(wide.size()), &rect, format);
}

LRESULT AddComboText(HWND combo, const std::string& text) {
    return SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(text).c_str()));
}

}  // namespace tabrino
