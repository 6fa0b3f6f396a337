#include <windows.h>

#include "text_codec.h"

namespace tabrino {
namespace {

bool ToWide(UINT codePage, DWORD flags, const std::string& in, std::wstring& out) {
    out.clear();
    if (in.empty()) return true;
    const int n =
        MultiByteToWideChar(codePage, flags, in.data(), static_cast<int>(in.size()), nullptr, 0);
    if (n <= 0) return false;
    out.resize(static_cast<std::size_t>(n));
    return MultiByteToWideChar(codePage, flags, in.data(), static_cast<int>(in.size()), &out[0],
                               n) == n;
}

// strict: fails when a character has no counterpart (no best fit, no "?").
bool FromWide(UINT codePage, bool strict, const std::wstring& in, std::string& out) {
    out.clear();
    if (in.empty()) return true;
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = (strict && !utf8) ? WC_NO_BEST_FIT_CHARS : 0;
    BOOL usedDefault = FALSE;
    BOOL* used = (strict && !utf8) ? &usedDefault : nullptr;
    const int n = WideCharToMultiByte(codePage, flags, in.data(), static_cast<int>(in.size()),
                                      nullptr, 0, nullptr, used);
    if (n <= 0) return false;
    out.resize(static_cast<std::size_t>(n));
    if (WideCharToMultiByte(codePage, flags, in.data(), static_cast<int>(in.size()), &out[0], n,
                            nullptr, used) != n) {
        return false;
    }
    return !usedDefault;
}

}  // namespace

bool TableToUtf8(const std::string& in, std::string& out) {
    std::wstring w;
    return ToWide(CP_ACP, MB_ERR_INVALID_CHARS, in, w) && FromWide(CP_UTF8, true, w, out);
}

bool Utf8ToTable(const std::string& in, std::string& out) {
    std::wstring w;
    return ToWide(CP_UTF8, MB_ERR_INVALID_CHARS, in, w) && FromWide(CP_ACP, true, w, out);
}

std::string TableToConsole(const std::string& in) {
    UINT console = GetConsoleOutputCP();
    if (console == 0) console = CP_ACP;
    std::wstring w;
    std::string out;
    if (!ToWide(CP_ACP, 0, in, w) || !FromWide(console, false, w, out)) return in;
    return out;
}

}  // namespace tabrino
