// tabrino-cli import: a whole iCalendar file as one change of the table.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "command_support.h"
#include "ical.h"
#include "import_plan.h"
#include "schedule_table.h"

namespace tabrino {
namespace {

// What an import finds for a planned schedule in the table.
enum class Found { kNone, kSame, kChanged };

// The table's records as an import meets them: a record answers for one
// event only, found by the UID an export gave it or by its name and moment.
struct Present {
    const std::vector<Schedule>& schedules;
    std::map<std::string, std::size_t> byUid;
    std::multimap<std::pair<std::string, std::int64_t>, std::size_t> byMoment;
    std::vector<bool> taken;

    explicit Present(const std::vector<Schedule>& all) : schedules(all), taken(all.size()) {
        std::map<std::pair<std::string, std::string>, int> seen;
        for (std::size_t i = 0; i < schedules.size(); ++i) {
            const Schedule& r = schedules[i];
            // By the identity an export gave it: its own, or the one earlier
            // builds derived from its name and time.
            if (!r.uid.empty()) byUid[r.uid] = i;
            byUid.emplace(ical::ScheduleUid(r.name, r.time, seen[{r.name, r.time}]++), i);
            byMoment.emplace(std::make_pair(r.name, ParseTimeText(r.time).Seconds()), i);
        }
    }

    // Whether the table has the schedule s (with the time text text): the
    // same, or (found by its own UID) changed since, at place.
    Found Take(const PlannedSchedule& s, const std::string& text, std::size_t& place) {
        const auto uid = byUid.find(s.uid);
        if (!s.uid.empty() && uid != byUid.end() && !taken[uid->second]) {
            place = uid->second;
            taken[place] = true;
            const Schedule& r = schedules[place];
            if (r.uid != s.uid) return Found::kSame;  // an earlier build's derived UID
            // A series is the same series whatever time the check has moved
            // it on to; anything else changed is the event changed.
            const bool same = r.name == s.name && r.rule == s.rule && r.zone == s.zone &&
                              (!r.rule.empty() || r.time == text);
            return same ? Found::kSame : Found::kChanged;
        }
        const auto range = byMoment.equal_range({s.name, s.at.Seconds()});
        for (auto it = range.first; it != range.second; ++it) {
            if (!taken[it->second]) {
                taken[it->second] = true;
                return Found::kSame;
            }
        }
        return Found::kNone;
    }
};

}  // namespace

int Import(const Options& o, const CliEnvironment& env) {
    if (o.words.size() != 2) return Usage(env, "import takes one FILE");
    const std::string& path = o.words[1].raw;
    const std::string& shown = o.words[1].text;
    std::string bytes;
    if (!env.readFile(path, bytes)) {
        env.err("tabrino-cli: " + shown + " could not be read; nothing was added");
        return kCliInputRefused;
    }
    std::vector<ical::ImportEvent> events;
    std::vector<ical::TimeZone> zones;
    std::string error;
    // Checked whole before anything is written.
    if (!ical::ReadCalendar(bytes, events, error, &zones)) {
        env.err("tabrino-cli: " + shown + " is not an iCalendar file: " + error +
                "; nothing was added");
        return kCliInputRefused;
    }
    bytes = std::string();
    const ImportPlan plan = PlanImport(events, env.now(), env.utcToLocal, kNameLimit, zones);
    events = std::vector<ical::ImportEvent>();

    // One change for the whole file: everything planned is added, or nothing.
    // What the table holds already is left out, judged under the change's
    // lock, so importing a file twice adds it once.
    std::vector<Found> found(plan.schedules.size(), Found::kNone);
    std::vector<std::string> texts(plan.schedules.size());
    for (std::size_t i = 0; i < plan.schedules.size(); ++i) {
        texts[i] = TimeTextAt(plan.schedules[i].at);
    }
    if (!plan.schedules.empty()) {
        ScheduleTable table(*env.fs);
        if (const int r = OpenTable(o, env, Access::kCreate, table)) return r;
        auto merge = [&](const std::vector<Schedule>& current) {
            Present present(current);
            ScheduleTable::Merge m;
            std::set<std::string> uids;
            for (const Schedule& c : current) uids.insert(c.uid);
            for (std::size_t i = 0; i < plan.schedules.size(); ++i) {
                const PlannedSchedule& p = plan.schedules[i];
                std::size_t place = 0;
                found[i] = present.Take(p, texts[i], place);
                Schedule row(p.name, texts[i], p.rule);
                row.zone = p.zone;
                if (found[i] == Found::kChanged) {
                    // The event changed in its calendar: the schedule takes
                    // its new name, time and series under the same identity
                    // (a series that stays the same keeps the time the check
                    // has it at, a missed reminder included).
                    const Schedule& was = current[place];
                    if (!was.rule.empty() && was.rule == row.rule && was.zone == row.zone) {
                        row.time = was.time;
                    }
                    m.replace.push_back({place, row});
                    continue;
                }
                if (found[i] == Found::kSame) continue;
                // The event's UID becomes the schedule's identity, so that the
                // next import (or a calendar server) knows it again; the table
                // gives a new one where the event has none, where another
                // schedule has it already (the occurrences an event's own
                // overrides replace share its UID) or where it is too long
                // to keep.
                const bool own = !p.uid.empty() && p.uid.size() <= ScheduleTable::kUidLimit &&
                                 uids.insert(p.uid).second;
                row.uid = own ? p.uid : std::string();
                m.add.push_back(row);
            }
            return m;
        };
        if (!table.MergeRecords(merge)) {
            return NotChanged(env, table,
                              "the table did not take the schedules; nothing was added");
        }
    }
    std::size_t added = 0, present = 0, replaced = 0;
    for (std::size_t i = 0; i < plan.schedules.size(); ++i) {
        const PlannedSchedule& s = plan.schedules[i];
        if (found[i] == Found::kSame) {
            ++present;
            env.out("already there: " + s.name + "\t" + texts[i]);
        } else if (found[i] == Found::kChanged) {
            ++replaced;
            env.out("replaced: " + s.name + "\t" + texts[i] + s.note);
        } else {
            ++added;
            env.out("added: " + s.name + "\t" + texts[i] + s.note);
        }
    }
    for (const std::string& n : plan.notes) env.out("note: " + n);
    for (const std::string& r : plan.refused) env.out("refused: " + r);
    env.out(std::to_string(added) + " added, " +
            (replaced > 0 ? std::to_string(replaced) + " replaced (changed since), " : "") +
            std::to_string(present) + " already there, " + std::to_string(plan.past) +
            " skipped (in the past), " + std::to_string(plan.cancelled) + " cancelled, " +
            (plan.completed > 0 ? std::to_string(plan.completed) + " completed, " : "") +
            std::to_string(plan.refused.size()) + " refused");
    // A file none of whose events could be taken is as good as refused.
    if (added == 0 && present == 0 && replaced == 0 && !plan.refused.empty()) {
        return kCliInputRefused;
    }
    return kCliDone;
}

}  // namespace tabrino
