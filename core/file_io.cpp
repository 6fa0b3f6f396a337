/*
 * Holds the process-wide lock-wait callback, and reads or writes small files whole through the
 * FileSystem it is given.
 */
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
    // Loaded once, so the pointer tested is the pointer called even if another thread replaces it
    // meanwhile.
    if (const LockWaitCallback callback = lockWaitCallback.load()) callback(waiting);
}

bool ReadSmallFile(FileSystem& fs, const std::string& path, std::string& bytes) {
    bytes.clear();
    std::unique_ptr<File> f = fs.OpenExisting(path, false);
    std::uint64_t size = 0;
    // A file over 1048576 bytes is refused before memory is set aside for it.
    if (!f || !f->Size(size) || size > (std::uint64_t{1} << 20)) return false;
    bytes.resize(static_cast<std::size_t>(size));
    return size == 0 || f->ReadAt(0, &bytes[0], bytes.size());
}

bool WriteSmallFile(FileSystem& fs, const std::string& path, const std::string& bytes) {
    std::unique_ptr<File> f = fs.OpenExisting(path);
    if (!f) f = fs.CreateNew(path);
    // Writing 40 bytes over an old 100 replaces the first 40; the truncation then drops the other
    // 60.
    return f && (bytes.empty() || f->WriteAt(0, bytes.data(), bytes.size())) &&
           f->Truncate(bytes.size()) && f->Flush();
}

}  // namespace tabrino
