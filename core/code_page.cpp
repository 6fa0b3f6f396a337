#include "code_page.h"

namespace tabrino {

std::size_t FindOnCharBoundary(const std::string& text, const std::string& needle) {
    if (needle.empty()) return 0;
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) {
        if (text.compare(i, needle.size(), needle) == 0) return i;
    }
    return std::string::npos;
}

std::string CutToWidth(const std::string& value, std::size_t width) {
    if (value.size() <= width) return value;
    std::size_t end = 0;
    while (end < value.size()) {
        const std::size_t len = CharLength(value, end);
        // With width 3, two two-byte characters are cut to 2 bytes, since 2 + 2 exceeds 3.
        if (end + len > width) break;
        end += len;
    }
    return value.substr(0, end);
}

std::vector<std::string> Split(const std::string& text, char by) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find(by, at);
        parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return parts;
        at = end + 1;
    }
}

}  // namespace tabrino
