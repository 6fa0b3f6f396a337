#include "list_view_rows.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "dpi.h"
#include "repeat_presets.h"
#include "window_text.h"

namespace tabrino {

void ListViewRows::DeleteAllRows() {
    // The copy in shown_ no longer matches, so the next ShowRows has to rebuild.
    inStep_ = false;
    SendMessageW(list_, LVM_DELETEALLITEMS, 0, 0);
}

int ListViewRows::RowCount() const {
    return static_cast<int>(SendMessageW(list_, LVM_GETITEMCOUNT, 0, 0));
}

void ListViewRows::InsertRow(int index) {
    // inStep_ can stay as it is: the extra row makes the count differ from shown_, which ShowRows
    // checks.
    InsertAt(index);
}

bool ListViewRows::InsertAt(int index) {
    // Rows carry their two texts and nothing else: no image, state, indent or data.
    wchar_t empty[1] = L"";
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_INDENT;
    item.iItem = index;
    item.pszText = empty;
    item.iImage = -1;
    // The control answers with the place it really used. Index 9 in a list of three rows would
    // land at 3, and that counts as failure.
    return SendMessageW(list_, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) == index;
}

void ListViewRows::SetCellText(int row, int column, const std::string& text) {
    inStep_ = false;  // changed behind ShowRows' back
    SetCell(row, column, text);
}

bool ListViewRows::SetCell(int row, int column, const std::string& text) {
    WideText wide = Wide(text);
    LVITEMW item = {};
    item.iSubItem = column;
    item.pszText = wide.data();
    return SendMessageW(list_, LVM_SETITEMTEXTW, static_cast<WPARAM>(row),
                        reinterpret_cast<LPARAM>(&item)) != FALSE;
}

void ListViewRows::ShowRows(const std::vector<RowTexts>& rows) {
    // Every row anew, when it is not known what the control holds or a step
    // of a change did not go through.
    const auto rebuild = [&] {
        shown_.clear();
        ScheduleRows::ShowRows(rows);
        inStep_ = static_cast<std::size_t>(RowCount()) == rows.size();
        if (inStep_) shown_ = rows;
    };
    if (!inStep_ || static_cast<std::size_t>(RowCount()) != shown_.size()) {
        rebuild();
        ShowAsRebuilt();
        FitColumns();
        return;
    }
    const auto same = SameEnds(shown_, rows);
    const std::size_t oldMiddle = shown_.size() - same.first - same.second;
    const std::size_t newMiddle = rows.size() - same.first - same.second;
    if (oldMiddle != 0 || newMiddle != 0) {
        SuspendDrawing(true);
        bool ok = true;
        // The rows in both middles keep their place and get their new texts.
        const std::size_t kept = oldMiddle < newMiddle ? oldMiddle : newMiddle;
        for (std::size_t i = same.first; i < same.first + kept; ++i) {
            const auto row = static_cast<int>(i);
            if (shown_[i].name != rows[i].name) ok = SetCell(row, 0, rows[i].name) && ok;
            if (shown_[i].time != rows[i].time) ok = SetCell(row, 1, rows[i].time) && ok;
            if (shown_[i].repeat != rows[i].repeat) ok = SetCell(row, 2, rows[i].repeat) && ok;
        }
        // Then the old rows left over go, from the last, or the new ones come.
        for (std::size_t i = oldMiddle; ok && i > kept; --i) {
            const auto row = static_cast<WPARAM>(same.first + i - 1);
            ok = SendMessageW(list_, LVM_DELETEITEM, row, 0) != FALSE;
        }
        for (std::size_t i = same.first + kept; ok && i < same.first + newMiddle; ++i) {
            const auto row = static_cast<int>(i);
            ok = InsertAt(row) && SetCell(row, 0, rows[i].name) && SetCell(row, 1, rows[i].time) &&
                 (rows[i].repeat.empty() || SetCell(row, 2, rows[i].repeat));
        }
        if (ok && static_cast<std::size_t>(RowCount()) == rows.size()) {
            shown_ = rows;
            SuspendDrawing(false);
        } else {
            rebuild();
        }
    }
    ShowAsRebuilt();
    FitColumns();
}

void ListViewRows::FitColumns() {
    // The words the repeat column shows (each preset's, 自定义 for a rule of
    // its own), by preset.
    const auto word = [](unsigned k) {
        return recurrence::PresetLabel(static_cast<recurrence::Preset>(k));
    };
    constexpr auto kLast = static_cast<unsigned>(recurrence::Preset::kCustom);
    unsigned words = 0;
    for (const RowTexts& r : shown_) {
        for (unsigned k = 1; k <= kLast && !r.repeat.empty(); ++k) {
            if (r.repeat == word(k)) words |= 1u << k;
        }
    }
    const UINT dpi = WindowDpi(list_);
    if (dpi == fittedDpi_ && words == fittedWords_) return;
    fittedDpi_ = dpi;
    fittedWords_ = words;
    // A cell's text keeps this much room beside it, as the list's own
    // autosizing leaves.
    const int cellRoom = Scaled(14, dpi);
    const auto width = [this, cellRoom](const char* text) {
        return static_cast<int>(SendMessageW(list_, LVM_GETSTRINGWIDTHW, 0,
                                             reinterpret_cast<LPARAM>(Wide(text).c_str()))) +
               cellRoom;
    };
    int repeat = words == 0 ? 0 : width("重复");
    for (unsigned k = 1; k <= kLast; ++k) {
        if (words & (1u << k)) repeat = std::max(repeat, width(word(k)));
    }
    RECT client;
    GetClientRect(list_, &client);
    // Room for a vertical scroll bar, shown or not, so a list that grows one
    // keeps its words whole.
    const int room = client.right - MulDiv(GetSystemMetrics(SM_CXVSCROLL), static_cast<int>(dpi),
                                           static_cast<int>(ScreenDpi()));
    // The time as long as the window writes it, short of what six Chinese
    // characters of a name need.
    const int time =
        std::min(width("2088年12月28日23时58分00秒"), room - repeat - width("给妈妈打电话"));
    SendMessageW(list_, LVM_SETCOLUMNWIDTH, 0, room - time - repeat);
    SendMessageW(list_, LVM_SETCOLUMNWIDTH, 1, time);
    SendMessageW(list_, LVM_SETCOLUMNWIDTH, 2, repeat);
}

std::string ListViewRows::CellText(int row, int column) const {
    if (row < 0 || row >= RowCount()) return std::string();
    // The control copies at most the buffer less one character; a text that
    // fills it may be longer, so read again with more room.
    std::vector<wchar_t> buf(256);
    for (;;) {
        LVITEMW item = {};
        item.iSubItem = column;
        item.pszText = buf.data();
        item.cchTextMax = static_cast<int>(buf.size());
        const auto n = static_cast<std::size_t>(SendMessageW(
            list_, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item)));
        // A text of 255 characters fills the first buffer (255 + 1 is not below 256), so it is
        // read again with 1024. The size limit ends the loop, and a longer text is then returned
        // cut short.
        if (n + 1 < buf.size() || buf.size() >= (1u << 24)) {
            return NarrowShown(WideText(buf.data(), std::min(n, buf.size() - 1)));
        }
        buf.resize(buf.size() * 4);
    }
}

void ListViewRows::SuspendDrawing(bool suspend) {
    SendMessageW(list_, WM_SETREDRAW, suspend ? FALSE : TRUE, 0);
    // Turning drawing on again does not repaint what changed meanwhile, so the whole list is
    // invalidated.
    if (!suspend) InvalidateRect(list_, nullptr, TRUE);
}

void ListViewRows::ShowAsRebuilt() {
    // Only what differs is touched: a list already so is not drawn again.
    const auto next = [this](UINT flag) {
        return SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(flag, 0));
    };
    if (next(LVNI_SELECTED) != -1 || next(LVNI_FOCUSED) != -1) {
        LVITEMW item = {};
        // The state itself stays zero, so both bits are cleared; item -1 addresses all rows at
        // once.
        item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1),
                     reinterpret_cast<LPARAM>(&item));
    }
    // The selection mark is where a Shift selection starts, and clearing the selected state does
    // not reset it.
    if (SendMessageW(list_, LVM_GETSELECTIONMARK, 0, 0) != -1) {
        SendMessageW(list_, LVM_SETSELECTIONMARK, 0, -1);
    }
    if (SendMessageW(list_, LVM_GETTOPINDEX, 0, 0) > 0)
        SendMessageW(list_, LVM_ENSUREVISIBLE, 0, FALSE);
}

int ListViewRows::CurrentRow() const {
    return static_cast<int>(SendMessageW(list_, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                         MAKELPARAM(LVNI_SELECTED, 0)));
}

void ListViewRows::SelectRow(int row) {
    // The list allows several selected rows, so the old selection is cleared first. Focus needs no
    // clearing, as only one row can have it and it moves along.
    LVITEMW none = {};
    none.stateMask = LVIS_SELECTED;
    SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&none));
    LVITEMW item = {};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = LVIS_SELECTED | LVIS_FOCUSED;
    // row must be a real index: -1 would select every row.
    SendMessageW(list_, LVM_SETITEMSTATE, static_cast<WPARAM>(row),
                 reinterpret_cast<LPARAM>(&item));
    SendMessageW(list_, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

}  // namespace tabrino
