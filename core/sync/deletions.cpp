#include "deletions.h"

#include <vector>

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

namespace {

// The notes' lines (what stands before a tab is the key: the UID), each
// written whole under the lock.
bool AppendLines(FileSystem& fs, const std::string& path, const std::string& lines) {
    const std::unique_ptr<File> f = Locked(fs, path, true);
    std::uint64_t end = 0;
    const bool ok = f && f->Size(end) && f->WriteAt(end, lines.data(), lines.size()) && f->Flush();
    if (f) f->Unlock();
    return ok;
}

std::vector<std::string> ReadLines(FileSystem& fs, const std::string& path) {
    const std::unique_ptr<File> f = Locked(fs, path, false);
    std::string bytes;
    if (!f || !ReadAll(*f, bytes)) return {};
    f->Unlock();
    // A line cut off by a crash is no note.
    const std::size_t whole = bytes.rfind('\n');
    if (whole == std::string::npos) return {};
    std::vector<std::string> lines;
    for (std::string& line : Split(bytes.substr(0, whole), '\n')) {
        if (!line.empty()) lines.push_back(std::move(line));
    }
    return lines;
}

std::string KeyOf(const std::string& line) {
    return line.substr(0, line.find('\t'));
}

bool ForgetLines(FileSystem& fs, const std::string& path, const std::set<std::string>& handled) {
    if (handled.empty()) return true;
    const std::unique_ptr<File> f = Locked(fs, path, false);
    if (!f) return !fs.Exists(path);
    std::string bytes, kept;
    bool ok = ReadAll(*f, bytes);
    const std::size_t whole = bytes.rfind('\n');
    if (ok && whole != std::string::npos) {
        for (const std::string& line : Split(bytes.substr(0, whole), '\n')) {
            if (!line.empty() && handled.count(KeyOf(line)) == 0) kept += line + "\n";
        }
    }
    // Rewritten in place under the lock: a crash here loses at most some
    // notes, and a lost note only keeps an event on the server as it was.
    ok = ok && f->Truncate(0) && (kept.empty() || f->WriteAt(0, kept.data(), kept.size())) &&
         f->Flush();
    f->Unlock();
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

std::set<std::string> ReadDeletedHere(FileSystem& fs, const std::string& tablePath) {
    std::set<std::string> uids;
    for (const std::string& line : ReadLines(fs, DeletionsPath(tablePath)))
        uids.insert(KeyOf(line));
    return uids;
}

bool ForgetDeletedHere(FileSystem& fs, const std::string& tablePath,
                       const std::set<std::string>& handled) {
    return ForgetLines(fs, DeletionsPath(tablePath), handled);
}

std::string SnoozesPath(const std::string& tablePath) {
    return tablePath + ".snoozed";
}

bool NoteSnoozedHere(FileSystem& fs, const std::string& tablePath, const std::string& uid,
                     const std::string& timeText) {
    if (!OneField(uid) || !OneField(timeText) || !TableIsSynced(fs, tablePath)) return true;
    return AppendLines(fs, SnoozesPath(tablePath), uid + "\t" + timeText + "\n");
}

std::map<std::string, std::string> ReadSnoozedHere(FileSystem& fs, const std::string& tablePath) {
    std::map<std::string, std::string> snoozed;
    for (const std::string& line : ReadLines(fs, SnoozesPath(tablePath))) {
        const std::size_t tab = line.find('\t');
        if (tab != std::string::npos) snoozed[line.substr(0, tab)] = line.substr(tab + 1);
    }
    return snoozed;
}

bool ForgetSnoozedHere(FileSystem& fs, const std::string& tablePath,
                       const std::set<std::string>& handled) {
    return ForgetLines(fs, SnoozesPath(tablePath), handled);
}

}  // namespace sync
}  // namespace tabrino
