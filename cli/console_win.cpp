#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include "console.h"
#include "text_codec.h"

namespace tabrino {

// The arguments as typed, each in the table's code page (the ANSI code
// page), with a mark where a character has no place in it.
std::vector<CliArgument> ConsoleArguments(int, char**) {
    std::vector<CliArgument> args;
    int n = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wide == nullptr) return args;
    for (int i = 1; i < n; ++i) {
        CliArgument a;
        const int len = lstrlenW(wide[i]);
        BOOL usedDefault = FALSE;
        const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide[i], len, nullptr, 0,
                                             nullptr, &usedDefault);
        a.text.resize(static_cast<std::size_t>(size > 0 ? size : 0));
        if (size > 0) {
            WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide[i], len, &a.text[0], size,
                                nullptr, &usedDefault);
        }
        a.representable = !usedDefault;
        a.raw = a.text;
        args.push_back(a);
    }
    LocalFree(wide);
    return args;
}

void BinaryStandardStreams() {
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

void WriteConsoleLine(std::FILE* to, const std::string& tableText) {
    const std::string shown = TableToConsole(tableText) + "\n";
    std::fwrite(shown.data(), 1, shown.size(), to);
}

}  // namespace tabrino
