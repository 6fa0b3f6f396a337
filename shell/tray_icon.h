// The main window's icon in the notification area.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "unique_handle_win.h"

namespace tabrino {

// An icon made from an icon file's bytes: size pixels square from the image
// the pick rule of PickIconImage gives for that width (16 at 100%), or the
// 32-pixel one when that cannot be made.
UniqueIcon IconFromIconFile(const std::vector<std::uint8_t>& file, int size = 16);

// The window's one notification-area icon.
class TrayIcon {
public:
    static constexpr UINT kId = 100;
    static constexpr UINT kCallbackMessage = WM_USER + 100;

    explicit TrayIcon(HWND owner) : owner_(owner) {}
    ~TrayIcon() { Set({}, ""); }
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Adds, changes or (with empty icon data) removes the icon. False when
    // the shell did not take it (at login its notification area may not be
    // ready yet): the icon is then not present.
    bool Set(const std::vector<std::uint8_t>& iconData, const char* tip);
    bool Present() const { return static_cast<bool>(icon_); }
    // The taskbar was made anew (the shell restarted): the icon goes back.
    void AddAgain();

private:
    bool Notify(DWORD message, UINT flags, HICON icon);

    HWND owner_;
    UniqueIcon icon_;
    char tip_[64] = {};
};

}  // namespace tabrino
