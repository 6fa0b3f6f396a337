// The reminders that go back into the table when the program ends while
// nobody has seen them. The table may refuse at that moment (another program
// holding it, a medium gone read-only): the add is tried again, and what the
// table still refuses is kept beside it ("<table>.unseen"), sealed under the
// table's keys like its records, until the next start takes it back.
// Portable, so it is tested natively.
#pragma once

#include <functional>
#include <string>

#include "file_io.h"
#include "schedule.h"
#include "schedule_table.h"

namespace tabrino {

std::string KeptRemindersPath(const std::string& tablePath);

// How a write-back went.
enum class WriteBackOutcome {
    kInTable,  // the schedule is in the table again
    kKept,     // kept beside it, for the next start
    kLost,     // neither: the caller must say so
};

// Adds s to the table, up to `tries` times with pause() between; failing
// that, keeps it beside the table.
WriteBackOutcome WriteBackReminder(ScheduleTable& table, FileSystem& fs,
                                   const std::string& tablePath, const Schedule& s, int tries,
                                   const std::function<void()>& pause);

// At start, with the table open: what was kept goes into the table in one
// change, and the file goes once it is there. The number taken back, 0 when
// nothing was kept, -1 when the table refused (the file stays for the next
// start). Entries that do not open under this table's keys (a rekey, a
// damaged file) are dropped with the file and counted in *unreadable.
int TakeBackKeptReminders(ScheduleTable& table, FileSystem& fs, const std::string& tablePath,
                          int* unreadable = nullptr);

// "稍后提醒": the schedule raised goes back into the table at snoozedTime
// under its own identity, and a synced table notes the snooze, so its event
// gets a snooze alarm rather than a new time. A series that moved on keeps
// that identity itself: its snooze is known by SnoozeUidOf(series), which a
// sync puts on the series' event (a second snooze of a series while one is
// still waiting is a schedule of its own). False when the table refused it.
bool SnoozeReminder(ScheduleTable& table, FileSystem& fs, const std::string& tablePath,
                    const Schedule& raised, const std::string& snoozedTime);

}  // namespace tabrino
