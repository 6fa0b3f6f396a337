// A second program on the same table: adds tag-0 .. tag-(n-1) and, after
// every third add, deletes the one before it, as the window and the
// command line would. With "create" it first makes the table when there is
// none, as a first start or a script does, and only adds. The exit code is
// the number of changes the table refused, or 100 plus the reason
// (TableError) when it would not open. A table another program kept busy
// past the wait (on a loaded machine) is tried again, as a script would;
// any other refusal counts.
#include <cstdlib>
#include <string>

#include "product.h"
#include "schedule_list.h"
#include "schedule_table.h"

int main(int argc, char** argv) {
    using namespace tabrino;
    if (argc != 4 && argc != 5) return 101;
    const bool create = argc == 5 && std::string(argv[4]) == "create";
    ScheduleTable t;
    if (create && !RealFileSystem().Exists(argv[1]))
        t.CreateTableFile(argv[1], kDefaultTablePassword, 100);
    const auto again = [&](int& tries) {
        return t.LastError() == TableError::kBusy && ++tries < 10;
    };
    for (int tries = 0; !t.OpenTable(argv[1], kDefaultTablePassword);) {
        if (!again(tries)) return 100 + static_cast<int>(t.LastError());
    }
    const std::string tag = argv[2];
    const int n = std::atoi(argv[3]);
    int failures = 0;
    for (int i = 0; i < n; ++i) {
        for (int tries = 0; !t.AddRecord(tag + "-" + std::to_string(i), "t");) {
            if (!again(tries)) {
                ++failures;
                break;
            }
        }
        if (!create && i % 3 == 2) {
            if (!FindSchedule(t, tag + "-" + std::to_string(i - 1), "t") ||
                !t.DeleteCurrentRecord() || !t.PurgeDeletedRecords()) {
                ++failures;
            }
        }
    }
    return failures;
}
