#include <windows.h>

#include "background_job.h"
#include "unique_handle_win.h"

namespace tabrino {

struct BackgroundJob::Thread {
    UniqueHandle handle;
};

namespace {

// The jobs are short and shallow (the key derivation, the chime's loop): a
// quarter of the program's default megabyte of address space is plenty.
constexpr SIZE_T kStackReserve = 256 * 1024;

DWORD WINAPI Run(void* job) {
    (*static_cast<std::function<void()>*>(job))();
    return 0;
}

}  // namespace

BackgroundJob::BackgroundJob(std::function<void()> work)
    : work_(std::move(work)), thread_(new Thread) {
    thread_->handle.reset(CreateThread(nullptr, kStackReserve, Run, &work_,
                                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
    if (!thread_->handle) work_();
}

BackgroundJob::~BackgroundJob() {
    Wait();
}

void BackgroundJob::Wait() {
    if (thread_->handle) WaitForSingleObject(thread_->handle.get(), INFINITE);
}

}  // namespace tabrino
