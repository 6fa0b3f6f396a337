/*
 * Carries out File and FileSystem with POSIX calls. OpenExisting and CreateNew both go through
 * Open, which admits only regular files and gives the descriptor to a PosixFile that closes it at
 * its end. Reads and writes name their own offset, so the descriptor's position plays no part.
 * Lock polls for one far byte and reports a wait through NotifyLockWait. A failed write,
 * truncation or flush leaves its reason for OutOfSpace to tell.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "file_io.h"

namespace tabrino {
namespace {

class PosixFile final : public File {
public:
    explicit PosixFile(int fd) : fd_(fd) {}

    // Notes why a step failed; always false.
    bool Failed() {
        // errno can be replaced by the next call, so this has to run directly after the failing
        // step. A later success does not clear the flag.
        outOfSpace_ = errno == ENOSPC || errno == EDQUOT;
        return false;
    }
    ~PosixFile() override { ::close(fd_); }
    // A copy would close the same descriptor twice.
    PosixFile(const PosixFile&) = delete;
    PosixFile& operator=(const PosixFile&) = delete;

    bool Size(std::uint64_t& size) override {
        struct stat st;
        if (::fstat(fd_, &st) != 0) return false;
        size = static_cast<std::uint64_t>(st.st_size);
        return true;
    }

    bool ReadAt(std::uint64_t offset, void* data, std::size_t size) override {
        auto* p = static_cast<char*>(data);
        while (size > 0) {
            // May return fewer bytes than asked: when 60 of 100 arrive, the next pass reads 40 at
            // offset + 60. Zero means the end of the file, which is a shortfall.
            const ssize_t got = ::pread(fd_, p, size, static_cast<off_t>(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            p += got;
            offset += static_cast<std::uint64_t>(got);
            size -= static_cast<std::size_t>(got);
        }
        return true;
    }

    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
        auto* p = static_cast<const char*>(data);
        while (size > 0) {
            const ssize_t put = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) return Failed();
            // A zero count comes without an error, so errno has nothing to note.
            if (put == 0) return false;
            p += put;
            offset += static_cast<std::uint64_t>(put);
            size -= static_cast<std::size_t>(put);
        }
        return true;
    }

    bool Truncate(std::uint64_t size) override {
        return ::ftruncate(fd_, static_cast<off_t>(size)) == 0 || Failed();
    }

    bool Flush() override { return ::fsync(fd_) == 0 || Failed(); }

    bool OutOfSpace() const override { return outOfSpace_; }

    LockResult Lock(bool exclusive) override {
        // Zeroed because open-file-description locks require l_pid to be 0.
        struct flock fl = {};
        fl.l_type = static_cast<short>(exclusive ? F_WRLCK : F_RDLCK);
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(kLockOffset);
        fl.l_len = 1;
        // Open-file-description locks belong to this handle, as Windows byte
        // range locks do, so two tables in one process exclude each other too.
        struct timespec start;
        ::clock_gettime(CLOCK_MONOTONIC, &start);
        bool waiting = false;
        LockResult result = LockResult::kBusy;
        for (;;) {
            if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) {
                result = LockResult::kLocked;
                break;
            }
            // These three mean that another holder has the byte or a signal came in, and are worth
            // another try. Any other error is taken as no support for such locks.
            if (errno != EAGAIN && errno != EACCES && errno != EINTR) {
                result = LockResult::kUnsupported;
                break;
            }
            struct timespec now;
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            // The nanosecond part may be negative and the sum still holds: from 10.9 s to 12.1 s
            // it is 2000 - 800 = 1200 ms.
            const long long waited =
                (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
            if (waited >= kLockWaitMilliseconds) break;
            // Told once, before the first pause, so a lock that is free at once never calls back.
            // The flag also makes sure that the closing false follows only a true.
            if (!waiting) NotifyLockWait(waiting = true);
            const struct timespec pause = {0, 2000000};
            ::nanosleep(&pause, nullptr);
        }
        if (waiting) NotifyLockWait(false);
        return result;
    }

    void Unlock() override {
        struct flock fl = {};
        fl.l_type = F_UNLCK;
        fl.l_whence = SEEK_SET;
        fl.l_start = static_cast<off_t>(kLockOffset);
        fl.l_len = 1;
        ::fcntl(fd_, F_OFD_SETLK, &fl);
    }

private:
    int fd_;
    bool outOfSpace_ = false;
};

std::string DirectoryOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // A bare name lies in the current directory. "/a" gives "/", since cutting at the slash would
    // leave an empty path.
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Syncing a file need not save its name, which is kept in the directory, so the directory itself
// is opened and synced.
void SyncDirectoryOf(const std::string& path) {
    const int dir = ::open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

FileError ErrorOf(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return FileError::kNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return FileError::kDenied;
    case ETXTBSY:
    case EBUSY:
        return FileError::kInUse;
    case EISDIR:
        return FileError::kNotAFile;
    default:
        return FileError::kOther;
    }
}

class PosixFileSystem final : public FileSystem {
public:
    std::unique_ptr<File> OpenExisting(const std::string& path, bool writable,
                                       FileError* error) override {
        return Open(path, writable ? O_RDWR : O_RDONLY, error);
    }

    std::unique_ptr<File> CreateNew(const std::string& path) override {
        return Open(path, O_RDWR | O_CREAT | O_EXCL, nullptr);
    }

    bool MoveNew(const std::string& from, const std::string& to) override {
        // The kernel's no-replace rename where the file system has it, else a
        // second link, which fails just the same when the name is taken.
        if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
            // Only these errors lead on to the link. A name already taken gives EEXIST and ends
            // here, with both files as they were.
            if (errno != EINVAL && errno != ENOSYS) return false;
            if (::link(from.c_str(), to.c_str()) != 0) return false;
            ::unlink(from.c_str());
        }
        // The new name must reach the disk, through the directory.
        SyncDirectoryOf(to);
        return true;
    }

    bool Remove(const std::string& path) override { return ::unlink(path.c_str()) == 0; }

    bool Exists(const std::string& path) override {
        struct stat st;
        return ::stat(path.c_str(), &st) == 0;
    }

    bool Identity(const std::string& path, FileId& id) override {
        struct stat st;
        if (::stat(path.c_str(), &st) != 0) return false;
        // stat follows links, so a link and its target give the same pair. id is left alone when
        // there is no file.
        id.volume = static_cast<std::uint64_t>(st.st_dev);
        id.index = static_cast<std::uint64_t>(st.st_ino);
        return true;
    }

private:
    static std::unique_ptr<File> Open(const std::string& path, int flags, FileError* error) {
        // The mode counts only when O_CREAT makes the file. O_CLOEXEC closes the descriptor in any
        // program this process turns into or starts by exec.
        const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (error) *error = ErrorOf(errno);
            return nullptr;
        }
        struct stat st;
        // A directory opens for reading without an error, so the type is checked too. Asking the
        // open descriptor, not the path, makes sure the answer is about the file in hand.
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            ::close(fd);
            if (error) *error = FileError::kNotAFile;
            return nullptr;
        }
        if (error) *error = FileError::kNone;
        return std::make_unique<PosixFile>(fd);
    }
};

}  // namespace

FileSystem& RealFileSystem() {
    static PosixFileSystem fs;
    return fs;
}

}  // namespace tabrino
