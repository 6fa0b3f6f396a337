/*
 * Converts whole strings between GBK and UTF-8 through iconv, with one descriptor opened and
 * closed per call so that no conversion state outlives it.
 */
#include <iconv.h>

#include <cerrno>
#include <vector>

#include "text_codec.h"

namespace tabrino {
namespace {

bool Convert(const char* to, const char* from, const std::string& in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Four bytes of room per input byte: a two-byte GBK character gets eight. The spare 16 keep
    // the buffer non-empty when in is empty.
    std::vector<char> buf(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.data());
    std::size_t srcLeft = in.size();
    char* dst = buf.data();
    std::size_t dstLeft = buf.size();
    const std::size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
    // The second iconv call, with a null source, writes out whatever the converter still holds;
    // out changes only when both calls succeed.
    const bool ok = r != static_cast<std::size_t>(-1) && srcLeft == 0 &&
                    iconv(cd, nullptr, nullptr, &dst, &dstLeft) != static_cast<std::size_t>(-1);
    iconv_close(cd);
    if (ok) out.assign(buf.data(), static_cast<std::size_t>(dst - buf.data()));
    return ok;
}

}  // namespace

bool TableToUtf8(const std::string& in, std::string& out) {
    return Convert("UTF-8", "GBK", in, out);
}

bool Utf8ToTable(const std::string& in, std::string& out) {
    return Convert("GBK", "UTF-8", in, out);
}

std::string TableToConsole(const std::string& in) {
    return TableToUtf8OrQuestionMarks(in);
}

}  // namespace tabrino
