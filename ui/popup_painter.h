// The reminder pop-up's picture and what is drawn over it: the tiled
// background, the sentence, and the texts in its lower corners (the 稍后提醒
// link and the due time of a late reminder) in colours that read there.
#pragma once

#include <windows.h>

#include "unique_handle_win.h"

namespace tabrino {
namespace popup_parts {

inline constexpr char kSnoozeText[] = "稍后提醒";
// The title its picture shows and the close button's name, for a screen
// reader (neither is drawn from text).
inline constexpr char kTitle[] = "提示信息";
inline constexpr char kCloseName[] = "关闭";
// The due time of a late reminder: quieter than the link beside it.
inline constexpr COLORREF kDueColour = 0x00606060;
// The contrast a text needs on its background to be read (WCAG's 4.5:1).
inline constexpr double kReadableContrast = 4.5;

// The contrast ratio of two colours, 1 to 21, by their relative luminance.
double Contrast(COLORREF a, COLORREF b);
// The colour to draw text in on background: preferred when it reads there,
// else black or white, whichever reads better.
COLORREF ReadableOn(COLORREF background, COLORREF preferred);

}  // namespace popup_parts

class PopupPainter {
public:
    // The background picture, from the program's resources, once.
    void Load(HINSTANCE instance);
    // The picture as it is drawn at dpi (scaled, but for 96 DPI), and the
    // texts' font there.
    void ScaleTo(UINT dpi);
    // The pop-up's texts are drawn in the device context's own font at 96
    // DPI on a Chinese system (null here); else in a bold font of that size
    // scaled, since the system's bitmap font does not grow with the display
    // (and elsewhere may have no Chinese glyphs).
    HFONT TextFont() const { return static_cast<HFONT>(textFont_.get()); }
    // In a high-contrast theme: the window colour instead of the picture.
    void SetHighContrast(bool on) { highContrast_ = on; }
    bool inHighContrast() const { return highContrast_; }
    // The background under area of a window that lies at (originX, originY)
    // in the pop-up, tiled from the pop-up's top-left corner; the face
    // colour when there is no picture, the window colour in high contrast.
    void Background(HDC dc, int originX, int originY, const RECT& area) const;
    // The sentence control at (originX, originY): its text word-wrapped in
    // colour, with no background of its own.
    void Sentence(HWND label, int originX, int originY, COLORREF colour) const;
    // A corner text of the pop-up popup, in one line. readable: each band of
    // the picture under it gets a colour that reads there (ReadableOn)
    // instead of colour throughout.
    void CornerText(HWND popup, HWND control, const char* text, COLORREF colour,
                    bool readable) const;

private:
    HBITMAP Picture() const { return scaled_ ? scaled_.get() : background_.get(); }
    // The control's own font, else TextFont().
    HGDIOBJ FontOf(HWND control) const;

    UniqueBitmap background_;
    UniqueBitmap scaled_;
    UniqueGdiObject textFont_;
    UINT scaledDpi_ = 96;
    bool highContrast_ = false;
};

}  // namespace tabrino
