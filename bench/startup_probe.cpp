// Starts two programs in turn, many times, and measures for each start the
// time from CreateProcess until the program's first top-level window is
// visible, and the process's peak working set once its start has settled
// (300 ms later). Prints the medians and the ratios of the first program's to
// the second's.
//   startup_probe.exe RUNS PROGRAM.exe BASELINE.exe
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Sample {
    double ms = 0;
    double peakMb = 0;
};

struct Find {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK Visible(HWND hwnd, LPARAM lp) {
    auto* f = reinterpret_cast<Find*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid == f->pid && IsWindowVisible(hwnd) && GetWindow(hwnd, GW_OWNER) == nullptr) {
        f->found = hwnd;
        return FALSE;
    }
    return TRUE;
}

bool Start(const std::string& exe, Sample& out) {
    std::string dir = exe.substr(0, exe.find_last_of("\\/"));
    std::string line = "\"" + exe + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    LARGE_INTEGER freq, t0, t1;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t0);
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si, &pi)) {
        return false;
    }
    Find f = {pi.dwProcessId, nullptr};
    for (int i = 0; i < 20000 && f.found == nullptr; ++i) {
        EnumWindows(Visible, reinterpret_cast<LPARAM>(&f));
        if (f.found == nullptr) Sleep(1);
    }
    QueryPerformanceCounter(&t1);
    Sleep(300);
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(pi.hProcess, &pmc, sizeof pmc);
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    out.ms = static_cast<double>(t1.QuadPart - t0.QuadPart) * 1000.0 / static_cast<double>(freq.QuadPart);
    out.peakMb = static_cast<double>(pmc.PeakWorkingSetSize) / (1024.0 * 1024.0);
    Sleep(200);
    return f.found != nullptr;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: startup_probe RUNS PROGRAM.exe BASELINE.exe\n");
        return 1;
    }
    const int runs = std::atoi(argv[1]);
    const std::string exes[2] = {argv[2], argv[3]};
    std::vector<double> ms[2], mb[2];
    Sample warm;
    Start(exes[0], warm);  // one start of each first, not counted: a warm cache
    Start(exes[1], warm);
    for (int r = 0; r < runs; ++r) {
        for (int k = 0; k < 2; ++k) {
            const int which = (r % 2 == 0) ? k : 1 - k;  // alternate who goes first
            Sample s;
            if (!Start(exes[which], s)) {
                std::fprintf(stderr, "%s showed no window\n", exes[which].c_str());
                return 2;
            }
            ms[which].push_back(s.ms);
            mb[which].push_back(s.peakMb);
        }
    }
    const double m0 = Median(ms[0]), m1 = Median(ms[1]), p0 = Median(mb[0]), p1 = Median(mb[1]);
    std::printf("%d starts each, alternating\n", runs);
    std::printf("%-40s shown after %7.1f ms (median), peak working set %6.2f MB\n", exes[0].c_str(), m0, p0);
    std::printf("%-40s shown after %7.1f ms (median), peak working set %6.2f MB\n", exes[1].c_str(), m1, p1);
    std::printf("ratios: start-up %.2fx, peak working set %.2fx\n", m0 / m1, p0 / p1);
    return 0;
}
