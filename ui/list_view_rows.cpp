#include "list_view_rows.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

namespace tabrino {

void ListViewRows::DeleteAllRows() { SendMessageA(list_, LVM_DELETEALLITEMS, 0, 0); }

int ListViewRows::RowCount() const {
    return static_cast<int>(SendMessageA(list_, LVM_GETITEMCOUNT, 0, 0));
}

void ListViewRows::InsertRow(int index) {
    // Rows carry their two texts and nothing else: no image, state, indent or data.
    char empty[1] = "";
    LVITEMA item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT;
    item.iItem = index;
    item.pszText = empty;
    item.iImage = -1;
    SendMessageA(list_, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

void ListViewRows::SetCellText(int row, int column, const std::string& text) {
    LVITEMA item = {};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text.c_str());
    SendMessageA(list_, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

std::string ListViewRows::CellText(int row, int column) const {
    if (row < 0 || row >= RowCount()) return std::string();
    // The control copies at most the buffer less one byte; a text that fills
    // it may be longer, so read again with more room.
    std::vector<char> buf(256);
    for (;;) {
        LVITEMA item = {};
        item.iSubItem = column;
        item.pszText = buf.data();
        item.cchTextMax = static_cast<int>(buf.size());
        const auto n = static_cast<std::size_t>(SendMessageA(
            list_, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
        if (n + 1 < buf.size() || buf.size() >= (1u << 24)) {
            return std::string(buf.data(), std::min(n, buf.size() - 1));
        }
        buf.resize(buf.size() * 4);
    }
}

void ListViewRows::SuspendDrawing(bool suspend) {
    SendMessageA(list_, WM_SETREDRAW, suspend ? FALSE : TRUE, 0);
    if (!suspend) InvalidateRect(list_, nullptr, TRUE);
}

void ListViewRows::ShowAsRebuilt() {
    // Only what differs is touched: a list already so is not drawn again.
    const auto next = [this](UINT flag) {
        return SendMessageA(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(flag, 0));
    };
    if (next(LVNI_SELECTED) != -1 || next(LVNI_FOCUSED) != -1) {
        LVITEMA item = {};
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageA(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
    }
    if (SendMessageA(list_, LVM_GETTOPINDEX, 0, 0) > 0) SendMessageA(list_, LVM_ENSUREVISIBLE, 0, FALSE);
}

int ListViewRows::CurrentRow() const {
    return static_cast<int>(SendMessageA(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                         MAKELPARAM(LVNI_SELECTED, 0)));
}

}  // namespace tabrino
