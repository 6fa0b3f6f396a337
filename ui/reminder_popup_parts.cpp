// The reminder pop-up's painted parts: its background, the sentence, the
// texts in its lower corners (the due time of a late reminder, and the
// 稍后提醒 link with its menu).
#include "reminder_popup.h"

#include <algorithm>
#include <cmath>

#include "control_ids.h"
#include "link_style.h"
#include "menu_at_cursor.h"
#include "reminder_popup_parts.h"
#include "window_text.h"

namespace tabrino {

using namespace popup_parts;

void ReminderPopup::PaintBackground(HDC dc, int originX, int originY, const RECT& area) const {
    BITMAP bm = {};
    if (!background_ || !GetObjectA(background_.get(), sizeof bm, &bm) || bm.bmWidth <= 0 ||
        bm.bmHeight <= 0) {
        FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    const UniqueDc mem(CreateCompatibleDC(dc));
    const SelectedObject selected(mem.get(), background_.get());
    // Tiled from the window's top-left corner; (originX, originY) is where the
    // painted window lies in the pop-up.
    for (int ty = 0; ty < area.bottom + originY; ty += bm.bmHeight) {
        for (int tx = 0; tx < area.right + originX; tx += bm.bmWidth) {
            BitBlt(dc, tx - originX, ty - originY, bm.bmWidth, bm.bmHeight, mem.get(), 0, 0,
                   SRCCOPY);
        }
    }
}

void ReminderPopup::PaintLabel(HWND label) {
    const PaintDc paint(label);
    const HDC dc = paint.get();
    RECT rc;
    GetClientRect(label, &rc);
    // No background of its own: the pop-up's picture shows through.
    PaintBackground(dc, 15, 37, rc);
    const std::string text = WindowText(label);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, labelColour_);
    const SelectedObject font(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(label, WM_GETFONT, 0, 0)));
    DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &rc,
              DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
}

LRESULT CALLBACK ReminderPopup::LabelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    ReminderPopup* self = From(GetParent(hwnd));
    if (self == nullptr) return DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_PAINT:
        self->PaintLabel(hwnd);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_LBUTTONDOWN:
        // Every press opens the newest link; the pop-up stays as it is.
        self->hooks_.openLink(self->state_.link);
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

namespace {

double Luminance(COLORREF c) {
    const auto channel = [](int v) {
        const double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(GetRValue(c)) + 0.7152 * channel(GetGValue(c)) +
           0.0722 * channel(GetBValue(c));
}

}  // namespace

double popup_parts::Contrast(COLORREF a, COLORREF b) {
    const double x = Luminance(a), y = Luminance(b);
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

COLORREF popup_parts::ReadableOn(COLORREF background, COLORREF preferred) {
    if (Contrast(preferred, background) >= kReadableContrast) return preferred;
    const COLORREF black = RGB(0, 0, 0), white = RGB(255, 255, 255);
    return Contrast(black, background) >= Contrast(white, background) ? black : white;
}

void ReminderPopup::PaintCornerText(HWND link, const char* text, COLORREF colour, bool readable) {
    const PaintDc paint(link);
    const HDC dc = paint.get();
    RECT rc;
    GetClientRect(link, &rc);
    RECT at;
    GetWindowRect(link, &at);
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&at), 2);
    PaintBackground(dc, at.left, at.top, rc);
    SetBkMode(dc, TRANSPARENT);
    const SelectedObject font(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(link, WM_GETFONT, 0, 0)));
    if (!readable) {
        SetTextColor(dc, colour);
        DrawTextA(dc, text, -1, &rc, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        return;
    }
    // The picture under the text runs in horizontal bands (the light face,
    // the edge of the blue strip, the strip's gradient): each band of rows
    // gets the colour that reads on it, so no part of a glyph fades into
    // the strip.
    for (int top = 0; top < rc.bottom;) {
        const COLORREF ink = ReadableOn(GetPixel(dc, 0, top), colour);
        int bottom = top + 1;
        while (bottom < rc.bottom && ReadableOn(GetPixel(dc, 0, bottom), colour) == ink) ++bottom;
        const int saved = SaveDC(dc);
        IntersectClipRect(dc, 0, top, rc.right, bottom);
        SetTextColor(dc, ink);
        DrawTextA(dc, text, -1, &rc, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        RestoreDC(dc, saved);
        top = bottom;
    }
}

void ReminderPopup::SnoozeMenu() {
    if (closing_ || menuOpen_ || !offerSnooze_) return;
    // The menu closes on a click elsewhere only when its owner is in front.
    SetForegroundWindow(hwnd_);
    menuOpen_ = true;
    const SnoozeChoice* c = kSnoozeChoices;
    const int command = MenuAtCursor(hwnd_,
                                     {{static_cast<UINT>(c[0].command), c[0].caption},
                                      {static_cast<UINT>(c[1].command), c[1].caption},
                                      {static_cast<UINT>(c[2].command), c[2].caption},
                                      {static_cast<UINT>(c[3].command), c[3].caption}},
                                     TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY);
    menuOpen_ = false;
    // No choice, or the display time ran out meanwhile: the pop-up goes on
    // as it was (or has gone).
    if (command == 0 || closing_ || !IsOpen()) return;
    int minutes = 0;
    for (const SnoozeChoice& c : kSnoozeChoices) {
        if (c.command == command) minutes = c.minutes;
    }
    if (minutes == 0) return;
    if (hooks_.snooze && hooks_.snooze(state_.scheduleName, minutes)) {
        CloseReminderPopup();
        return;
    }
    // Not stored: say so and leave the reminder on screen.
    MessageBoxA(hwnd_, "稍后提醒失败，日程未能保存。", "提示", MB_TASKMODAL | MB_ICONERROR);
}

LRESULT CALLBACK ReminderPopup::SnoozeLinkProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    ReminderPopup* self = From(GetParent(hwnd));
    if (self == nullptr) return DefWindowProcA(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_PAINT:
        // The due line is drawn like the link, but it is no link.
        if (hwnd == self->标签_原定) {
            self->PaintCornerText(hwnd, self->state_.dueLine.c_str(), kDueColour, true);
        } else {
            self->PaintCornerText(hwnd, kSnoozeText,
                                  self->snoozeHot_ ? kLinkHotColour : kLinkColour);
        }
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
        if (hwnd == self->标签_稍后提醒) TrackLinkHover(hwnd, msg, self->snoozeHot_);
        return 0;
    case WM_LBUTTONUP:
        if (hwnd == self->标签_稍后提醒) self->SnoozeMenu();
        return 0;
    default:
        return DefWindowProcA(hwnd, msg, wp, lp);
    }
}

}  // namespace tabrino
