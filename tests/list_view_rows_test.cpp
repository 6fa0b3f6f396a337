// The schedule list's rows in a real list-view control in this process:
// a change of the rows touches only the rows that differ, and leaves the
// control exactly as a rebuild of every row would.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "list_view_rows.h"

namespace tabrino {
namespace {

// What the control was asked to do.
struct Sent {
    // Each counter goes up by one per message, so texts counts cells written, not rows.
    int inserts = 0, deletes = 0, texts = 0, clears = 0;
};

// Counts four kinds of message on their way to the control, then hands every message on, so the
// control behaves as it would without the subclass. The data argument is the address of the
// fixture's sent_. Only the wide forms of insert and set-text are matched; an ANSI one would pass
// uncounted.
LRESULT CALLBACK Counting(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT_PTR, DWORD_PTR data) {
    Sent& sent = *reinterpret_cast<Sent*>(data);
    if (msg == LVM_INSERTITEMW) ++sent.inserts;
    if (msg == LVM_DELETEITEM) ++sent.deletes;
    if (msg == LVM_SETITEMTEXTW) ++sent.texts;
    if (msg == LVM_DELETEALLITEMS) ++sent.clears;
    return DefSubclassProc(hwnd, msg, wp, lp);
}

class ListViewRowsTest : public testing::Test {
protected:
    void SetUp() override {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_LISTVIEW_CLASSES};
        InitCommonControlsEx(&icc);
        // Short enough to scroll.
        list_ = CreateWindowExA(0, WC_LISTVIEWA, "", WS_POPUP | LVS_REPORT, 0, 0, 300, 90, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
        // A failure here ends SetUp and skips the test body, but TearDown still runs, which is why
        // it tests list_ for null.
        ASSERT_NE(list_, nullptr);
        // One column for each of the three cells of a row: name, time and repeat word.
        for (int c = 0; c < 3; ++c) {
            LVCOLUMNA col = {};
            col.mask = LVCF_WIDTH;
            col.cx = 90;
            SendMessageA(list_, LVM_INSERTCOLUMNA, static_cast<WPARAM>(c),
                         reinterpret_cast<LPARAM>(&col));
        }
        // The address of sent_ stays with the subclass, so tests reset the counts by assigning a
        // fresh Sent to it.
        SetWindowSubclass(list_, Counting, 1, reinterpret_cast<DWORD_PTR>(&sent_));
        rows_.Attach(list_);
    }
    void TearDown() override {
        if (list_ != nullptr) {
            RemoveWindowSubclass(list_, Counting, 1);
            DestroyWindow(list_);
        }
    }

    std::vector<RowTexts> Held() const {
        std::vector<RowTexts> held;
        for (int r = 0; r < rows_.RowCount(); ++r) {
            held.push_back({rows_.CellText(r, 0), rows_.CellText(r, 1), rows_.CellText(r, 2), ""});
        }
        return held;
    }
    // Picks a row and scrolls to the end, as a user might have left it.
    void Touch() {
        const int n = rows_.RowCount();
        if (n == 0) return;
        ListView_SetItemState(list_, n - 1, LVIS_SELECTED | LVIS_FOCUSED,
                              LVIS_SELECTED | LVIS_FOCUSED);
        ListView_SetSelectionMark(list_, n - 1);
        ListView_EnsureVisible(list_, n - 1, FALSE);
    }
    void ExpectAsRebuilt() const {
        EXPECT_EQ(ListView_GetNextItem(list_, -1, LVNI_SELECTED), -1);
        EXPECT_EQ(ListView_GetNextItem(list_, -1, LVNI_FOCUSED), -1);
        EXPECT_EQ(ListView_GetSelectionMark(list_), -1);
        EXPECT_EQ(ListView_GetTopIndex(list_), 0);
    }

    HWND list_ = nullptr;
    ListViewRows rows_;
    Sent sent_;
};

std::vector<RowTexts> Rows(const std::vector<const char*>& names) {
    std::vector<RowTexts> rows;
    for (const char* n : names) {
        // A name starting with R repeats.
        rows.push_back({n, std::string("2099年1月1日9时") + n, n[0] == 'R' ? "每天" : "", ""});
    }
    return rows;
}

TEST_F(ListViewRowsTest, OnlyTheRowsThatDifferAreTouched) {
    struct Case {
        const char* what;
        std::vector<const char*> before, after;
        int inserts, deletes, texts;  // what the change sent
    };
    const Case cases[] = {
        {"the same rows", {"a", "b", "c"}, {"a", "b", "c"}, 0, 0, 0},
        {"one gone from the middle", {"a", "b", "c", "d"}, {"a", "c", "d"}, 0, 1, 0},
        {"the first gone", {"a", "b", "c"}, {"b", "c"}, 0, 1, 0},
        {"one added at the end", {"a", "b"}, {"a", "b", "c"}, 1, 0, 2},
        {"a repeating one added", {"a", "b"}, {"a", "R", "b"}, 1, 0, 3},
        {"one changed in place", {"a", "b", "c"}, {"a", "x", "c"}, 0, 0, 2},
        {"a series' word taken away", {"a", "R", "c"}, {"a", "", "c"}, 0, 0, 1},
        {"two gone, one new between", {"a", "b", "c", "d", "e"}, {"a", "x", "e"}, 0, 2, 2},
        {"from none", {}, {"a", "R"}, 2, 0, 5},
        {"to none", {"a", "b", "c"}, {}, 0, 3, 0},
        {"all different", {"a", "b"}, {"x", "y", "z"}, 1, 0, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<RowTexts> before = Rows(c.before), after = Rows(c.after);
        for (RowTexts& r : after) {
            if (r.name.empty())
                r = {"R", "2099年1月1日9时R", "", ""};  // the same name and time, no word
        }
        rows_.ShowRows(before);
        ASSERT_EQ(Held(), before);
        Touch();
        sent_ = Sent();
        rows_.ShowRows(after);
        EXPECT_EQ(Held(), after);
        EXPECT_EQ(sent_.clears, 0);
        EXPECT_EQ(sent_.inserts, c.inserts);
        EXPECT_EQ(sent_.deletes, c.deletes);
        EXPECT_EQ(sent_.texts, c.texts);
        ExpectAsRebuilt();
    }
}

TEST_F(ListViewRowsTest, ALongListScrolledDownComesBackAsRebuilt) {
    std::vector<RowTexts> many;
    for (int i = 0; i < 40; ++i)
        many.push_back({"日程" + std::to_string(i), "2099年1月1日9时", "", ""});
    rows_.ShowRows(many);
    Touch();
    ASSERT_GT(ListView_GetTopIndex(list_), 0);
    many.erase(many.begin() + 39);
    rows_.ShowRows(many);
    EXPECT_EQ(Held(), many);
    ExpectAsRebuilt();
}

TEST_F(ListViewRowsTest, AControlChangedBehindItsBackIsRebuiltWhole) {
    const std::vector<RowTexts> rows = Rows({"a", "R", "c"});
    rows_.ShowRows(rows);
    // Rows deleted or texts changed through other hands.
    SendMessageA(list_, LVM_DELETEITEM, 1, 0);
    rows_.ShowRows(rows);
    EXPECT_EQ(Held(), rows);
    // This time the number of rows still matches and only a text is off, so comparing row counts
    // would not reveal it.
    rows_.SetCellText(0, 0, "x");
    sent_ = Sent();
    rows_.ShowRows(rows);
    EXPECT_EQ(Held(), rows);
    EXPECT_EQ(sent_.clears, 1);
    // In step again: the same rows send nothing.
    sent_ = Sent();
    rows_.ShowRows(rows);
    EXPECT_EQ(sent_.clears + sent_.inserts + sent_.deletes + sent_.texts, 0);
}

}  // namespace
}  // namespace tabrino
