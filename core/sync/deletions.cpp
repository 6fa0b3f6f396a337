#include "deletions.h"

#include "code_page.h"

namespace tabrino {
namespace sync {
namespace {

// The list's file opened and locked, created when asked; null when it
// cannot be had. The window and the companion note deletions while a sync
// may be taking some off: the lock keeps each change whole.
std::unique_ptr<File> Locked(FileSystem& fs, const std::string& path, bool create) {
    std::unique_ptr<File> f = fs.OpenExisting(path);
    if (!f && create) f = fs.CreateNew(path);
    if (!f && create) f = fs.OpenExisting(path);  // made meanwhile
    if (!f || f->Lock(true) != LockResult::kLocked) return nullptr;
    return f;
}

bool ReadAll(File& f, std::string& bytes) {
    std::uint64_t size = 0;
    if (!f.Size(size) || size > (std::uint64_t{16} << 20)) return false;
    bytes.assign(static_cast<std::size_t>(size), '\0');
    return size == 0 || f.ReadAt(0, &bytes[0], bytes.size());
}

}  // namespace

std::string DeletionsPath(const std::string& tablePath) {
    return tablePath + ".deleted";
}

bool TableIsSynced(FileSystem& fs, const std::string& tablePath) {
    return fs.Exists(tablePath + ".sync1") || fs.Exists(tablePath + ".sync2");
}

bool NoteDeletedHere(FileSystem& fs, const std::string& tablePath,
                     const std::vector<std::string>& uids) {
    std::string lines;
    for (const std::string& uid : uids) {
        // A UID is one line of printable text: any other is never one of
        // the sync's.
        if (!uid.empty() && uid.find_first_of("\r\n") == std::string::npos) lines += uid + "\n";
    }
    if (lines.empty() || !TableIsSynced(fs, tablePath)) return true;
    const std::unique_ptr<File> f = Locked(fs, DeletionsPath(tablePath), true);
    std::uint64_t end = 0;
    const bool ok = f && f->Size(end) && f->WriteAt(end, lines.data(), lines.size()) && f->Flush();
    if (f) f->Unlock();
    return ok;
}

std::set<std::string> ReadDeletedHere(FileSystem& fs, const std::string& tablePath) {
    std::set<std::string> uids;
    const std::unique_ptr<File> f = Locked(fs, DeletionsPath(tablePath), false);
    std::string bytes;
    if (!f || !ReadAll(*f, bytes)) return uids;
    f->Unlock();
    // A line cut off by a crash is no UID.
    const std::size_t whole = bytes.rfind('\n');
    if (whole == std::string::npos) return uids;
    for (const std::string& uid : Split(bytes.substr(0, whole), '\n')) {
        if (!uid.empty()) uids.insert(uid);
    }
    return uids;
}

bool ForgetDeletedHere(FileSystem& fs, const std::string& tablePath,
                       const std::set<std::string>& handled) {
    if (handled.empty()) return true;
    const std::unique_ptr<File> f = Locked(fs, DeletionsPath(tablePath), false);
    if (!f) return !fs.Exists(DeletionsPath(tablePath));
    std::string bytes, kept;
    bool ok = ReadAll(*f, bytes);
    const std::size_t whole = bytes.rfind('\n');
    if (ok && whole != std::string::npos) {
        for (const std::string& uid : Split(bytes.substr(0, whole), '\n')) {
            if (!uid.empty() && handled.count(uid) == 0) kept += uid + "\n";
        }
    }
    // Rewritten in place under the lock: a crash here loses at most some
    // entries, and a lost entry only keeps an event on the server.
    ok = ok && f->Truncate(0) && (kept.empty() || f->WriteAt(0, kept.data(), kept.size())) &&
         f->Flush();
    f->Unlock();
    return ok;
}

}  // namespace sync
}  // namespace tabrino
