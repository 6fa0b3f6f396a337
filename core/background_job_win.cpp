#include <windows.h>

#include "background_job.h"
#include "unique_handle_win.h"

namespace tabrino {

struct BackgroundJob::Thread {
    UniqueHandle handle;
};

namespace {

DWORD WINAPI Run(void* job) {
    (*static_cast<std::function<void()>*>(job))();
    return 0;
}

}  // namespace

BackgroundJob::BackgroundJob(std::function<void()> work)
    : work_(std::move(work)), thread_(new Thread) {
    thread_->handle.reset(CreateThread(nullptr, 0, Run, &work_, 0, nullptr));
    if (!thread_->handle) work_();
}

BackgroundJob::~BackgroundJob() { Wait(); }

void BackgroundJob::Wait() {
    if (thread_->handle) WaitForSingleObject(thread_->handle.get(), INFINITE);
}

}  // namespace tabrino
