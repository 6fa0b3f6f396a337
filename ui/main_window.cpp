#include "main_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include "clock.h"
#include "code_page.h"
#include "control_ids.h"
#include "dpi.h"
#include "edit_dialog.h"
#include "file_io.h"
#include "hotkey_dialog.h"
#include "kept_reminders.h"
#include "link_style.h"
#include "menu_at_cursor.h"
#include "message_box.h"
#include "product.h"
#include "recurrence.h"
#include "repeat_presets.h"
#include "resource_bytes.h"
#include "sync_report.h"
#include "sync_settings.h"
#include "sync_settings_dialog.h"
#include "tooltips.h"
#include "web_address.h"
#include "window_object.h"
#include "window_text.h"

namespace tabrino {

using namespace controls;

namespace {

const char kClassName[] = "TabrinoMainWindow";
// Private messages: the deferred destruction of "退出".
constexpr UINT kMsgDestroy = WM_APP + 1;
// The table's key has been derived: finish the open and fill the list.
constexpr UINT kMsgTableReady = WM_APP + 3;
// The companion's sync has ended; its result is in syncRun_.
constexpr UINT kMsgSyncDone = WM_APP + 4;
// The regular sync's period: five minutes, unless TABRINO_SYNC_SECONDS
// says otherwise.
UINT SyncPeriodMs() {
    wchar_t digits[12] = L"";
    const DWORD n = GetEnvironmentVariableW(L"TABRINO_SYNC_SECONDS", digits, 12);
    long seconds = 0;
    for (DWORD i = 0; i < n && i < 12 && digits[i] >= L'0' && digits[i] <= L'9'; ++i) {
        seconds = seconds * 10 + (digits[i] - '0');
    }
    return static_cast<UINT>(seconds > 0 && seconds <= 86400 ? seconds : 300) * 1000;
}

}  // namespace

MainWindow::MainWindow(ScheduleTable& table, Hooks hooks)
    : table_(table), hooks_(std::move(hooks)) {}

MainWindow::~MainWindow() = default;

bool MainWindow::Create(HINSTANCE instance) {
    return RegisterMainFormClass(instance, kClassName, Procedure) &&
           CreateMainFormWindow(instance, kClassName, kMainWindowTitle, this) != nullptr;
}

void MainWindow::Detached() {
    if (hooks_.destroyed) hooks_.destroyed();
}

LRESULT MainWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        CreateControls();
        InitMainWindow();
        MinimiseToTray();  // not minimised yet: nothing happens
        return 0;
    case WM_MOVE:
        MinimiseToTray();
        return 0;
    case WM_DPICHANGED:
        // Moved to a monitor of another scaling: laid out again for it, where
        // the system proposes.
        ScaleMainForm(hwnd_, *this, LOWORD(wp), reinterpret_cast<const RECT*>(lp));
        return 0;
    case TrayIcon::kCallbackMessage:
        OnTrayCallback(lp);
        return 0;
    case kMsgTableReady:
        if (table_.IsOpen()) {
            RefreshScheduleList(table_, rows_);
            // Listed, but no change could be made safely: said at once.
            if (table_.ReadsWithoutLock()) {
                TellTableUnavailable();
                return 0;
            }
        } else {
            TellTableUnavailable();
            return 0;
        }
        // Reminders the last run could not put back at its end come back
        // now, and are raised as late ones.
        if (TakeBackKeptReminders(table_, RealFileSystem(), hooks_.tablePath) > 0) {
            RefreshScheduleList(table_, rows_);
        }
        // A cut table is mended once its original is kept beside it, so the
        // user is told once, not at every start.
        if (table_.OpenedCut() && !table_.KeepDamagedCopy().empty() && table_.Repair()) {
            TellTableWasCut();
        }
        return 0;
    case kMsgDestroy:
        DestroyWindow(hwnd_);
        return 0;
    case kMsgSyncDone:
        SyncDone();
        return 0;
    case WM_POWERBROADCAST:
        // Awake again: the network may take a moment to come back.
        if (wp == PBT_APMRESUMEAUTOMATIC || wp == PBT_APMRESUMESUSPEND) SyncSoon(10000);
        return TRUE;
    case WM_HOTKEY:
        if (hotkey_.Matches(wp)) ShowMainWindow();
        return DefWindowProcW(hwnd_, msg, wp, lp);
    case WM_COMMAND:
        OnCommand(LOWORD(wp), HIWORD(wp));
        return 0;
    case WM_NOTIFY:
        return OnNotify(*reinterpret_cast<const NMHDR*>(lp));
    case WM_TIMER:
        OnTimer(wp);
        return 0;
    case WM_CTLCOLORSTATIC:
        return OnCtlColorStatic(reinterpret_cast<HDC>(wp), reinterpret_cast<HWND>(lp));
    case WM_LBUTTONDOWN: {
        // A press on the background moves the window as its caption would.
        POINT pt = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        ClientToScreen(hwnd_, &pt);
        PostMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(pt.x, pt.y));
        return 0;
    }
    case WM_ACTIVATE:
        // Come back to the control the user left, as a dialog does.
        if (LOWORD(wp) == WA_INACTIVE) {
            const HWND focus = GetFocus();
            if (focus != nullptr && IsChild(hwnd_, focus)) lastFocus_ = focus;
        } else if (!HIWORD(wp) && lastFocus_ != nullptr && IsWindow(lastFocus_)) {
            SetFocus(lastFocus_);
            return 0;
        }
        return DefWindowProcW(hwnd_, msg, wp, lp);
    case WM_DESTROY:
        ReleaseOnDestroy();
        时钟_循环.Unbind(CheckPeriod::kNormal);
        return 0;
    default:
        // A restarted shell has a new taskbar, without our icon.
        if (msg == taskbarCreated_ && taskbarCreated_ != 0) {
            if (InTray()) {
                tray_->AddAgain();
            } else {
                MinimiseToTray();  // one waiting for the notification area
            }
        }
        return DefWindowProcW(hwnd_, msg, wp, lp);
    }
}

void MainWindow::CreateControls() {
    CreateMainForm(hwnd_, *this);
    rows_.Attach(超级列表框);
    keys_.Attach(hwnd_, 按钮_默认, k按钮_默认,
                 {标签_热键, 按钮_默认, 超级链接框, 选择框1, 按钮, 编辑框1, 标签2, 日期框1, 编辑框2,
                  标签1, 超级列表框, 分组框2, 分组框1});
    Subclass<MainWindow, &MainWindow::ListMessage>(超级列表框, this);
    Subclass<MainWindow, &MainWindow::LinkMessage>(超级链接框, this);
    tray_ = std::make_unique<TrayIcon>(hwnd_);
    taskbarCreated_ = RegisterWindowMessageW(L"TaskbarCreated");

    时钟_循环.Bind(hwnd_);
}

void MainWindow::InitMainWindow() {
    if (hooks_.singleInstanceGuard) hooks_.singleInstanceGuard(hwnd_);
    std::string ini;
    ReadSmallFile(RealFileSystem(), SettingsPathBeside(hooks_.tablePath), ini);
    hotkeyChoice_ = HotkeyFromSettings(ini);
    hotkeyBusy_ = hotkeyChoice_.key != 0 &&
                  hotkey_.Register(hwnd_, hotkeyChoice_.key, hotkeyChoice_.modifiers) == 0 &&
                  HotkeyToldBusy(ini) != FormatHotkey(hotkeyChoice_);
    // The key derivation runs beside the rest of the start; the list is
    // filled as soon as it is done, long before the first check.
    if (hooks_.openScheduleTable) {
        const HWND hwnd = hwnd_;
        hooks_.openScheduleTable([hwnd] { PostMessageW(hwnd, kMsgTableReady, 0, 0); });
    }
    if (hooks_.autostartPresent && hooks_.autostartPresent()) {
        SendMessageW(选择框1, BM_SETCHECK, BST_CHECKED, 0);
    }
    SetWindowTextGbk(编辑框2, DefaultTimeOfDayText(LocalNow()));
    // With a sync set up, the first check waits for it (a few seconds at
    // most), so that a reminder another computer delivered is not raised
    // here again.
    if (!ReadSyncSettings(ini).url.empty()) {
        firstCheckHeld_ = true;
        时钟_循环.Set(0);
        SetTimer(hwnd_, kFirstSyncWaitTimer, 5000, nullptr);
        SetTimer(hwnd_, kSyncPeriodTimer, SyncPeriodMs(), nullptr);
        StartSync();
    }
    // What the first frame does not show waits until it is drawn.
    SetTimer(hwnd_, kFirstFrameTimer, 0, nullptr);
}

void MainWindow::AfterFirstFrame() {
    KillTimer(hwnd_, kFirstFrameTimer);
    AddTooltips();
    // Another program holds the hotkey: said once (not at every start), with
    // where to choose another.
    if (hotkeyBusy_) {
        hotkeyBusy_ = false;
        const std::string path = SettingsPathBeside(hooks_.tablePath);
        std::string ini;
        ReadSmallFile(RealFileSystem(), path, ini);
        WriteSmallFile(RealFileSystem(), path,
                       WithHotkey(ini, hotkeyChoice_, FormatHotkey(hotkeyChoice_)));
        const std::string text = "热键 " + FormatHotkey(hotkeyChoice_) +
                                 " 已被其他程序占用。可以在托盘图标菜单的“设置热键…”里另选一个。";
        ShowBox(text.c_str(), "提示", MB_ICONINFORMATION);
    }
    // The shell loads only now; the box shows where the shortcut really is
    // (a Startup folder moved without the settings knowing it).
    if (hooks_.autostartPresentAsShellSays) {
        const bool present = hooks_.autostartPresentAsShellSays();
        const bool ticked = SendMessageW(选择框1, BM_GETCHECK, 0, 0) == BST_CHECKED;
        if (present != ticked) {
            SendMessageW(选择框1, BM_SETCHECK, present ? BST_CHECKED : BST_UNCHECKED, 0);
        }
    }
}

// Before the window goes: nothing of it may stay in the tray, and Ctrl+A
// goes back to the other programs.
void MainWindow::ReleaseOnDestroy() {
    if (tray_) tray_->Set({}, "");
    hotkey_.Release();
    // A sync under way finishes or stops at its next request.
    syncRunner_.Stop(2000);
    RemovePropW(hwnd_, L"TabrinoSyncLine");
    if (syncLineAtom_ != 0) GlobalDeleteAtom(syncLineAtom_);
}

void MainWindow::MinimiseToTray() {
    if (!IsIconic(hwnd_)) {
        KillTimer(hwnd_, kTrayRetryTimer);
        return;
    }
    if (iconFile_.empty()) {
        iconFile_ = IconFileFromResource(
            reinterpret_cast<HINSTANCE>(GetWindowLongPtrW(hwnd_, GWLP_HINSTANCE)), 1);
    }
    // Hidden only with the icon there to bring it back: at login the
    // notification area may not be ready yet, and the icon is tried again
    // every second until it is (the window waits on the taskbar).
    tray_->Set(iconFile_, TrayTip().c_str());
    if (!InTray()) {
        SetTimer(hwnd_, kTrayRetryTimer, 1000, nullptr);
        return;
    }
    KillTimer(hwnd_, kTrayRetryTimer);
    ShowWindow(hwnd_, SW_HIDE);
}

void MainWindow::ShowMainWindow() {
    ShowWindow(hwnd_, SW_SHOW);
    if (IsIconic(hwnd_) || IsZoomed(hwnd_)) ShowWindow(hwnd_, SW_RESTORE);
    RECT r;
    GetWindowRect(hwnd_, &r);
    const int x = (GetSystemMetrics(SM_CXSCREEN) + r.left - r.right) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) + r.top - r.bottom) / 2;
    if (x != r.left || y != r.top) {
        SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    tray_->Set({}, "");
}

void MainWindow::OnTrayCallback(LPARAM mouseMessage) {
    switch (static_cast<UINT>(mouseMessage)) {
    case WM_LBUTTONUP:
        ShowMainWindow();
        break;
    case WM_RBUTTONUP:
    case WM_CONTEXTMENU:
        // "高级"; the choice arrives as WM_COMMAND.
        MenuAtCursor(hwnd_,
                     {{k菜单_显示, "显示"},
                      {k菜单_设置热键, "设置热键…"},
                      {k菜单_同步设置, "同步设置…"},
                      {k菜单_退出, "退出"}},
                     TPM_RIGHTBUTTON, 3);
        break;
    default:
        break;
    }
}

void MainWindow::ToggleAutostart() {
    const bool checked = SendMessageW(选择框1, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (!hooks_.toggleAutostart) return;
    const AutostartResult result = hooks_.toggleAutostart(checked, ShortcutHotkey(hotkeyChoice_));
    if (result == AutostartResult::kNotNamedTabrino) {
        ShowBox("请将本程序名称改为\"Tabrino\"，不然无法设置开机启动。", "提示",
                MB_ICONINFORMATION);
    }
    // A box left ticked over a shortcut that is not there would lie.
    const bool shown = result == AutostartResult::kOn;
    // Setting the box sends no click, so this handler does not run again.
    if (shown != checked)
        SendMessageW(选择框1, BM_SETCHECK, shown ? BST_CHECKED : BST_UNCHECKED, 0);
}

void MainWindow::AddTooltips() {
    tooltip_ = MakeTooltips(hwnd_, {
                                       {超级列表框, "鼠标左键双击/右键可选择相应功能。"},
                                       {编辑框1, "输入日程名称。"},
                                       {编辑框2, "设置提醒时分。"},
                                       {选择框1, "开机自动运行。"},
                                       {日期框1, "选择提醒日期。"},
                                   });
}

bool MainWindow::PreTranslate(const MSG& msg) {
    return keys_.PreTranslate(msg);
}

void MainWindow::OnCommand(int id, int code) {
    switch (id) {
    case k按钮:
    case k按钮_默认:
        if (code == BN_CLICKED) AddSchedule();
        break;
    case k右键_删除:
        DeleteSelectedSchedule();
        break;
    case k右键_修改:
        if (menuTarget_) EditSchedule(Schedule(*menuTarget_));
        break;
    case k右键_不重复:
    case k右键_每天:
    case k右键_工作日:
    case k右键_每周:
    case k右键_每月:
    case k右键_每年:
        SetSelectedRepeat(id - k右键_不重复);
        break;
    case k选择框1:
        if (code == BN_CLICKED) ToggleAutostart();
        break;
    case k菜单_显示:
        ShowMainWindow();
        break;
    case k菜单_同步设置:
        OpenSyncSettings();
        break;
    case k菜单_设置热键:
        OpenHotkeySettings();
        break;
    case k菜单_退出:
        // Destroyed on the next turn of the message loop, after the menu.
        PostMessageW(hwnd_, kMsgDestroy, 0, 0);
        break;
    default:
        break;
    }
}

LRESULT MainWindow::OnNotify(const NMHDR& header) {
    if (header.hwndFrom == 超级列表框 && header.code == NM_RCLICK) ListContextMenu();
    return 0;
}

LRESULT MainWindow::OnCtlColorStatic(HDC dc, HWND control) {
    if (control == 超级链接框) {
        SetTextColor(dc, linkHot_ ? kLinkHotColour : kLinkColour);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    return DefWindowProcW(hwnd_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                          reinterpret_cast<LPARAM>(control));
}

void MainWindow::OnTimer(UINT_PTR id) {
    if (id == kFirstFrameTimer) AfterFirstFrame();
    if (id == kSyncSoonTimer) {
        KillTimer(hwnd_, kSyncSoonTimer);
        StartSync();
    }
    if (id == kSyncPeriodTimer) StartSync();
    if (id == kFirstSyncWaitTimer) ReleaseFirstCheck();
    if (id == kTrayRetryTimer) MinimiseToTray();
    if (id != 时钟_循环.id()) return;
    ReminderHooks hooks;
    hooks.raise = [this](const DueSchedule& schedule) {
        // No tick while the pop-up is being opened.
        时钟_循环.Set(0);
        ReminderRequest request;
        request.name = schedule.name;
        request.timeText = schedule.time;
        request.due = schedule.due;
        request.sentence = ReminderSentence(schedule.name);
        request.colour = kReminderColour;
        request.link = kMakerAddress;
        request.seconds = kReminderSeconds;
        // A reminder that comes late (the program was not running, the
        // computer slept) says when it was due.
        if (schedule.due != EarliestDateTime() && IsLateAt(schedule.due, UtcNow(), UtcToLocal)) {
            request.dueLine = DueLineText(schedule.due, LocalNow());
        }
        return hooks_.openReminderPopup(request) == 1;
    };
    hooks.now = LocalNow;
    hooks.unremoved = &unremoved_;
    hooks.list = &listState_;
    // Never left stopped: after a raise (or a busy pop-up) the usual period
    // runs again, from now.
    const CheckOutcome outcome = ReminderCheck(table_, rows_, hooks);
    if (outcome != CheckOutcome::kNothingDue) 时钟_循环.Set(CheckPeriod::kNormal);
    // A reminder delivered here is gone from the other computers too.
    if (outcome == CheckOutcome::kRaisedAndRemoved) SyncSoon(3000);
}

bool MainWindow::SyncSetUp() const {
    std::string ini;
    ReadSmallFile(RealFileSystem(), SettingsPathBeside(hooks_.tablePath), ini);
    return !ReadSyncSettings(ini).url.empty();
}

void MainWindow::SyncSoon(int delayMs) {
    if (syncPaused_ || !SyncSetUp()) return;
    SetTimer(hwnd_, kSyncSoonTimer, static_cast<UINT>(delayMs), nullptr);
}

void MainWindow::StartSync() {
    if (syncPaused_ || !SyncSetUp()) return;
    if (syncRunner_.Busy()) {
        syncAgain_ = true;
        return;
    }
    const HWND hwnd = hwnd_;
    SyncRun* run = &syncRun_;
    const bool started = syncRunner_.Start(hooks_.syncCompanion,
                                           {"--table", hooks_.tablePath, "sync", "--report=json"},
                                           std::string(), [hwnd, run](const SyncRun& r) {
                                               *run = r;
                                               PostMessageW(hwnd, kMsgSyncDone, 0, 0);
                                           });
    if (!started) {
        syncRun_ = SyncRun();
        SyncDone();
    }
}

void MainWindow::SyncDone() {
    syncRunner_.Finish();
    const SyncReport report = ReadSyncRun(syncRun_.exitCode, syncRun_.output, LocalNow());
    // What it brought in shows at once.
    if (table_.IsOpen()) RefreshScheduleList(table_, rows_);
    // A refused login is not tried again with the same settings.
    syncPaused_ = report.loginRefused;
    syncWorked_ = report.ok;
    ShowSyncLine(report.line);
    ReleaseFirstCheck();
    if (syncAgain_ && !syncPaused_) {
        syncAgain_ = false;
        StartSync();
    }
}

void MainWindow::ReleaseFirstCheck() {
    KillTimer(hwnd_, kFirstSyncWaitTimer);
    if (!firstCheckHeld_) return;
    firstCheckHeld_ = false;
    时钟_循环.Set(CheckPeriod::kNormal);
}

std::string MainWindow::TrayTip() const {
    // The tip holds 62 bytes; the line is cut on a character's boundary.
    return syncLine_.empty() ? std::string("Tabrino") : "Tabrino\n" + CutToWidth(syncLine_, 62 - 8);
}

void MainWindow::ShowSyncLine(const std::string& line) {
    syncLine_ = line;
    if (InTray()) tray_->Set(iconFile_, TrayTip().c_str());
    // Also kept with the window, where tools that watch the program read it.
    if (syncLineAtom_ != 0) GlobalDeleteAtom(syncLineAtom_);
    syncLineAtom_ = line.empty() ? 0 : GlobalAddAtomW(Wide(CutToWidth(line, 250)).c_str());
    SetPropW(hwnd_, L"TabrinoSyncLine",
             reinterpret_cast<HANDLE>(static_cast<UINT_PTR>(syncLineAtom_)));
}

void MainWindow::OpenHotkeySettings() {
    RunHotkeyDialog(hwnd_, hotkeyChoice_, [this](const HotkeyChoice& choice) {
        if (choice.key != 0 && hotkey_.Register(hwnd_, choice.key, choice.modifiers) == 0) {
            // Held by another program: the one before stays.
            hotkey_.Register(hwnd_, hotkeyChoice_.key, hotkeyChoice_.modifiers);
            const std::string text =
                "热键 " + FormatHotkey(choice) + " 已被其他程序占用，请另选一个。";
            ShowBox(text.c_str(), "错误", MB_ICONEXCLAMATION);
            return false;
        }
        if (choice.key == 0) hotkey_.Release();
        hotkeyChoice_ = choice;
        const std::string path = SettingsPathBeside(hooks_.tablePath);
        std::string ini;
        ReadSmallFile(RealFileSystem(), path, ini);
        if (!WriteSmallFile(RealFileSystem(), path, WithHotkey(ini, choice, ""))) {
            ShowBox("热键设置保存失败，下次启动时仍用原来的热键。", "提示", MB_ICONERROR);
        }
        // The start-at-login shortcut carries the hotkey too: written again,
        // so the shell claims the new one (or none) at the next login.
        if (hooks_.toggleAutostart && SendMessageW(选择框1, BM_GETCHECK, 0, 0) == BST_CHECKED &&
            hooks_.toggleAutostart(true, ShortcutHotkey(choice)) != AutostartResult::kOn) {
            ShowBox("开机启动的快捷方式没能随热键更新。", "提示", MB_ICONERROR);
        }
        return true;
    });
}

void MainWindow::OpenSyncSettings() {
    const SyncSetupOutcome outcome =
        RunSyncSettingsDialog(hwnd_, hooks_.syncCompanion, hooks_.tablePath);
    if (outcome == SyncSetupOutcome::kUnchanged) return;
    // New settings are tried at once; without any, syncing stops.
    syncPaused_ = false;
    syncWorked_ = true;
    KillTimer(hwnd_, kSyncPeriodTimer);
    KillTimer(hwnd_, kSyncSoonTimer);
    if (outcome == SyncSetupOutcome::kStopped) {
        syncRunner_.Stop(2000);
        ShowSyncLine("");
        return;
    }
    SetTimer(hwnd_, kSyncPeriodTimer, SyncPeriodMs(), nullptr);
    StartSync();
}

DateTime MainWindow::DateBoxValue() const {
    SYSTEMTIME st = {};
    DateTime t;
    if (SendMessageW(日期框1, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) != GDT_VALID ||
        !DateTime::FromParts(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, t)) {
        return LocalNow();
    }
    return t;
}

void MainWindow::TellTableWasCut() {
    const std::string text = "日程表文件不完整，已读出其中完整的 " +
                             std::to_string(table_.RecordCount()) + " 个日程，原文件已另存。";
    ShowBox(text.c_str(), "提示", MB_ICONINFORMATION);
}

namespace {

// A text with a character the table cannot hold is refused, never stored
// with question marks in its place.
void TellUnsavable(bool name) {
    ShowBox(name ? "日程名称中有无法保存的字符（例如表情符号），请修改后再试。"
                 : "提醒时间中有无法保存的字符（例如表情符号），请修改后再试。",
            "错误", MB_ICONEXCLAMATION);
}

// Why the table could not be opened, in the user's words.
const char* TableTrouble(TableError error) {
    switch (error) {
    case TableError::kWrongPasswordOrAltered:
        return "日程表文件 Date.Edb 无法用现在的密码打开：它是用另一个密码保存的，或者已被改动。";
    case TableError::kDamaged:
        return "日程表文件 Date.Edb 已损坏，无法读出其中的日程。";
    case TableError::kNewerVersion:
        return "日程表文件 Date.Edb 由更新版本的 Tabrino 保存，这个版本无法读取。";
    case TableError::kNotATable:
        return "Date.Edb 不是日程表文件。";
    case TableError::kBusy:
        return "日程表文件 Date.Edb 正被其他程序占用，等待之后仍无法打开。";
    case TableError::kLocksUnsupported:
        return "日程表文件 Date.Edb 所在的位置不支持文件锁定，无法安全地打开。";
    case TableError::kReadOnly:
        return "日程表文件 Date.Edb 是只读的，无法打开修改。";
    case TableError::kNotFound:
        return "无法在程序所在的文件夹里建立日程表文件 Date.Edb。";
    case TableError::kTooLarge:
        return "日程表文件 Date.Edb 大得超出了日程表的可能，无法读取。";
    default:
        return "系统拒绝读取日程表文件 Date.Edb。";
    }
}

}  // namespace

void MainWindow::TellTableUnavailable() {
    // Nothing can be added to a table that is not open: the button goes
    // grey, and Enter says why again.
    const bool listed = table_.ReadsWithoutLock();
    tableTrouble_ =
        std::string(listed ? "日程表文件 Date.Edb 所在的位置不支持文件锁定：其中的日程照常列出，"
                             "但无法安全地修改。"
                           : TableTrouble(table_.LastError())) +
        "\r\n\r\n文件保持原样，在解决之前不能添加日程。解决方法请见《使用说明》的"
        "“日程表打不开时”一节。";
    EnableWindow(按钮, FALSE);
    ShowBox(tableTrouble_.c_str(), "提示", MB_ICONERROR);
}

void MainWindow::AddSchedule() {
    if (!tableTrouble_.empty()) {
        ShowBox(tableTrouble_.c_str(), "提示", MB_ICONERROR);
        return;
    }
    std::string name;
    if (!TypedText(编辑框1, name)) {
        TellUnsavable(true);
        SetFocus(编辑框1);
        return;
    }
    if (name.empty()) {
        ShowBox("请输入日程名称！", "错误", MB_ICONEXCLAMATION);
        SetFocus(编辑框1);
        return;
    }
    std::string typed;
    if (!TypedText(编辑框2, typed)) {
        TellUnsavable(false);
        SetFocus(编辑框2);
        return;
    }
    if (typed.empty()) {
        ShowBox("请输入提醒时间！", "错误", MB_ICONEXCLAMATION);
        SetFocus(编辑框2);
        return;
    }
    const std::string time = ComposeTimeText(DateBoxValue(), typed);
    if (table_.AddRecord(name, time)) {
        SyncSoon(3000);
        ShowBox("日程添加成功！", "提示", MB_ICONINFORMATION);
        RefreshScheduleList(table_, rows_);
    } else {
        ShowBox("日程添加失败！", "提示", MB_ICONERROR);
    }
}

bool MainWindow::AddSnoozedSchedule(const std::string& name, int minutes) {
    if (!table_.AddRecord(name, SnoozeTimeText(LocalNow(), minutes))) return false;
    SyncSoon(3000);
    if (hwnd_ != nullptr && IsWindow(hwnd_)) RefreshScheduleList(table_, rows_);
    return true;
}

void MainWindow::DeleteSelectedSchedule() {
    if (!menuTarget_) {
        ShowBox("请选择要删除的日程！", "错误", MB_ICONEXCLAMATION);
        return;
    }
    // A check may rebuild the list, or move this very series on, while the
    // question is open: what goes is the schedule picked, not a place.
    const Schedule key = *menuTarget_;
    if (ShowBox("删除后无法恢复！\r\n您确定要删除吗？", "提示", MB_YESNO | MB_ICONINFORMATION) !=
        IDYES) {
        return;
    }
    const ChangeOutcome outcome = table_.RemoveSchedule(key);
    if (outcome == ChangeOutcome::kDone) SyncSoon(3000);
    RefreshScheduleList(table_, rows_);
    TellChangeOutcome(outcome, "日程删除失败！");
}

void MainWindow::TellChangeOutcome(ChangeOutcome outcome, const char* failed) {
    if (outcome == ChangeOutcome::kGone) {
        ShowBox("该日程已不存在。", "提示", MB_ICONINFORMATION);
    } else if (outcome == ChangeOutcome::kFailed) {
        ShowBox(failed, "提示", MB_ICONERROR);
    }
}

void MainWindow::ShowScheduleDetails() {
    const int row = rows_.CurrentRow();
    if (row == -1) {
        ShowBox("请选择要显示的日程！", "错误", MB_ICONEXCLAMATION);
        return;
    }
    const std::string name = rows_.CellText(row, 0);
    const std::string time = rows_.CellText(row, 1);
    std::string text = "日程名称：" + name + "\r\n提醒时间：" + time;
    // A series counted on another zone's clock says which; the time above
    // is this computer's.
    const Schedule picked = PickedSchedule(table_, rows_, row);
    SeriesZone zone;
    if (!picked.zone.empty() && ParseSeriesZone(picked.zone, zone)) {
        text += "\r\n时区：" + zone.name;
    }
    ShowBox(text.c_str(), "日程详细", MB_ICONINFORMATION);
}

void MainWindow::ListContextMenu() {
    时钟_循环.Set(0);
    // Whatever happens below, the checks go on, at the period for after
    // the menu.
    struct Resume {
        WindowTimer& timer;
        ~Resume() { timer.Set(CheckPeriod::kAfterMenu); }
    } resume{时钟_循环};
    // The schedule the menu is about, as the user sees it now; a check
    // while the menu or a box is open does not change which one it is.
    const int row = rows_.CurrentRow();
    menuTarget_.reset();
    if (row != -1) menuTarget_ = PickedSchedule(table_, rows_, row);
    // "重复" with the selected schedule's repeat checked; a rule set
    // elsewhere shows as "自定义", checked and not to be chosen. Without a
    // selected schedule whose time reads as one, there is nothing to repeat.
    const bool repeatable =
        menuTarget_ && !(ParseTimeText(menuTarget_->time) == EarliestDateTime());
    const recurrence::Preset current =
        menuTarget_ && !menuTarget_->zone.empty()
            ? recurrence::Preset::kCustom
            : recurrence::PresetOf(menuTarget_ ? menuTarget_->rule : std::string());
    UniqueMenu repeat(CreatePopupMenu());
    UniqueMenu menu(CreatePopupMenu());
    if (!repeat || !menu) return;
    for (int p = 0; p <= static_cast<int>(recurrence::Preset::kYearly); ++p) {
        const auto preset = static_cast<recurrence::Preset>(p);
        const char* text = p == 0 ? "不重复" : recurrence::PresetLabel(preset);
        AppendMenuGbk(
            repeat.get(),
            MF_STRING | (preset == current ? MF_CHECKED : 0) | (repeatable ? 0 : MF_GRAYED),
            static_cast<UINT_PTR>(k右键_不重复 + p), text);
    }
    if (current == recurrence::Preset::kCustom) {
        AppendMenuGbk(repeat.get(), MF_STRING | MF_CHECKED | MF_GRAYED, k右键_自定义,
                      recurrence::PresetLabel(current));
    }
    AppendMenuGbk(menu.get(), MF_STRING | (menuTarget_ ? 0 : MF_GRAYED), k右键_修改, "修改…");
    AppendMenuGbk(menu.get(), MF_STRING, k右键_删除, "删除");
    AppendMenuGbk(menu.get(), MF_POPUP | (row == -1 ? MF_GRAYED : 0),
                  reinterpret_cast<UINT_PTR>(repeat.get()), "重复");
    // The choice arrives as a posted WM_COMMAND, after the period is set.
    ShowMenuAtCursor(hwnd_, menu.get(), TPM_RIGHTBUTTON, 3);
}

void MainWindow::SetSelectedRepeat(int preset) {
    if (!menuTarget_) return;
    const Schedule key = *menuTarget_;
    std::string time, rule;
    // The repeat it has already: nothing to change.
    if (!recurrence::ChooseRepeat(static_cast<recurrence::Preset>(preset), key.time, key.rule, time,
                                  rule, key.zone)) {
        return;
    }
    const ChangeOutcome outcome = table_.ReplaceSchedule(key, time, rule);
    if (outcome == ChangeOutcome::kDone) SyncSoon(3000);
    RefreshScheduleList(table_, rows_);
    TellChangeOutcome(outcome, "重复设置失败！");
}

void MainWindow::OpenMakerAddress() {
    OpenWebAddress(kMakerAddress);
}

void MainWindow::EditSelectedRow() {
    const int row = rows_.CurrentRow();
    if (row == -1) return;
    EditSchedule(PickedSchedule(table_, rows_, row));
}

void MainWindow::EditSchedule(const Schedule& key) {
    if (!tableTrouble_.empty()) {
        ShowBox(tableTrouble_.c_str(), "提示", MB_ICONERROR);
        return;
    }
    const DateTime due = ParseTimeText(key.time);
    const recurrence::Preset current = key.rule.empty()   ? recurrence::Preset::kNone
                                       : key.zone.empty() ? recurrence::PresetOf(key.rule)
                                                          : recurrence::Preset::kCustom;
    EditFields fields;
    fields.name = key.name;
    fields.date = due == EarliestDateTime() ? LocalNow() : due;
    fields.typed = TypedTimeOfDay(key.time);
    fields.repeat = static_cast<int>(current);
    Schedule edited = key;
    // Checked as 添加 checks, before the dialog closes: what is wrong is put
    // right there.
    const auto accept = [&](const EditFields& f) {
        if (f.unsavable != 0) {
            TellUnsavable(f.unsavable == k修改_名称);
            return f.unsavable;
        }
        if (f.name.empty()) {
            ShowBox("请输入日程名称！", "错误", MB_ICONEXCLAMATION);
            return static_cast<int>(k修改_名称);
        }
        // The text the schedule has is kept while its day and time of day
        // are the ones it had.
        const bool sameMoment = !(due == EarliestDateTime()) &&
                                f.date.Seconds() / 86400 == due.Seconds() / 86400 &&
                                f.typed == fields.typed;
        const std::string time = sameMoment ? key.time : ComposeTimeText(f.date, f.typed);
        std::string newTime, rule, zone;
        if (f.typed.empty() || ParseTimeText(time) == EarliestDateTime()) {
            ShowBox("请输入提醒时间！", "错误", MB_ICONEXCLAMATION);
            return static_cast<int>(k修改_时间);
        }
        if (!recurrence::EditRepeat(static_cast<recurrence::Preset>(f.repeat), key.time, key.rule,
                                    key.zone, time, UtcToLocal, newTime, rule, zone)) {
            ShowBox("这个重复日程在该时间之后不再提醒，请另选时间。", "错误", MB_ICONEXCLAMATION);
            return static_cast<int>(k修改_时间);
        }
        edited.name = f.name;
        edited.time = newTime;
        edited.rule = rule;
        edited.zone = zone;
        return 0;
    };
    if (!RunEditDialog(hwnd_, fields, current == recurrence::Preset::kCustom, accept)) return;
    const ChangeOutcome outcome = table_.EditSchedule(key, edited);
    if (outcome == ChangeOutcome::kDone) SyncSoon(3000);
    RefreshScheduleList(table_, rows_);
    if (outcome == ChangeOutcome::kDone) {
        // The changed row, selected: the schedule with its identity, as the
        // table holds its name.
        table_.GoToFirstRecord();
        for (const Schedule& s : table_.Records()) {
            if (key.uid.empty() ? s.time != edited.time : s.uid != key.uid) continue;
            for (int row = 0; row < rows_.RowCount(); ++row) {
                if (rows_.CellText(row, 0) == s.name && rows_.CellText(row, 1) == s.time) {
                    rows_.SelectRow(row);
                    // A check shows the list as rebuilt, without a selection:
                    // the next one is a whole period away.
                    时钟_循环.Set(0);
                    时钟_循环.Set(CheckPeriod::kNormal);
                    break;
                }
            }
            break;
        }
    }
    TellChangeOutcome(outcome, "日程修改失败！");
}

LRESULT MainWindow::ListMessage(HWND list, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_KEYDOWN && wp == VK_F2) {
        EditSelectedRow();
        return 0;
    }
    if (msg == WM_LBUTTONDBLCLK) {
        // The list's own handling first, so the row under the pointer is selected.
        const LRESULT r = DefSubclassProc(list, msg, wp, lp);
        ShowScheduleDetails();
        return r;
    }
    return DefSubclassProc(list, msg, wp, lp);
}

LRESULT MainWindow::LinkMessage(HWND link, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_SETCURSOR:
        SetCursor(LoadCursor(nullptr, IDC_HAND));
        return TRUE;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
        TrackLinkHover(link, msg, linkHot_);
        break;
    case WM_LBUTTONDOWN:
        OpenMakerAddress();
        return 0;
    default:
        break;
    }
    return DefSubclassProc(link, msg, wp, lp);
}

}  // namespace tabrino
