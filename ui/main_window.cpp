#include "main_window.h"

#include <commctrl.h>
#include <windowsx.h>

#include <algorithm>

#include "clock.h"
#include "code_page.h"
#include "control_ids.h"
#include "deletions.h"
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
#include "schedule_fields.h"
#include "sync_settings.h"
#include "sync_settings_dialog.h"
#include "system_settings.h"
#include "table_error_words.h"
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
}  // namespace

MainWindow::MainWindow(ScheduleTable& table, Hooks hooks)
    : table_(table), hooks_(std::move(hooks)), sync_(SyncHooks()) {}

SyncSchedule::Hooks MainWindow::SyncHooks() {
    SyncSchedule::Hooks h;
    h.companion = hooks_.syncCompanion;
    h.tablePath = hooks_.tablePath;
    h.ran = [this] {
        if (table_.IsOpen()) RefreshScheduleList(table_, rows_);
    };
    h.lineChanged = [this](const std::string&) {
        if (InTray()) tray_->Set(iconFile_, TrayTip().c_str());
    };
    h.firstCheckHeld = [this] { 时钟_循环.Set(0); };
    h.firstCheckReleased = [this] { 时钟_循环.Set(CheckPeriod::kNormal); };
    return h;
}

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
        rows_.FitColumns();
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
    case SyncSchedule::kDoneMessage:
        sync_.Done();
        return 0;
    case WM_POWERBROADCAST:
        // Awake again: the network may take a moment to come back.
        if (wp == PBT_APMRESUMEAUTOMATIC || wp == PBT_APMRESUMESUSPEND) sync_.Soon(10000);
        return TRUE;
    case WM_HOTKEY:
        // The window, and a reminder that is up ready for the keyboard: the
        // hotkey is how a keyboard user reaches a pop-up that took no focus.
        if (hotkey_.Matches(wp)) {
            ShowMainWindow();
            if (hooks_.reminderPopupToKeyboard) hooks_.reminderPopupToKeyboard();
        }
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
    sync_.Begin(hwnd_, ini);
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
    sync_.End();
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
        // A high-contrast theme's own link colour; the program's blues else.
        SetTextColor(dc, HighContrast() ? GetSysColor(COLOR_HOTLIGHT)
                         : linkHot_     ? kLinkHotColour
                                        : kLinkColour);
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    return DefWindowProcW(hwnd_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                          reinterpret_cast<LPARAM>(control));
}

void MainWindow::OnTimer(UINT_PTR id) {
    if (id == kFirstFrameTimer) AfterFirstFrame();
    if (sync_.OnTimer(id)) return;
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
        request.uid = schedule.uid;
        request.sentence = ReminderSentence(schedule.name);
        request.colour = kReminderColour;
        request.link = kMakerAddress;
        // Longer where the user has asked the system to show notifications
        // longer (up to an hour: the setting itself goes to five minutes).
        request.seconds =
            std::max(kReminderSeconds, static_cast<int>(std::min(NotificationSeconds(), 3600u)));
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
    if (outcome == CheckOutcome::kRaisedAndRemoved) sync_.Soon(3000);
}

std::string MainWindow::TrayTip() const {
    // The tip holds 62 bytes; the line is cut on a character's boundary.
    const std::string& line = sync_.line();
    return line.empty() ? std::string("Tabrino") : "Tabrino\n" + CutToWidth(line, 62 - 8);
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
    sync_.SettingsChanged(RunSyncSettingsDialog(hwnd_, hooks_.syncCompanion, hooks_.tablePath));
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

void MainWindow::TellTableUnavailable() {
    // Nothing can be added to a table that is not open: the button goes
    // grey, and Enter says why again.
    const bool listed = table_.ReadsWithoutLock();
    tableTrouble_ =
        std::string(listed ? "日程表文件 Date.Edb 所在的位置不支持文件锁定：其中的日程照常列出，"
                             "但无法安全地修改。"
                           : TableErrorWords(table_.LastError())) +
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
    TypedFields fields;
    // A text with a character the table cannot hold is refused, never
    // stored with question marks in its place.
    fields.nameSavable = TypedText(编辑框1, fields.name);
    fields.typedSavable = TypedText(编辑框2, fields.typed);
    fields.date = DateBoxValue();
    Schedule added;
    const FieldProblem problem = NewScheduleFrom(fields, added);
    if (problem != FieldProblem::kNone) {
        ShowBox(FieldProblemWords(problem), "错误", MB_ICONEXCLAMATION);
        SetFocus(ProblemInName(problem) ? 编辑框1 : 编辑框2);
        return;
    }
    if (table_.AddRecord(added.name, added.time)) {
        sync_.Soon(3000);
        ShowBox("日程添加成功！", "提示", MB_ICONINFORMATION);
        RefreshScheduleList(table_, rows_);
    } else {
        ShowBox("日程添加失败！", "提示", MB_ICONERROR);
    }
}

bool MainWindow::AddSnoozedSchedule(const Schedule& raised, int minutes) {
    if (!SnoozeReminder(table_, RealFileSystem(), hooks_.tablePath, raised,
                        SnoozeTimeText(LocalNow(), minutes))) {
        return false;
    }
    sync_.Soon(3000);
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
    if (outcome == ChangeOutcome::kDone) {
        // Deleted by the user, so deleted on the calendar too; should the
        // note not be written, the event is only marked dismissed there.
        sync::NoteDeletedHere(RealFileSystem(), hooks_.tablePath, {key.uid});
        sync_.Soon(3000);
    }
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

void MainWindow::ListContextMenu(bool fromKeyboard) {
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
    if (!fromKeyboard) {
        ShowMenuAtCursor(hwnd_, menu.get(), TPM_RIGHTBUTTON, 3);
        return;
    }
    // Below the selected row's start, or the list's corner without one.
    RECT at = {};
    at.left = LVIR_LABEL;
    if (row == -1 || !SendMessageW(超级列表框, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                                   reinterpret_cast<LPARAM>(&at))) {
        at = {};
    }
    MapWindowPoints(超级列表框, nullptr, reinterpret_cast<POINT*>(&at), 2);
    ShowMenuAt(hwnd_, menu.get(), TPM_RIGHTBUTTON, {at.left, at.bottom});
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
    if (outcome == ChangeOutcome::kDone) sync_.Soon(3000);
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
        TypedFields typed;
        typed.name = f.name;
        typed.nameSavable = f.unsavable != k修改_名称;
        typed.date = f.date;
        typed.typed = f.typed;
        typed.typedSavable = f.unsavable != k修改_时间;
        const FieldProblem problem =
            EditedSchedule(key, fields.typed, typed, static_cast<recurrence::Preset>(f.repeat),
                           UtcToLocal, edited);
        if (problem == FieldProblem::kNone) return 0;
        ShowBox(FieldProblemWords(problem), "错误", MB_ICONEXCLAMATION);
        return static_cast<int>(ProblemInName(problem) ? k修改_名称 : k修改_时间);
    };
    if (!RunEditDialog(hwnd_, fields, current == recurrence::Preset::kCustom, accept)) return;
    const ChangeOutcome outcome = table_.EditSchedule(key, edited);
    if (outcome == ChangeOutcome::kDone) sync_.Soon(3000);
    RefreshScheduleList(table_, rows_);
    if (outcome == ChangeOutcome::kDone) {
        // The changed row, selected: the schedule with its identity, as the
        // table holds its name.
        table_.GoToFirstRecord();
        for (const Schedule& s : table_.Records()) {
            if (key.uid.empty() ? s.time != edited.time : s.uid != key.uid) continue;
            for (int row = 0; row < rows_.RowCount(); ++row) {
                const bool same = s.uid.empty() ? rows_.CellText(row, 0) == s.name &&
                                                      rows_.CellText(row, 1) == s.time
                                                : rows_.RowUid(row) == s.uid;
                if (same) {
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
    // The list from the keyboard: F2 edits the selected schedule, Delete
    // deletes it (asked first, as from the menu), Enter shows it (while a
    // row is selected; else Enter adds, as everywhere in the form), and
    // Shift+F10 or the menu key open its menu.
    if (msg == WM_KEYDOWN && wp == VK_F2) {
        EditSelectedRow();
        return 0;
    }
    if (msg == WM_KEYDOWN && wp == VK_DELETE) {
        const int row = rows_.CurrentRow();
        menuTarget_.reset();
        if (row != -1) menuTarget_ = PickedSchedule(table_, rows_, row);
        DeleteSelectedSchedule();
        return 0;
    }
    if (msg == WM_GETDLGCODE && wp == VK_RETURN && lp != 0 && rows_.CurrentRow() != -1) {
        return DefSubclassProc(list, msg, wp, lp) | DLGC_WANTMESSAGE;
    }
    if (msg == WM_KEYDOWN && wp == VK_RETURN) {
        if (rows_.CurrentRow() != -1) ShowScheduleDetails();
        return 0;
    }
    // A menu asked for from the keyboard comes without a place.
    if (msg == WM_CONTEXTMENU && (static_cast<DWORD_PTR>(lp) & 0xFFFFFFFF) == 0xFFFFFFFF) {
        ListContextMenu(true);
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
