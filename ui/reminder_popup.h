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
#include "unique_handle_win.h"

namespace tabrino {

// The taskbar's rectangle as the pop-up last found it; all zero until then.
struct TaskbarRect {
    LONG left = 0, top = 0, right = 0, bottom = 0;
};

// What the open request leaves for the pop-up's handlers.
struct ReminderPopupState {
    std::string message;
    std::uint32_t textColour = 0;
    std::string link;
    int closePeriodMs = 0;
    int taskbarHeight = 0;
    int targetTop = 0;
};

// A window timer whose period is set as a number: a positive period (re)arms
// it, 0 or less stops it, the period in force changes nothing.
class PeriodTimer {
public:
    PeriodTimer(UINT_PTR id, int period) : id_(id), period_(period) {}
    void Bind(HWND hwnd) { hwnd_ = hwnd; }
    void Set(int ms);
    int Period() const { return period_; }

private:
    HWND hwnd_ = nullptr;
    UINT_PTR id_;
    int period_;
};

class ReminderPopup {
public:
    struct Hooks {
        std::function<void()> created;    // a program window was born
        std::function<void()> destroyed;  // and has been finally destroyed
        // Opens what a press on the sentence opens; ShellExecuteA by default.
        std::function<void(const std::string& link)> openLink;
        // The taskbar window; FindWindowA("Shell_TrayWnd") by default.
        std::function<HWND()> findTaskbar;
    };

    ReminderPopup(HINSTANCE instance, TaskbarRect& taskbarRect, Hooks hooks);
    ~ReminderPopup();
    ReminderPopup(const ReminderPopup&) = delete;
    ReminderPopup& operator=(const ReminderPopup&) = delete;

    // 1 when this call opened the pop-up, 0 when one was already open (the
    // kept texts are replaced either way) or none could be made.
    int OpenReminderPopup(const std::string& message, std::uint32_t textColour,
                          const std::string& link, int seconds);
    // Slides the pop-up out, stops the chime, and has the window destroyed.
    void CloseReminderPopup();

    HWND hwnd() const { return hwnd_; }
    bool IsOpen() const { return hwnd_ != nullptr && IsWindow(hwnd_); }
    const ReminderPopupState& state() const { return state_; }
    const ChimePlayer& chime() const { return chime_; }
    // Frees the kept message and link (the exit routine's part).
    void ReleaseKeptTexts();

private:
    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
    static LRESULT CALLBACK LabelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
    static LRESULT CALLBACK CloseProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) noexcept;
    static ReminderPopup* From(HWND hwnd);
    LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
    bool RegisterClasses();
    void LoadPictures();
    void OnCreate();
    void OnSlideTick();
    void SetShapeFromPicture(const std::uint8_t* picture, std::size_t size, COLORREF transparent);
    void PaintBackground(HDC dc, int originX, int originY, const RECT& area) const;
    void PaintLabel(HWND label);
    void PaintClose(HWND button);
    void MoveTop(int top);

    HINSTANCE instance_;
    TaskbarRect& taskbarRect_;
    Hooks hooks_;
    ReminderPopupState state_;
    HWND hwnd_ = nullptr;
    HWND 透明标签_提示 = nullptr;
    HWND 关闭 = nullptr;
    PeriodTimer 时钟_循环{1, 10};
    PeriodTimer 时钟_监控{2, 0};
    COLORREF labelColour_ = 0;
    bool closing_ = false;
    enum class Look { kNormal, kHover, kPressed } closeLook_ = Look::kNormal;
    UniqueBitmap background_;
    UniqueBitmap closePictures_[3];
    ChimePlayer chime_;
    UniqueWindow hiddenOwner_;
};

}  // namespace tabrino
