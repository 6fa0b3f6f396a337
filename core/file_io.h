// The little file access the schedule table needs, behind an interface so
// that tests can stop the "disk" after any write. Paths are UTF-8 on
// Windows (any character), the system's bytes elsewhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tabrino {

enum class LockResult { kLocked, kBusy, kUnsupported };

// Told when a lock has to be waited for (true) and when the wait is over
// (false), so a window can show that it is waiting; the same for every file
// of the process. Called on the waiting thread.
using LockWaitCallback = void (*)(bool waiting);
void SetLockWaitCallback(LockWaitCallback callback);
// Tells the callback, if there is one (for the platform siblings).
void NotifyLockWait(bool waiting);

class File {
public:
    virtual ~File() = default;
    virtual bool Size(std::uint64_t& size) = 0;
    // Reads exactly size bytes at offset; false on any shortfall.
    virtual bool ReadAt(std::uint64_t offset, void* data, std::size_t size) = 0;
    // Writes exactly size bytes at offset; false when not all were written.
    virtual bool WriteAt(std::uint64_t offset, const void* data, std::size_t size) = 0;
    virtual bool Truncate(std::uint64_t size) = 0;
    // Returns once everything written has reached the disk.
    virtual bool Flush() = 0;
    // Whether the last write, truncation or flush that failed did so for
    // want of space (a full disk or an exhausted quota).
    virtual bool OutOfSpace() const { return false; }
    // An operating-system lock on one byte far behind any table's end, so it
    // never keeps another program from reading or writing the data: shared
    // for reading, exclusive for changing. Held by this handle alone (also
    // against other handles of the same process); waits for another holder
    // up to kLockWaitMilliseconds of the monotonic clock, kBusy after that;
    // kUnsupported where the file system has no byte-range locks.
    virtual LockResult Lock(bool exclusive) = 0;
    virtual void Unlock() = 0;
};

constexpr std::uint64_t kLockOffset = std::uint64_t{1} << 62;
constexpr int kLockWaitMilliseconds = 3000;

// Why a file could not be opened.
enum class FileError {
    kNone,
    kNotFound,
    kDenied,    // no right to it, or a read-only file or medium
    kInUse,     // another program holds it in a way that excludes us
    kNotAFile,  // a directory or a device
    kOther,
};

// What tells two names of one file apart from two files: the volume and the
// file's number on it (device and inode natively).
struct FileId {
    std::uint64_t volume = 0;
    std::uint64_t index = 0;
    bool operator==(const FileId& o) const { return volume == o.volume && index == o.index; }
};

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // An existing regular file, for reading and writing or (writable false)
    // for reading only, shared with other openers for reading and writing
    // (not for deleting or renaming over it, which would leave this handle
    // writing into a file nobody reads again); null when it cannot be
    // opened, with the reason in *error when asked.
    virtual std::unique_ptr<File> OpenExisting(const std::string& path, bool writable = true,
                                               FileError* error = nullptr) = 0;
    // A new empty file that did not exist before (an existing one is never
    // touched); null when there is one or it cannot be made.
    virtual std::unique_ptr<File> CreateNew(const std::string& path) = 0;
    // Gives the file at from the name to, durably, but only when nothing
    // has that name yet: an existing file is never replaced (false).
    virtual bool MoveNew(const std::string& from, const std::string& to) = 0;
    virtual bool Remove(const std::string& path) = 0;
    // True when a file or a directory of that name exists.
    virtual bool Exists(const std::string& path) = 0;
    // The identity of the file a name leads to (through links, and whatever
    // the spelling of the path); false when there is none.
    virtual bool Identity(const std::string& path, FileId& id) = 0;
};

// The platform's file system (Win32 or POSIX).
FileSystem& RealFileSystem();

// A small file whole (a settings file): read (false when it is not there
// or cannot be read), or written over (created when missing).
bool ReadSmallFile(FileSystem& fs, const std::string& path, std::string& bytes);
bool WriteSmallFile(FileSystem& fs, const std::string& path, const std::string& bytes);

}  // namespace tabrino
