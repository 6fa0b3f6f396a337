// The schedule list's rows in the main window's list-view control.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "schedule_list.h"

namespace tabrino {

class ListViewRows final : public ScheduleRows {
public:
    explicit ListViewRows(HWND list = nullptr) : list_(list) {}
    void Attach(HWND list) { list_ = list; }

    void DeleteAllRows() override;
    int RowCount() const override;
    void InsertRow(int index) override;
    void SetCellText(int row, int column, const std::string& text) override;
    std::string CellText(int row, int column) const override;
    void SuspendDrawing(bool suspend) override;
    void ShowAsRebuilt() override;
    // Changes only the rows that differ from what it last showed: a check
    // after one schedule came or went touches one row, not all of them.
    void ShowRows(const std::vector<RowTexts>& rows) override;

    // The lowest selected row, or -1 when none is selected.
    int CurrentRow() const;
    // Makes row the one selected and focused, and scrolls it into view.
    void SelectRow(int row);
    // The columns share the list's width as what it shows needs (again at
    // a new scaling): the repeat column as wide as the words in it, none
    // when nothing repeats; the time column as its longest text where that
    // leaves a name six Chinese characters; the name the rest.
    void FitColumns();

private:
    bool InsertAt(int index);
    bool SetCell(int row, int column, const std::string& text);

    HWND list_;
    // The rows as this last showed them, while the control is known to hold
    // exactly these (every insert and text change went through).
    std::vector<RowTexts> shown_;
    bool inStep_ = false;
    // What the columns were last fitted to: the scaling and the repeat
    // words shown.
    UINT fittedDpi_ = 0;
    unsigned fittedWords_ = 0;
};

}  // namespace tabrino
