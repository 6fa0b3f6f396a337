#include "tray_icon.h"

#include <shellapi.h>

#include <cstring>

#include "icon_file.h"
#include "wide_text.h"

namespace tabrino {
namespace {

// The first version of the record, as every shell since the first takes it.
constexpr DWORD kNotifyIconDataSize = NOTIFYICONDATAW_V1_SIZE;
#ifndef _WIN64
static_assert(kNotifyIconDataSize == 152,
              "the first NOTIFYICONDATAW is 152 bytes in 32-bit Windows");
#endif

}  // namespace

UniqueIcon IconFromIconFile(const std::vector<std::uint8_t>& file, int size) {
    for (int width : {size, 32}) {
        IconImage image;
        if (!PickIconImage(file.data(), file.size(), width, image)) continue;
        // At the size asked for (the image scaled when the file has no image
        // of that size); the fallback at its own.
        const bool asked = width == size;
        UniqueIcon icon(CreateIconFromResourceEx(
            const_cast<PBYTE>(file.data() + image.offset), static_cast<DWORD>(image.size), TRUE,
            0x00030000, asked ? size : image.width, asked ? size : image.height, LR_DEFAULTCOLOR));
        if (icon) return icon;
    }
    return UniqueIcon();
}

bool TrayIcon::Notify(DWORD message, UINT flags, HICON icon) {
    NOTIFYICONDATAW data;
    std::memset(&data, 0, sizeof data);
    data.cbSize = kNotifyIconDataSize;
    data.hWnd = owner_;
    data.uID = kId;
    data.uFlags = flags;
    data.uCallbackMessage = kCallbackMessage;
    data.hIcon = icon;
    const WideText tip = Wide(tip_);
    const std::size_t room = sizeof data.szTip / sizeof data.szTip[0] - 1;
    std::memcpy(data.szTip, tip.c_str(), (tip.size() < room ? tip.size() : room) * sizeof(wchar_t));
    return Shell_NotifyIconW(message, &data) != FALSE;
}

bool TrayIcon::Set(const std::vector<std::uint8_t>& iconData, const char* tip) {
    UniqueIcon icon;
    // The notification area's small icon: 16 pixels at 100%, more when the
    // display is scaled.
    if (!iconData.empty()) icon = IconFromIconFile(iconData, GetSystemMetrics(SM_CXSMICON));
    if (icon) {
        std::memset(tip_, 0, sizeof tip_);
        std::strncpy(tip_, tip, 62);  // a longer tip is cut to 62 bytes
    }
    const UINT all = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    bool ok = true;
    if (icon_) {
        if (icon) {
            ok = Notify(NIM_MODIFY, all, icon.get());
        } else {
            Notify(NIM_DELETE, 0, nullptr);
        }
    } else if (icon) {
        ok = Notify(NIM_ADD, all, icon.get());
        // Not taken: not there, so a later call adds it again.
        if (!ok) icon.reset();
    }
    if (icon_ || icon) icon_ = std::move(icon);  // the old icon is destroyed here
    return ok;
}

void TrayIcon::AddAgain() {
    if (icon_) Notify(NIM_ADD, NIF_MESSAGE | NIF_ICON | NIF_TIP, icon_.get());
}

}  // namespace tabrino
