// A second program on the same table: adds tag-0 .. tag-(n-1) and, after
// every third add, deletes the one before it, as the window and the
// command line would. With "create" it first makes the table when there is
// none, as a first start or a script does, and only adds. The exit code is
// the number of changes the table refused (100 when it would not open).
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
    if (!t.OpenTable(argv[1], kDefaultTablePassword)) return 100;
    const std::string tag = argv[2];
    const int n = std::atoi(argv[3]);
    int failures = 0;
    for (int i = 0; i < n; ++i) {
        if (!t.AddRecord(tag + "-" + std::to_string(i), "t")) ++failures;
        if (!create && i % 3 == 2) {
            if (!FindSchedule(t, tag + "-" + std::to_string(i - 1), "t") ||
                !t.DeleteCurrentRecord() || !t.PurgeDeletedRecords()) {
                ++failures;
            }
        }
    }
    return failures;
}
