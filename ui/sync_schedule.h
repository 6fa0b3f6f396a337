// When the window syncs with the calendar server, and what it says of it:
// at start (the first reminder check waiting for it, a few seconds at most),
// every few minutes, a few seconds after a change here, on waking, and at
// once with new settings; one run of the companion at a time, and another
// asked for meanwhile runs after it. A refused login pauses syncing until
// the settings change. The line the tray's tip shows is kept here, and with
// the window as a property where tools that watch the program read it.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "sync_runner.h"
#include "sync_settings_dialog.h"

namespace tabrino {

class SyncSchedule {
public:
    // The window's timers and message it uses.
    static constexpr UINT_PTR kSoonTimer = 3;
    static constexpr UINT_PTR kPeriodTimer = 4;
    static constexpr UINT_PTR kFirstWaitTimer = 5;
    static constexpr UINT kDoneMessage = WM_APP + 4;

    struct Hooks {
        std::string companion;  // tabrino-cli.exe beside the program
        std::string tablePath;
        // After every run, on the window's thread: what it brought in shows.
        std::function<void()> ran;
        // The tray's line changed (empty: no sync).
        std::function<void(const std::string& line)> lineChanged;
        // The first check is to wait for the first sync, and may run now.
        std::function<void()> firstCheckHeld;
        std::function<void()> firstCheckReleased;
    };

    explicit SyncSchedule(Hooks hooks) : hooks_(std::move(hooks)) {}
    ~SyncSchedule();
    SyncSchedule(const SyncSchedule&) = delete;
    SyncSchedule& operator=(const SyncSchedule&) = delete;

    // At the window's start, with the settings file's text: the first sync
    // when one is set up. True when the first check is to wait for it.
    bool Begin(HWND window, const std::string& iniText);
    // A change here: synced delayMs from now.
    void Soon(int delayMs);
    // The window's timer; false when it is none of these.
    bool OnTimer(UINT_PTR id);
    // The companion's run has ended (kDoneMessage).
    void Done();
    // 同步设置… closed with outcome.
    void SettingsChanged(SyncSetupOutcome outcome);
    // The window is going: a sync under way finishes or stops at its next
    // request.
    void End();

    const std::string& line() const { return line_; }

private:
    bool SetUp() const;
    void Start();
    void ReleaseFirstCheck();
    void ShowLine(const std::string& line);

    Hooks hooks_;
    HWND window_ = nullptr;
    SyncRunner runner_;
    // The companion's run, written by the runner's thread before it posts.
    SyncRun run_;
    std::string line_;
    ATOM lineAtom_ = 0;
    bool paused_ = false;  // the login was refused
    bool again_ = false;   // asked for while one ran
    bool firstCheckHeld_ = false;
};

}  // namespace tabrino
