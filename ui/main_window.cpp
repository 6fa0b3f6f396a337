#include "main_window.h"

#include <commctrl.h>
#include <shellapi.h>
#include <windowsx.h>

#include <vector>

#include "browser_command.h"
#include "control_ids.h"
#include "link_style.h"
#include "product.h"
#include "window_object.h"
#include "window_text.h"

namespace tabrino {

using namespace controls;

namespace {

const char kClassName[] = "TabrinoMainWindow";
constexpr int kWidth = 357;
constexpr int kHeight = 299;
constexpr int kClientHeight = 244;
// Private messages: the deferred destruction of "退出", and the hotkey's
// notification to 标签_热键.
constexpr UINT kMsgDestroy = WM_APP + 1;
constexpr UINT kMsgHotkey = WM_APP + 2;
// The table's key has been derived: finish the open and fill the list.
constexpr UINT kMsgTableReady = WM_APP + 3;


// A static control made wide enough for its whole text on one line.
void WidenToText(HWND control) {
    const std::string text = WindowText(control);
    const WindowDc dc(control);
    const SelectedObject font(dc.get(), reinterpret_cast<HGDIOBJ>(SendMessageA(control, WM_GETFONT, 0, 0)));
    SIZE extent = {};
    if (!GetTextExtentPoint32A(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent)) return;
    RECT rc;
    GetClientRect(control, &rc);
    if (extent.cx <= rc.right) return;
    SetWindowPos(control, nullptr, 0, 0, extent.cx, rc.bottom, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

int ShowBox(const char* text, const char* title, UINT flags) {
    // The window the user was working in stays active after the box: a
    // task-modal box has disabled it while open, and some systems then hand
    // the activation to another program when the box goes.
    const HWND active = GetActiveWindow();
    const int answer = MessageBoxA(nullptr, text, title, flags | MB_TASKMODAL);
    if (active != nullptr && IsWindow(active) && IsWindowVisible(active) &&
        GetForegroundWindow() != active) {
        SetForegroundWindow(active);
    }
    return answer;
}

DateTime LocalNow() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    DateTime t;
    DateTime::FromParts(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, t);
    return t;
}

MainWindow::MainWindow(ScheduleTable& table, Hooks hooks)
    : table_(table), hooks_(std::move(hooks)) {}

MainWindow::~MainWindow() = default;

bool MainWindow::Create(HINSTANCE instance) {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = instance;
    wc.hIcon = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(1), IMAGE_ICON,
                                             GetSystemMetrics(SM_CXICON),
                                             GetSystemMetrics(SM_CYICON), LR_SHARED));
    wc.hIconSm = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(1), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kClassName;
    if (!RegisterClassExA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;

    const int x = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
    const int y = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
    const DWORD style = WS_CAPTION | WS_SYSMENU | WS_DLGFRAME | WS_MINIMIZEBOX | WS_CLIPCHILDREN;
    return CreateWindowExA(0, kClassName, kMainWindowTitle, style, x, y, kWidth, kHeight, nullptr,
                           nullptr, instance, this) != nullptr;
}

LRESULT CALLBACK MainWindow::WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    MainWindow* self = WindowObject<MainWindow>(hwnd, msg, lp);
    if (self == nullptr) return DefWindowProcA(hwnd, msg, wp, lp);
    if (msg == WM_NCCREATE) self->hwnd_ = hwnd;
    if (msg == WM_NCDESTROY) {
        const LRESULT r = DefWindowProcA(hwnd, msg, wp, lp);
        self->hwnd_ = nullptr;
        if (self->hooks_.destroyed) self->hooks_.destroyed();
        return r;
    }
    return self->Handle(msg, wp, lp);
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
    case TrayIcon::kCallbackMessage:
        OnTrayCallback(lp);
        return 0;
    case kMsgTableReady:
        if (table_.IsOpen()) RefreshScheduleList(table_, rows_);
        return 0;
    case kMsgDestroy:
        DestroyWindow(hwnd_);
        return 0;
    case WM_HOTKEY:
        if (hotkey_.Matches(wp)) SendMessageA(标签_热键, kMsgHotkey, wp, 0);
        return DefWindowProcA(hwnd_, msg, wp, lp);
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
        PostMessageA(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(pt.x, pt.y));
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
        return DefWindowProcA(hwnd_, msg, wp, lp);
    case WM_DESTROY:
        ReleaseOnDestroy();
        时钟_循环.Unbind(CheckPeriod::kNormal);
        return 0;
    default:
        // A restarted shell has a new taskbar, without our icon.
        if (msg == taskbarCreated_ && taskbarCreated_ != 0 && InTray()) tray_->AddAgain();
        return DefWindowProcA(hwnd_, msg, wp, lp);
    }
}

void MainWindow::CreateControls() {
    font_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageA(hwnd_, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
    const HINSTANCE instance = reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hwnd_, GWLP_HINSTANCE));
    auto make = [&](DWORD exStyle, const char* cls, const char* text, DWORD style, int x, int y,
                    int w, int h, int id) {
        HWND c = CreateWindowExA(exStyle, cls, text, WS_CHILD | style, x, y, w, h, hwnd_,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
        SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
        return c;
    };
    // Controls inside a group box are placed relative to the box's corner;
    // they are children of the window itself, so their notifications come here.
    const int g2x = 8, g2y = 152;  // 分组框2
    const int g1x = 8, g1y = 8;    // 分组框1

    // In the form's order, which is also the order the Tab key walks backwards.
    标签_热键 = make(0, "STATIC", "", 0, 152, 224, 56, 16, k标签_热键);
    按钮_默认 = make(0, "BUTTON", "按", BS_DEFPUSHBUTTON | BS_MULTILINE | BS_CENTER | BS_VCENTER | WS_TABSTOP,
                     624, 240, 56, 16, k按钮_默认);
    // One line, never wrapped; widened when the font needs more than the
    // form's 88 pixels, so the last character is not lost.
    超级链接框 = make(0, "STATIC", "访问Morvane博客", WS_VISIBLE | SS_NOTIFY | SS_LEFTNOWORDWRAP, 6, 226,
                      88, 16, k超级链接框);
    WidenToText(超级链接框);
    选择框1 = make(0, "BUTTON", "开机启动", WS_VISIBLE | WS_TABSTOP | BS_AUTOCHECKBOX | BS_MULTILINE | BS_VCENTER,
                   272, 5, 68, 16, k选择框1);
    按钮 = make(0, "BUTTON", "添加", WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_MULTILINE | BS_CENTER | BS_VCENTER,
                g2x + 288, g2y + 16, 40, 44, k按钮);
    编辑框1 = make(WS_EX_CLIENTEDGE, "EDIT", "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, g2x + 72,
                   g2y + 16, 208, 20, k编辑框1);
    // The captions are clipped rather than wrapped: a font wider than the
    // box would otherwise push half of a caption below its bottom edge.
    标签2 = make(0, "STATIC", "日程名称：", WS_VISIBLE | SS_LEFTNOWORDWRAP, g2x + 8, g2y + 16, 56, 20,
                 k标签2);
    日期框1 = make(WS_EX_CLIENTEDGE, DATETIMEPICK_CLASSA, "",
                   WS_VISIBLE | WS_TABSTOP | DTS_LONGDATEFORMAT | DTS_UPDOWN, g2x + 72, g2y + 40, 112,
                   20, k日期框1);
    编辑框2 = make(WS_EX_CLIENTEDGE, "EDIT", "", WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, g2x + 192,
                   g2y + 40, 88, 20, k编辑框2);
    标签1 = make(0, "STATIC", "提醒时间：", WS_VISIBLE | SS_LEFTNOWORDWRAP, g2x + 9, g2y + 41, 56, 20,
                 k标签1);
    超级列表框 = make(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", WS_VISIBLE | WS_TABSTOP | LVS_REPORT,
                      g1x + 8, g1y + 16, 320, 112, k超级列表框);
    // The window clips its children, so the boxes paint their own background;
    // clipping their siblings keeps that from covering the controls inside.
    分组框2 = make(0, "BUTTON", "添加日程：", WS_VISIBLE | WS_CLIPSIBLINGS | BS_GROUPBOX, g2x, g2y,
                   336, 72, k分组框2);
    分组框1 = make(0, "BUTTON", "日程目录：", WS_VISIBLE | WS_CLIPSIBLINGS | BS_GROUPBOX, g1x, g1y,
                   336, 136, k分组框1);
    SetWindowSubclass(分组框1, GroupProc, 1, 0);
    SetWindowSubclass(分组框2, GroupProc, 1, 0);

    SendMessageA(编辑框1, EM_LIMITTEXT, 0, 0);
    SendMessageA(编辑框2, EM_LIMITTEXT, 0, 0);

    SendMessageA(超级列表框, LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES | LVS_EX_INFOTIP | LVS_EX_SUBITEMIMAGES |
                     LVS_EX_HEADERDRAGDROP);
    struct Column { const char* text; int width; };
    const Column columns[] = {{"日程名称", 130}, {"提醒时间", 170}};
    for (int i = 0; i < 2; ++i) {
        LVCOLUMNA col = {};
        col.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH;
        col.fmt = LVCFMT_LEFT;
        col.cx = columns[i].width;
        col.pszText = const_cast<char*>(columns[i].text);
        SendMessageA(超级列表框, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
    }
    rows_.Attach(超级列表框);
    SetWindowSubclass(超级列表框, ListProc, 1, reinterpret_cast<DWORD_PTR>(this));
    SetWindowSubclass(超级链接框, LinkProc, 1, reinterpret_cast<DWORD_PTR>(this));
    SetWindowSubclass(标签_热键, HotkeyLabelProc, 1, reinterpret_cast<DWORD_PTR>(this));
    tray_ = std::make_unique<TrayIcon>(hwnd_);
    taskbarCreated_ = RegisterWindowMessageA("TaskbarCreated");

    时钟_循环.Bind(hwnd_);
}

void MainWindow::InitMainWindow() {
    CorrectHeight();
    AddTooltips();
    if (hooks_.singleInstanceGuard) hooks_.singleInstanceGuard(hwnd_);
    hotkey_.Register(hwnd_);
    // The key derivation runs beside the rest of the start; the list is
    // filled as soon as it is done, long before the first check.
    if (hooks_.openScheduleTable) {
        const HWND hwnd = hwnd_;
        hooks_.openScheduleTable([hwnd] { PostMessageA(hwnd, kMsgTableReady, 0, 0); });
    }
    if (hooks_.autostartPresent && hooks_.autostartPresent()) {
        SendMessageA(选择框1, BM_SETCHECK, BST_CHECKED, 0);
    }
    SetWindowTextA(编辑框2, DefaultTimeOfDayText(LocalNow()).c_str());
}

// Before the window goes: nothing of it may stay in the tray, and Ctrl+A
// goes back to the other programs.
void MainWindow::ReleaseOnDestroy() {
    if (tray_) tray_->Set({}, "");
    hotkey_.Release();
}

void MainWindow::MinimiseToTray() {
    if (!IsIconic(hwnd_)) return;
    ShowWindow(hwnd_, SW_HIDE);
    if (iconFile_.empty()) {
        iconFile_ = IconFileFromResource(
            reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(hwnd_, GWLP_HINSTANCE)), 1);
    }
    tray_->Set(iconFile_, "Tabrino");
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
        ShowTrayMenu(hwnd_);
        break;
    default:
        break;
    }
}

void MainWindow::ToggleAutostart() {
    const bool checked = SendMessageA(选择框1, BM_GETCHECK, 0, 0) == BST_CHECKED;
    if (!hooks_.toggleAutostart) return;
    const bool shown = hooks_.toggleAutostart(checked);
    // Setting the box sends no click, so this handler does not run again.
    if (shown != checked) SendMessageA(选择框1, BM_SETCHECK, shown ? BST_CHECKED : BST_UNCHECKED, 0);
}

void MainWindow::CorrectHeight() {
    RECT client, outer;
    GetClientRect(hwnd_, &client);
    GetWindowRect(hwnd_, &outer);
    const int height = (outer.bottom - outer.top) - (client.bottom - client.top) + kClientHeight;
    SetWindowPos(hwnd_, nullptr, 0, 0, outer.right - outer.left, height,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void MainWindow::AddTooltips() {
    tooltip_.reset(CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP | TTS_NOPREFIX,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                   nullptr, nullptr, nullptr, nullptr));
    if (!tooltip_) return;
    struct Tip { HWND control; const char* text; };
    const Tip tips[] = {
        {超级列表框, "鼠标左键双击/右键可选择相应功能。"},
        {编辑框1, "输入日程名称。"},
        {编辑框2, "设置提醒时分。"},
        {选择框1, "开机自动运行。"},
        {日期框1, "选择提醒日期。"},
    };
    for (const Tip& t : tips) {
        TTTOOLINFOA info = {};
        info.cbSize = TTTOOLINFOA_V1_SIZE;
        info.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        info.hwnd = hwnd_;
        info.uId = reinterpret_cast<UINT_PTR>(t.control);
        info.lpszText = const_cast<char*>(t.text);
        SendMessageA(tooltip_.get(), TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&info));
    }
    SendMessageA(tooltip_.get(), TTM_SETMAXTIPWIDTH, 0, 0x7FFFFFFF);
}

bool MainWindow::PreTranslate(const MSG& msg) {
    if (msg.message != WM_KEYDOWN || hwnd_ == nullptr ||
        (msg.hwnd != hwnd_ && !IsChild(hwnd_, msg.hwnd))) {
        return false;
    }
    switch (msg.wParam) {
    case VK_RETURN: {
        const LRESULT code = SendMessageA(msg.hwnd, WM_GETDLGCODE, msg.wParam,
                                          reinterpret_cast<LPARAM>(&msg));
        if (code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE)) return false;
        if (!IsWindowEnabled(按钮_默认)) return false;
        // The hidden default button takes Enter; its click adds the schedule.
        SendMessageA(hwnd_, WM_COMMAND, MAKEWPARAM(k按钮_默认, BN_CLICKED),
                     reinterpret_cast<LPARAM>(按钮_默认));
        return true;
    }
    case VK_ESCAPE:
        PostMessageA(hwnd_, WM_CLOSE, 0, 0);
        return true;
    case VK_TAB:
        MoveFocus(GetKeyState(VK_SHIFT) >= 0);
        return true;
    default:
        return false;
    }
}

void MainWindow::MoveFocus(bool forward) {
    // The form's order; Tab walks it backwards, Shift+Tab forwards.
    const HWND order[] = {标签_热键, 按钮_默认, 超级链接框, 选择框1, 按钮, 编辑框1, 标签2,
                          日期框1, 编辑框2, 标签1, 超级列表框, 分组框2, 分组框1};
    const int n = static_cast<int>(sizeof order / sizeof order[0]);
    const HWND focus = GetFocus();
    int at = -1;
    for (int i = 0; i < n; ++i) {
        if (order[i] == focus || IsChild(order[i], focus)) at = i;
    }
    const int step = forward ? -1 : 1;
    int i = at < 0 ? (forward ? n : -1) : at;
    for (int tries = 0; tries < n; ++tries) {
        i = (i + step + n) % n;
        const HWND c = order[i];
        if (IsWindowVisible(c) && IsWindowEnabled(c) && (GetWindowLongA(c, GWL_STYLE) & WS_TABSTOP)) {
            SetFocus(c);
            if (c == 编辑框1 || c == 编辑框2) SendMessageA(c, EM_SETSEL, 0, -1);
            return;
        }
    }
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
    case k选择框1:
        if (code == BN_CLICKED) ToggleAutostart();
        break;
    case k菜单_显示:
        ShowMainWindow();
        break;
    case k菜单_退出:
        // Destroyed on the next turn of the message loop, after the menu.
        PostMessageA(hwnd_, kMsgDestroy, 0, 0);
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
    return DefWindowProcA(hwnd_, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                          reinterpret_cast<LPARAM>(control));
}

void MainWindow::OnTimer(UINT_PTR id) {
    if (id != 时钟_循环.id()) return;
    ReminderHooks hooks;
    hooks.raise = [this](const std::string& name) {
        // No tick while the pop-up is being opened.
        时钟_循环.Set(0);
        return hooks_.openReminderPopup(name, ReminderSentence(name), kReminderColour,
                                        kMakerAddress, kReminderSeconds) == 1;
    };
    hooks.now = LocalNow;
    hooks.unremoved = &unremoved_;
    // Never left stopped: after a raise (or a busy pop-up) the usual period
    // runs again, from now.
    if (ReminderCheck(table_, rows_, hooks) != CheckOutcome::kNothingDue) {
        时钟_循环.Set(CheckPeriod::kNormal);
    }
}

DateTime MainWindow::DateBoxValue() const {
    SYSTEMTIME st = {};
    DateTime t;
    if (SendMessageA(日期框1, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(&st)) != GDT_VALID ||
        !DateTime::FromParts(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, t)) {
        return LocalNow();
    }
    return t;
}

void MainWindow::AddSchedule() {
    const std::string name = WindowText(编辑框1);
    if (name.empty()) {
        ShowBox("请输入日程名称！", "错误", MB_ICONEXCLAMATION);
        SetFocus(编辑框1);
        return;
    }
    const std::string typed = WindowText(编辑框2);
    if (typed.empty()) {
        ShowBox("请输入提醒时间！", "错误", MB_ICONEXCLAMATION);
        SetFocus(编辑框2);
        return;
    }
    const std::string time = ComposeTimeText(DateBoxValue(), typed);
    if (table_.AddRecord(name, time)) {
        ShowBox("日程添加成功！", "提示", MB_ICONINFORMATION);
        RefreshScheduleList(table_, rows_);
    } else {
        ShowBox("日程添加失败！", "提示", MB_ICONERROR);
    }
}

bool MainWindow::AddSnoozedSchedule(const std::string& name, int minutes) {
    if (!table_.AddRecord(name, SnoozeTimeText(LocalNow(), minutes))) return false;
    if (hwnd_ != nullptr && IsWindow(hwnd_)) RefreshScheduleList(table_, rows_);
    return true;
}

void MainWindow::DeleteSelectedSchedule() {
    const int row = rows_.CurrentRow();
    if (row == -1) {
        ShowBox("请选择要删除的日程！", "错误", MB_ICONEXCLAMATION);
        return;
    }
    // A check may rebuild the list, or remove this very schedule, while the
    // question is open: remember what the user is deleting, not where it was.
    const std::string name = rows_.CellText(row, 0);
    const std::string time = rows_.CellText(row, 1);
    if (ShowBox("删除后无法恢复！\r\n您确定要删除吗？", "提示", MB_YESNO | MB_ICONINFORMATION) != IDYES) {
        return;
    }
    table_.Remove(name, time);
    RefreshScheduleList(table_, rows_);
}

void MainWindow::ShowScheduleDetails() {
    const int row = rows_.CurrentRow();
    if (row == -1) {
        ShowBox("请选择要显示的日程！", "错误", MB_ICONEXCLAMATION);
        return;
    }
    const std::string text =
        "日程名称：" + rows_.CellText(row, 0) + "\r\n提醒时间：" + rows_.CellText(row, 1);
    ShowBox(text.c_str(), "日程详细", MB_ICONINFORMATION);
}

void MainWindow::ListContextMenu() {
    时钟_循环.Set(0);
    UniqueMenu menu(CreatePopupMenu());
    if (menu) {
        AppendMenuA(menu.get(), MF_STRING, k右键_删除, "删除");
        POINT pt;
        GetCursorPos(&pt);
        // The choice arrives as a posted WM_COMMAND, after the period is set below.
        TrackPopupMenu(menu.get(), TPM_RIGHTBUTTON, pt.x + 3, pt.y + 3, 0, hwnd_, nullptr);
    }
    时钟_循环.Set(CheckPeriod::kAfterMenu);
}

void MainWindow::OpenMakerAddress() {
    const auto result = reinterpret_cast<INT_PTR>(
        ShellExecuteA(nullptr, "open", kMakerAddress, nullptr, nullptr, SW_SHOW));
    if (result > 32) return;
    // No shell association answered: ask the registry for the browser that
    // opens web pages and start it directly.
    auto defaultValue = [](HKEY root, const std::string& subkey) {
        UniqueRegKey key;
        if (RegOpenKeyExA(root, subkey.c_str(), 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
            return std::string();
        }
        DWORD type = 0, size = 0;
        if (RegQueryValueExA(key.get(), nullptr, nullptr, &type, nullptr, &size) != ERROR_SUCCESS ||
            (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0) {
            return std::string();
        }
        std::vector<char> buf(size + 1, '\0');
        if (RegQueryValueExA(key.get(), nullptr, nullptr, &type,
                             reinterpret_cast<BYTE*>(buf.data()), &size) != ERROR_SUCCESS) {
            return std::string();
        }
        return std::string(buf.data());
    };
    const std::string cls = defaultValue(HKEY_CLASSES_ROOT, ".htm");
    if (cls.empty()) return;
    const std::string command = defaultValue(HKEY_CLASSES_ROOT, cls + "\\shell\\open\\command");
    if (command.empty()) return;
    WinExec(BrowserCommandLine(command, kMakerAddress).c_str(), SW_SHOW);
}

LRESULT CALLBACK MainWindow::ListProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                      DWORD_PTR ref) noexcept {
    auto* self = reinterpret_cast<MainWindow*>(ref);
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, ListProc, id);
    if (msg == WM_LBUTTONDBLCLK) {
        // The list's own handling first, so the row under the pointer is selected.
        const LRESULT r = DefSubclassProc(hwnd, msg, wp, lp);
        self->ShowScheduleDetails();
        return r;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK MainWindow::GroupProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                       DWORD_PTR) noexcept {
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, GroupProc, id);
    if (msg == WM_ERASEBKGND) {
        RECT rc;
        GetClientRect(hwnd, &rc);
        FillRect(reinterpret_cast<HDC>(wp), &rc, GetSysColorBrush(COLOR_BTNFACE));
        return TRUE;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK MainWindow::HotkeyLabelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp,
                                             UINT_PTR id, DWORD_PTR ref) noexcept {
    if (msg == WM_NCDESTROY) RemoveWindowSubclass(hwnd, HotkeyLabelProc, id);
    if (msg == kMsgHotkey) {
        reinterpret_cast<MainWindow*>(ref)->ShowMainWindow();
        return 0;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

LRESULT CALLBACK MainWindow::LinkProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR id,
                                      DWORD_PTR ref) noexcept {
    auto* self = reinterpret_cast<MainWindow*>(ref);
    switch (msg) {
    case WM_NCDESTROY:
        RemoveWindowSubclass(hwnd, LinkProc, id);
        break;
    case WM_SETCURSOR:
        SetCursor(LoadCursor(nullptr, IDC_HAND));
        return TRUE;
    case WM_MOUSEMOVE:
        if (!self->linkHot_) {
            self->linkHot_ = true;
            TRACKMOUSEEVENT tme = {sizeof tme, TME_LEAVE, hwnd, 0};
            TrackMouseEvent(&tme);
            InvalidateRect(hwnd, nullptr, TRUE);
        }
        break;
    case WM_MOUSELEAVE:
        self->linkHot_ = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        break;
    case WM_LBUTTONDOWN:
        self->OpenMakerAddress();
        return 0;
    default:
        break;
    }
    return DefSubclassProc(hwnd, msg, wp, lp);
}

}  // namespace tabrino
