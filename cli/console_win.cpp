#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#include <wincred.h>

#include <cstdint>
#include <cstdlib>

#include "console.h"
#include "text_codec.h"
#include "wide_text.h"

namespace tabrino {

// The arguments as typed (UTF-16, whatever the system's code page), each in
// the table's code page with a mark where a character has no place in it,
// and as a path (UTF-8).
std::vector<CliArgument> ConsoleArguments(int, char**) {
    std::vector<CliArgument> args;
    int n = 0;
    // The array and its strings are one block, so the single LocalFree below releases them all. A
    // failed split returns an empty list, just as if no arguments were given.
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wide == nullptr) return args;
    for (int i = 1; i < n; ++i) {
        CliArgument a;
        const WideText typed(wide[i]);
        a.representable = Narrow(typed, a.text);
        if (!a.representable) a.text = NarrowShown(typed);
        // Built from the wide text, not from a.text, so a file name keeps characters the table's
        // code page lacks.
        a.raw = PathFromWide(typed);
        args.push_back(a);
    }
    LocalFree(wide);
    return args;
}

std::FILE* OpenFile(const std::string& path, const char* mode) {
    return _wfopen(WidePath(path).c_str(), WidePath(mode).c_str());
}

std::string PathAsTableText(const std::string& path) {
    return PathShown(path);
}

void BinaryStandardStreams() {
    // In text mode the C runtime would write each LF as CR LF and take Ctrl+Z as the end of input.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

bool ReadHiddenLine(const std::string& prompt, std::string& line) {
    // CONIN$ reaches the console even when standard input is redirected.
    const HANDLE in =
        CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
    if (in == INVALID_HANDLE_VALUE) return false;
    DWORD mode = 0;
    bool ok = GetConsoleMode(in, &mode) != 0;
    if (ok) {
        // Echo off before the prompt: nothing typed once it shows is shown.
        SetConsoleMode(in, (mode | ENABLE_LINE_INPUT) & ~static_cast<DWORD>(ENABLE_ECHO_INPUT));
        std::fputs(prompt.c_str(), stderr);
        std::fflush(stderr);
        std::wstring typed;
        wchar_t buf[256];
        DWORD n = 0;
        // A long line comes in pieces: 300 characters plus CR LF arrive as 256, then 46.
        while ((ok = ReadConsoleW(in, buf, 256, &n, nullptr) != 0) && n > 0) {
            typed.append(buf, n);
            if (typed.find(L'\n') != std::wstring::npos) break;
        }
        // The mode belongs to the console, not this process, so it is put back even when reading
        // failed.
        SetConsoleMode(in, mode);
        std::fputs("\n", stderr);
        const std::size_t end = typed.find_first_of(L"\r\n");
        if (end != std::wstring::npos) typed.resize(end);
        // The bytes the window's settings would give the program (GBK).
        BOOL lost = FALSE;
        // The first call measures, the second fills. Without the no-best-fit flag a lookalike
        // could silently replace a character; with it, lost is set and the result is false. A bare
        // Enter gives size 0: an empty line, still true.
        const int size =
            WideCharToMultiByte(kTextCodePage, WC_NO_BEST_FIT_CHARS, typed.data(),
                                static_cast<int>(typed.size()), nullptr, 0, nullptr, &lost);
        line.assign(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
        if (size > 0) {
            WideCharToMultiByte(kTextCodePage, WC_NO_BEST_FIT_CHARS, typed.data(),
                                static_cast<int>(typed.size()), &line[0], size, nullptr, &lost);
        }
        SecureZeroMemory(&typed[0], typed.size() * sizeof(wchar_t));
        SecureZeroMemory(buf, sizeof buf);
        ok = ok && !lost;
    }
    CloseHandle(in);
    return ok;
}

void WriteConsoleLine(std::FILE* to, const std::string& tableText) {
    const std::string shown = TableToConsole(tableText) + "\n";
    std::fwrite(shown.data(), 1, shown.size(), to);
}

bool SyncStopRequested() {
    // The handle is inherited from the window that started the sync.
    static const HANDLE event = [] {
        char digits[24] = "";
        const DWORD n =
            GetEnvironmentVariableA("TABRINO_SYNC_STOP", digits, sizeof digits);  // ASCII
        // Zero means unset or empty, and a value too long for the buffer returns the size it
        // needs; either way there is no event.
        if (n == 0 || n >= sizeof digits) return HANDLE(nullptr);
        return reinterpret_cast<HANDLE>(
            static_cast<std::uintptr_t>(std::strtoull(digits, nullptr, 10)));
    }();
    // A zero timeout only polls, so the caller never waits here.
    return event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

}  // namespace tabrino
