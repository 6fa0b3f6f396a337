#include "import_plan.h"

#include <map>
#include <set>

#include "code_page.h"
#include "text_codec.h"

namespace tabrino {
namespace {

using ical::ImportEvent;
using ical::TimeKind;
using ical::TimeValue;
using Convert = std::function<bool(DateTime utc, DateTime& local)>;

constexpr std::int64_t kAllDayReminder = 9 * 3600;  // an all-day event reminds at nine

// A value in local wall-clock time. Dates stand for their midnight; a date
// where a time is meant (an EXDATE of a timed event) takes timeOfDay.
bool ToLocal(const TimeValue& v, const Convert& utcToLocal, std::int64_t timeOfDay,
             DateTime& out) {
    switch (v.kind) {
    case TimeKind::kUtc:
        return utcToLocal(v.at, out);
    case TimeKind::kDate:
        out = DateTime::FromSeconds(v.at.Seconds() + timeOfDay);
        return true;
    default:  // floating, or in a zone of its own, taken as written
        out = v.at;
        return true;
    }
}

std::string Describe(std::int64_t seconds) {
    const std::int64_t m = (seconds < 0 ? -seconds : seconds) / 60;
    std::string amount = m % 1440 == 0   ? std::to_string(m / 1440) + " day(s)"
                         : m % 60 == 0 ? std::to_string(m / 60) + " hour(s)"
                                       : std::to_string(m) + " minute(s)";
    return seconds < 0 ? amount + " before" : amount + " after";
}

}  // namespace

std::string CleanName(const std::string& name) {
    std::string out;
    bool inRun = false;
    for (const char c : name) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            if (!inRun) out += ' ';
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out;
}

ImportPlan PlanImport(const std::vector<ImportEvent>& events, DateTime now,
                      const Convert& utcToLocal, std::size_t nameLimit) {
    ImportPlan plan;
    // Occurrences that another event of the same UID replaces
    // (RECURRENCE-ID): the recurring event leaves them out.
    std::map<std::string, std::vector<TimeValue>> replaced;
    std::set<std::string> replacedFromThereOn;
    for (const ImportEvent& e : events) {
        if (!e.hasRecurrenceId) continue;
        replaced[e.uid].push_back(e.recurrenceId);
        if (e.thisAndFuture) replacedFromThereOn.insert(e.uid);
    }

    for (const ImportEvent& e : events) {
        std::string label = e.component + " at line " + std::to_string(e.line);
        auto refuse = [&](const std::string& why) { plan.refused.push_back(label + ": " + why); };
        std::string name;
        if (!e.hasSummary || e.summary.empty()) {
            refuse("it has no SUMMARY");
            continue;
        }
        if (!Utf8ToTable(e.summary, name)) {
            refuse("its SUMMARY has characters the table's code page cannot hold");
            continue;
        }
        name = CleanName(name);
        label += " (" + name + ")";
        if (e.cancelled) {
            ++plan.cancelled;
            continue;
        }
        if (!e.problem.empty()) {
            refuse(e.problem);
            continue;
        }
        if (!e.hasStart) {
            refuse(e.component == "VTODO" ? "it has no DUE" : "it has no DTSTART");
            continue;
        }
        const bool isOverride = e.hasRecurrenceId;
        if (isOverride && e.thisAndFuture) {
            refuse("it changes an occurrence and all later ones (RANGE=THISANDFUTURE), which "
                   "this program does not follow");
            continue;
        }
        const bool recurs = !isOverride && (!e.rrule.empty() || !e.rdates.empty());
        if (recurs && replacedFromThereOn.count(e.uid) != 0) {
            refuse("another event changes its occurrences from one on (RANGE=THISANDFUTURE), "
                   "which this program does not follow");
            continue;
        }

        DateTime start;
        if (!ToLocal({e.start, e.kind}, utcToLocal, 0, start)) {
            refuse("its UTC time has no local time on this system");
            continue;
        }
        const std::int64_t timeOfDay = start.Seconds() % 86400;
        // Without an alarm a schedule reminds at the start (nine o'clock for a
        // whole day); the event counts as past once that moment has gone.
        const std::int64_t plain = e.kind == TimeKind::kDate ? kAllDayReminder : 0;

        // The earliest DISPLAY or AUDIO alarm, as seconds from the start.
        bool hasAlarm = false;
        std::int64_t shift = plain;
        std::string alarmProblem;
        for (const ical::Alarm& a : e.alarms) {
            std::int64_t s = 0;
            if (a.absolute) {
                DateTime at;
                if (recurs) {
                    alarmProblem = "its alarm is at a fixed time although the event recurs";
                    break;
                }
                if (!ToLocal(a.at, utcToLocal, 0, at)) {
                    alarmProblem = "its alarm's UTC time has no local time on this system";
                    break;
                }
                s = at.Seconds() - start.Seconds();
            } else if (!a.relatedToEnd) {
                s = a.offset;
                DateTime todoStart;
                if (e.component == "VTODO" && e.hasTodoStart &&
                    ToLocal(e.todoStart, utcToLocal, 0, todoStart)) {
                    s += todoStart.Seconds() - start.Seconds();
                }
            } else if (e.component == "VTODO") {
                s = a.offset;  // a to-do ends when it is due
            } else if (e.hasEnd) {
                DateTime end;
                if (!ToLocal(e.end, utcToLocal, 0, end)) {
                    alarmProblem = "its DTEND has no local time on this system";
                    break;
                }
                s = end.Seconds() - start.Seconds() + a.offset;
            } else if (e.hasDuration) {
                s = e.duration + a.offset;
            } else {
                alarmProblem = "its alarm is set from an end the event does not give";
                break;
            }
            shift = hasAlarm ? std::min(shift, s) : s;
            hasAlarm = true;
        }
        if (!alarmProblem.empty()) {
            refuse(alarmProblem);
            continue;
        }

        DateTime occurrence = start;
        std::string note;
        if (recurs) {
            ical::Recurrence r;
            r.rrule = e.rrule;
            r.utcToLocal = utcToLocal;
            bool convertible = true;
            for (const TimeValue& v : e.rdates) {
                DateTime t;
                convertible = convertible && ToLocal(v, utcToLocal, timeOfDay, t);
                r.rdates.push_back(t);
            }
            std::vector<TimeValue> excluded = e.exdates;
            const auto it = replaced.find(e.uid);
            if (it != replaced.end() && !e.uid.empty()) {
                excluded.insert(excluded.end(), it->second.begin(), it->second.end());
            }
            for (const TimeValue& v : excluded) {
                DateTime t;
                convertible = convertible && ToLocal(v, utcToLocal, timeOfDay, t);
                r.exdates.push_back(t);
            }
            if (!convertible) {
                refuse("a UTC date of its recurrence has no local time on this system");
                continue;
            }
            bool found = false;
            std::string error;
            const DateTime from = DateTime::FromSeconds(now.Seconds() - plain);
            if (!ical::NextOccurrence(start, r, from, found, occurrence, error)) {
                refuse(error);
                continue;
            }
            if (!found) {
                ++plan.past;
                continue;
            }
            note = " (recurring: its next occurrence only)";
        } else if (DateTime::FromSeconds(start.Seconds() + plain) < now) {
            ++plan.past;
            continue;
        }
        if (hasAlarm) note += " (at its alarm, " + Describe(shift) + " the start)";

        if (name.size() > nameLimit) {
            name = CutToWidth(name, nameLimit);
            plan.notes.push_back(label + ": its name was cut to " + std::to_string(name.size()) +
                                 " bytes, the most a name holds");
        }
        plan.schedules.push_back(
            {name, DateTime::FromSeconds(occurrence.Seconds() + shift), e.uid, note});
    }
    return plan;
}

}  // namespace tabrino
