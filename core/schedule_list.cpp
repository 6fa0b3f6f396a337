#include "schedule_list.h"

namespace tabrino {

void ScheduleList::InsertRow(int index) {
    if (index < 0 || index > RowCount()) index = RowCount();
    rows_.emplace(rows_.begin() + index);
}

void ScheduleList::SetCellText(int row, int column, const std::string& text) {
    if (row < 0 || row >= RowCount()) return;
    if (column == 0) rows_[static_cast<std::size_t>(row)].first = text;
    if (column == 1) rows_[static_cast<std::size_t>(row)].second = text;
}

std::string ScheduleList::CellText(int row, int column) const {
    if (row < 0 || row >= RowCount()) return std::string();
    const auto& r = rows_[static_cast<std::size_t>(row)];
    return column == 0 ? r.first : column == 1 ? r.second : std::string();
}

std::string ReminderSentence(const std::string& name) {
    return "你预设的【" + name + "】提醒时间已到，要出发咯！";
}

void RefreshScheduleList(ScheduleTable& table, ScheduleRows& rows) {
    rows.DeleteAllRows();
    table.GoToFirstRecord();
    const std::int64_t n = table.RecordCount();
    for (std::int64_t i = 1; i <= n; ++i) {
        const int row = static_cast<int>(i - 1);
        rows.InsertRow(row);
        rows.SetCellText(row, 0, table.ReadField(1));
        rows.SetCellText(row, 1, table.ReadField(2));
        table.SkipRecords();
    }
}

bool FindSchedule(ScheduleTable& table, const std::string& name, const std::string& time) {
    table.GoToFirstRecord();
    return table.FindRecord(
        [&] { return table.ReadField(kNameFieldName) == name && table.ReadField(2) == time; });
}

namespace {

// Removes the schedule (name, time): true when it is gone, also when it had
// gone already.
bool RemoveSchedule(ScheduleTable& table, const std::string& name, const std::string& time) {
    if (!FindSchedule(table, name, time)) return true;
    const bool marked = table.DeleteCurrentRecord();
    return table.PurgeDeletedRecords() && marked;
}

void RaiseReminder(ScheduleTable& table, ScheduleRows& rows, int row, const ReminderHooks& hooks) {
    hooks.checkPeriod->Set(0);
    const std::string name = rows.CellText(row, 0);
    const std::string time = rows.CellText(row, 1);
    const int answer =
        hooks.openReminderPopup(name, ReminderSentence(name), kReminderColour, kMakerAddress,
                                kReminderSeconds);
    // Only the schedule that was raised goes: a same-named one that is not
    // yet due keeps its place.
    if (answer == 1 && !RemoveSchedule(table, name, time) && hooks.unremoved) {
        *hooks.unremoved = {true, name, time};
    }
    // Never left stopped: when the pop-up was busy (or the record had gone),
    // the schedule is found again at a later check, once the pop-up is free.
    hooks.checkPeriod->Set(CheckPeriod::kNormal);
}

}  // namespace

void ReminderCheck(ScheduleTable& table, ScheduleRows& rows, const ReminderHooks& hooks) {
    UnremovedReminder* const stuck = hooks.unremoved;
    if (stuck && stuck->pending && RemoveSchedule(table, stuck->name, stuck->time)) {
        stuck->pending = false;
    }
    RefreshScheduleList(table, rows);
    table.GoToFirstRecord();
    // The rows are read back from the list, not from the table: what is
    // raised and removed is exactly what the user sees listed, and a row the
    // list could not hold is never raised unseen.
    const int n = rows.RowCount();
    for (int r = 0; r < n; ++r) {
        if (stuck && stuck->pending && rows.CellText(r, 0) == stuck->name &&
            rows.CellText(r, 1) == stuck->time) {
            continue;  // raised already; its removal is tried again next time
        }
        const DateTime t = ParseTimeText(rows.CellText(r, 1));
        if (IsDue(t, hooks.now())) {
            RaiseReminder(table, rows, r, hooks);
            return;
        }
    }
}

}  // namespace tabrino
