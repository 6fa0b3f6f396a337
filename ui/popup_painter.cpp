#include "popup_painter.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dpi.h"
#include "resource_ids.h"
#include "window_text.h"

namespace tabrino {

using namespace popup_parts;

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

void PopupPainter::Load(HINSTANCE instance) {
    if (!background_) {
        background_.reset(LoadBitmapW(instance, MAKEINTRESOURCEW(IDB_POPUP_BACKGROUND)));
    }
}

HGDIOBJ PopupPainter::FontOf(HWND control) const {
    const auto own = reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0));
    return own != nullptr ? own : textFont_.get();
}

void PopupPainter::ScaleTo(UINT dpi) {
    if (dpi == scaledDpi_ && (textFont_ || ChineseSystem())) return;
    scaled_ = ScaledPicture(background_.get(), dpi);
    textFont_.reset();
    if (dpi != kBaseDpi || !ChineseSystem()) {
        // The system font's 16-pixel cell and weight at 100%, in the form's
        // face, which scales.
        LOGFONTW lf = {};
        GetObjectW(GetStockObject(DEFAULT_GUI_FONT), sizeof lf, &lf);
        lf.lfHeight = Scaled(16, dpi);
        lf.lfWidth = 0;
        lf.lfWeight = FW_BOLD;
        ForTheProgramsText(lf);
        textFont_.reset(CreateFontIndirectW(&lf));
    }
    scaledDpi_ = dpi;
}

void PopupPainter::Background(HDC dc, int originX, int originY, const RECT& area) const {
    if (highContrast_) {
        FillRect(dc, &area, GetSysColorBrush(COLOR_WINDOW));
        return;
    }
    BITMAP bm = {};
    if (!Picture() || !GetObjectW(Picture(), sizeof bm, &bm) || bm.bmWidth <= 0 ||
        bm.bmHeight <= 0) {
        FillRect(dc, &area, GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    const UniqueDc mem(CreateCompatibleDC(dc));
    const SelectedObject selected(mem.get(), Picture());
    // Tiled from the window's top-left corner; (originX, originY) is where the
    // painted window lies in the pop-up.
    for (int ty = 0; ty < area.bottom + originY; ty += bm.bmHeight) {
        for (int tx = 0; tx < area.right + originX; tx += bm.bmWidth) {
            BitBlt(dc, tx - originX, ty - originY, bm.bmWidth, bm.bmHeight, mem.get(), 0, 0,
                   SRCCOPY);
        }
    }
}

void PopupPainter::Sentence(HWND label, int originX, int originY, COLORREF colour) const {
    const PaintDc paint(label);
    const HDC dc = paint.get();
    RECT rc;
    GetClientRect(label, &rc);
    // No background of its own: the pop-up's picture shows through.
    Background(dc, originX, originY, rc);
    const std::string text = WindowText(label);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour);
    const SelectedObject font(dc, FontOf(label));
    DrawTextGbk(dc, text, rc, DT_LEFT | DT_TOP | DT_WORDBREAK | DT_NOPREFIX);
}

void PopupPainter::CornerText(HWND popup, HWND link, const char* text, COLORREF colour,
                              bool readable) const {
    const PaintDc paint(link);
    const HDC dc = paint.get();
    RECT rc;
    GetClientRect(link, &rc);
    RECT at;
    GetWindowRect(link, &at);
    MapWindowPoints(nullptr, popup, reinterpret_cast<POINT*>(&at), 2);
    Background(dc, at.left, at.top, rc);
    SetBkMode(dc, TRANSPARENT);
    const SelectedObject font(dc, FontOf(link));
    if (!readable) {
        SetTextColor(dc, colour);
        DrawTextGbk(dc, text, rc, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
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
        DrawTextGbk(dc, text, rc, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
        RestoreDC(dc, saved);
        top = bottom;
    }
}

}  // namespace tabrino
