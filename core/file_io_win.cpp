/*
 * Carries out File and FileSystem with Win32 calls, turning each path into wide text first.
 * OpenExisting and CreateNew share Open, which moves the new handle into a Win32File. Reads,
 * writes and locks pass their position in an OVERLAPPED built by At, so none of them depends on
 * the handle's file pointer. Lock retries for a limited time and reports a wait through
 * NotifyLockWait. A failed write, truncation or flush goes through Failed, which keeps the reason
 * for OutOfSpace.
 */
#include <windows.h>

#include "file_io.h"
#include "unique_handle_win.h"
#include "wide_text.h"

namespace tabrino {
namespace {

class Win32File final : public File {
public:
    explicit Win32File(UniqueFile handle) : handle_(std::move(handle)) {}

    // Notes why a step failed; always false.
    bool Failed() {
        // Read first, before another call can replace it. A later success does not clear the flag
        // below.
        const DWORD e = GetLastError();
        outOfSpace_ = e == ERROR_DISK_FULL || e == ERROR_HANDLE_DISK_FULL;
        return false;
    }

    bool Size(std::uint64_t& size) override {
        LARGE_INTEGER li;
        if (!GetFileSizeEx(handle_.get(), &li)) return false;
        size = static_cast<std::uint64_t>(li.QuadPart);
        return true;
    }

    bool ReadAt(std::uint64_t offset, void* data, std::size_t size) override {
        auto* p = static_cast<char*>(data);
        while (size > 0) {
            OVERLAPPED ov = At(offset);
            // ReadFile counts in a DWORD, so a large request goes in pieces of at most 256 MiB:
            // 300 MiB take one of 256 and one of 44 when no read comes back short.
            const DWORD chunk = static_cast<DWORD>(size > 0x10000000 ? 0x10000000 : size);
            DWORD got = 0;
            // The end of the file shows as a failure or as zero bytes; either way the request
            // cannot be met in full.
            if (!ReadFile(handle_.get(), p, chunk, &got, &ov) || got == 0) return false;
            p += got;
            offset += got;
            size -= got;
        }
        return true;
    }

    bool WriteAt(std::uint64_t offset, const void* data, std::size_t size) override {
        auto* p = static_cast<const char*>(data);
        while (size > 0) {
            OVERLAPPED ov = At(offset);
            const DWORD chunk = static_cast<DWORD>(size > 0x10000000 ? 0x10000000 : size);
            DWORD put = 0;
            // Pieces written before the failure stay in the file.
            if (!WriteFile(handle_.get(), p, chunk, &put, &ov) || put == 0) return Failed();
            p += put;
            offset += put;
            size -= put;
        }
        return true;
    }

    bool Truncate(std::uint64_t size) override {
        LARGE_INTEGER li;
        li.QuadPart = static_cast<LONGLONG>(size);
        // SetEndOfFile cuts or extends at the file pointer, so the pointer is moved first. ReadAt
        // and WriteAt bring their own offsets and are not disturbed by the move.
        return (SetFilePointerEx(handle_.get(), li, nullptr, FILE_BEGIN) &&
                SetEndOfFile(handle_.get())) ||
               Failed();
    }

    bool Flush() override { return FlushFileBuffers(handle_.get()) != FALSE || Failed(); }

    bool OutOfSpace() const override { return outOfSpace_; }

    LockResult Lock(bool exclusive) override {
        // Failing at once instead of blocking lets the loop below keep the time limit and report
        // the wait.
        const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
        // Timed, not counted: a Sleep lasts a whole timer tick (15.6 ms by
        // default), so counting short sleeps would wait many times longer.
        const ULONGLONG start = GetTickCount64();
        bool waiting = false;
        LockResult result = LockResult::kBusy;
        for (;;) {
            OVERLAPPED ov = At(kLockOffset);
            if (LockFileEx(handle_.get(), flags, 0, 1, 0, &ov)) {
                result = LockResult::kLocked;
                break;
            }
            // A lock violation means another holder. Any other error is taken as a file system
            // without byte-range locks, where waiting would not help.
            if (GetLastError() != ERROR_LOCK_VIOLATION) {
                result = LockResult::kUnsupported;
                break;
            }
            // Checked only after a failed attempt, so a free lock is taken without a callback or a
            // pause.
            if (GetTickCount64() - start >= static_cast<ULONGLONG>(kLockWaitMilliseconds)) break;
            if (!waiting) NotifyLockWait(waiting = true);
            Sleep(2);
        }
        if (waiting) NotifyLockWait(false);
        return result;
    }

    void Unlock() override {
        // The range has to be exactly the one Lock took, or nothing is unlocked.
        OVERLAPPED ov = At(kLockOffset);
        UnlockFileEx(handle_.get(), 0, 1, 0, &ov);
    }

private:
    static OVERLAPPED At(std::uint64_t offset) {
        OVERLAPPED ov = {};
        // The offset is split into its low and high 32 bits: kLockOffset, 1 << 62, becomes Offset
        // 0 and OffsetHigh 0x40000000.
        ov.Offset = static_cast<DWORD>(offset);
        ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
        return ov;
    }

    UniqueFile handle_;
    bool outOfSpace_ = false;
};

FileError ErrorOf(DWORD e) {
    switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    // No file can bear an invalid name, so it counts as not found.
    case ERROR_INVALID_NAME:
        return FileError::kNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT:
        return FileError::kDenied;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return FileError::kInUse;
    default:
        return FileError::kOther;
    }
}

class Win32FileSystem final : public FileSystem {
public:
    std::unique_ptr<File> OpenExisting(const std::string& path, bool writable,
                                       FileError* error) override {
        return Open(path, OPEN_EXISTING, writable, error);
    }

    std::unique_ptr<File> CreateNew(const std::string& path) override {
        // CREATE_NEW checks the name and makes the file in one step, so nobody can take the name
        // in between.
        return Open(path, CREATE_NEW, true, nullptr);
    }

    bool MoveNew(const std::string& from, const std::string& to) override {
        // Without MOVEFILE_REPLACE_EXISTING the move fails when the name is
        // taken; write-through returns only once the move is on disk.
        return MoveFileExW(WidePath(from).c_str(), WidePath(to).c_str(), MOVEFILE_WRITE_THROUGH) !=
               FALSE;
    }

    bool Remove(const std::string& path) override {
        return DeleteFileW(WidePath(path).c_str()) != FALSE;
    }

    bool Exists(const std::string& path) override {
        return GetFileAttributesW(WidePath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    // FILE_FLAG_BACKUP_SEMANTICS lets a directory be opened as well. Links are followed, so the
    // identity is that of the file they lead to.
    bool Identity(const std::string& path, FileId& id) override {
        // No access asked, everything shared: this works on a file another
        // program (or this one) holds open.
        UniqueFile h(CreateFileW(WidePath(path).c_str(), 0,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
        BY_HANDLE_FILE_INFORMATION info;
        if (!h || !GetFileInformationByHandle(h.get(), &info)) return false;
        id.volume = info.dwVolumeSerialNumber;
        // The two halves are joined: high 1 and low 5 give 0x100000005. File numbers can repeat
        // from one volume to another, which is why the volume is kept beside them.
        id.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
        return true;
    }

private:
    static std::unique_ptr<File> Open(const std::string& path, DWORD disposition, bool writable,
                                      FileError* error) {
        // Shared for reading and writing so another program may use the
        // table meanwhile. Not shared for deleting: a file renamed over the
        // table while it is open would leave this handle writing into a file
        // nobody reads again.
        UniqueFile h(CreateFileW(WidePath(path).c_str(),
                                 GENERIC_READ | (writable ? GENERIC_WRITE : 0),
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, disposition,
                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h) {
            if (error) {
                // Saved before GetFileAttributesW can replace it. Opening a directory without
                // backup semantics fails with access denied, so the attributes are needed to tell
                // it from a file we have no right to.
                const DWORD e = GetLastError();
                const DWORD attributes = GetFileAttributesW(WidePath(path).c_str());
                *error =
                    attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                        ? FileError::kNotAFile
                        : ErrorOf(e);
            }
            return nullptr;
        }
        if (error) *error = FileError::kNone;
        return std::make_unique<Win32File>(std::move(h));
    }
};

}  // namespace

FileSystem& RealFileSystem() {
    // Made at the first call and kept until the process ends. It holds no data of its own, so
    // callers can share it.
    static Win32FileSystem fs;
    return fs;
}

}  // namespace tabrino
