// One piece of work on a thread of its own, waited for by its owner: the
// table's key derivation while the window starts. Windows and POSIX siblings
// (the Windows one on a bare system thread, which keeps the thread library
// out of the release).
#pragma once

#include <functional>
#include <memory>

namespace tabrino {

class BackgroundJob {
public:
    // Starts work at once; when no thread can be had, runs it here and now.
    explicit BackgroundJob(std::function<void()> work);
    // Waits for the work.
    ~BackgroundJob();
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    // Returns once the work has finished; what it wrote is visible after.
    void Wait();

private:
    struct Thread;
    std::function<void()> work_;
    std::unique_ptr<Thread> thread_;
};

}  // namespace tabrino
