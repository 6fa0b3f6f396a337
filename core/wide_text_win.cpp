/*
 * Carries text between byte strings and UTF-16 through ToWideText and FromWideText, which call
 * Windows twice: once to measure, once to fill. The short functions after them only fix the code
 * page and strictness, GBK for text and UTF-8 for paths. Except for Narrow, these drop the result
 * flag, so a failed conversion comes back as empty text.
 */
#include "wide_text.h"

#include <windows.h>

namespace tabrino {

bool ToWideText(unsigned codePage, bool strict, const std::string& in, WideText& out) {
    out = WideText();
    // Windows treats a length of 0 as an error, so empty text is answered before the call.
    if (in.empty()) return true;
    const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
    const int size = static_cast<int>(in.size());
    const int n = MultiByteToWideChar(codePage, flags, in.data(), size, nullptr, 0);
    if (n <= 0) return false;
    std::vector<wchar_t> buf(static_cast<std::size_t>(n));
    if (MultiByteToWideChar(codePage, flags, in.data(), size, buf.data(), n) != n) return false;
    out = WideText(buf.data(), buf.size());
    return true;
}

bool FromWideText(unsigned codePage, bool strict, const WideText& in, std::string& out) {
    out.clear();
    if (in.empty()) return true;
    const int size = static_cast<int>(in.size());
    const bool utf8 = codePage == CP_UTF8;
    // Windows refuses both the no-best-fit flag and the used-default pointer for UTF-8, so they
    // are given only for other code pages.
    const DWORD flags = (strict && !utf8) ? WC_NO_BEST_FIT_CHARS : 0;
    BOOL usedDefault = FALSE;
    BOOL* used = utf8 ? nullptr : &usedDefault;
    const int n = WideCharToMultiByte(codePage, flags, in.c_str(), size, nullptr, 0, nullptr, used);
    if (n <= 0) return false;
    out.resize(static_cast<std::size_t>(n));
    // A strict conversion that fell back on the default character counts as failed, and its text
    // is cleared.
    if (WideCharToMultiByte(codePage, flags, in.c_str(), size, &out[0], n, nullptr, used) != n ||
        (strict && usedDefault)) {
        out.clear();
        return false;
    }
    return true;
}

WideText::WideText(const wchar_t* chars, std::size_t length) {
    // A null chars with npos gives empty text; with a given length, chars must hold at least that
    // many characters.
    if (length == std::string::npos) length = chars ? std::char_traits<wchar_t>::length(chars) : 0;
    chars_.assign(chars, chars + length);
    chars_.push_back(L'\0');
}

WideText Wide(const std::string& text) {
    WideText wide;
    ToWideText(kTextCodePage, false, text, wide);
    return wide;
}

bool Narrow(const WideText& wide, std::string& text) {
    return FromWideText(kTextCodePage, true, wide, text);
}

std::string NarrowShown(const WideText& wide) {
    std::string text;
    FromWideText(kTextCodePage, false, wide, text);
    return text;
}

WideText WidePath(const std::string& path) {
    WideText wide;
    ToWideText(CP_UTF8, false, path, wide);
    return wide;
}

std::string PathFromWide(const WideText& wide) {
    std::string path;
    FromWideText(CP_UTF8, false, wide, path);
    return path;
}

std::string PathShown(const std::string& path) {
    return NarrowShown(WidePath(path));
}

}  // namespace tabrino
