// How long a change waits for a lock another handle holds before it gives
// up, measured with the monotonic clock, natively or as Windows code under
// Wine. Run: build/linux/bench/lock_wait (or lock_wait.exe under Wine)
#include <chrono>
#include <cstdio>
#include <string>

#include "file_io.h"
#include "product.h"
#include "schedule_table.h"
#include "table_error_words.h"

int main() {
    using namespace tabrino;
    const std::string path = "lock_wait_table.edb";
    RealFileSystem().Remove(path);
    bool added = true;
    {
        ScheduleTable holder, waiter;
        if (!holder.CreateTableFile(path, kDefaultTablePassword, 1000) ||
            !holder.OpenTable(path, kDefaultTablePassword) ||
            !waiter.OpenTable(path, kDefaultTablePassword)) {
            std::printf("cannot make a table here\n");
            return 1;
        }
        // Another program's change under way: its exclusive lock, held.
        std::unique_ptr<File> other = RealFileSystem().OpenExisting(path);
        if (!other || other->Lock(true) != LockResult::kLocked) return 1;
        static int waits = 0;
        SetLockWaitCallback([](bool waiting) { waits += waiting; });
        const auto start = std::chrono::steady_clock::now();
        added = waiter.AddRecord("x", "y");
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
                .count();
        std::printf(
            "a change meeting a held lock: %s after %.0f ms (%s), the wait reported %d time(s)\n",
            added ? "done" : "refused", ms, TableErrorText(waiter.LastError()), waits);
        other->Unlock();
    }
    // The tables are closed: the file can go.
    RealFileSystem().Remove(path);
    return added ? 1 : 0;
}
