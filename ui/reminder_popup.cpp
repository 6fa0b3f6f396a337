#include "reminder_popup.h"

#include <windowsx.h>

#include <climits>

#include "accessible_part.h"
#include "control_ids.h"
#include "dpi.h"
#include "link_style.h"
#include "menu_at_cursor.h"
#include "popup_painter.h"
#include "resource_bytes.h"
#include "resource_ids.h"
#include "screen_reader.h"
#include "system_settings.h"
#include "web_address.h"
#include "window_region.h"
#include "window_text.h"

namespace tabrino {

using popup_parts::kDueColour;
using popup_parts::kSnoozeText;

namespace {

const char kPopupClass[] = "TabrinoReminderPopup";
const char kLabelClass[] = "TabrinoPopupLabel";
// Where the sentence lies in the pop-up.
constexpr int kLabelLeft = 15, kLabelTop = 37;
const char kOwnerClass[] = "TabrinoPopupOwner";
const char kSnoozeClass[] = "TabrinoPopupSnooze";
const char kDueClass[] = "TabrinoPopupDue";
constexpr int kWidth = 258;
constexpr int kHeight = 159;
constexpr COLORREF kShapeTransparent = 0xFF00FF;
// The destruction asked for at the end of a close, carried out when the
// message loop next gets to it.
constexpr UINT kMsgDestroy = WM_APP + 1;
// 稍后提醒's menu asked for from the keyboard, opened once the key's own
// character has been taken (the menu would take it as a choice).
constexpr UINT kMsgKeyboardMenu = WM_APP + 2;

}  // namespace

const ReminderPopup::SnoozeChoice ReminderPopup::kSnoozeChoices[4] = {
    {controls::k稍后_5分钟, "5分钟后", 5},
    {controls::k稍后_15分钟, "15分钟后", 15},
    {controls::k稍后_1小时, "1小时后", 60},
    {controls::k稍后_明天, "明天此时", 24 * 60},
};

ReminderPopup::ReminderPopup(HINSTANCE instance, TaskbarRect& taskbarRect, Hooks hooks)
    : instance_(instance), taskbarRect_(taskbarRect), hooks_(std::move(hooks)) {
    if (!hooks_.openLink) {
        hooks_.openLink = [](const std::string& link) { OpenWebAddress(link); };
    }
    if (!hooks_.findTaskbar) {
        hooks_.findTaskbar = [] { return FindWindowW(L"Shell_TrayWnd", nullptr); };
    }
}

ReminderPopup::~ReminderPopup() {
    if (IsOpen()) DestroyWindow(hwnd_);
}

void ReminderPopup::OfferSnooze(bool offer) {
    offerSnooze_ = offer;
    if (!offer && IsOpen()) {
        EndMenu();  // a menu open at this moment goes with the link
        if (标签_稍后提醒 != nullptr) ShowWindow(标签_稍后提醒, SW_HIDE);
    }
}

void ReminderPopup::ReleaseKeptTexts() {
    std::string().swap(state_.scheduleName);
    std::string().swap(state_.scheduleUid);
    std::string().swap(state_.message);
    std::string().swap(state_.link);
}

bool ReminderPopup::RegisterClasses() {
    WNDCLASSEXW wc = {};
    wc.cbSize = sizeof wc;
    wc.hInstance = instance_;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    const struct {
        const char* name;
        WNDPROC proc;
        LPCSTR cursor;  // a system cursor's number
    } classes[] = {
        {kPopupClass, Procedure, IDC_ARROW},      {kLabelClass, LabelProc, IDC_HAND},
        {kOwnerClass, DefWindowProcW, IDC_ARROW}, {kSnoozeClass, SnoozeLinkProc, IDC_HAND},
        {kDueClass, SnoozeLinkProc, IDC_ARROW},
    };
    for (const auto& c : classes) {
        const WideText name = Wide(c.name);
        wc.lpszClassName = name.c_str();
        wc.lpfnWndProc = c.proc;
        wc.hCursor = LoadCursor(nullptr, c.cursor);
        if (!RegisterClassExW(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return false;
    }
    return true;
}

void ReminderPopup::LoadPictures() {
    painter_.Load(instance_);
    const int ids[3] = {IDB_CLOSE_NORMAL, IDB_CLOSE_HOVER, IDB_CLOSE_PRESSED};
    for (int i = 0; i < 3; ++i) {
        if (!closePictures_[i])
            closePictures_[i].reset(LoadBitmapW(instance_, MAKEINTRESOURCEW(ids[i])));
    }
}

int ReminderPopup::OpenReminderPopup(const ReminderRequest& request) {
    // Whole seconds of display; a count beyond the timer's range is held at its end.
    const long long ms =
        request.seconds != 0 ? static_cast<long long>(request.seconds) * 1000 : 1000;
    state_.closePeriodMs = static_cast<int>(ms > INT_MAX ? INT_MAX : ms < INT_MIN ? INT_MIN : ms);
    state_.message = request.sentence;
    state_.textColour = request.colour;
    state_.link = request.link;
    if (IsOpen()) return 0;
    // The schedule the pop-up shows, the one "稍后提醒" adds again; a request
    // answered 0 leaves it as it is.
    state_.scheduleName = request.name;
    state_.scheduleUid = request.uid;
    state_.timeText = request.timeText;
    state_.dueLine = request.dueLine;
    writtenBack_ = false;

    if (!RegisterClasses()) return 0;
    LoadPictures();
    closing_ = false;
    // No taskbar button: a tool window, owned by a window that is never
    // shown (some shells list every unowned window). Always on top.
    if (!hiddenOwner_) {
        hiddenOwner_.reset(CreateWindowGbk(WS_EX_TOOLWINDOW, kOwnerClass, "", WS_POPUP, 0, 0, 0, 0,
                                           nullptr, nullptr, instance_, nullptr));
    }
    // Made for the main screen's DPI, where it appears above the taskbar.
    dpi_ = ScreenDpi();
    const HWND hwnd = CreateWindowGbk(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kPopupClass, "", WS_POPUP,
                                      0, 0, Scaled(kWidth, dpi_), Scaled(kHeight, dpi_),
                                      hiddenOwner_.get(), nullptr, instance_, this);
    // A pop-up that could not be made has shown nothing: the schedule must
    // stay to be raised again, so this is not reported as opened.
    if (hwnd == nullptr) return 0;
    // Shown without taking the focus: keys typed elsewhere stay there.
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    // A screen reader reads the reminder without the user going to it.
    AnnounceAlert(hwnd, state_.message);
    return 1;
}

ReminderPopup* ReminderPopup::From(HWND hwnd) {
    return reinterpret_cast<ReminderPopup*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void ReminderPopup::Attached() {
    if (hooks_.created) hooks_.created();
}

void ReminderPopup::Detached() {
    透明标签_提示 = nullptr;
    标签_稍后提醒 = nullptr;
    标签_原定 = nullptr;
    if (hooks_.destroyed) hooks_.destroyed();
}

LRESULT ReminderPopup::Handle(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_CREATE:
        OnCreate();
        return 0;
    case WM_TIMER:
        if (wp == kSlideTimer) {
            OnSlideTick();
        } else if (wp == kAutoCloseTimer) {
            OnWatchTick();
        }
        return 0;
    case WM_KEYDOWN:
        OnKey(wp);
        return 0;
    case WM_WTSSESSION_CHANGE:
        session_.OnMessage(msg, wp);
        return 0;
    case WM_ENDSESSION:
        // The session ends and the process with it, without its windows
        // being destroyed: an unseen reminder goes back now.
        if (wp) WriteBackUnseen();
        return 0;
    case WM_ERASEBKGND: {
        const HDC dc = reinterpret_cast<HDC>(wp);
        RECT rc;
        GetClientRect(hwnd_, &rc);
        painter_.Background(dc, 0, 0, rc);
        // In high contrast the picture's edge is gone: the shape gets a line
        // of the text colour, so it stands out from any desktop.
        if (painter_.inHighContrast()) {
            const UniqueRegion shape(CreateRectRgn(0, 0, 0, 0));
            const int width = Scaled(1, dpi_);
            if (shape && GetWindowRgn(hwnd_, shape.get()) != ERROR) {
                FrameRgn(dc, shape.get(), GetSysColorBrush(COLOR_WINDOWTEXT), width, width);
            } else {
                FrameRect(dc, &rc, GetSysColorBrush(COLOR_WINDOWTEXT));
            }
        }
        return 1;
    }
    case WM_SETTINGCHANGE:
    case WM_SYSCOLORCHANGE:
        // A theme turned on or off while the reminder is up.
        FollowTheme();
        RedrawWindow(hwnd_, nullptr, nullptr, RDW_ERASE | RDW_INVALIDATE | RDW_ALLCHILDREN);
        return 0;
    case WM_GETOBJECT:
        // A notification: read as an alert, the object its alert event names.
        return AccessibleObjectOrDefault(hwnd_, msg, wp, lp, {ROLE_SYSTEM_ALERT, nullptr});
    case kMsgDestroy:
        DestroyWindow(hwnd_);
        return 0;
    case kMsgKeyboardMenu:
        SnoozeMenu(true);
        return 0;
    case WM_DESTROY:
        // Closed by the system or with the program, never seen: back it goes.
        WriteBackUnseen();
        session_.Forget();
        chime_.Stop();
        // The next pop-up starts its timers afresh.
        时钟_循环.Unbind(kSlidePeriodMs);
        时钟_监控.Unbind(0);
        return 0;
    default:
        return DefWindowProcW(hwnd_, msg, wp, lp);
    }
}

void ReminderPopup::FollowTheme() {
    const bool on = HighContrast();
    painter_.SetHighContrast(on);
    关闭.DrawAsCrossInSystemColours(on);
}

// The creation in its fixed order: the controls, then steps 1 to 8 below
// (where to rest, where to start, the sentence, the shape, the display time,
// the chime), so that the first slide tick already finds everything set.
void ReminderPopup::OnCreate() {
    时钟_循环.Bind(hwnd_);  // the slide-in runs from loading
    时钟_监控.Bind(hwnd_);
    session_.Watch(hwnd_);

    dpi_ = WindowDpi(hwnd_);
    const UINT dpi = dpi_;
    const auto s = [dpi](int value) { return Scaled(value, dpi); };
    painter_.ScaleTo(dpi);
    FollowTheme();
    const HFONT font = FormFont(dpi);
    透明标签_提示 =
        CreateWindowGbk(0, kLabelClass, "", WS_CHILD | WS_VISIBLE, s(kLabelLeft), s(kLabelTop),
                        s(230), s(96), hwnd_, reinterpret_cast<HMENU>(1), instance_, nullptr);
    SendMessageW(透明标签_提示, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    HBITMAP closePictures[3];
    for (int i = 0; i < 3; ++i) {
        if (dpi != kBaseDpi) scaledClose_[i] = ScaledPicture(closePictures_[i].get(), dpi);
        closePictures[i] = scaledClose_[i] ? scaledClose_[i].get() : closePictures_[i].get();
    }
    SetWindowTextGbk(关闭.Create(hwnd_, 2, Scaled(RECT{233, 3, 233 + 18, 3 + 18}, dpi),
                                 closePictures, [this] { CloseReminderPopup(); }),
                     popup_parts::kCloseName);
    // "稍后提醒" in the free corner below the sentence, right-aligned, as wide
    // as its text.
    SIZE extent = {48, 12};
    {
        const WindowDc dc(hwnd_);
        const SelectedObject selected(dc.get(), painter_.TextFont() ? painter_.TextFont() : font);
        const WideText text = Wide(popup_parts::kSnoozeText);
        GetTextExtentPoint32W(dc.get(), text.c_str(), static_cast<int>(text.size()), &extent);
    }
    标签_稍后提醒 = CreateWindowGbk(0, kSnoozeClass, popup_parts::kSnoozeText,
                                    WS_CHILD | (offerSnooze_ ? WS_VISIBLE : 0),
                                    s(kWidth - 16) - extent.cx, s(137), extent.cx, extent.cy + s(2),
                                    hwnd_, reinterpret_cast<HMENU>(3), instance_, nullptr);
    SendMessageW(标签_稍后提醒, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    snoozeHot_ = false;
    // A late reminder's due time, in the free corner on the left.
    if (!state_.dueLine.empty()) {
        标签_原定 = CreateWindowGbk(0, kDueClass, state_.dueLine.c_str(), WS_CHILD | WS_VISIBLE, 16,
                                    s(137), s(kWidth - 16 - 16 - 8) - extent.cx, extent.cy + s(2),
                                    hwnd_, reinterpret_cast<HMENU>(4), instance_, nullptr);
        SendMessageW(标签_原定, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    labelColour_ = 0;  // black until the sentence is set

    // 1-3: where the pop-up will rest, from the taskbar's rectangle.
    const HWND taskbar = hooks_.findTaskbar();
    RECT r;
    if (taskbar != nullptr && GetWindowRect(taskbar, &r)) {
        taskbarRect_ = {r.left, r.top, r.right, r.bottom};
    }
    state_.taskbarHeight = taskbarRect_.bottom - taskbarRect_.top - 1;
    RECT own;
    GetWindowRect(hwnd_, &own);
    const int width = own.right - own.left, height = own.bottom - own.top;
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    state_.targetTop = screenH - height - state_.taskbarHeight;
    // 4: just below the screen, flush with its right edge; where the system
    // shows no animations, at its resting place (the first slide tick stops
    // there).
    SetWindowPos(hwnd_, HWND_TOPMOST, screenW - width,
                 SystemAnimations() ? screenH : state_.targetTop, 0, 0,
                 SWP_NOSIZE | SWP_NOACTIVATE);
    // 5: the sentence, in its colour. The window is named by the title its
    // picture shows and the sentence, as a screen reader reads it.
    SetWindowTextGbk(透明标签_提示, state_.message);
    SetWindowTextGbk(hwnd_, std::string(popup_parts::kTitle) + "：" + state_.message);
    labelColour_ = state_.textColour;
    InvalidateRect(透明标签_提示, nullptr, TRUE);
    // 6: the rounded corners.
    const std::uint8_t* shape = nullptr;
    std::size_t shapeSize = 0;
    if (ResourceBytes(instance_, MAKEINTRESOURCEW(IDR_POPUP_SHAPE),
                      MAKEINTRESOURCEW(10) /* RT_RCDATA */, shape, shapeSize)) {
        UniqueRegion region =
            ScaledRegion(RegionFromPicture(shape, shapeSize, kShapeTransparent), dpi);
        // On success the window owns the region.
        if (region && SetWindowRgn(hwnd_, region.get(), TRUE)) region.release();
    }
    // 7: the display time, which waits for an absent user.
    const PresenceReading shown = Presence();
    wait_ = ReminderWait(state_.closePeriodMs, shown.now, shown.sessionActive);
    时钟_监控.Set(kWatchPeriodMs);
    // 8: the chime.
    const std::uint8_t* wave = nullptr;
    std::size_t waveSize = 0;
    if (ResourceBytes(instance_, MAKEINTRESOURCEW(IDR_REMINDER_CHIME),
                      MAKEINTRESOURCEW(10) /* RT_RCDATA */, wave, waveSize))
        chime_.Start(wave, waveSize);
}

PresenceReading ReminderPopup::Presence() const {
    return hooks_.presence ? hooks_.presence() : session_.Read();
}

void ReminderPopup::OnWatchTick() {
    switch (wait_.Poll(Presence())) {
    case ReminderWait::Step::kStopChime:
        // Nobody there: the reminder stays, but the chime must not loop for
        // an hour in an empty room.
        chime_.Stop();
        break;
    case ReminderWait::Step::kClose:
        时钟_监控.Set(0);
        CloseReminderPopup();
        break;
    default:
        break;
    }
}

bool ReminderPopup::Seen() {
    // Only whether: the display time moves on at its own ticks.
    wait_.Notice(Presence());
    return wait_.Seen();
}

void ReminderPopup::WriteBackUnseen() {
    if (writtenBack_ || state_.timeText.empty() || !hooks_.writeBack || Seen()) return;
    writtenBack_ = true;
    hooks_.writeBack(Schedule(state_.scheduleName, state_.timeText, "", state_.scheduleUid));
}

void ReminderPopup::MainWindowGone() {
    OfferSnooze(false);
    if (IsOpen() && !Seen()) CloseReminderPopup();  // written back as it goes
}

void ReminderPopup::MoveTop(int top) {
    RECT r;
    GetWindowRect(hwnd_, &r);
    SetWindowPos(hwnd_, nullptr, r.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void ReminderPopup::OnSlideTick() {
    RECT r;
    GetWindowRect(hwnd_, &r);
    const int target = GetSystemMetrics(SM_CYSCREEN) - (r.bottom - r.top) - state_.taskbarHeight;
    if (r.top - target > 0) {
        // Four pixels a tick; the last step may overshoot by up to three,
        // and the next tick sets it right.
        MoveTop(r.top - 4);
    } else {
        时钟_循环.Set(0);
        MoveTop(state_.targetTop);
    }
}

void ReminderPopup::CloseReminderPopup() {
    if (!IsOpen() || closing_) return;
    closing_ = true;
    // A "稍后提醒" menu still open goes with the pop-up.
    if (menuOpen_) EndMenu();
    // The slide-out holds this thread: about 0.6 s from a bottom taskbar.
    // Without the system's animations the pop-up just goes.
    for (bool slide = SystemAnimations(); slide;) {
        RECT r;
        GetWindowRect(hwnd_, &r);
        if (r.top >= GetSystemMetrics(SM_CYSCREEN)) break;
        Sleep(20);
        MoveTop(r.top + 6);
        UpdateWindow(hwnd_);
    }
    chime_.Stop();
    PostMessageW(hwnd_, kMsgDestroy, 0, 0);
}

LRESULT CALLBACK ReminderPopup::LabelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    ReminderPopup* self = From(GetParent(hwnd));
    if (self == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_PAINT:
        self->painter_.Sentence(
            hwnd, Scaled(kLabelLeft, self->dpi_), Scaled(kLabelTop, self->dpi_),
            self->painter_.inHighContrast() ? GetSysColor(COLOR_WINDOWTEXT) : self->labelColour_);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_SETTEXT: {
        const LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
        InvalidateRect(hwnd, nullptr, TRUE);
        return r;
    }
    case WM_GETOBJECT:
        return AccessibleObjectOrDefault(hwnd, msg, wp, lp, {ROLE_SYSTEM_STATICTEXT, nullptr});
    case WM_LBUTTONDOWN:
        // Every press opens the newest link; the pop-up stays as it is.
        self->hooks_.openLink(self->state_.link);
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

bool ReminderPopup::TakeKeyboard() {
    if (!IsOpen() || closing_) return false;
    SetForegroundWindow(hwnd_);
    SetFocus(关闭.hwnd());
    return true;
}

void ReminderPopup::OnKey(WPARAM key) {
    const HWND focus = GetFocus();
    const bool onSnooze = focus != nullptr && focus == 标签_稍后提醒;
    switch (key) {
    case VK_ESCAPE:
        CloseReminderPopup();
        break;
    case VK_TAB:
        // Between the two that act; the link only while it is offered.
        if (!onSnooze && 标签_稍后提醒 != nullptr && IsWindowVisible(标签_稍后提醒)) {
            SetFocus(标签_稍后提醒);
        } else {
            SetFocus(关闭.hwnd());
        }
        break;
    case VK_RETURN:
    case VK_SPACE:
        if (onSnooze) {
            PostMessageW(hwnd_, kMsgKeyboardMenu, 0, 0);
        } else {
            CloseReminderPopup();
        }
        break;
    default:
        break;
    }
}

void ReminderPopup::SnoozeMenu(bool fromKeyboard) {
    if (closing_ || menuOpen_ || !offerSnooze_) return;
    // The menu closes on a click elsewhere only when its owner is in front.
    SetForegroundWindow(hwnd_);
    menuOpen_ = true;
    const SnoozeChoice* c = kSnoozeChoices;
    const std::initializer_list<MenuItem> items = {{static_cast<UINT>(c[0].command), c[0].caption},
                                                   {static_cast<UINT>(c[1].command), c[1].caption},
                                                   {static_cast<UINT>(c[2].command), c[2].caption},
                                                   {static_cast<UINT>(c[3].command), c[3].caption}};
    const UINT flags = TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY;
    int command = 0;
    if (fromKeyboard) {
        RECT link = {};
        GetWindowRect(标签_稍后提醒, &link);
        command = MenuAt(hwnd_, items, flags, {link.left, link.bottom});
    } else {
        command = MenuAtCursor(hwnd_, items, flags);
    }
    menuOpen_ = false;
    // No choice, or the display time ran out meanwhile: the pop-up goes on
    // as it was (or has gone).
    if (command == 0 || closing_ || !IsOpen()) return;
    int minutes = 0;
    for (const SnoozeChoice& c : kSnoozeChoices) {
        if (c.command == command) minutes = c.minutes;
    }
    if (minutes == 0) return;
    if (hooks_.snooze &&
        hooks_.snooze(Schedule(state_.scheduleName, state_.timeText, "", state_.scheduleUid),
                      minutes)) {
        CloseReminderPopup();
        return;
    }
    // Not stored: say so and leave the reminder on screen.
    MessageBoxGbk(hwnd_, "稍后提醒失败，日程未能保存。", "提示", MB_TASKMODAL | MB_ICONERROR);
}

LRESULT CALLBACK ReminderPopup::SnoozeLinkProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept {
    ReminderPopup* self = From(GetParent(hwnd));
    if (self == nullptr) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_PAINT: {
        // The due line is drawn like the link, but it is no link.
        // In high contrast: the theme's text and link colours on its window
        // colour, which read there by its own choice.
        const bool system = self->painter_.inHighContrast();
        if (hwnd == self->标签_原定) {
            self->painter_.CornerText(self->hwnd_, hwnd, self->state_.dueLine.c_str(),
                                      system ? GetSysColor(COLOR_WINDOWTEXT) : kDueColour, !system);
        } else {
            self->painter_.CornerText(self->hwnd_, hwnd, kSnoozeText,
                                      system             ? GetSysColor(COLOR_HOTLIGHT)
                                      : self->snoozeHot_ ? kLinkHotColour
                                                         : kLinkColour,
                                      false);
            // Reached from the keyboard: the system's focus mark around it.
            if (GetFocus() == hwnd) {
                const WindowDc dc(hwnd);
                RECT rc;
                GetClientRect(hwnd, &rc);
                DrawFocusRect(dc.get(), &rc);
            }
        }
        return 0;
    }
    case WM_ERASEBKGND:
        return 1;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        InvalidateRect(hwnd, nullptr, FALSE);
        return 0;
    case WM_KEYDOWN:
        self->OnKey(wp);
        return 0;
    case WM_GETOBJECT: {
        // 稍后提醒 is a link a screen reader can follow; the due line is text.
        const AccessiblePart part = hwnd == self->标签_稍后提醒
                                        ? AccessiblePart{ROLE_SYSTEM_LINK, "跳转"}
                                        : AccessiblePart{ROLE_SYSTEM_STATICTEXT, nullptr};
        return AccessibleObjectOrDefault(hwnd, msg, wp, lp, part);
    }
    case BM_CLICK:
        if (hwnd == self->标签_稍后提醒) PostMessageW(self->hwnd_, kMsgKeyboardMenu, 0, 0);
        return 0;
    case WM_MOUSEMOVE:
    case WM_MOUSELEAVE:
        if (hwnd == self->标签_稍后提醒) TrackLinkHover(hwnd, msg, self->snoozeHot_);
        return 0;
    case WM_LBUTTONUP:
        if (hwnd == self->标签_稍后提醒) self->SnoozeMenu();
        return 0;
    default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

}  // namespace tabrino
