// How long one open of a table takes with the default key-derivation rounds,
// in whichever build runs it (natively, or as Windows code under Wine, where
// the rounds are chosen to stay near 100 ms). Prints milliseconds per open.
#include <chrono>
#include <cstdio>
#include <string>

#include "product.h"
#include "program_location.h"
#include "schedule_table.h"
#include "table_password.h"

int main(int argc, char** argv) {
    const std::string path = argc > 1 ? argv[1] : "open_timing.edb";
    tabrino::ScheduleTable t;
    if (!t.CreateTableFile(path, tabrino::kDefaultTablePassword)) {
        std::fprintf(stderr, "cannot create %s\n", path.c_str());
        return 1;
    }
    const int runs = 5;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < runs; ++i) {
        tabrino::ScheduleTable u;
        if (!u.OpenTable(path, tabrino::kDefaultTablePassword)) return 1;
    }
    const auto ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("open with %u rounds: %.1f ms\n", tabrino::ScheduleTable::kDefaultIterations,
                ms / runs);
    std::remove(path.c_str());
    return 0;
}
