#include <vector>

#include "code_page.h"
#include "deletions.h"

// The reading half of the notes, which only the sync needs.
namespace tabrino {
namespace sync {
namespace {

bool ReadAll(File& f, std::string& bytes) {
    std::uint64_t size = 0;
    if (!f.Size(size) || size > (std::uint64_t{16} << 20)) return false;
    bytes.assign(static_cast<std::size_t>(size), '\0');
    return size == 0 || f.ReadAt(0, &bytes[0], bytes.size());
}

std::vector<std::string> ReadLines(FileSystem& fs, const std::string& path) {
    const std::unique_ptr<File> f = LockedNotes(fs, path, false);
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
    const std::unique_ptr<File> f = LockedNotes(fs, path, false);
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

}  // namespace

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
