// The list of schedules and the periodic reminder check. The list is a view:
// it is rebuilt from the table and never edited in place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "schedule_table.h"
#include "time_text.h"

namespace tabrino {

// One row as the list shows it: the name, the time text and the word for
// how it repeats (empty for a one-time schedule).
struct RowTexts {
    std::string name;
    std::string time;
    std::string repeat;
    // Who the row is (not shown): two rows of one name and time are two
    // schedules, and what the user picks is the one on the row.
    std::string uid;
    friend bool operator==(const RowTexts& a, const RowTexts& b) {
        return a.name == b.name && a.time == b.time && a.repeat == b.repeat && a.uid == b.uid;
    }
    friend bool operator!=(const RowTexts& a, const RowTexts& b) { return !(a == b); }
};

// How many elements at the start and, after those, at the end of two
// sequences are equal: what lies between is all that differs.
template <class A, class B>
std::pair<std::size_t, std::size_t> SameEnds(const A& a, const B& b) {
    const std::size_t shorter = a.size() < b.size() ? a.size() : b.size();
    std::size_t front = 0;
    while (front < shorter && a[front] == b[front]) ++front;
    std::size_t back = 0;
    while (back < shorter - front && a[a.size() - 1 - back] == b[b.size() - 1 - back]) ++back;
    return {front, back};
}

// The word for how each row's series repeats, remembered per row by the list
// that shows them: reading a series is far dearer than the rest of a row, and
// the same rows come back at every rebuild.
class RepeatWords {
public:
    // A series on another zone's clock (zone not empty) is none of the
    // window's presets, whatever its rule: 自定义.
    const char* For(std::size_t row, const std::string& rule,
                    const std::string& zone = std::string());

private:
    struct Last {
        std::string rule, zone;
        const char* word = nullptr;
    };
    std::vector<Last> last_;
};

// The list operations the check needs; the main window backs them with its
// list control, tests and benchmarks with ScheduleList.
class ScheduleRows {
public:
    virtual ~ScheduleRows() = default;
    virtual void DeleteAllRows() = 0;
    virtual int RowCount() const = 0;
    // Appends an empty row; index is always the current row count.
    virtual void InsertRow(int index) = 0;
    virtual void SetCellText(int row, int column, const std::string& text) = 0;
    // The empty text for a row or cell that does not exist.
    virtual std::string CellText(int row, int column) const = 0;
    // Around a rebuild: nothing is drawn in between.
    virtual void SuspendDrawing(bool /*suspend*/) {}
    // Shows the rows as a rebuild leaves them: none selected, the first at
    // the top.
    virtual void ShowAsRebuilt() {}
    // Makes the rows these, in this order, and shows them as a rebuild
    // leaves them. This one rebuilds them all; a list that knows what it
    // holds may change only the rows that differ.
    virtual void ShowRows(const std::vector<RowTexts>& rows);
    // ShowRows, remembering who each row is.
    void ShowSchedules(const std::vector<RowTexts>& rows);
    // The UID of the schedule on the row as the last ShowSchedules gave it;
    // empty when it has none or the row is not one it showed.
    std::string RowUid(int row) const;

    RepeatWords& repeatWords() { return repeatWords_; }

private:
    RepeatWords repeatWords_;
    std::vector<std::string> uids_;
};

// The schedule on the list's row as the table has it now: the one with the
// row's UID while it still has the row's name, else the first with the
// row's name and time; a key of the row's texts when there is none.
Schedule PickedSchedule(ScheduleTable& table, const ScheduleRows& rows, int row);

// The plain model: (name, time text) pairs.
class ScheduleList final : public ScheduleRows {
public:
    void DeleteAllRows() override { rows_.clear(); }
    int RowCount() const override { return static_cast<int>(rows_.size()); }
    void InsertRow(int index) override;
    void SetCellText(int row, int column, const std::string& text) override;
    std::string CellText(int row, int column) const override;

    const std::vector<std::pair<std::string, std::string>>& rows() const { return rows_; }

private:
    std::vector<std::pair<std::string, std::string>> rows_;
};

// The raised schedules whose records could not be removed (the file refused
// the change), each as it was seen: none is raised again while each check
// tries its removal anew. Two equal schedules are two entries.
struct UnremovedReminders {
    std::vector<std::pair<std::string, std::string>> pending;  // (name, time text)
};

// What the check keeps from one tick to the next, so that a tick with
// nothing to do costs next to nothing: the table's change count the rows
// were last built at, and the earliest moment any of them comes due.
struct ListState {
    bool built = false;
    std::uint64_t changes = 0;
    int rows = 0;
    bool anyDue = false;  // whether nextDue means anything (any rows at all)
    DateTime nextDue;
    // Each row's time text and the moment it stands for, as last built: a
    // row that is not due is not read back, and a rebuild parses only the
    // time texts that are new.
    std::vector<std::string> times;
    std::vector<DateTime> dues;
};

// A schedule the check found due: its name, its stored time text and the
// moment that text stands for, parsed once by the check.
struct DueSchedule {
    std::string name;
    std::string time;
    DateTime due;
    std::string uid;  // its identity, as its row has it (empty for an old table's)
};

// Raises the reminder of a due schedule; true when its pop-up opened, false
// when one was already open.
using RaiseReminder = std::function<bool(const DueSchedule& schedule)>;

// What the check needs from the rest of the program.
struct ReminderHooks {
    RaiseReminder raise;
    // The current local time, read anew for each row.
    std::function<DateTime()> now;
    // Kept from one check to the next by the check's owner.
    UnremovedReminders* unremoved = nullptr;
    // Likewise; without it every tick rebuilds the list and reads it through.
    ListState* list = nullptr;
};

// What one check did.
enum class CheckOutcome {
    kNothingDue,
    kRaisedAndRemoved,
    kRaisedNotRemoved,  // kept in UnremovedReminders, tried again at each check
    kPopupBusy,         // the schedule stays and is found again later
};

// The rows the table's records make, in their order.
std::vector<RowTexts> ListedRows(ScheduleTable& table, RepeatWords& words);
void RefreshScheduleList(ScheduleTable& table, ScheduleRows& rows);

// One tick of the check timer: rebuild the list, raise the first due row,
// remove its schedule (or, for a repeating one, move it on to its first
// time after now; kRaisedAndRemoved says either).
CheckOutcome ReminderCheck(ScheduleTable& table, ScheduleRows& rows, const ReminderHooks& hooks);

// Moves to the first record from record 1 whose name and time text both equal
// the given ones; the two are then interchangeable, so this is the schedule
// the user saw. False (position unchanged) when there is none.
bool FindSchedule(ScheduleTable& table, const std::string& name, const std::string& time);

}  // namespace tabrino
