// The reminder pop-up: a borderless, rounded window that slides up from below
// the bottom-right corner of the screen until it rests on the taskbar, shows
// the reminder sentence and loops the chime, and slides away again after its
// display time or when its close button is clicked.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>

#include "chime_player.h"
#include "image_button.h"
#include "popup_painter.h"
#include "reminder_text.h"
#include "reminder_wait.h"
#include "schedule.h"
#include "session_presence.h"
#include "unique_handle_win.h"
#include "window_object.h"
#include "window_timer.h"

namespace tabrino {

// The taskbar's rectangle as the pop-up last found it; all zero until then.
struct TaskbarRect {
    LONG left = 0, top = 0, right = 0, bottom = 0;
};

// What the open request leaves for the pop-up's handlers.
struct ReminderPopupState {
    std::string scheduleName;
    std::string scheduleUid;
    std::string message;
    std::uint32_t textColour = 0;
    std::string link;
    // The schedule's stored time text (to write it back when nobody saw
    // the reminder) and, for a late reminder, the line saying when it was
    // due; empty otherwise.
    std::string timeText;
    std::string dueLine;
    int closePeriodMs = 0;
    int taskbarHeight = 0;
    int targetTop = 0;
};

class ReminderPopup : public WindowBase<ReminderPopup> {
public:
    static constexpr UINT_PTR kSlideTimer = 1;
    static constexpr UINT_PTR kAutoCloseTimer = 2;
    static constexpr int kSlidePeriodMs = 10;
    // How often the display time and the user's presence are looked at.
    static constexpr int kWatchPeriodMs = 250;

    struct Hooks {
        std::function<void()> created;    // a program window was born
        std::function<void()> destroyed;  // and has been finally destroyed
        // Opens what a press on the sentence opens; ShellExecuteA by default.
        std::function<void(const std::string& link)> openLink;
        // The taskbar window; FindWindowW("Shell_TrayWnd") by default.
        std::function<HWND()> findTaskbar;
        // "稍后提醒": adds the schedule raised again, minutes from now; false
        // when it could not be stored.
        std::function<bool(const Schedule& raised, int minutes)> snooze;
        // Whether the user is there; the system's answer by default.
        std::function<PresenceReading()> presence;
        // The pop-up goes, or the session ends, without anybody having seen
        // it: its schedule goes back into the table at its own time.
        std::function<void(const Schedule& raised)> writeBack;
    };

    // "稍后提醒"'s choices, as menu command ids and minutes.
    struct SnoozeChoice {
        int command;
        const char* caption;
        int minutes;
    };
    static const SnoozeChoice kSnoozeChoices[4];

    ReminderPopup(HINSTANCE instance, TaskbarRect& taskbarRect, Hooks hooks);
    ~ReminderPopup();
    ReminderPopup(const ReminderPopup&) = delete;
    ReminderPopup& operator=(const ReminderPopup&) = delete;

    // 1 when this call opened the pop-up, 0 when one was already open (the
    // kept sentence, colour, link and display time are replaced either way)
    // or none could be made.
    int OpenReminderPopup(const ReminderRequest& request);
    // Slides the pop-up out, stops the chime, and has the window destroyed.
    void CloseReminderPopup();
    // Brings the pop-up, when one is up, to the keyboard: in front, its
    // close button focused. There Esc closes it, Tab moves between 关闭 and
    // 稍后提醒, Enter or Space presses the one focused. False without one.
    bool TakeKeyboard();

    HWND snoozeLink() const { return 标签_稍后提醒; }
    bool IsOpen() const { return hwnd_ != nullptr && IsWindow(hwnd_); }
    const ReminderPopupState& state() const { return state_; }
    const ChimePlayer& chime() const { return chime_; }
    const ImageButton& closeButton() const { return 关闭; }
    // Frees the kept message and link (the exit routine's part).
    void ReleaseKeptTexts();
    // Whether "稍后提醒" is offered: only while the main window is there to
    // raise the schedule again. A snoozed schedule with nobody left to
    // raise it would wait silently for the next start.
    void OfferSnooze(bool offer);
    // The main window has gone (the user quit): a reminder nobody has seen
    // goes now, back into the table; one that was seen stays its time.
    void MainWindowGone();
    // Whether anybody has been at the machine since the pop-up appeared.
    bool Seen();
    bool WaitingForUser() const { return wait_.Waiting(); }
    HWND dueLine() const { return 标签_原定; }

private:
    friend class WindowBase<ReminderPopup>;
    void Attached();
    void Detached();
    // The classes of the sentence and of the corner texts; they find the
    // pop-up as their parent's object.
    static LRESULT CALLBACK LabelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
    static LRESULT CALLBACK SnoozeLinkProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
    static ReminderPopup* From(HWND hwnd);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    bool RegisterClasses();
    void LoadPictures();
    void OnCreate();
    // Reads whether a high-contrast theme is on and draws accordingly.
    void FollowTheme();
    void OnSlideTick();
    void OnWatchTick();
    void WriteBackUnseen();
    PresenceReading Presence() const;
    // 稍后提醒's menu at the pointer, or below the link when it was asked
    // for from the keyboard.
    void SnoozeMenu(bool fromKeyboard = false);
    void OnKey(WPARAM key);
    void MoveTop(int top);

    HINSTANCE instance_;
    TaskbarRect& taskbarRect_;
    Hooks hooks_;
    ReminderPopupState state_;
    HWND 透明标签_提示 = nullptr;
    HWND 标签_稍后提醒 = nullptr;
    HWND 标签_原定 = nullptr;  // the due time of a late reminder
    bool snoozeHot_ = false;
    bool offerSnooze_ = true;
    bool menuOpen_ = false;
    ImageButton 关闭;
    // The slide-in, ticking from creation until the pop-up rests.
    WindowTimer 时钟_循环{kSlideTimer, kSlidePeriodMs};
    // The display time and the user's presence, looked at while it is up.
    WindowTimer 时钟_监控{kAutoCloseTimer, 0};
    ReminderWait wait_{0, 0};
    SessionPresence session_;
    bool writtenBack_ = false;
    COLORREF labelColour_ = 0;
    bool closing_ = false;
    PopupPainter painter_;
    UniqueBitmap closePictures_[3];
    // The DPI the pop-up is laid out for, and the close pictures scaled to
    // it (none at 96 DPI, where the pictures themselves are shown).
    UINT dpi_ = 96;
    UniqueBitmap scaledClose_[3];
    ChimePlayer chime_;
    UniqueWindow hiddenOwner_;
};

}  // namespace tabrino
