// The reminder pop-up in this process under Wine: its place, shape, timers,
// close button, link and chime.
#include <windows.h>

#include <gtest/gtest.h>
#include <ole2.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gui/accessible_reader.h"
#include "reminder_popup.h"
#include "resource_ids.h"
#include "window_region.h"

namespace tabrino {
namespace {

// Dispatches this thread's messages for a while, or until done() holds.
bool Pump(
    int ms, const std::function<bool()>& done = [] { return false; }) {
    const DWORD start = GetTickCount();
    while (static_cast<int>(GetTickCount() - start) < ms) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done()) return true;
        Sleep(5);
    }
    return done();
}

RECT WindowRect(HWND hwnd) {
    RECT r = {};
    GetWindowRect(hwnd, &r);
    return r;
}

class PopupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { OleInitialize(nullptr); }
    static void TearDownTestSuite() { OleUninitialize(); }

    void SetUp() override {
        ReminderPopup::Hooks hooks;
        hooks.created = [this] { ++created_; };
        hooks.destroyed = [this] { ++destroyed_; };
        hooks.openLink = [this](const std::string& link) { opened_.push_back(link); };
        hooks.findTaskbar = [this] {
            return noTaskbar_ ? nullptr : FindWindowA("Shell_TrayWnd", nullptr);
        };
        hooks.snooze = [this](const Schedule& raised, int minutes) {
            snoozed_.emplace_back(raised.name, minutes);
            return snoozeStored_;
        };
        // A user at the machine unless a test says otherwise: input "now".
        hooks.presence = [this] {
            PresenceReading r;
            r.now = GetTickCount();
            r.lastInput = present_ ? r.now : lastInput_;
            r.sessionActive = !locked_;
            return r;
        };
        hooks.writeBack = [this](const Schedule& raised) {
            writtenBack_.emplace_back(raised.name, raised.time);
        };
        popup_ = std::make_unique<ReminderPopup>(GetModuleHandleA(nullptr), taskbar_, hooks);
    }

    void TearDown() override {
        if (popup_->IsOpen()) DestroyWindow(popup_->hwnd());
        popup_.reset();
    }

    int Open(const std::string& message = "你预设的【开会】提醒时间已到，要出发咯！",
             const std::string& link = "https://a.example/", int seconds = 35,
             const std::string& dueLine = std::string()) {
        ReminderRequest request;
        request.name = "开会";
        request.timeText = "2026年12月13日9时30分00秒";
        request.due = ParseTimeText(request.timeText);
        request.sentence = message;
        request.colour = 128;
        request.link = link;
        request.seconds = seconds;
        request.dueLine = dueLine;
        return popup_->OpenReminderPopup(request);
    }

    // Nobody at the machine from now on: the last input was before now.
    void GoAway() {
        present_ = false;
        lastInput_ = GetTickCount() - 1000;
    }

    // Until the slide-in has stopped at its resting place.
    void SlideIn() {
        ASSERT_TRUE(Pump(
            5000, [&] { return WindowRect(popup_->hwnd()).top == popup_->state().targetTop; }));
        Pump(100);
    }

    void ClickClose() {
        HWND close = GetDlgItem(popup_->hwnd(), 2);
        ASSERT_TRUE(close);
        SendMessageA(close, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(9, 9));
        SendMessageA(close, WM_LBUTTONUP, 0, MAKELPARAM(9, 9));
    }

    TaskbarRect taskbar_;
    bool noTaskbar_ = false;
    int created_ = 0, destroyed_ = 0;
    std::vector<std::string> opened_;
    std::vector<std::pair<std::string, int>> snoozed_;
    bool snoozeStored_ = true;
    bool present_ = true;
    bool locked_ = false;
    DWORD lastInput_ = 0;
    std::vector<std::pair<std::string, std::string>> writtenBack_;
    std::unique_ptr<ReminderPopup> popup_;
};

// Acts on this thread's menus and boxes while they run their own loops: every
// 50 ms, `step` is given the window of class "#32768" (a menu) or "#32770" (a
// box) that is open now, until it answers true.
class WhileModal {
public:
    explicit WhileModal(std::function<bool(HWND menu, HWND box)> step) {
        step_ = std::move(step);
        timer_ = SetTimer(nullptr, 0, 50, Tick);
    }
    ~WhileModal() {
        KillTimer(nullptr, timer_);
        step_ = nullptr;
    }

private:
    static BOOL CALLBACK FindBox(HWND hwnd, LPARAM out) {
        char cls[16] = "";
        GetClassNameA(hwnd, cls, sizeof cls);
        if (std::string(cls) == "#32770" && IsWindowVisible(hwnd)) {
            *reinterpret_cast<HWND*>(out) = hwnd;
            return FALSE;
        }
        return TRUE;
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        if (!step_) return;
        HWND menu = FindWindowA("#32768", nullptr);
        if (menu && !IsWindowVisible(menu)) menu = nullptr;
        HWND box = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), FindBox, reinterpret_cast<LPARAM>(&box));
        if (step_(menu, box)) step_ = nullptr;
    }
    static std::function<bool(HWND, HWND)> step_;
    UINT_PTR timer_ = 0;
};
std::function<bool(HWND, HWND)> WhileModal::step_;

// Clicks "稍后提醒" (its press and release), which opens the menu.
void ClickSnooze(ReminderPopup& popup) {
    HWND link = popup.snoozeLink();
    ASSERT_TRUE(link);
    RECT r = WindowRect(link);
    SetCursorPos((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    SendMessageA(link, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(4, 4));
    SendMessageA(link, WM_LBUTTONUP, 0, MAKELPARAM(4, 4));
}

// Chooses the menu's item number `item` (from 1) with the keyboard.
std::function<bool(HWND, HWND)> Choose(int item) {
    return [item](HWND menu, HWND) {
        if (!menu) return false;
        for (int i = 0; i < item; ++i) PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
        PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
        return true;
    };
}

TEST_F(PopupTest, StartsBelowTheRightEdgeAndClimbsOntoTheTaskbar) {
    const int screenW = GetSystemMetrics(SM_CXSCREEN), screenH = GetSystemMetrics(SM_CYSCREEN);
    HWND tray = FindWindowA("Shell_TrayWnd", nullptr);
    ASSERT_TRUE(tray) << "the test desktop has a taskbar";
    const RECT bar = WindowRect(tray);

    ASSERT_EQ(Open(), 1);
    HWND hwnd = popup_->hwnd();
    ASSERT_TRUE(hwnd);
    EXPECT_EQ(created_, 1);
    RECT r = WindowRect(hwnd);
    EXPECT_EQ(r.left, screenW - 258);
    EXPECT_EQ(r.top, screenH);
    EXPECT_EQ(r.right - r.left, 258);
    EXPECT_EQ(r.bottom - r.top, 159);
    EXPECT_EQ(taskbar_.top, bar.top);
    EXPECT_EQ(taskbar_.bottom, bar.bottom);
    EXPECT_EQ(popup_->state().taskbarHeight, bar.bottom - bar.top - 1);
    EXPECT_EQ(popup_->state().targetTop, screenH - 159 - (bar.bottom - bar.top - 1));
    EXPECT_EQ(popup_->state().closePeriodMs, 35000);

    // It climbs four pixels a tick, never far past its target, and stops there.
    int lowest = screenH;
    const bool rested = Pump(5000, [&] {
        lowest = std::min<int>(lowest, WindowRect(hwnd).top);
        return WindowRect(hwnd).top == popup_->state().targetTop &&
               lowest <= popup_->state().targetTop;
    });
    EXPECT_TRUE(rested);
    EXPECT_GE(lowest, popup_->state().targetTop - 3);
    Pump(200);
    EXPECT_EQ(WindowRect(hwnd).top, popup_->state().targetTop);
    EXPECT_EQ(WindowRect(hwnd).left, screenW - 258);

    // Topmost, no taskbar button, owned by no visible window.
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOPMOST);
    EXPECT_TRUE(GetWindowLongA(hwnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
    HWND owner = GetWindow(hwnd, GW_OWNER);
    EXPECT_TRUE(owner == nullptr || !IsWindowVisible(owner));
    char text[256] = "";
    GetWindowTextA(GetDlgItem(hwnd, 1), text, sizeof text);
    EXPECT_STREQ(text, "你预设的【开会】提醒时间已到，要出发咯！");
}

TEST_F(PopupTest, WithoutATaskbarItRestsJustBelowTheScreen) {
    noTaskbar_ = true;
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(popup_->state().taskbarHeight, -1);
    EXPECT_EQ(popup_->state().targetTop, GetSystemMetrics(SM_CYSCREEN) - 159 + 1);
    SlideIn();
    EXPECT_EQ(WindowRect(popup_->hwnd()).top, GetSystemMetrics(SM_CYSCREEN) - 158);
}

// The shape picture's transparent pixels: four, two, one and one at each
// corner's rows.
bool ShapeCorner(int x, int y) {
    auto edge = [&](int row, int width) { return y == row && (x < width || x >= 258 - width); };
    return edge(0, 4) || edge(158, 4) || edge(1, 2) || edge(157, 2) || edge(2, 1) || edge(3, 1) ||
           edge(155, 1) || edge(156, 1);
}

// Checks every pixel of the pop-up's area against inRegion; the count outside.
int PixelsOutside(HRGN rgn, const std::function<bool(int, int)>& inRegion) {
    int outside = 0;
    for (int y = 0; y < 159; ++y) {
        for (int x = 0; x < 258; ++x) {
            const bool in = PtInRegion(rgn, x, y) != FALSE;
            outside += !in;
            EXPECT_EQ(in, inRegion(x, y)) << x << "," << y;
        }
    }
    return outside;
}

TEST_F(PopupTest, RegionLacksExactlyTheThirtyTwoCornerPixels) {
    ASSERT_EQ(Open(), 1);
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetWindowRgn(popup_->hwnd(), rgn), ERROR);
    EXPECT_EQ(PixelsOutside(rgn, [](int x, int y) { return !ShapeCorner(x, y); }), 32);
    DeleteObject(rgn);
}

TEST_F(PopupTest, RegionMakerKeepsWhatIsNotTheTransparentColour) {
    HRSRC res = FindResourceA(nullptr, MAKEINTRESOURCEA(IDR_POPUP_SHAPE), MAKEINTRESOURCEA(10));
    ASSERT_TRUE(res);
    const auto* gif = static_cast<const std::uint8_t*>(LockResource(LoadResource(nullptr, res)));
    const std::size_t size = SizeofResource(nullptr, res);

    const UniqueRegion shaped = RegionFromPicture(gif, size, RGB(255, 0, 255));
    ASSERT_TRUE(shaped);
    EXPECT_EQ(PixelsOutside(shaped.get(), [](int x, int y) { return !ShapeCorner(x, y); }), 32);

    // A colour the picture does not hold: the whole rectangle.
    const UniqueRegion whole = RegionFromPicture(gif, size, RGB(1, 2, 3));
    ASSERT_TRUE(whole);
    EXPECT_EQ(PixelsOutside(whole.get(), [](int, int) { return true; }), 0);

    const std::uint8_t garbage[] = {'G', 'I', 'F', '8', '9', 'a', 1, 2, 3};
    EXPECT_FALSE(RegionFromPicture(garbage, sizeof garbage, RGB(255, 0, 255)));
}

TEST_F(PopupTest, SecondRequestAnswersZeroAndAPressOpensTheNewestLink) {
    ASSERT_EQ(Open("first", "https://first.example/"), 1);
    HWND hwnd = popup_->hwnd();
    EXPECT_EQ(Open("second", "https://second.example/"), 0);
    EXPECT_EQ(popup_->hwnd(), hwnd);
    EXPECT_EQ(created_, 1);
    char text[64] = "";
    GetWindowTextA(GetDlgItem(hwnd, 1), text, sizeof text);
    EXPECT_STREQ(text, "first");
    HWND label = GetDlgItem(hwnd, 1);
    SendMessageA(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10));
    SendMessageA(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 10));
    EXPECT_EQ(opened_,
              (std::vector<std::string>{"https://second.example/", "https://second.example/"}));
    EXPECT_TRUE(popup_->IsOpen());
}

TEST_F(PopupTest, ZeroSecondsClosesAfterAboutASecond) {
    ASSERT_EQ(Open("m", "l", 0), 1);
    EXPECT_EQ(popup_->state().closePeriodMs, 1000);
    Pump(600);
    EXPECT_TRUE(popup_->IsOpen());
    EXPECT_TRUE(Pump(6000, [&] { return !popup_->IsOpen(); }));
    EXPECT_EQ(destroyed_, 1);
    // A new request opens a new pop-up.
    EXPECT_EQ(Open(), 1);
}

TEST_F(PopupTest, NegativeSecondsNeverCloseByThemselves) {
    ASSERT_EQ(Open("m", "l", -1), 1);
    EXPECT_EQ(popup_->state().closePeriodMs, -1000);
    Pump(2500);
    EXPECT_TRUE(popup_->IsOpen());
    ClickClose();
    EXPECT_TRUE(Pump(3000, [&] { return !popup_->IsOpen(); }));
}

TEST_F(PopupTest, CloseButtonSlidesItOutAndStopsTheChime) {
    ASSERT_EQ(Open(), 1);
    SlideIn();
    HWND hwnd = popup_->hwnd();
    EXPECT_TRUE(popup_->chime().Running());
    EXPECT_TRUE(popup_->chime().Playing()) << "the wave-out device took the chime";
    ClickClose();
    // The slide-out has run inside the click: below the screen, destruction posted.
    EXPECT_GE(WindowRect(hwnd).top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(Open("again"), 0) << "the window still exists until the posted destruction";
    EXPECT_TRUE(Pump(1000, [&] { return !IsWindow(hwnd); }));
    EXPECT_EQ(destroyed_, 1);
    EXPECT_TRUE(Pump(2000, [&] { return !popup_->chime().Running(); }))
        << "the chime's worker ended";
    EXPECT_FALSE(popup_->chime().Playing());
}

// Where the system shows no animations, the pop-up appears at its resting
// place and goes from there, without sliding in or out.
TEST_F(PopupTest, WithoutTheSystemsAnimationsItNeitherSlidesInNorOut) {
    struct AnimationsOff {
        BOOL was = TRUE;
        AnimationsOff() {
            SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &was, 0);
            SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, nullptr, 0);
        }
        ~AnimationsOff() {
            SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0,
                                  reinterpret_cast<void*>(static_cast<INT_PTR>(was)), 0);
        }
    } off;
    BOOL on = TRUE;
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0));
    ASSERT_FALSE(on) << "the test's process sees the setting";
    ASSERT_EQ(Open(), 1);
    HWND hwnd = popup_->hwnd();
    EXPECT_EQ(WindowRect(hwnd).top, popup_->state().targetTop);
    Pump(300);
    EXPECT_EQ(WindowRect(hwnd).top, popup_->state().targetTop);
    ClickClose();
    // Closed inside the click, where it rested; destruction posted.
    EXPECT_EQ(WindowRect(hwnd).top, popup_->state().targetTop);
    EXPECT_TRUE(Pump(1000, [&] { return !IsWindow(hwnd); }));
    EXPECT_EQ(destroyed_, 1);
}

// A screen reader is told that a reminder has appeared (the system's alert
// event for the pop-up) and reads the pop-up by its title and sentence,
// and each part by its own name; the pop-up takes no focus meanwhile.
TEST_F(PopupTest, AScreenReaderIsToldOfItAndReadsItsParts) {
    tabrino_test::AlertWatch alerts;
    ASSERT_TRUE(alerts.hooked());
    const HWND before = GetForegroundWindow();
    ASSERT_EQ(Open("你预设的【开会】提醒时间已到，要出发咯！", "l", 35, "原定 12月13日 9:30"), 1);
    HWND hwnd = popup_->hwnd();
    ASSERT_TRUE(alerts.WaitFor(hwnd, 5000)) << "no alert for the pop-up";
    for (const auto& a : alerts.alerts()) {
        if (a.hwnd == hwnd) {
            EXPECT_EQ(a.object, OBJID_CLIENT);
        }
    }
    using tabrino_test::AccessibleOf;
    // Each part by its name and the role it plays: the pop-up an alert, its
    // texts text, the close button a push button and 稍后提醒 a link, the two
    // with what a reader's press does.
    const struct {
        HWND part;
        const char* name;
        long role;
        const char* action;
    } parts[] = {
        {hwnd, "提示信息：你预设的【开会】提醒时间已到，要出发咯！", ROLE_SYSTEM_ALERT, ""},
        {GetDlgItem(hwnd, 1), "你预设的【开会】提醒时间已到，要出发咯！", ROLE_SYSTEM_STATICTEXT,
         ""},
        {GetDlgItem(hwnd, 2), "关闭", ROLE_SYSTEM_PUSHBUTTON, "按下"},
        {GetDlgItem(hwnd, 3), "稍后提醒", ROLE_SYSTEM_LINK, "跳转"},
        {GetDlgItem(hwnd, 4), "原定 12月13日 9:30", ROLE_SYSTEM_STATICTEXT, ""},
    };
    for (const auto& p : parts) {
        const tabrino_test::Accessible a = AccessibleOf(p.part);
        EXPECT_EQ(a.name, p.name);
        EXPECT_EQ(a.role, p.role) << p.name;
        EXPECT_EQ(a.action, p.action) << p.name;
    }
    EXPECT_NE(AccessibleOf(GetDlgItem(hwnd, 3)).state & STATE_SYSTEM_LINKED, 0);
    EXPECT_EQ(GetForegroundWindow(), before) << "the pop-up is " << hwnd;
}

// A screen reader's press: on 稍后提醒 it opens the menu (a choice snoozes),
// on the close button it closes the reminder.
TEST_F(PopupTest, AScreenReaderPressesItsLinkAndItsCloseButton) {
    ASSERT_EQ(Open(), 1);
    SlideIn();
    HWND hwnd = popup_->hwnd();
    {
        WhileModal act(Choose(1));
        ASSERT_TRUE(tabrino_test::PressAccessible(GetDlgItem(hwnd, 3)));
        Pump(3000, [&] { return !snoozed_.empty(); });
    }
    ASSERT_EQ(snoozed_.size(), 1u);
    EXPECT_EQ(snoozed_[0], std::make_pair(std::string("开会"), 5));
    EXPECT_TRUE(Pump(2000, [&] { return !popup_->IsOpen(); }));

    ASSERT_EQ(Open(), 1);
    hwnd = popup_->hwnd();
    ASSERT_TRUE(tabrino_test::PressAccessible(GetDlgItem(hwnd, 2)));
    EXPECT_TRUE(Pump(3000, [&] { return !IsWindow(hwnd); }));
    EXPECT_EQ(snoozed_.size(), 1u);
}

TEST_F(PopupTest, EveryNewPopupStartsWithItsCloseButtonLookingUntouched) {
    // Clicked: the button was left looking hovered under the pointer.
    ASSERT_EQ(Open(), 1);
    ClickClose();
    EXPECT_EQ(popup_->closeButton().look(), ImageButton::Look::kHover);
    ASSERT_TRUE(Pump(2000, [&] { return !popup_->IsOpen(); }));
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(popup_->closeButton().look(), ImageButton::Look::kNormal);

    // Held down while the display time ran out.
    DestroyWindow(popup_->hwnd());
    ASSERT_EQ(Open("m", "l", 0), 1);
    SendMessageA(GetDlgItem(popup_->hwnd(), 2), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(9, 9));
    EXPECT_EQ(popup_->closeButton().look(), ImageButton::Look::kPressed);
    ASSERT_TRUE(Pump(6000, [&] { return !popup_->IsOpen(); }));
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(popup_->closeButton().look(), ImageButton::Look::kNormal);
}

TEST_F(PopupTest, ClosedDuringTheSlideInLeavesFromWhereItIs) {
    ASSERT_EQ(Open(), 1);
    Pump(150);
    const int top = WindowRect(popup_->hwnd()).top;
    EXPECT_LT(top, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_GT(top, popup_->state().targetTop);
    const DWORD start = GetTickCount();
    ClickClose();
    const DWORD took = GetTickCount() - start;
    // (screen - top) / 6 steps of 20 ms: a short way, a short time.
    EXPECT_LT(took, 2000u);
    EXPECT_TRUE(Pump(1000, [&] { return !popup_->IsOpen(); }));
}

TEST(ChimePlayerTest, ClipTheDeviceRefusesEndsSilentlyWithoutWaiting) {
    // A format no wave-out device takes stands in for a machine without
    // sound: starting must not wait for the device, and the worker ends.
    std::vector<std::uint8_t> wave = {'R', 'I', 'F',  'F',  44,  0,   0,    0,    'W', 'A',  'V',
                                      'E', 'f', 'm',  't',  ' ', 16,  0,    0,    0,   0x34, 0x12,
                                      1,   0,   0x11, 0x2B, 0,   0,   0x11, 0x2B, 0,   0,    1,
                                      0,   8,   0,    'd',  'a', 't', 'a',  8,    0,   0,    0};
    wave.insert(wave.end(), 8, 128);
    ChimePlayer player;
    const DWORD start = GetTickCount();
    player.Start(wave.data(), wave.size());
    EXPECT_LT(GetTickCount() - start, 500u);
    EXPECT_TRUE(Pump(3000, [&] { return !player.Running(); }));
    EXPECT_FALSE(player.Playing());
    player.Stop();  // stopping what never played is harmless
}

TEST_F(PopupTest, SnoozeLinkSitsInTheFreeCornerAsALink) {
    ASSERT_EQ(Open(), 1);
    SlideIn();
    HWND link = popup_->snoozeLink();
    ASSERT_TRUE(link);
    char text[32] = "";
    GetWindowTextA(link, text, sizeof text);
    EXPECT_STREQ(text, "稍后提醒");
    RECT r = WindowRect(link);
    const RECT popup = WindowRect(popup_->hwnd());
    OffsetRect(&r, -popup.left, -popup.top);
    // Inside the pop-up, below the sentence, clear of the close button.
    RECT sentence = WindowRect(GetDlgItem(popup_->hwnd(), 1)),
         close = WindowRect(GetDlgItem(popup_->hwnd(), 2));
    OffsetRect(&sentence, -popup.left, -popup.top);
    OffsetRect(&close, -popup.left, -popup.top);
    RECT overlap;
    EXPECT_FALSE(IntersectRect(&overlap, &r, &sentence));
    EXPECT_FALSE(IntersectRect(&overlap, &r, &close));
    EXPECT_GE(r.left, 0);
    EXPECT_LE(r.right, 258 - 8);
    EXPECT_LE(r.bottom, 159 - 4);
    EXPECT_GT(r.right - r.left, 20);
    EXPECT_EQ(reinterpret_cast<HCURSOR>(GetClassLongPtrA(link, GCLP_HCURSOR)),
              LoadCursor(nullptr, IDC_HAND));
}

TEST_F(PopupTest, SnoozeChoiceStoresTheScheduleAndClosesLikeTheCloseButton) {
    const int minutes[] = {5, 15, 60, 24 * 60};
    for (int item = 1; item <= 4; ++item) {
        snoozed_.clear();
        ASSERT_EQ(Open(), 1);
        SlideIn();
        {
            WhileModal act(Choose(item));
            ClickSnooze(*popup_);
        }
        ASSERT_EQ(snoozed_.size(), 1u) << item;
        EXPECT_EQ(snoozed_[0], std::make_pair(std::string("开会"), minutes[item - 1]));
        // Slid out and stopped chiming as the close button leaves it.
        EXPECT_GE(WindowRect(popup_->hwnd()).top, GetSystemMetrics(SM_CYSCREEN));
        EXPECT_TRUE(Pump(2000, [&] { return !popup_->IsOpen() && !popup_->chime().Running(); }));
        EXPECT_FALSE(popup_->chime().Playing());
    }
}

// From the keyboard: brought to it, the close button has the focus; Tab
// moves to 稍后提醒 and back; Enter there opens the menu, whose choice
// snoozes; Esc closes like the close button.
TEST_F(PopupTest, TheKeyboardReachesItsCloseButtonAndItsLink) {
    ASSERT_EQ(Open(), 1);
    SlideIn();
    HWND hwnd = popup_->hwnd();
    const HWND close = GetDlgItem(hwnd, 2), snooze = GetDlgItem(hwnd, 3);
    ASSERT_TRUE(popup_->TakeKeyboard());
    EXPECT_EQ(GetFocus(), close);
    SendMessageA(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(GetFocus(), snooze);
    SendMessageA(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(GetFocus(), close);
    SendMessageA(GetFocus(), WM_KEYDOWN, VK_TAB, 0);
    {
        WhileModal act(Choose(2));
        SendMessageA(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
        Pump(3000, [&] { return !snoozed_.empty(); });
    }
    ASSERT_EQ(snoozed_.size(), 1u);
    EXPECT_EQ(snoozed_[0], std::make_pair(std::string("开会"), 15));
    EXPECT_TRUE(Pump(2000, [&] { return !popup_->IsOpen(); }));

    ASSERT_EQ(Open(), 1);
    hwnd = popup_->hwnd();
    ASSERT_TRUE(popup_->TakeKeyboard());
    SendMessageA(GetFocus(), WM_KEYDOWN, VK_ESCAPE, 0);
    EXPECT_TRUE(Pump(2000, [&] { return !IsWindow(hwnd); }));
    EXPECT_EQ(snoozed_.size(), 1u);
}

TEST_F(PopupTest, SnoozeMenuClosedWithoutAChoiceLeavesThePopupToItsTime) {
    ASSERT_EQ(Open("message", "link", 3), 1);
    SlideIn();
    {
        WhileModal act([](HWND menu, HWND) {
            if (menu) PostMessageA(menu, WM_KEYDOWN, VK_ESCAPE, 0);
            return menu != nullptr;
        });
        ClickSnooze(*popup_);
    }
    EXPECT_TRUE(snoozed_.empty());
    EXPECT_TRUE(popup_->IsOpen());
    EXPECT_EQ(WindowRect(popup_->hwnd()).top, popup_->state().targetTop);
    // Its display time still runs out as before.
    EXPECT_TRUE(Pump(6000, [&] { return !popup_->IsOpen(); }));
}

TEST_F(PopupTest, SnoozeMenuLeftOpenGoesWithThePopup) {
    ASSERT_EQ(Open("message", "link", 2), 1);
    SlideIn();
    bool menuSeen = false;
    {
        WhileModal watch([&](HWND menu, HWND) {
            menuSeen = menuSeen || menu != nullptr;
            return false;
        });
        ClickSnooze(*popup_);  // returns when the pop-up's time ends the menu
    }
    EXPECT_TRUE(menuSeen);
    EXPECT_TRUE(snoozed_.empty());
    EXPECT_TRUE(Pump(2000, [&] { return !popup_->IsOpen(); }));
    EXPECT_FALSE(FindWindowA("#32768", nullptr) && IsWindowVisible(FindWindowA("#32768", nullptr)));
}

TEST_F(PopupTest, SnoozeThatCannotBeStoredSaysSoAndKeepsTheReminder) {
    snoozeStored_ = false;
    ASSERT_EQ(Open(), 1);
    SlideIn();
    std::string title, text;
    bool chosen = false;
    {
        WhileModal act([&](HWND menu, HWND box) {
            if (menu && !chosen) {
                chosen = true;
                PostMessageA(menu, WM_KEYDOWN, VK_DOWN, 0);
                PostMessageA(menu, WM_KEYDOWN, VK_RETURN, 0);
                return false;
            }
            if (!box) return false;
            char buf[256] = "";
            GetWindowTextA(box, buf, sizeof buf);
            title = buf;
            GetDlgItemTextA(box, 0xFFFF, buf, sizeof buf);
            text = buf;
            PostMessageA(box, WM_COMMAND, IDOK, 0);
            return true;
        });
        ClickSnooze(*popup_);
    }
    EXPECT_EQ(snoozed_.size(), 1u);
    EXPECT_EQ(title, "提示");
    EXPECT_EQ(text, "稍后提醒失败，日程未能保存。");
    EXPECT_TRUE(popup_->IsOpen());
    EXPECT_EQ(WindowRect(popup_->hwnd()).top, popup_->state().targetTop);
}

TEST_F(PopupTest, ReleasingTheKeptTexts) {
    Open("message", "link");
    popup_->ReleaseKeptTexts();
    EXPECT_TRUE(popup_->state().message.empty());
    EXPECT_TRUE(popup_->state().link.empty());
}

// Nobody at the machine when the display time ends: the reminder stays,
// quietly; once somebody is back it goes after its display time.
TEST_F(PopupTest, WaitsForAnAbsentUser) {
    GoAway();
    ASSERT_EQ(Open("m", "l", 1), 1);
    SlideIn();
    EXPECT_TRUE(popup_->chime().Running());
    EXPECT_TRUE(Pump(4000, [&] { return popup_->WaitingForUser(); }));
    Pump(1500);
    EXPECT_TRUE(popup_->IsOpen());
    EXPECT_FALSE(popup_->chime().Running()) << "the chime stops at the end of the display time";
    present_ = true;  // input
    EXPECT_TRUE(Pump(6000, [&] { return !popup_->IsOpen(); }));
    EXPECT_TRUE(writtenBack_.empty()) << "it was seen";
}

// Unlocked by a face or a fingerprint, without a key or the mouse: the
// reminder was seen, and goes without being written back (which made it
// come a second time).
TEST_F(PopupTest, AnUnlockWithoutATouchCountsAsSeen) {
    GoAway();
    locked_ = true;
    ASSERT_EQ(Open("m", "l", 1), 1);
    SlideIn();
    EXPECT_TRUE(Pump(4000, [&] { return popup_->WaitingForUser(); }));
    locked_ = false;
    EXPECT_TRUE(Pump(6000, [&] { return !popup_->IsOpen(); }));
    EXPECT_TRUE(writtenBack_.empty()) << "it was seen";
    // Asked of the system, an unlocked session reads as one.
    EXPECT_TRUE(SessionUnlockedNow());
}

// A late reminder shows when it was due in its lower left corner, drawn
// text, no link; an on-time one shows nothing there.
TEST_F(PopupTest, LateReminderSaysWhenItWasDue) {
    ASSERT_EQ(Open("m", "l", 35, "原定 12月13日 9:30"), 1);
    SlideIn();
    const HWND due = popup_->dueLine();
    ASSERT_TRUE(due);
    EXPECT_TRUE(IsWindowVisible(due));
    char text[64] = "";
    GetWindowTextA(due, text, sizeof text);
    EXPECT_STREQ(text, "原定 12月13日 9:30");
    RECT r, snooze;
    GetWindowRect(due, &r);
    GetWindowRect(popup_->snoozeLink(), &snooze);
    const RECT popup = WindowRect(popup_->hwnd());
    EXPECT_EQ(r.left - popup.left, 16);
    EXPECT_EQ(r.top, snooze.top);
    EXPECT_LT(r.right, snooze.left) << "beside the link, not over it";
    SendMessageA(due, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
    Pump(300);
    EXPECT_TRUE(snoozed_.empty());
    EXPECT_TRUE(opened_.empty()) << "no link";
    DestroyWindow(popup_->hwnd());
    ASSERT_EQ(Open(), 1);
    EXPECT_EQ(popup_->dueLine(), nullptr);
}

// The due line reads on whatever lies under it: every pixel drawn in full
// ink, over the light face and over the blue strip at the bottom alike, has
// at least 4.5:1 against the picture there.
TEST_F(PopupTest, TheDueLineReadsOnTheStripItCrosses) {
    ASSERT_EQ(Open("m", "l", 35, "原定 12月13日 9:30"), 1);
    SlideIn();
    Pump(300);
    const HWND due = popup_->dueLine();
    ASSERT_TRUE(due);
    UpdateWindow(due);
    RECT r;
    GetWindowRect(due, &r);
    const HDC screen = GetDC(nullptr);
    int ink = 0, onStrip = 0;
    for (int y = r.top; y < r.bottom; ++y) {
        // The picture of this row, just left of the line.
        const COLORREF under = GetPixel(screen, r.left - 3, y);
        const bool strip = popup_parts::Contrast(under, RGB(255, 255, 255)) < 2.0;
        for (int x = r.left; x < r.right; ++x) {
            const COLORREF c = GetPixel(screen, x, y);
            if (c != popup_parts::kDueColour && c != RGB(0, 0, 0) && c != RGB(255, 255, 255)) {
                continue;  // the picture, or a glyph's smoothed edge
            }
            if (c == under) continue;
            ++ink;
            onStrip += strip;
            EXPECT_GE(popup_parts::Contrast(c, under), popup_parts::kReadableContrast)
                << "at " << x - r.left << "," << y - r.top;
        }
    }
    ReleaseDC(nullptr, screen);
    EXPECT_GT(ink, 20);
    EXPECT_GT(onStrip, 0) << "the line no longer crosses the strip: the test looks at nothing";
}

// The program ends with a reminder nobody has seen: it goes back into the
// table at its own time. One that was seen does not, and stays its time.
TEST_F(PopupTest, UnseenReminderGoesBackWhenTheProgramEnds) {
    GoAway();
    ASSERT_EQ(Open(), 1);
    SlideIn();
    popup_->MainWindowGone();
    EXPECT_TRUE(Pump(3000, [&] { return !popup_->IsOpen(); }));
    EXPECT_EQ(
        writtenBack_,
        (std::vector<std::pair<std::string, std::string>>{{"开会", "2026年12月13日9时30分00秒"}}));

    writtenBack_.clear();
    present_ = true;
    ASSERT_EQ(Open(), 1);
    SlideIn();
    popup_->MainWindowGone();
    Pump(500);
    EXPECT_TRUE(popup_->IsOpen());
    EXPECT_FALSE(IsWindowVisible(popup_->snoozeLink()));
    DestroyWindow(popup_->hwnd());
    EXPECT_TRUE(writtenBack_.empty());

    // The session ends (log-off, shutdown): windows are not destroyed, the
    // reminder goes back once.
    GoAway();
    ASSERT_EQ(Open(), 1);
    SendMessageA(popup_->hwnd(), WM_QUERYENDSESSION, 0, 0);
    SendMessageA(popup_->hwnd(), WM_ENDSESSION, TRUE, 0);
    EXPECT_EQ(writtenBack_.size(), 1u);
    DestroyWindow(popup_->hwnd());
    EXPECT_EQ(writtenBack_.size(), 1u);
}

}  // namespace
}  // namespace tabrino
