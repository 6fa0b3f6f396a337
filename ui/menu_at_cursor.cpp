#include "menu_at_cursor.h"

#include "unique_handle_win.h"
#include "window_text.h"

namespace tabrino {

int MenuAtCursor(HWND owner, std::initializer_list<MenuItem> items, UINT flags, int offset) {
    POINT pt;
    GetCursorPos(&pt);
    return MenuAt(owner, items, flags, {pt.x + offset, pt.y + offset});
}

int MenuAt(HWND owner, std::initializer_list<MenuItem> items, UINT flags, POINT at) {
    UniqueMenu menu(CreatePopupMenu());
    if (!menu) return 0;
    for (const MenuItem& item : items) {
        AppendMenuGbk(menu.get(), MF_STRING, static_cast<UINT_PTR>(item.id), item.text);
    }
    return ShowMenuAt(owner, menu.get(), flags, at);
}

int ShowMenuAtCursor(HWND owner, HMENU menu, UINT flags, int offset) {
    POINT pt;
    GetCursorPos(&pt);
    return ShowMenuAt(owner, menu, flags, {pt.x + offset, pt.y + offset});
}

int ShowMenuAt(HWND owner, HMENU menu, UINT flags, POINT at) {
    return TrackPopupMenu(menu, flags, at.x, at.y, 0, owner, nullptr);
}

}  // namespace tabrino
