// How a text link looks in this program's windows: blue, another blue while
// the pointer is over it, with the hand pointer.
#pragma once

#include <windows.h>

namespace tabrino {

constexpr COLORREF kLinkColour = 0x00FF0000;
constexpr COLORREF kLinkHotColour = 0x00C56A31;

// Follows the pointer over a link window: hot while the pointer is over it,
// repainted as it comes and goes. True when msg was one of those.
inline bool TrackLinkHover(HWND hwnd, UINT msg, bool& hot) {
    if (msg == WM_MOUSEMOVE && !hot) {
        hot = true;
        TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, hwnd, 0};
        TrackMouseEvent(&tme);
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
    }
    if (msg == WM_MOUSELEAVE) {
        hot = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
    }
    return msg == WM_MOUSEMOVE;
}

}  // namespace tabrino
