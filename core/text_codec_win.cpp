#include <windows.h>

#include "text_codec.h"
#include "wide_text.h"

namespace tabrino {

bool TableToUtf8(const std::string& in, std::string& out) {
    WideText w;
    return ToWideText(kTextCodePage, true, in, w) && FromWideText(CP_UTF8, true, w, out);
}

bool Utf8ToTable(const std::string& in, std::string& out) {
    WideText w;
    return ToWideText(CP_UTF8, true, in, w) && FromWideText(kTextCodePage, true, w, out);
}

std::string TableToConsole(const std::string& in) {
    UINT console = GetConsoleOutputCP();
    // No console (the window runs the companion so): the table's own bytes,
    // which the window reads back as they are.
    if (console == 0) return in;
    WideText w;
    std::string out;
    if (!ToWideText(kTextCodePage, false, in, w) || !FromWideText(console, false, w, out))
        return in;
    return out;
}

}  // namespace tabrino
