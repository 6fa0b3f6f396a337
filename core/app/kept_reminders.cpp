#include "kept_reminders.h"

#include <cstdint>
#include <vector>

#include "deletions.h"

namespace tabrino {
namespace {

// Each entry: its length (4 bytes, little-endian), then the sealed blob. A
// cut at the end of the file leaves an entry that is not whole, which is not
// taken.
bool Append(FileSystem& fs, const std::string& path, const std::vector<std::uint8_t>& blob) {
    std::unique_ptr<File> f = fs.OpenExisting(path);
    if (!f) f = fs.CreateNew(path);
    std::uint64_t end = 0;
    if (!f || !f->Size(end)) return false;
    std::vector<std::uint8_t> entry(4);
    for (int k = 0; k < 4; ++k) entry[k] = static_cast<std::uint8_t>(blob.size() >> (8 * k));
    entry.insert(entry.end(), blob.begin(), blob.end());
    return f->WriteAt(end, entry.data(), entry.size()) && f->Flush();
}

// s added to the table in one change under its own identity, unless the
// table holds that identity already (a series that moved on keeps it: s
// then gets one of its own); kept says which.
bool AddUnderOwnIdentity(ScheduleTable& table, const Schedule& s, bool& kept) {
    const auto own = [&](const std::vector<Schedule>& current) {
        Schedule back = s;
        for (const Schedule& c : current) {
            if (!back.uid.empty() && c.uid == back.uid) back.uid.clear();
        }
        kept = !back.uid.empty();
        return std::vector<Schedule>{back};
    };
    std::size_t added = 0;
    return table.AddRecords({s}, &added, own) && added == 1;
}

// Whether the table, as the file holds it now, has a schedule of this
// identity.
bool Holds(ScheduleTable& table, const std::string& uid) {
    table.GoToFirstRecord();
    for (const Schedule& c : table.Records()) {
        if (!uid.empty() && c.uid == uid) return true;
    }
    return false;
}

}  // namespace

std::string KeptRemindersPath(const std::string& tablePath) {
    return tablePath + ".unseen";
}

WriteBackOutcome WriteBackReminder(ScheduleTable& table, FileSystem& fs,
                                   const std::string& tablePath, const Schedule& s, int tries,
                                   const std::function<void()>& pause) {
    // It goes back under its own identity, so a synced schedule stays one
    // event; a series that moved on keeps that identity itself, and the
    // occurrence written back gets one of its own.
    for (int k = 0; k < tries; ++k) {
        if (k > 0 && pause) pause();
        bool kept = false;
        if (AddUnderOwnIdentity(table, s, kept)) return WriteBackOutcome::kInTable;
    }
    // Given its identity now, so that taking it back twice adds it once.
    Schedule aside = s;
    if (aside.uid.empty() || Holds(table, aside.uid)) aside.uid = NewScheduleUid();
    const std::vector<std::uint8_t> blob = table.SealAside(aside);
    if (!blob.empty() && Append(fs, KeptRemindersPath(tablePath), blob)) {
        return WriteBackOutcome::kKept;
    }
    return WriteBackOutcome::kLost;
}

bool SnoozeReminder(ScheduleTable& table, FileSystem& fs, const std::string& tablePath,
                    const Schedule& raised, const std::string& snoozedTime) {
    Schedule snoozed;
    snoozed.name = raised.name;
    snoozed.time = snoozedTime;
    snoozed.uid = raised.uid;
    // (SnoozeUidOf, made in place.)
    const bool series = Holds(table, raised.uid);
    if (series) snoozed.uid += kSnoozeMark;
    bool kept = false;
    if (!AddUnderOwnIdentity(table, snoozed, kept)) return false;
    if (kept && !series) sync::NoteSnoozedHere(fs, tablePath, snoozed.uid, snoozed.time);
    return true;
}

int TakeBackKeptReminders(ScheduleTable& table, FileSystem& fs, const std::string& tablePath,
                          int* unreadable) {
    if (unreadable) *unreadable = 0;
    const std::string path = KeptRemindersPath(tablePath);
    std::string bytes;
    if (!fs.Exists(path) || !ReadSmallFile(fs, path, bytes)) return 0;
    std::vector<Schedule> kept;
    int bad = 0;
    for (std::size_t at = 0; at + 4 <= bytes.size();) {
        std::size_t n = 0;
        for (int k = 0; k < 4; ++k)
            n |= std::size_t{static_cast<unsigned char>(bytes[at + k])} << (8 * k);
        at += 4;
        if (n > bytes.size() - at) {
            ++bad;
            break;
        }
        Schedule s;
        if (table.OpenAside(reinterpret_cast<const std::uint8_t*>(bytes.data() + at), n, s)) {
            kept.push_back(s);
        } else {
            ++bad;
        }
        at += n;
    }
    if (unreadable) *unreadable = bad;
    // The schedules already in the table (an earlier start took them back
    // and could not remove the file) are not added twice.
    std::size_t added = 0;
    const auto fresh = [&](const std::vector<Schedule>& current) {
        std::vector<Schedule> out;
        for (const Schedule& s : kept) {
            bool there = false;
            for (const Schedule& c : current) there = there || (!s.uid.empty() && c.uid == s.uid);
            if (!there) out.push_back(s);
        }
        return out;
    };
    if (!kept.empty() && !table.AddRecords(kept, &added, fresh)) return -1;
    fs.Remove(path);
    return static_cast<int>(kept.size());
}

}  // namespace tabrino
