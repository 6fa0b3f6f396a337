#include "deletions.h"

#include <vector>

namespace tabrino {
namespace sync {

std::unique_ptr<File> LockedNotes(FileSystem& fs, const std::string& path, bool create) {
    std::unique_ptr<File> f = fs.OpenExisting(path);
    if (!f && create) f = fs.CreateNew(path);
    if (!f && create) f = fs.OpenExisting(path);  // made meanwhile
    if (!f || f->Lock(true) != LockResult::kLocked) return nullptr;
    return f;
}

std::string DeletionsPath(const std::string& tablePath) {
    return tablePath + ".deleted";
}

bool TableIsSynced(FileSystem& fs, const std::string& tablePath) {
    return fs.Exists(tablePath + ".sync1") || fs.Exists(tablePath + ".sync2");
}

namespace {

// The notes' lines (what stands before a tab is the key: the UID), each
// written whole under the lock.
bool AppendLines(FileSystem& fs, const std::string& path, const std::string& lines) {
    const std::unique_ptr<File> f = LockedNotes(fs, path, true);
    std::uint64_t end = 0;
    const bool ok = f && f->Size(end) && f->WriteAt(end, lines.data(), lines.size()) && f->Flush();
    if (f) f->Unlock();
    return ok;
}

// A UID or a time text is one line of text without a tab.
bool OneField(const std::string& s) {
    return !s.empty() && s.find_first_of("\t\r\n") == std::string::npos;
}

}  // namespace

bool NoteDeletedHere(FileSystem& fs, const std::string& tablePath,
                     const std::vector<std::string>& uids) {
    std::string lines;
    for (const std::string& uid : uids) {
        if (OneField(uid)) lines += uid + "\n";
    }
    if (lines.empty() || !TableIsSynced(fs, tablePath)) return true;
    return AppendLines(fs, DeletionsPath(tablePath), lines);
}

std::string SnoozesPath(const std::string& tablePath) {
    return tablePath + ".snoozed";
}

bool NoteSnoozedHere(FileSystem& fs, const std::string& tablePath, const std::string& uid,
                     const std::string& timeText) {
    if (!OneField(uid) || !OneField(timeText) || !TableIsSynced(fs, tablePath)) return true;
    return AppendLines(fs, SnoozesPath(tablePath), uid + "\t" + timeText + "\n");
}

}  // namespace sync
}  // namespace tabrino
