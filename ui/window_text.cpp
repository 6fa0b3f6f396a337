#include "window_text.h"

#include <vector>

namespace tabrino {

std::string WindowText(HWND hwnd) {
    const int n = GetWindowTextLengthA(hwnd);
    if (n <= 0) return std::string();
    std::vector<char> buf(static_cast<std::size_t>(n) + 1);
    const int got = GetWindowTextA(hwnd, buf.data(), n + 1);
    return std::string(buf.data(), static_cast<std::size_t>(got > 0 ? got : 0));
}

}  // namespace tabrino
