// tabrino-cli import: a whole iCalendar file as one change of the table.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "command_support.h"
#include "ical.h"
#include "import_plan.h"
#include "table_format.h"

namespace tabrino {
namespace {

// The table's records as an import meets them: a record answers for one
// event only, found by the UID an export gave it or by its name and moment.
struct Present {
    std::map<std::string, std::size_t> byUid;
    std::multimap<std::pair<std::string, std::int64_t>, std::size_t> byMoment;
    std::vector<bool> taken;

    explicit Present(const std::vector<Schedule>& schedules) : taken(schedules.size()) {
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

    bool Take(const PlannedSchedule& s) {
        const auto uid = byUid.find(s.uid);
        if (!s.uid.empty() && uid != byUid.end() && !taken[uid->second]) {
            taken[uid->second] = true;
            return true;
        }
        const auto range = byMoment.equal_range({s.name, s.at.Seconds()});
        for (auto it = range.first; it != range.second; ++it) {
            if (!taken[it->second]) {
                taken[it->second] = true;
                return true;
            }
        }
        return false;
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
    std::vector<bool> already(plan.schedules.size());
    std::vector<std::string> texts(plan.schedules.size());
    for (std::size_t i = 0; i < plan.schedules.size(); ++i) {
        texts[i] = TimeTextAt(plan.schedules[i].at);
    }
    if (!plan.schedules.empty()) {
        ScheduleTable table(*env.fs);
        if (const int r = OpenTable(o, env, Access::kCreate, table)) return r;
        auto leaveOutPresent = [&](const std::vector<Schedule>& current) {
            Present present(current);
            std::vector<Schedule> rows;
            std::set<std::string> uids;
            for (const Schedule& c : current) uids.insert(c.uid);
            for (std::size_t i = 0; i < plan.schedules.size(); ++i) {
                const PlannedSchedule& p = plan.schedules[i];
                already[i] = present.Take(p);
                if (already[i]) continue;
                // The event's UID becomes the schedule's identity, so that the
                // next import (or a calendar server) knows it again; the table
                // gives a new one where the event has none, where another
                // schedule has it already (the occurrences an event's own
                // overrides replace share its UID) or where it is too long
                // to keep.
                const bool own = !p.uid.empty() && p.uid.size() <= table_format::kUidLimit &&
                                 uids.insert(p.uid).second;
                rows.push_back({p.name, texts[i], p.rule, own ? p.uid : std::string()});
                rows.back().zone = p.zone;
            }
            return rows;
        };
        if (!table.AddRecords({}, nullptr, leaveOutPresent)) {
            return NotChanged(env, table,
                              "the table did not take the schedules; nothing was added");
        }
    }
    std::size_t added = 0, present = 0;
    for (std::size_t i = 0; i < plan.schedules.size(); ++i) {
        const PlannedSchedule& s = plan.schedules[i];
        if (already[i]) {
            ++present;
            env.out("already there: " + s.name + "\t" + texts[i]);
        } else {
            ++added;
            env.out("added: " + s.name + "\t" + texts[i] + s.note);
        }
    }
    for (const std::string& n : plan.notes) env.out("note: " + n);
    for (const std::string& r : plan.refused) env.out("refused: " + r);
    env.out(std::to_string(added) + " added, " + std::to_string(present) + " already there, " +
            std::to_string(plan.past) + " skipped (in the past), " +
            std::to_string(plan.cancelled) + " cancelled, " +
            (plan.completed > 0 ? std::to_string(plan.completed) + " completed, " : "") +
            std::to_string(plan.refused.size()) + " refused");
    // A file none of whose events could be taken is as good as refused.
    if (added == 0 && present == 0 && !plan.refused.empty()) return kCliInputRefused;
    return kCliDone;
}

}  // namespace tabrino
