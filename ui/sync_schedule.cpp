#include "sync_schedule.h"

#include "clock.h"
#include "code_page.h"
#include "file_io.h"
#include "sync_report.h"
#include "sync_settings.h"
#include "wide_text.h"

namespace tabrino {
namespace {

// The regular sync's period: five minutes, unless TABRINO_SYNC_SECONDS
// says otherwise.
UINT PeriodMs() {
    wchar_t digits[12] = L"";
    const DWORD n = GetEnvironmentVariableW(L"TABRINO_SYNC_SECONDS", digits, 12);
    long seconds = 0;
    for (DWORD i = 0; i < n && i < 12 && digits[i] >= L'0' && digits[i] <= L'9'; ++i) {
        seconds = seconds * 10 + (digits[i] - '0');
    }
    return static_cast<UINT>(seconds > 0 && seconds <= 86400 ? seconds : 300) * 1000;
}

}  // namespace

SyncSchedule::~SyncSchedule() {
    End();
}

bool SyncSchedule::Begin(HWND window, const std::string& iniText) {
    window_ = window;
    if (ReadSyncSettings(iniText, hooks_.tablePath).url.empty()) return false;
    // So that a reminder another computer delivered is not raised here
    // again.
    firstCheckHeld_ = true;
    if (hooks_.firstCheckHeld) hooks_.firstCheckHeld();
    SetTimer(window_, kFirstWaitTimer, 5000, nullptr);
    SetTimer(window_, kPeriodTimer, PeriodMs(), nullptr);
    Start();
    return true;
}

bool SyncSchedule::SetUp() const {
    std::string ini;
    ReadSmallFile(RealFileSystem(), SettingsPathBeside(hooks_.tablePath), ini);
    return !ReadSyncSettings(ini, hooks_.tablePath).url.empty();
}

void SyncSchedule::Soon(int delayMs) {
    if (paused_ || window_ == nullptr || !SetUp()) return;
    SetTimer(window_, kSoonTimer, static_cast<UINT>(delayMs), nullptr);
}

bool SyncSchedule::OnTimer(UINT_PTR id) {
    switch (id) {
    case kSoonTimer:
        KillTimer(window_, kSoonTimer);
        Start();
        return true;
    case kPeriodTimer:
        Start();
        return true;
    case kFirstWaitTimer:
        ReleaseFirstCheck();
        return true;
    default:
        return false;
    }
}

void SyncSchedule::Start() {
    if (paused_ || !SetUp()) return;
    if (runner_.Busy()) {
        again_ = true;
        return;
    }
    const HWND window = window_;
    SyncRun* run = &run_;
    // The companion reports its result as one line of JSON, which the
    // window reads by its kind, whatever the words around it.
    const bool started =
        runner_.Start(hooks_.companion, {"--table", hooks_.tablePath, "sync", "--report=json"},
                      std::string(), [window, run](const SyncRun& r) {
                          *run = r;
                          PostMessageW(window, kDoneMessage, 0, 0);
                      });
    if (!started) {
        run_ = SyncRun();
        Done();
    }
}

void SyncSchedule::Done() {
    runner_.Finish();
    const SyncReport report = ReadSyncRun(run_.exitCode, run_.output, LocalNow());
    if (hooks_.ran) hooks_.ran();
    // A refused login is not tried again with the same settings.
    paused_ = report.loginRefused;
    ShowLine(report.line);
    ReleaseFirstCheck();
    if (again_ && !paused_) {
        again_ = false;
        Start();
    }
}

void SyncSchedule::SettingsChanged(SyncSetupOutcome outcome) {
    if (outcome == SyncSetupOutcome::kUnchanged) return;
    // New settings are tried at once; without any, syncing stops.
    paused_ = false;
    KillTimer(window_, kPeriodTimer);
    KillTimer(window_, kSoonTimer);
    if (outcome == SyncSetupOutcome::kStopped) {
        runner_.Stop(2000);
        ShowLine("");
        return;
    }
    SetTimer(window_, kPeriodTimer, PeriodMs(), nullptr);
    Start();
}

void SyncSchedule::ReleaseFirstCheck() {
    KillTimer(window_, kFirstWaitTimer);
    if (!firstCheckHeld_) return;
    firstCheckHeld_ = false;
    if (hooks_.firstCheckReleased) hooks_.firstCheckReleased();
}

void SyncSchedule::ShowLine(const std::string& line) {
    line_ = line;
    if (hooks_.lineChanged) hooks_.lineChanged(line);
    if (lineAtom_ != 0) GlobalDeleteAtom(lineAtom_);
    lineAtom_ = line.empty() ? 0 : GlobalAddAtomW(Wide(CutToWidth(line, 250)).c_str());
    SetPropW(window_, L"TabrinoSyncLine",
             reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(lineAtom_)));
}

void SyncSchedule::End() {
    runner_.Stop(2000);
    if (window_ != nullptr) {
        RemovePropW(window_, L"TabrinoSyncLine");
        KillTimer(window_, kPeriodTimer);
        KillTimer(window_, kSoonTimer);
        KillTimer(window_, kFirstWaitTimer);
    }
    if (lineAtom_ != 0) GlobalDeleteAtom(lineAtom_);
    lineAtom_ = 0;
    window_ = nullptr;
}

}  // namespace tabrino
