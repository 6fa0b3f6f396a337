#include "import_plan.h"

#include <map>
#include <set>

#include "code_page.h"
#include "recurrence.h"
#include "table_format.h"
#include "text_codec.h"

namespace tabrino {
namespace {

using ical::ImportEvent;
using ical::TimeKind;
using ical::TimeValue;
using Convert = std::function<bool(DateTime utc, DateTime& local)>;

constexpr std::int64_t kAllDayReminder = 9 * 3600;  // an all-day event reminds at nine

// The clock an event's times are read on: this computer's (floating times
// and dates), UTC, or a zone the file describes.
struct Frame {
    TimeKind kind = TimeKind::kFloating;
    const ical::TimeZone* zone = nullptr;
};

class Clocks {
public:
    Clocks(const std::vector<ical::TimeZone>& zones, const Convert& utcToLocal)
        : zones_(zones), utcToLocal_(utcToLocal) {}

    // The frame of v; false for a zone the file does not describe.
    bool FrameOf(const TimeValue& v, Frame& f) const {
        f.kind = v.kind == TimeKind::kDate ? TimeKind::kFloating : v.kind;
        f.zone = nullptr;
        if (v.kind != TimeKind::kZoned) return true;
        for (const ical::TimeZone& z : zones_) {
            if (z.id == v.tzid) f.zone = &z;
        }
        return f.zone != nullptr && f.zone->problem.empty();
    }

    // A time of frame f on this computer's clock.
    bool ToLocal(const Frame& f, DateTime t, DateTime& out) const {
        DateTime utc;
        switch (f.kind) {
        case TimeKind::kUtc:
            return utcToLocal_(t, out);
        case TimeKind::kZoned:
            return ical::ZoneToUtc(*f.zone, t, utc) && utcToLocal_(utc, out);
        default:
            out = t;
            return true;
        }
    }

    // A value on this computer's clock. Dates stand for their midnight; a
    // date where a time is meant (an EXDATE of a timed event) takes
    // timeOfDay.
    bool ToLocal(const TimeValue& v, std::int64_t timeOfDay, DateTime& out) const {
        Frame f;
        if (!FrameOf(v, f)) return false;
        const DateTime t =
            v.kind == TimeKind::kDate ? DateTime::FromSeconds(v.at.Seconds() + timeOfDay) : v.at;
        return ToLocal(f, t, out);
    }

    // A value (an EXDATE, an RDATE) on the clock of frame f, where the
    // event's occurrences are counted.
    bool ToFrame(const TimeValue& v, const Frame& f, std::int64_t timeOfDay, DateTime& out) const {
        Frame own;
        if (!FrameOf(v, own)) return false;
        if (v.kind == TimeKind::kDate) {
            out = DateTime::FromSeconds(v.at.Seconds() + timeOfDay);
            return true;
        }
        if (own.kind == f.kind && own.zone == f.zone) {
            out = v.at;
            return true;
        }
        // Through UTC; a floating value is taken on the frame's clock.
        DateTime utc = v.at;
        if (own.kind == TimeKind::kFloating) {
            out = v.at;
            return true;
        }
        if (own.kind == TimeKind::kZoned && !ical::ZoneToUtc(*own.zone, v.at, utc)) return false;
        switch (f.kind) {
        case TimeKind::kUtc:
            out = utc;
            return true;
        case TimeKind::kZoned:
            return ical::UtcToZone(*f.zone, utc, out);
        default:
            return utcToLocal_(utc, out);
        }
    }

private:
    const std::vector<ical::TimeZone>& zones_;
    const Convert& utcToLocal_;
};

// The zone named by a value of e that the file does not describe, if any.
std::string MissingZone(const ImportEvent& e, const Clocks& clocks) {
    std::vector<TimeValue> all = {{e.start, e.kind, e.startTzid}};
    if (e.hasEnd) all.push_back(e.end);
    if (e.hasTodoStart) all.push_back(e.todoStart);
    if (e.hasRecurrenceId) all.push_back(e.recurrenceId);
    all.insert(all.end(), e.exdates.begin(), e.exdates.end());
    all.insert(all.end(), e.rdates.begin(), e.rdates.end());
    for (const ical::Alarm& a : e.alarms) {
        if (a.absolute) all.push_back(a.at);
    }
    Frame f;
    for (const TimeValue& v : all) {
        if (v.kind == TimeKind::kZoned && !clocks.FrameOf(v, f)) return v.tzid;
    }
    return std::string();
}

std::string Describe(std::int64_t seconds) {
    const std::int64_t m = (seconds < 0 ? -seconds : seconds) / 60;
    std::string amount = m % 1440 == 0 ? std::to_string(m / 1440) + " day(s)"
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
                      const Convert& utcToLocal, std::size_t nameLimit,
                      const std::vector<ical::TimeZone>& zones) {
    ImportPlan plan;
    const Clocks clocks(zones, utcToLocal);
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
            refuse(
                "it changes an occurrence and all later ones (RANGE=THISANDFUTURE), which "
                "this program does not follow");
            continue;
        }
        const bool recurs = !isOverride && (!e.rrule.empty() || !e.rdates.empty());
        if (recurs && replacedFromThereOn.count(e.uid) != 0) {
            refuse(
                "another event changes its occurrences from one on (RANGE=THISANDFUTURE), "
                "which this program does not follow");
            continue;
        }

        // A zone named but not described: never taken as this computer's
        // wall clock, which could be many hours off.
        const std::string missing = MissingZone(e, clocks);
        if (!missing.empty()) {
            refuse("its time zone " + missing +
                   " is not described in the file (no VTIMEZONE with that TZID)");
            continue;
        }
        const TimeValue startValue = {e.start, e.kind, e.startTzid};
        Frame frame;
        clocks.FrameOf(startValue, frame);
        DateTime start;
        if (!clocks.ToLocal(startValue, 0, start)) {
            refuse("its time has no local time on this system");
            continue;
        }
        // Occurrences are counted on the event's own clock, each then
        // converted with its own date's offset.
        const std::int64_t timeOfDay = e.start.Seconds() % 86400;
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
                if (!clocks.ToLocal(a.at, 0, at)) {
                    alarmProblem = "its alarm's time has no local time on this system";
                    break;
                }
                s = at.Seconds() - start.Seconds();
            } else if (!a.relatedToEnd) {
                s = a.offset;
                DateTime todoStart;
                if (e.component == "VTODO" && e.hasTodoStart &&
                    clocks.ToLocal(e.todoStart, 0, todoStart)) {
                    s += todoStart.Seconds() - start.Seconds();
                }
            } else if (e.component == "VTODO") {
                s = a.offset;  // a to-do ends when it is due
            } else if (e.hasEnd) {
                DateTime end;
                if (!clocks.ToLocal(e.end, 0, end)) {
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
        std::string series;  // the series as the table keeps it, if it does
        if (recurs) {
            // The series on the event's own clock.
            recurrence::Series r;
            r.start = e.start;
            // An UNTIL in UTC is a moment: on the event's own clock.
            const recurrence::UtcToLocal untilToFrame = [&](DateTime utc, DateTime& t) {
                return clocks.ToFrame({utc, TimeKind::kUtc, ""}, frame, 0, t);
            };
            bool convertible = true;
            for (const TimeValue& v : e.rdates) {
                DateTime t;
                convertible = convertible && clocks.ToFrame(v, frame, timeOfDay, t);
                r.rdates.push_back(t);
            }
            std::vector<TimeValue> excluded = e.exdates;
            const auto it = replaced.find(e.uid);
            if (it != replaced.end() && !e.uid.empty()) {
                excluded.insert(excluded.end(), it->second.begin(), it->second.end());
            }
            for (const TimeValue& v : excluded) {
                DateTime t;
                convertible = convertible && clocks.ToFrame(v, frame, timeOfDay, t);
                r.exdates.push_back(t);
            }
            if (!convertible) {
                refuse("a date of its recurrence has no local time on this system");
                continue;
            }
            bool found = false;
            std::string error;
            if (!e.rrule.empty()) {
                if (!recurrence::ParseRule(e.rrule, r.rule, error, untilToFrame)) {
                    refuse(error);
                    continue;
                }
                r.hasRule = true;
            }
            const DateTime from = DateTime::FromSeconds(now.Seconds() - plain);
            // The first occurrence whose local time is not before from. The
            // search starts a little over a day earlier on the event's own
            // clock, which no zone is further from this computer's than.
            DateTime t = frame.kind == TimeKind::kFloating
                             ? from
                             : DateTime::FromSeconds(from.Seconds() - 27 * 3600);
            bool failed = false;
            for (int n = 0; n < 1000; ++n) {
                DateTime candidate;
                found = recurrence::NextOccurrence(r, t, true, candidate);
                if (!found) break;
                DateTime local;
                if (!clocks.ToLocal(frame, candidate, local)) {
                    error = "an occurrence has no local time on this system";
                    failed = true;
                    break;
                }
                if (!(local < from)) {
                    occurrence = local;
                    break;
                }
                found = false;
                t = DateTime::FromSeconds(candidate.Seconds() + 1);
            }
            if (failed) {
                refuse(error);
                continue;
            }
            if (!found) {
                ++plan.past;
                continue;
            }
            // The series itself, on this computer's clock and moved to the
            // reminder's time of day, when that stays on the occurrence's
            // day (a rule picks days) and it fits beside the time text.
            recurrence::Series local;
            local.start = DateTime::FromSeconds(e.start.Seconds() + shift);
            bool kept = e.start.Seconds() / 86400 == local.start.Seconds() / 86400;
            auto toLocal = [&](DateTime t, DateTime& out) {
                DateTime l;
                if (!clocks.ToLocal(frame, t, l)) return false;
                out = DateTime::FromSeconds(l.Seconds() + shift);
                return true;
            };
            kept = kept && toLocal(e.start, local.start);
            if (kept && !e.rrule.empty()) {
                local.rule = r.rule;
                local.hasRule = true;
                if (kept && local.rule.hasUntil) kept = toLocal(local.rule.until, local.rule.until);
            }
            const DateTime next = DateTime::FromSeconds(occurrence.Seconds() + shift);
            for (const DateTime& x : r.exdates) {
                DateTime l;
                kept = kept && toLocal(x, l);
                // Exclusions before the next time change nothing any more.
                if (kept && !(l < next)) local.exdates.push_back(l);
            }
            for (const DateTime& x : r.rdates) {
                DateTime l;
                kept = kept && toLocal(x, l);
                if (kept && !(l < next)) local.rdates.push_back(l);
            }
            if (kept) series = recurrence::FormatSeries(local);
            if (kept && !recurrence::SeriesFits(series, table_format::kTimeWidth)) {
                kept = false;
                series.clear();
            }
            if (!kept) {
                note = " (recurring: its next occurrence only)";
            } else if (frame.kind == TimeKind::kFloating) {
                note = " (repeats)";
            } else {
                note =
                    " (repeats in this computer's local time from its next occurrence on; "
                    "written in " +
                    (frame.kind == TimeKind::kUtc ? std::string("UTC")
                                                  : "time zone " + frame.zone->id) +
                    ", whose changes of offset it does not follow)";
            }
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
            {name, DateTime::FromSeconds(occurrence.Seconds() + shift), e.uid, note, series});
    }
    return plan;
}

}  // namespace tabrino
