// What a waiting program costs: starts each program given, lets it settle,
// and measures the processor time its process uses over SECONDS of waiting,
// as a share of one core. With --raise COMPANION, it then has the companion
// add a schedule that is due at once and measures the processor time the
// program's window thread spends from there until its reminder pop-up
// exists: the check that finds the schedule (with the list rebuilt for the
// change) and the pop-up's creation (the chime's own thread is not counted).
//   idle_probe.exe SECONDS PROGRAM.exe [--raise COMPANION.exe] ...
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kRaiseRounds = 5;

double Seconds(const FILETIME& kernel, const FILETIME& user) {
    const auto value = [](const FILETIME& f) {
        return (static_cast<unsigned long long>(f.dwHighDateTime) << 32 | f.dwLowDateTime) / 1e7;
    };
    return value(kernel) + value(user);
}

double CpuSeconds(HANDLE process) {
    FILETIME created, ended, kernel, user;
    return GetProcessTimes(process, &created, &ended, &kernel, &user) ? Seconds(kernel, user) : -1;
}

// The same for one thread: the window's, without the chime's.
double ThreadCpuSeconds(HANDLE thread) {
    FILETIME created, ended, kernel, user;
    return GetThreadTimes(thread, &created, &ended, &kernel, &user) ? Seconds(kernel, user) : -1;
}

BOOL CALLBACK FindVisible(HWND hwnd, LPARAM lp) {
    if (IsWindowVisible(hwnd) && GetWindow(hwnd, GW_OWNER) == nullptr) {
        *reinterpret_cast<HWND*>(lp) = hwnd;
        return FALSE;
    }
    return TRUE;
}

struct PopupSearch {
    DWORD pid;
    bool found;
    HWND popup;
};

BOOL CALLBACK FindPopup(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<PopupSearch*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char cls[64] = "";
    GetClassNameA(hwnd, cls, sizeof cls);
    if (pid == s->pid && std::string(cls) == "TabrinoReminderPopup") {
        s->found = true;
        s->popup = hwnd;
        return FALSE;
    }
    return TRUE;
}

// Starts command in dir; its output, if any, goes nowhere.
bool Run(const std::string& command, const std::string& dir, PROCESS_INFORMATION& pi) {
    std::string line = command;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    const HANDLE nul =
        CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    &inherit, OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = si.hStdOutput = si.hStdError = nul;
    const bool ok = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr,
                                   dir.c_str(), &si, &pi) != 0;
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: idle_probe SECONDS PROGRAM.exe [--raise COMPANION.exe] ...\n");
        return 1;
    }
    const int seconds = std::atoi(argv[1]);
    for (int i = 2; i < argc; ++i) {
        const std::string exe = argv[i];
        std::string companion;
        if (i + 2 < argc && std::string(argv[i + 1]) == "--raise") {
            companion = argv[i + 2];
            i += 2;
        }
        const std::string dir = exe.substr(0, exe.find_last_of("\\/"));
        PROCESS_INFORMATION pi = {};
        if (!Run("\"" + exe + "\"", dir, pi)) {
            std::printf("%s: could not be started\n", exe.c_str());
            continue;
        }
        HWND shown = nullptr;
        for (int k = 0; k < 30000 && shown == nullptr; ++k) {
            EnumThreadWindows(pi.dwThreadId, FindVisible, reinterpret_cast<LPARAM>(&shown));
            if (shown == nullptr) Sleep(1);
        }
        WaitForInputIdle(pi.hProcess, 10000);
        // The table opened, the list filled, the tooltips made.
        Sleep(5000);
        const double before = CpuSeconds(pi.hProcess);
        Sleep(static_cast<DWORD>(seconds) * 1000);
        const double waited = CpuSeconds(pi.hProcess) - before;
        std::printf("%-60s waiting: %6.3f s of CPU in %d s (%5.2f %% of a core)", exe.c_str(),
                    waited, seconds, 100.0 * waited / seconds);
        if (!companion.empty()) {
            // Several rounds, each pop-up closed before the next add: one
            // round's figure moves by the scheduler's 10 ms ticks.
            std::vector<double> rounds;
            for (int round = 0; round < kRaiseRounds; ++round) {
                PROCESS_INFORMATION add = {};
                const double start = ThreadCpuSeconds(pi.hThread);
                if (!Run("\"" + companion + "\" add 到了 2000-01-01", dir, add)) break;
                WaitForSingleObject(add.hProcess, 60000);
                CloseHandle(add.hThread);
                CloseHandle(add.hProcess);
                PopupSearch s = {pi.dwProcessId, false, nullptr};
                for (int k = 0; k < 20000 && !s.found; ++k) {
                    EnumWindows(FindPopup, reinterpret_cast<LPARAM>(&s));
                    if (!s.found) Sleep(1);
                }
                // Between the add and the pop-up the program only waits for
                // its next tick, which costs what waiting costs.
                if (!s.found) break;
                rounds.push_back((ThreadCpuSeconds(pi.hThread) - start) * 1000.0);
                PostMessageA(s.popup, WM_CLOSE, 0, 0);
                for (int k = 0; k < 10000 && IsWindow(s.popup); ++k) Sleep(1);
                Sleep(500);
            }
            std::sort(rounds.begin(), rounds.end());
            std::printf("; the check that raises: %6.1f ms of the window's thread (median of %d)",
                        rounds.empty() ? -1.0 : rounds[rounds.size() / 2],
                        static_cast<int>(rounds.size()));
        }
        std::printf("\n");
        std::fflush(stdout);
        TerminateProcess(pi.hProcess, 0);
        WaitForSingleObject(pi.hProcess, 5000);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    return 0;
}
