#include "schedule_list.h"

#include <algorithm>

#include "clock.h"
#include "recurrence.h"
#include "repeat_presets.h"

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

const char* RepeatWords::For(std::size_t row, const std::string& rule, const std::string& zone) {
    if (row >= last_.size()) last_.resize(row + 1);
    Last& last = last_[row];
    if (last.word == nullptr || last.rule != rule || last.zone != zone) {
        const recurrence::Preset p =
            zone.empty() ? recurrence::PresetOf(rule) : recurrence::Preset::kCustom;
        last = {rule, zone, recurrence::PresetLabel(p)};
    }
    return last.word;
}

void ScheduleRows::ShowRows(const std::vector<RowTexts>& rows) {
    SuspendDrawing(true);
    DeleteAllRows();
    int row = 0;
    for (const RowTexts& r : rows) {
        InsertRow(row);
        SetCellText(row, 0, r.name);
        SetCellText(row, 1, r.time);
        if (!r.repeat.empty()) SetCellText(row, 2, r.repeat);
        ++row;
    }
    SuspendDrawing(false);
}

void ScheduleRows::ShowSchedules(const std::vector<RowTexts>& rows) {
    uids_.clear();
    for (const RowTexts& r : rows) uids_.push_back(r.uid);
    ShowRows(rows);
}

std::string ScheduleRows::RowUid(int row) const {
    return row >= 0 && static_cast<std::size_t>(row) < uids_.size() && row < RowCount()
               ? uids_[static_cast<std::size_t>(row)]
               : std::string();
}

Schedule PickedSchedule(ScheduleTable& table, const ScheduleRows& rows, int row) {
    const std::string name = rows.CellText(row, 0);
    const std::string time = rows.CellText(row, 1);
    const std::string uid = rows.RowUid(row);
    if (!uid.empty()) {
        const Schedule* found = table.Find(Schedule(name, time, std::string(), uid));
        if (found && found->uid == uid && found->name == name) return *found;
    }
    const Schedule* found = table.Find({name, time});
    return found ? *found : Schedule(name, time);
}

std::vector<RowTexts> ListedRows(ScheduleTable& table, RepeatWords& words) {
    std::vector<RowTexts> rows;
    table.GoToFirstRecord();
    const std::vector<Schedule>& schedules = table.Records();
    rows.reserve(schedules.size());
    std::size_t row = 0;
    for (const Schedule& s : schedules) {
        // How it repeats, in a column of its own: the check reads only the
        // name and the time.
        rows.push_back({s.name, s.time,
                        s.rule.empty() ? std::string() : words.For(row, s.rule, s.zone), s.uid});
        ++row;
    }
    return rows;
}

void RefreshScheduleList(ScheduleTable& table, ScheduleRows& rows) {
    rows.ShowSchedules(ListedRows(table, rows.repeatWords()));
}

bool FindSchedule(ScheduleTable& table, const std::string& name, const std::string& time) {
    table.GoToFirstRecord();
    return table.FindRecord(
        [&] { return table.ReadField(kNameFieldName) == name && table.ReadField(2) == time; });
}

namespace {

// Takes a raised schedule out of the way: a repeating one moves on to its
// first time after now (times missed meanwhile are not raised one by one),
// any other one, or a series that has ended, is removed.
bool Retire(ScheduleTable& table, const std::string& name, const std::string& time, DateTime now) {
    const Schedule* found = table.Find({name, time});
    const std::string rule = found ? found->rule : std::string();
    const std::string zone = found ? found->zone : std::string();
    DateTime next;
    if (!rule.empty() &&
        recurrence::NextStoredOccurrence(rule, zone, now, false, UtcToLocal, next)) {
        return table.Replace(name, time, TimeTextAt(next), rule);
    }
    return table.Remove(name, time);
}

}  // namespace

CheckOutcome ReminderCheck(ScheduleTable& table, ScheduleRows& rows, const ReminderHooks& hooks) {
    UnremovedReminders* const stuck = hooks.unremoved;
    std::vector<std::pair<std::string, std::string>> skip;
    if (stuck) {
        auto& pending = stuck->pending;
        for (std::size_t i = 0; i < pending.size();) {
            if (Retire(table, pending[i].first, pending[i].second, hooks.now())) {
                pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(i));
            } else {
                ++i;
            }
        }
        skip = pending;
    }
    ListState* const state = hooks.list;
    if (state != nullptr && skip.empty()) {
        // Nothing changed in the table, no row has come due: the list stays
        // as the last rebuild left it, shown as a rebuild would show it, and
        // no row is read.
        table.GoToFirstRecord();
        if (state->built && state->changes == table.Changes() && state->rows == rows.RowCount() &&
            !(state->anyDue && IsDue(state->nextDue, hooks.now()))) {
            rows.ShowAsRebuilt();
            return CheckOutcome::kNothingDue;
        }
    }
    const std::vector<RowTexts> listed = ListedRows(table, rows.repeatWords());
    rows.ShowSchedules(listed);
    if (state != nullptr) {
        // Each row's due moment, kept from one rebuild to the next: only the
        // time texts that changed are parsed again. The earliest is all the
        // next ticks need.
        std::vector<std::string> times;
        times.reserve(listed.size());
        for (const RowTexts& r : listed) times.push_back(r.time);
        const auto same = SameEnds(state->times, times);
        std::vector<DateTime> dues(times.size());
        for (std::size_t i = 0; i < times.size(); ++i) {
            if (i < same.first) {
                dues[i] = state->dues[i];
            } else if (i >= times.size() - same.second) {
                dues[i] = state->dues[i + state->times.size() - times.size()];
            } else {
                dues[i] = ParseTimeText(times[i]);
            }
        }
        state->built = true;
        state->changes = table.Changes();
        state->rows = rows.RowCount();
        state->anyDue = !dues.empty();
        if (state->anyDue) state->nextDue = *std::min_element(dues.begin(), dues.end());
        state->times = std::move(times);
        state->dues = std::move(dues);
    }
    // The rows are read back from the list, not from the table: what is
    // raised and removed is exactly what the user sees listed, and a row the
    // list could not hold is never raised unseen. When the list holds the
    // rows as built, a row whose kept moment is not due is not read.
    const int n = rows.RowCount();
    const bool kept = state != nullptr && state->dues.size() == static_cast<std::size_t>(n);
    const DateTime scanStart = kept ? hooks.now() : DateTime();
    for (int r = 0; r < n; ++r) {
        if (kept && !IsDue(state->dues[static_cast<std::size_t>(r)], scanStart)) continue;
        std::pair<std::string, std::string> row(rows.CellText(r, 0), rows.CellText(r, 1));
        const auto raised = std::find(skip.begin(), skip.end(), row);
        if (raised != skip.end()) {
            skip.erase(raised);  // raised already; its removal is tried again next time
            continue;
        }
        const DateTime now = hooks.now();
        const DateTime due = ParseTimeText(row.second);
        if (!IsDue(due, now)) continue;
        // When the pop-up is busy the schedule stays, and a later check finds
        // it again once the pop-up is free.
        if (!hooks.raise({row.first, row.second, due, rows.RowUid(r)})) {
            return CheckOutcome::kPopupBusy;
        }
        // Only the schedule that was raised goes (or moves on): a same-named
        // one that is not yet due keeps its place.
        if (Retire(table, row.first, row.second, now)) {
            return CheckOutcome::kRaisedAndRemoved;
        }
        if (stuck) stuck->pending.push_back(std::move(row));
        return CheckOutcome::kRaisedNotRemoved;
    }
    return CheckOutcome::kNothingDue;
}

}  // namespace tabrino
