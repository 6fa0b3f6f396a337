// The main window (form 窗口): inputs for a new schedule, the list of all
// schedules, the check timer, the start-at-login box and the maker's link.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "autostart.h"
#include "dialog_keys.h"
#include "hotkey.h"
#include "hotkey_choice.h"
#include "list_view_rows.h"
#include "main_form.h"
#include "reminder_text.h"
#include "schedule_list.h"
#include "schedule_table.h"
#include "sync_schedule.h"
#include "tray_icon.h"
#include "unique_handle_win.h"
#include "window_object.h"
#include "window_timer.h"

namespace tabrino {

class MainWindow : public WindowBase<MainWindow>, private MainForm {
public:
    static constexpr UINT_PTR kCheckTimer = 1;
    // Fires once the first frame is drawn: a timer's message comes only
    // when nothing is left to paint.
    static constexpr UINT_PTR kFirstFrameTimer = 2;
    // Timers 3 to 5 are the sync's (SyncSchedule).
    // The tray icon tried again while the notification area is not ready.
    static constexpr UINT_PTR kTrayRetryTimer = 6;

    // The steps of the creation handler that belong to start-up, and the
    // services the window uses from the rest of the program.
    struct Hooks {
        // Ends the process when another instance runs.
        std::function<void(HWND)> singleInstanceGuard;
        // Creates the table or begins opening it; `ready` is called (from
        // any thread) once the open can be finished without waiting, and the
        // list is filled then. Commands that need the table before that wait
        // for it.
        std::function<void(std::function<void()> ready)> openScheduleTable;
        // Opens the reminder pop-up; 1 when it opened, 0 when one was open
        // already.
        std::function<int(const ReminderRequest& request)> openReminderPopup;
        // Brings the reminder pop-up, when one is up, to the keyboard (the
        // hotkey does, after showing the window).
        std::function<bool()> reminderPopupToKeyboard;
        // Whether the start-at-login shortcut exists (ticks 选择框1 at start),
        // asked quickly for the first frame and then of the shell, which
        // writes it (the box follows when the two differ).
        std::function<bool()> autostartPresent;
        std::function<bool()> autostartPresentAsShellSays;
        // The click on 选择框1 with the box's new state, and the hotkey the
        // shortcut is to carry (ShortcutHotkey); the box shows whether the
        // shortcut is there afterwards.
        std::function<AutostartResult(bool checked, const std::string& hotkey)> toggleAutostart;
        // Runs when the window has been finally destroyed.
        std::function<void()> destroyed;
        // The companion that syncs (tabrino-cli.exe beside the program) and
        // the table's path, which it is given.
        std::string syncCompanion;
        std::string tablePath;
    };

    MainWindow(ScheduleTable& table, Hooks hooks);
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Creates the window, hidden; its creation handler runs inside.
    bool Create(HINSTANCE instance);

    // The window-wide keys (Enter, Esc, Tab), looked at before the focused
    // control sees them. True when the message was handled here.
    bool PreTranslate(const MSG& msg);

    // The command handlers.
    void AddSchedule();
    void DeleteSelectedSchedule();
    // "修改…": the dialog for the schedule picked, and its change.
    void EditSchedule(const Schedule& key);
    // F2 on the list: the same for the selected row.
    void EditSelectedRow();
    void ShowScheduleDetails();
    // The list's menu at the pointer, or from the keyboard (Shift+F10, the
    // menu key) at the selected row.
    void ListContextMenu(bool fromKeyboard = false);
    // Gives the selected schedule one of the repeats of the menu "重复"
    // (a recurrence::Preset, as an int to keep this header light).
    void SetSelectedRepeat(int preset);
    void OpenMakerAddress();
    void ShowMainWindow();
    void MinimiseToTray();
    void OnTrayCallback(LPARAM mouseMessage);
    void ToggleAutostart();
    // "稍后提醒" from the pop-up: the schedule again, minutes from now, as the
    // add command would store it; the list is rebuilt while the window is
    // there. False when the table did not take it.
    bool AddSnoozedSchedule(const Schedule& raised, int minutes);
    bool InTray() const { return tray_ && tray_->Present(); }
    // "同步设置…" and "设置热键…" from the tray menu.
    void OpenSyncSettings();
    void OpenHotkeySettings();

private:
    friend class WindowBase<MainWindow>;
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    void Detached();
    // The list and the maker's link, subclassed.
    LRESULT ListMessage(HWND list, UINT msg, WPARAM wp, LPARAM lp);
    LRESULT LinkMessage(HWND link, UINT msg, WPARAM wp, LPARAM lp);

    // The form's controls and what the window adds to them.
    void CreateControls();
    void InitMainWindow();
    void AfterFirstFrame();
    void ReleaseOnDestroy();
    void AddTooltips();
    void OnCommand(int id, int code);
    LRESULT OnNotify(const NMHDR& header);
    LRESULT OnCtlColorStatic(HDC dc, HWND control);
    void OnTimer(UINT_PTR id);
    DateTime DateBoxValue() const;
    // What the sync's schedule is told of the window.
    SyncSchedule::Hooks SyncHooks();
    // The tray's tip: the program's name and the sync's line.
    std::string TrayTip() const;
    // The table could not be opened: said once, and adds are not offered.
    void TellTableUnavailable();
    // The table was found cut short and its original kept: said once.
    void TellTableWasCut();
    // The box after a change aimed at the schedule of the list's menu: none
    // when done, "该日程已不存在。" when it had gone, `failed` when refused.
    void TellChangeOutcome(ChangeOutcome outcome, const char* failed);

    ScheduleTable& table_;
    Hooks hooks_;
    UniqueWindow tooltip_;
    DialogKeys keys_;
    ListViewRows rows_;
    // The schedule selected when the list's menu last opened.
    std::optional<Schedule> menuTarget_;
    // 时钟_循环, the check timer: a reminder check at every tick.
    WindowTimer 时钟_循环{kCheckTimer, CheckPeriod::kNormal};
    // A raised schedule the table would not let go, kept between checks.
    UnremovedReminders unremoved_;
    // What the check keeps between ticks to skip a tick with nothing to do.
    ListState listState_;
    std::unique_ptr<TrayIcon> tray_;
    // The window icon's file, read when the window first goes to the tray.
    std::vector<std::uint8_t> iconFile_;
    ShowHotkey hotkey_;
    // The hotkey chosen (Ctrl+A unless another or none), and whether
    // another program held it at start (said once, after the first frame).
    HotkeyChoice hotkeyChoice_;
    bool hotkeyBusy_ = false;
    UINT taskbarCreated_ = 0;
    bool linkHot_ = false;
    // Why the table could not be opened; empty while it is fine.
    std::string tableTrouble_;
    HWND lastFocus_ = nullptr;
    // The sync with a calendar server, when one is set up.
    SyncSchedule sync_;
};

}  // namespace tabrino
