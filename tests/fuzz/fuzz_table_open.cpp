// Arbitrary bytes as Date.Edb: opened, the list rebuilt and a reminder check
// run (which deletes and purges what is due). Nothing fails unsafely; a table
// that opens reads its records back the same after every change.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "schedule_list.h"
#include "schedule_table.h"
#include "table_format.h"
#include "test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tabrino;
    // Headers claiming many rounds are valid but slow; they teach nothing.
    if (size >= 16) {
        const std::uint32_t rounds =
            data[12] | data[13] << 8 | data[14] << 16 | static_cast<std::uint32_t>(data[15]) << 24;
        if (rounds > 2000) return 0;
    }
    test::MemoryDisk disk(
        test::MemoryDisk::Image{{"Date.Edb", std::vector<std::uint8_t>(data, data + size)}});
    ScheduleTable table(disk);
    if (!table.OpenTable("Date.Edb", kDefaultTablePassword)) {
        if (disk.Live().at("Date.Edb") != std::vector<std::uint8_t>(data, data + size))
            std::abort();
        return 0;
    }
    ScheduleList list;
    UnremovedReminders unremoved;
    ReminderHooks hooks;
    hooks.raise = [](const DueSchedule&) { return true; };
    hooks.now = [] { return ParseTimeText("2026年12月13日15时"); };
    hooks.unremoved = &unremoved;
    ReminderCheck(table, list, hooks);
    ReminderCheck(table, list, hooks);
    // What is left reads the same from a fresh open.
    ScheduleTable again(disk);
    if (!again.OpenTable("Date.Edb", kDefaultTablePassword)) std::abort();
    RefreshScheduleList(table, list);
    ScheduleList fresh;
    RefreshScheduleList(again, fresh);
    if (fresh.rows() != list.rows()) std::abort();
    return 0;
}
