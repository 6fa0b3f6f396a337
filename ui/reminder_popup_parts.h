// What the reminder pop-up's painted parts share with the rest of it.
#pragma once

#include <windows.h>

namespace tabrino {
namespace popup_parts {

inline constexpr char kSnoozeText[] = "稍后提醒";
// The due time of a late reminder: quieter than the link beside it.
inline constexpr COLORREF kDueColour = 0x00606060;

}  // namespace popup_parts
}  // namespace tabrino
