#include "text_codec.h"

#include "code_page.h"

namespace tabrino {

std::uint32_t Utf8CodePointAt(const std::string& utf8, std::size_t at, std::size_t& length) {
    const auto b = static_cast<unsigned char>(utf8[at]);
    std::uint32_t cp = b;
    length = 1;
    if (b >= 0xF0) {
        cp = b & 0x07;
        length = 4;
    } else if (b >= 0xE0) {
        cp = b & 0x0F;
        length = 3;
    } else if (b >= 0xC0) {
        cp = b & 0x1F;
        length = 2;
    }
    if (length > utf8.size() - at) length = utf8.size() - at;
    for (std::size_t k = 1; k < length; ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(utf8[at + k]) & 0x3F);
    }
    return cp;
}

std::string TableToUtf8OrQuestionMarks(const std::string& in) {
    std::string out;
    if (TableToUtf8(in, out)) return out;
    // Character by character: whole characters where they convert.
    out.clear();
    for (std::size_t i = 0; i < in.size();) {
        const std::size_t n = CharLength(in, i);
        std::string piece;
        out += TableToUtf8(in.substr(i, n), piece) ? piece : "?";
        i += n;
    }
    return out;
}

}  // namespace tabrino
