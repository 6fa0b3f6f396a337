#include <windows.h>

#include "file_io.h"
#include "unique_handle_win.h"

namespace tabrino {
namespace {

class Win32File final : public File {
public:
    explicit Win32File(UniqueFile handle) : handle_(std::move(handle)) {}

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
            const DWORD chunk = static_cast<DWORD>(size > 0x10000000 ? 0x10000000 : size);
            DWORD got = 0;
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
            if (!WriteFile(handle_.get(), p, chunk, &put, &ov) || put == 0) return false;
            p += put;
            offset += put;
            size -= put;
        }
        return true;
    }

    bool Truncate(std::uint64_t size) override {
        LARGE_INTEGER li;
        li.QuadPart = static_cast<LONGLONG>(size);
        return SetFilePointerEx(handle_.get(), li, nullptr, FILE_BEGIN) &&
               SetEndOfFile(handle_.get());
    }

    bool Flush() override { return FlushFileBuffers(handle_.get()) != FALSE; }

    bool Lock(bool exclusive) override {
        const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
        for (int waited = 0; waited <= kLockWaitMilliseconds; waited += 2) {
            OVERLAPPED ov = At(kLockOffset);
            if (LockFileEx(handle_.get(), flags, 0, 1, 0, &ov)) return true;
            if (GetLastError() != ERROR_LOCK_VIOLATION) return false;
            Sleep(2);
        }
        return false;
    }

    void Unlock() override {
        OVERLAPPED ov = At(kLockOffset);
        UnlockFileEx(handle_.get(), 0, 1, 0, &ov);
    }

private:
    static OVERLAPPED At(std::uint64_t offset) {
        OVERLAPPED ov = {};
        ov.Offset = static_cast<DWORD>(offset);
        ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
        return ov;
    }

    UniqueFile handle_;
};

class Win32FileSystem final : public FileSystem {
public:
    std::unique_ptr<File> OpenExisting(const std::string& path) override {
        return Open(path, OPEN_EXISTING);
    }

    std::unique_ptr<File> Create(const std::string& path) override {
        return Open(path, CREATE_ALWAYS);
    }

    bool Replace(const std::string& from, const std::string& to) override {
        return MoveFileExA(from.c_str(), to.c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE;
    }

    bool Remove(const std::string& path) override { return DeleteFileA(path.c_str()) != FALSE; }

    bool Exists(const std::string& path) override {
        return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

private:
    static std::unique_ptr<File> Open(const std::string& path, DWORD disposition) {
        // Shared for reading and writing so another program may use the
        // table meanwhile. Not shared for deleting: a file renamed over the
        // table while it is open would leave this handle writing into a file
        // nobody reads again.
        UniqueFile h(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!h) return nullptr;
        return std::make_unique<Win32File>(std::move(h));
    }
};

}  // namespace

FileSystem& RealFileSystem() {
    static Win32FileSystem fs;
    return fs;
}

}  // namespace tabrino
