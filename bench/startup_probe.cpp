// Starts several programs in turn, many times, and measures for each start:
// the time from CreateProcess until the program's first top-level window is
// visible ("shown"), the time until its main thread first waits for input with
// nothing left to do ("ready": the first frame painted and the work posted
// behind it done), and the process's peak working set once its start has
// settled (300 ms after it was ready). Prints the medians of each program and
// the ratios of each program's to the next one's.
//   startup_probe.exe RUNS PROGRAM.exe FLOOR.exe [BASELINE.exe ...]
#include <windows.h>

#include <psapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

struct Sample {
    double shownMs = 0;
    double readyMs = 0;
    double peakMb = 0;
};

// A visible window of the program's first thread that nobody owns. Only
// that thread's windows are asked about, so the polling itself adds little
// to the window system's load while the program starts.
BOOL CALLBACK Visible(HWND hwnd, LPARAM lp) {
    if (IsWindowVisible(hwnd) && GetWindow(hwnd, GW_OWNER) == nullptr) {
        *reinterpret_cast<HWND*>(lp) = hwnd;
        return FALSE;
    }
    return TRUE;
}

double MsSince(const LARGE_INTEGER& t0) {
    LARGE_INTEGER freq, t1;
    QueryPerformanceFrequency(&freq);
    QueryPerformanceCounter(&t1);
    return static_cast<double>(t1.QuadPart - t0.QuadPart) * 1000.0 /
           static_cast<double>(freq.QuadPart);
}

bool Start(const std::string& exe, Sample& out) {
    std::string dir = exe.substr(0, exe.find_last_of("\\/"));
    std::string line = "\"" + exe + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    LARGE_INTEGER t0;
    QueryPerformanceCounter(&t0);
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si,
                        &pi)) {
        return false;
    }
    HWND found = nullptr;
    for (int i = 0; i < 20000 && found == nullptr; ++i) {
        EnumThreadWindows(pi.dwThreadId, Visible, reinterpret_cast<LPARAM>(&found));
        if (found == nullptr) Sleep(1);
    }
    out.shownMs = MsSince(t0);
    // Idle once shown: its message queue is empty, the first paint included.
    WaitForInputIdle(pi.hProcess, 10000);
    out.readyMs = std::max(MsSince(t0), out.shownMs);
    Sleep(300);
    PROCESS_MEMORY_COUNTERS pmc = {};
    pmc.cb = sizeof pmc;
    GetProcessMemoryInfo(pi.hProcess, &pmc, sizeof pmc);
    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 5000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    out.peakMb = static_cast<double>(pmc.PeakWorkingSetSize) / (1024.0 * 1024.0);
    Sleep(200);
    return found != nullptr;
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty()      ? 0
           : v.size() % 2 ? v[v.size() / 2]
                          : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: startup_probe RUNS PROGRAM.exe FLOOR.exe [BASELINE.exe ...]\n");
        return 1;
    }
    const int runs = std::atoi(argv[1]);
    const std::vector<std::string> exes(argv + 2, argv + argc);
    const size_t n = exes.size();
    std::vector<std::vector<Sample>> samples(n);
    Sample warm;
    for (const std::string& exe : exes) Start(exe, warm);  // one start each first, not counted
    for (int r = 0; r < runs; ++r) {
        for (size_t k = 0; k < n; ++k) {
            // Each run starts with another program, so none is always first
            // after the one before it.
            const size_t which = (k + static_cast<size_t>(r)) % n;
            Sample s;
            if (!Start(exes[which], s)) {
                std::fprintf(stderr, "%s showed no window\n", exes[which].c_str());
                return 2;
            }
            samples[which].push_back(s);
        }
    }
    // Each round's program against the next one in the same round: drift of
    // the machine over the run (it is shared) cancels out of these.
    std::vector<std::vector<double>> paired(n);
    for (size_t k = 0; k + 1 < n; ++k) {
        for (int r = 0; r < runs; ++r) {
            paired[k].push_back(samples[k][static_cast<size_t>(r)].shownMs /
                                samples[k + 1][static_cast<size_t>(r)].shownMs);
        }
    }
    std::vector<Sample> median(n);
    for (size_t k = 0; k < n; ++k) {
        std::vector<double> shown, ready, peak;
        for (const Sample& s : samples[k]) {
            shown.push_back(s.shownMs);
            ready.push_back(s.readyMs);
            peak.push_back(s.peakMb);
        }
        median[k] = {Median(shown), Median(ready), Median(peak)};
    }
    std::printf("%d starts each, taking turns; medians\n", runs);
    std::printf("%-18s %10s %10s %16s\n", "program", "shown ms", "ready ms", "peak working set");
    for (size_t k = 0; k < n; ++k) {
        std::printf("%-18s %10.1f %10.1f %13.2f MB\n", BaseName(exes[k]).c_str(), median[k].shownMs,
                    median[k].readyMs, median[k].peakMb);
    }
    for (size_t k = 0; k + 1 < n; ++k) {
        const std::string pair = BaseName(exes[k]) + " / " + BaseName(exes[k + 1]);
        std::printf(
            "%-34s shown %.2fx (round by round %.2fx), ready %.2fx, peak working set %.2fx\n",
            pair.c_str(), median[k].shownMs / median[k + 1].shownMs, Median(paired[k]),
            median[k].readyMs / median[k + 1].readyMs, median[k].peakMb / median[k + 1].peakMb);
    }
    return 0;
}
