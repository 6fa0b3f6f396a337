// tabrino-cli: the command-line companion over the window's table.
#ifdef _WIN32
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>
#else
#include <time.h>
#endif

#include <cstdio>
#include <string>
#include <vector>

#include "cli.h"
#include "product.h"
#include "program_location.h"
#include "table_password.h"
#include "text_codec.h"

using namespace tabrino;

namespace {

void WriteLine(std::FILE* to, const std::string& tableText) {
    const std::string shown = TableToConsole(tableText) + "\n";
    std::fwrite(shown.data(), 1, shown.size(), to);
}

bool ReadWhole(const std::string& path, std::string& bytes) {
    if (path == "-") {
        bytes.clear();
        char buf[65536];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, stdin)) > 0) bytes.append(buf, n);
        return !std::ferror(stdin);
    }
    // stdio rather than streams: no locale machinery in the program.
    std::FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr) return false;
    bytes.clear();
    char buf[65536];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, in)) > 0) bytes.append(buf, n);
    const bool ok = !std::ferror(in);
    std::fclose(in);
    return ok;
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
    if (path == "-") {
        return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
               std::fflush(stdout) == 0;
    }
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (out == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    return std::fclose(out) == 0 && written;
}

#ifdef _WIN32
DateTime FromSystemTime(const SYSTEMTIME& st) {
    DateTime t;
    DateTime::FromParts(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, t);
    return t;
}

// The arguments as typed, each in the table's code page (the ANSI code
// page), with a mark where a character has no place in it.
std::vector<CliArgument> Arguments() {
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
#else
DateTime FromTm(const struct tm& tm) {
    DateTime t;
    DateTime::FromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        tm.tm_sec > 59 ? 59 : tm.tm_sec, t);
    return t;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    CliEnvironment env;
    env.fs = &RealFileSystem();
    env.password = TablePassword();
    env.readFile = ReadWhole;
    env.writeFile = WriteWhole;
    env.out = [](const std::string& line) { WriteLine(stdout, line); };
    env.err = [](const std::string& line) { WriteLine(stderr, line); };
#ifdef _WIN32
    (void)argc;
    (void)argv;
    // Files and exports are bytes; nothing is translated on the way.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    env.defaultTable = TablePath(ProgramDirectory());
    env.now = [] {
        SYSTEMTIME st;
        GetLocalTime(&st);
        return FromSystemTime(st);
    };
    env.nowUtc = [] {
        SYSTEMTIME st;
        GetSystemTime(&st);
        return FromSystemTime(st);
    };
    env.utcToLocal = [](DateTime utc, DateTime& local) {
        const SYSTEMTIME u = {static_cast<WORD>(utc.Year()),
                              static_cast<WORD>(utc.Month()),
                              0,
                              static_cast<WORD>(utc.Day()),
                              static_cast<WORD>(utc.Hour()),
                              static_cast<WORD>(utc.Minute()),
                              static_cast<WORD>(utc.Second()),
                              0};
        SYSTEMTIME l;
        if (!SystemTimeToTzSpecificLocalTime(nullptr, &u, &l)) return false;
        local = FromSystemTime(l);
        return true;
    };
    const std::vector<CliArgument> args = Arguments();
#else
    const std::string dir = ProgramDirectory();
    env.defaultTable = (dir.empty() ? std::string(".") : dir) + "/" + kTableFileName;
    env.now = [] {
        const time_t now = time(nullptr);
        struct tm tm;
        localtime_r(&now, &tm);
        return FromTm(tm);
    };
    env.nowUtc = [] {
        const time_t now = time(nullptr);
        struct tm tm;
        gmtime_r(&now, &tm);
        return FromTm(tm);
    };
    env.utcToLocal = [](DateTime utc, DateTime& local) {
        struct tm tm = {};
        tm.tm_year = utc.Year() - 1900;
        tm.tm_mon = utc.Month() - 1;
        tm.tm_mday = utc.Day();
        tm.tm_hour = utc.Hour();
        tm.tm_min = utc.Minute();
        tm.tm_sec = utc.Second();
        const time_t t = timegm(&tm);
        struct tm out;
        if (t == static_cast<time_t>(-1) || localtime_r(&t, &out) == nullptr) return false;
        local = FromTm(out);
        return true;
    };
    // The console speaks UTF-8; the table, GBK.
    std::vector<CliArgument> args;
    for (int i = 1; i < argc; ++i) {
        CliArgument a;
        a.raw = argv[i];
        a.representable = Utf8ToTable(a.raw, a.text);
        if (!a.representable) a.text = a.raw;
        args.push_back(a);
    }
#endif
    return RunCli(args, env);
}
