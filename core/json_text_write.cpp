// Writing JSON texts, apart from the reading: the window reads the sync's
// result and never writes one.
#include <cstdint>

#include "json_text.h"

#include "text_codec.h"

namespace tabrino {
namespace {

// \uXXXX for a UTF-16 unit. (Written by hand: printf's formatting brings
// some 20 KB of the C library into a program that links it.)
std::string Escaped(unsigned unit) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 15];
    return out;
}

}  // namespace

std::string JsonString(const std::string& utf8) {
    std::string out = "\"";
    for (std::size_t i = 0; i < utf8.size();) {
        std::size_t n = 0;
        std::uint32_t cp = Utf8CodePointAt(utf8, i, n);
        i += n;
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp >= 0x20 && cp < 0x7F) {
            out += static_cast<char>(cp);
        } else if (cp >= 0x10000) {
            cp -= 0x10000;
            out += Escaped(0xD800 + (cp >> 10));
            out += Escaped(0xDC00 + (cp & 0x3FF));
        } else {
            out += Escaped(cp);
        }
    }
    return out + "\"";
}

}  // namespace tabrino
