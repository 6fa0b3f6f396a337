// The schedule list's rows in the main window's list-view control.
#pragma once

#include <windows.h>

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

    // The lowest selected row, or -1 when none is selected.
    int CurrentRow() const;

private:
    HWND list_;
};

}  // namespace tabrino
