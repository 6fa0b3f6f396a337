// How a text link looks in this program's windows: blue, another blue while
// the pointer is over it, with the hand pointer.
#pragma once

#include <windows.h>

namespace tabrino {

constexpr COLORREF kLinkColour = 0x00FF0000;
constexpr COLORREF kLinkHotColour = 0x00C56A31;

}  // namespace tabrino
