#include "file_io.h"

#include <atomic>

namespace tabrino {
namespace {

std::atomic<LockWaitCallback> lockWaitCallback{nullptr};

}  // namespace

void SetLockWaitCallback(LockWaitCallback callback) {
    lockWaitCallback.store(callback);
}

void NotifyLockWait(bool waiting) {
    if (const LockWaitCallback callback = lockWaitCallback.load()) callback(waiting);
}

}  // namespace tabrino
