/*
 * Runs the work on a std::thread that the destructor joins, so the lambda's this and work_ outlive
 * the thread that uses them.
 */
#include <thread>

#include "background_job.h"

namespace tabrino {

struct BackgroundJob::Thread {
    std::thread t;
};

BackgroundJob::BackgroundJob(std::function<void()> work) : work_(std::move(work)) {
    try {
        thread_.reset(new Thread{std::thread([this] { work_(); })});
    } catch (...) {
        thread_.reset();
        work_();
    }
}

BackgroundJob::~BackgroundJob() {
    Wait();
}

void BackgroundJob::Wait() {
    if (thread_ && thread_->t.joinable()) thread_->t.join();
}

}  // namespace tabrino
