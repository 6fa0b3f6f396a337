// The main window's life in the notification area: the tray icon, its menu
// "高级", and the system-wide hotkey Ctrl+A that brings the window back.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

#include "unique_handle_win.h"

namespace tabrino {

// The icon file of the program's icon group resource (the tray makes its
// icon from the file's bytes); empty when the group cannot be read.
std::vector<std::uint8_t> IconFileFromResource(HINSTANCE instance, int groupId);

// An icon made from an icon file's bytes: the 16-pixel image by the pick
// rule of PickIconImage, or the 32-pixel one when that cannot be made.
UniqueIcon IconFromIconFile(const std::vector<std::uint8_t>& file);

// The window's one notification-area icon.
class TrayIcon {
public:
    static constexpr UINT kId = 100;
    static constexpr UINT kCallbackMessage = WM_USER + 100;

    explicit TrayIcon(HWND owner) : owner_(owner) {}
    ~TrayIcon() { Set({}, ""); }
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Adds, changes or (with empty icon data) removes the icon.
    void Set(const std::vector<std::uint8_t>& iconData, const char* tip);
    bool Present() const { return static_cast<bool>(icon_); }
    // The taskbar was made anew (the shell restarted): the icon goes back.
    void AddAgain();

private:
    void Notify(DWORD message, UINT flags, HICON icon);

    HWND owner_;
    UniqueIcon icon_;
    char tip_[64] = {};
};

// Commands of the tray menu "高级".
enum : int { k菜单_显示 = 3001, k菜单_退出 = 3002 };

// Shows "高级" at the pointer, 3 pixels right and down, owned by owner; the
// choice arrives at owner as WM_COMMAND. Returns when the menu has closed.
void ShowTrayMenu(HWND owner);

// Ctrl+A for the whole system, registered on a window.
class ShowHotkey {
public:
    static constexpr int kId = 0x80E9;

    // The identifier, or 0 when Windows refuses (another program holds it).
    int Register(HWND hwnd);
    void Release();
    bool Matches(WPARAM id) const { return id_ != 0 && static_cast<int>(id) == id_; }

private:
    HWND hwnd_ = nullptr;
    int id_ = 0;
};

}  // namespace tabrino
