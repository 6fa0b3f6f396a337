// The window's reminder check, once, on a table: what a running window
// would do at this moment (raise the first due schedule and take it out of
// the table, or move a series on), without a window. Prints the name of
// each schedule raised, one a line, in the table's code page; checks until
// nothing more is due. With --snooze MINUTES each one raised is snoozed as
// 稍后提醒 does. Exit code 0, or 2 when the table does not open.
// With --follow N it changes nothing and prints, for each schedule, its name
// and its next N reminders as the check would raise them
// (NAME|YYYY-MM-DDTHH:MM:SS,...).
//
// usage: reminder_probe [--snooze MINUTES | --follow N] TABLE
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "clock.h"
#include "kept_reminders.h"
#include "product.h"
#include "recurrence.h"
#include "schedule_list.h"
#include "schedule_table.h"
#include "table_error_words.h"

int main(int argc, char** argv) {
    using namespace tabrino;
    int snooze = 0, follow = 0;
    if (argc == 4 && std::string(argv[1]) == "--snooze") {
        snooze = std::atoi(argv[2]);
        argv += 2;
        argc -= 2;
    } else if (argc == 4 && std::string(argv[1]) == "--follow") {
        follow = std::atoi(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc != 2) return 1;
    ScheduleTable table;
    if (!table.OpenTable(argv[1], kDefaultTablePassword)) {
        std::fprintf(stderr, "reminder_probe: %s: %s\n", argv[1],
                     TableErrorText(table.LastError()));
        return 2;
    }
    if (follow > 0) {
        table.GoToFirstRecord();
        for (const Schedule& s : table.Records()) {
            std::string line = s.name + "|";
            DateTime t = ParseTimeText(s.time);
            for (int k = 0; k < follow; ++k) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "%s%04d-%02d-%02dT%02d:%02d:%02d", k ? "," : "",
                              t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(), t.Second());
                line += buf;
                if (s.rule.empty() ||
                    !recurrence::NextStoredOccurrence(s.rule, s.zone, t, false, UtcToLocal, t)) {
                    break;
                }
            }
            std::printf("%s\n", line.c_str());
        }
        return 0;
    }
    ScheduleList rows;
    UnremovedReminders unremoved;
    ReminderHooks hooks;
    hooks.now = LocalNow;
    hooks.unremoved = &unremoved;
    std::vector<DueSchedule> raised;
    hooks.raise = [&](const DueSchedule& s) {
        std::printf("%s\n", s.name.c_str());
        raised.push_back(s);
        return true;
    };
    for (int k = 0; k < 100; ++k) {
        if (ReminderCheck(table, rows, hooks) == CheckOutcome::kNothingDue) break;
    }
    for (const DueSchedule& s : raised) {
        if (snooze == 0) break;
        const std::string later = SnoozeTimeText(LocalNow(), snooze);
        if (!SnoozeReminder(table, RealFileSystem(), argv[1], Schedule(s.name, s.time, "", s.uid),
                            later)) {
            return 3;
        }
    }
    return 0;
}
