// Display scaling: the dots per inch of the monitor a window is on, and the
// sizes, fonts and pictures made for it. Everything is laid out in pixels of
// a 96-DPI screen (100%) and scaled from there, so that at 96 DPI nothing
// differs from a window that knows nothing of scaling.
#pragma once

#include <windows.h>

#include "unique_handle_win.h"

namespace tabrino {

constexpr UINT kBaseDpi = 96;

// The system's DPI: the screen's LOGPIXELSX.
UINT ScreenDpi();
// The DPI of the monitor hwnd is on (GetDpiForWindow, looked up by name: it
// is newer than the oldest Windows the program runs on); the system's where
// there is no such call.
UINT WindowDpi(HWND hwnd);

// A length of the 96-DPI layout at dpi.
inline int Scaled(int value, UINT dpi) {
    return MulDiv(value, static_cast<int>(dpi), static_cast<int>(kBaseDpi));
}
inline RECT Scaled(const RECT& r, UINT dpi) {
    return {Scaled(r.left, dpi), Scaled(r.top, dpi), Scaled(r.right, dpi), Scaled(r.bottom, dpi)};
}

// Whether the system's code page is the program's own (a Simplified Chinese
// system): its fonts then show the program's text as they are.
bool ChineseSystem();
// A font asked for the program's text: on another system, for GB2312's
// characters, which the system's own dialog font may lack (an English one
// has no Chinese glyphs unless the system links it to a font that has).
void ForTheProgramsText(LOGFONTW& font);

// The form's font at dpi: the system's dialog font (DEFAULT_GUI_FONT) itself
// at the system's DPI on a Chinese system, the same face at the same point
// size at any other DPI, asked for Chinese on any other system (kept for
// the rest of the run).
HFONT FormFont(UINT dpi);

// A picture drawn for 96 DPI, scaled to dpi with a smoothing filter; empty
// at 96 DPI, where the picture itself is meant.
UniqueBitmap ScaledPicture(HBITMAP picture, UINT dpi);
// A region of the 96-DPI layout, scaled to dpi; the region itself (taken
// over) at 96 DPI.
UniqueRegion ScaledRegion(UniqueRegion region, UINT dpi);

}  // namespace tabrino
