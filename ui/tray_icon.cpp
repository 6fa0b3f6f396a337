/*
 * Keeps one notification-area icon in step with an icon handle held by the object, and adds the
 * popup menu and the hotkey that go with it. Icon bytes gathered from the program's resources, or
 * given by the caller, become a handle, and Set compares it with the one held to choose between
 * adding, changing and removing. The handle and the tip are kept so that the icon can be put back
 * later without the caller's data.
 */
#include "tray_icon.h"

#include <shellapi.h>

#include <cstring>

#include "icon_file.h"

namespace tabrino {
namespace {

// The first version of the record, as every shell since the first takes it.
constexpr DWORD kNotifyIconDataSize = NOTIFYICONDATAA_V1_SIZE;
#ifndef _WIN64
// The size tells the shell which layout it is given: six 4-byte fields make 24 bytes, and the
// 64-byte tip brings them to 88. Handles are wider in 64-bit Windows, so the sum holds only here.
static_assert(kNotifyIconDataSize == 88, "the first NOTIFYICONDATAA is 88 bytes in 32-bit Windows");
#endif

// Each step runs only if the one before it succeeded, and a missing resource gives an empty
// vector. The bytes are copied out; the locked resource itself needs no freeing.
std::vector<std::uint8_t> ResourceData(HINSTANCE instance, LPCSTR id, LPCSTR type) {
    HRSRC res = FindResourceA(instance, id, type);
    HGLOBAL loaded = res ? LoadResource(instance, res) : nullptr;
    const auto* data = loaded ? static_cast<const std::uint8_t*>(LockResource(loaded)) : nullptr;
    if (data == nullptr) return {};
    return std::vector<std::uint8_t>(data, data + SizeofResource(instance, res));
}

}  // namespace

std::vector<std::uint8_t> IconFileFromResource(HINSTANCE instance, int groupId) {
    const std::vector<std::uint8_t> group =
        ResourceData(instance, MAKEINTRESOURCEA(groupId), MAKEINTRESOURCEA(14));  // RT_GROUP_ICON
    return IconFileFromGroup(group.data(), group.size(), [&](int id) {
        return ResourceData(instance, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(3));  // RT_ICON
    });
}

// The 32-pixel image is tried both when no 16-pixel one can be picked and when Windows cannot make
// an icon from it. The result is empty when both fail.
UniqueIcon IconFromIconFile(const std::vector<std::uint8_t>& file) {
    for (int width : {16, 32}) {
        IconImage image;
        if (!PickIconImage(file.data(), file.size(), width, image)) continue;
        UniqueIcon icon(CreateIconFromResourceEx(const_cast<PBYTE>(file.data() + image.offset),
                                                 static_cast<DWORD>(image.size), TRUE, 0x00030000,
                                                 image.width, image.height, LR_DEFAULTCOLOR));
        if (icon) return icon;
    }
    return UniqueIcon();
}

// The window and kId together identify the icon to the shell, so they are filled in for every
// message. The flags say which other fields count; a removal passes none.
void TrayIcon::Notify(DWORD message, UINT flags, HICON icon) {
    NOTIFYICONDATAA data;
    std::memset(&data, 0, sizeof data);
    data.cbSize = kNotifyIconDataSize;
    data.hWnd = owner_;
    data.uID = kId;
    data.uFlags = flags;
    data.uCallbackMessage = kCallbackMessage;
    data.hIcon = icon;
    std::memcpy(data.szTip, tip_, sizeof data.szTip);
    Shell_NotifyIconA(message, &data);
}

void TrayIcon::Set(const std::vector<std::uint8_t>& iconData, const char* tip) {
    UniqueIcon icon;
    if (!iconData.empty()) icon = IconFromIconFile(iconData);
    if (icon) {
        // strncpy writes no terminator when the tip has 62 bytes or more, so the buffer is cleared
        // first. Without a new icon the old tip stays.
        std::memset(tip_, 0, sizeof tip_);
        std::strncpy(tip_, tip, 62);  // a longer tip is cut to 62 bytes
    }
    const UINT all = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    // icon_ records whether an icon is shown. Old and new give a change, old alone a removal, new
    // alone an addition, and neither does nothing. Bytes that yield no icon therefore remove the
    // one shown, as empty data does.
    if (icon_) {
        if (icon) {
            Notify(NIM_MODIFY, all, icon.get());
        } else {
            Notify(NIM_DELETE, 0, nullptr);
        }
    } else if (icon) {
        Notify(NIM_ADD, all, icon.get());
    }
    icon_ = std::move(icon);  // the old icon is destroyed here
}

void TrayIcon::AddAgain() {
    // A new taskbar knows nothing of the old icon, so it must be added, not modified.
    if (icon_) Notify(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP, icon_.get());
}

void ShowTrayMenu(HWND owner) {
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return;
    AppendMenuA(menu.get(), MF_STRING, k菜单_显示, "显示");
    AppendMenuA(menu.get(), MF_STRING, k菜单_退出, "退出");
    POINT pt;
    GetCursorPos(&pt);
    // Returns only after the menu has closed, so the menu can be destroyed at the end of this
    // function.
    TrackPopupMenu(menu.get(), TPM_RIGHTBUTTON, pt.x + 3, pt.y + 3, 0, owner, nullptr);
}

int ShowHotkey::Register(HWND hwnd) {
    hwnd_ = hwnd;
    id_ = RegisterHotKey(hwnd, kId, MOD_CONTROL, 'A') ? kId : 0;
    return id_;
}

void ShowHotkey::Release() {
    // Windows ties a hotkey to the thread that registered it, so this must run on that thread.
    // Clearing id_ makes a second call do nothing and stops Matches from accepting.
    if (id_ != 0) UnregisterHotKey(hwnd_, id_);
    id_ = 0;
}

}  // namespace tabrino
