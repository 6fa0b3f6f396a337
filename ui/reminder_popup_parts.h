// What the reminder pop-up's painted parts share with the rest of it.
#pragma once

#include <windows.h>

namespace tabrino {
namespace popup_parts {

inline constexpr char kSnoozeText[] = "稍后提醒";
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
}  // namespace tabrino
