// One schedule as the program deals in it: what the window lists and the
// check raises, what the companion adds, lists and exports. How it is kept
// in the table file (sealed, numbered, marked) is the table's business.
#pragma once

#include <string>
#include <utility>

namespace tabrino {

struct Schedule {
    Schedule() = default;
    Schedule(std::string n, std::string t, std::string r = std::string(),
             std::string u = std::string())
        : name(std::move(n)), time(std::move(t)), rule(std::move(r)), uid(std::move(u)) {}
    std::string name;
    // When it is due, as the user typed it ("2026-12-24 09:30:00" and the
    // like); a repeating one's next time.
    std::string time;
    // How it repeats (recurrence::FormatSeries), or empty.
    std::string rule;
    // Who it is, given once when it is first added (NewScheduleUid, or an
    // imported event's UID) and kept through every change: what an export,
    // an import and a calendar server know it by. Empty only in a table an
    // earlier build wrote, until its first change.
    std::string uid;
    // The clock a repeating one is counted on (FormatSeriesZone: a zone's
    // rule and name), empty for this computer's local time. Its time text is
    // always local.
    std::string zone;

    // The same schedule in the same state. (Which schedule it is, is its uid.)
    bool operator==(const Schedule& o) const {
        return name == o.name && time == o.time && rule == o.rule && uid == o.uid && zone == o.zone;
    }
    bool operator!=(const Schedule& o) const { return !(*this == o); }
};

// A new identity for a schedule: a random UUID, empty only when the system
// gives no random bytes.
std::string NewScheduleUid();

// 稍后提醒 on a repeating schedule: the series keeps its identity and moves
// on, and the snoozed occurrence becomes a one-time schedule known by the
// series' identity with this mark, so that a sync puts the snooze on the
// series' own event instead of making an event of it.
constexpr char kSnoozeMark[] = "#snoozed";
inline std::string SnoozeUidOf(const std::string& seriesUid) {
    return seriesUid + kSnoozeMark;
}
// The series a snooze's identity names, or empty for any other identity.
inline std::string SeriesOfSnooze(const std::string& uid) {
    const std::size_t n = sizeof kSnoozeMark - 1;
    const std::size_t mark = uid.size() > n ? uid.size() - n : 0;
    return mark > 0 && uid.compare(mark, n, kSnoozeMark) == 0 ? uid.substr(0, mark) : std::string();
}

}  // namespace tabrino
