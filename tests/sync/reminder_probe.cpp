// The window's reminder check, once, on a table: what a running window
// would do at this moment (raise the first due schedule and take it out of
// the table, or move a series on), without a window. Prints the name of
// each schedule raised, one a line, in the table's code page; checks until
// nothing more is due. Exit code 0, or 2 when the table does not open.
//
// usage: reminder_probe TABLE
#include <cstdio>
#include <string>

#include "clock.h"
#include "product.h"
#include "schedule_list.h"
#include "schedule_table.h"

int main(int argc, char** argv) {
    using namespace tabrino;
    if (argc != 2) return 1;
    ScheduleTable table;
    if (!table.OpenTable(argv[1], kDefaultTablePassword)) return 2;
    ScheduleList rows;
    UnremovedReminders unremoved;
    ReminderHooks hooks;
    hooks.now = LocalNow;
    hooks.unremoved = &unremoved;
    hooks.raise = [](const DueSchedule& s) {
        std::printf("%s\n", s.name.c_str());
        return true;
    };
    for (int k = 0; k < 100; ++k) {
        if (ReminderCheck(table, rows, hooks) == CheckOutcome::kNothingDue) break;
    }
    return 0;
}
