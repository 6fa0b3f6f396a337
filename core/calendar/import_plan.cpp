#include "import_plan.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>

#include "code_page.h"
#include "ical_lines.h"
#include "recurrence.h"
#include "schedule_table.h"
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

// Whole days from a's day to b's.
int DaysBetween(DateTime a, DateTime b) {
    const auto day = [](DateTime t) {
        const std::int64_t s = t.Seconds();
        return s >= 0 ? s / 86400 : (s - 86399) / 86400;
    };
    return static_cast<int>(day(b) - day(a));
}

// The days a rule picks, moved by days, for a series whose every reminder
// falls that many days from its occurrence: weekdays (and the week's first
// day, so weeks of an INTERVAL group as before) shift. False where moving
// weekdays cannot say it: days of the month or year, week numbers, months,
// positions in a set, ordinal weekdays, or the day of the month or year
// that a monthly or yearly rule takes from its start (the 1st would become
// the 31st, which some months lack).
bool ShiftRuleDays(recurrence::Rule& rule, int days) {
    if (days == 0) return true;
    if (rule.freq == recurrence::Frequency::kMonthly ||
        rule.freq == recurrence::Frequency::kYearly || !rule.byMonthDay.empty() ||
        !rule.byYearDay.empty() || !rule.byWeekNo.empty() || !rule.bySetPos.empty() ||
        !rule.byMonth.empty()) {
        return false;
    }
    const auto moved = [days](int weekday) { return ((weekday + days) % 7 + 7) % 7; };
    for (recurrence::WeekdayNum& w : rule.byDay) {
        if (w.ordinal != 0) return false;
        w.weekday = moved(w.weekday);
    }
    rule.weekStart = moved(rule.weekStart);
    return true;
}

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

namespace {

// When an event reminds, on this computer's clock.
struct Timing {
    DateTime start;  // the event's start
    Frame frame;     // the clock its occurrences are counted on
    // Without an alarm a schedule reminds at the start (nine o'clock for a
    // whole day); the event counts as past once that moment has gone.
    std::int64_t plain = 0;
    // The reminder from the start, in seconds: the earliest DISPLAY or
    // AUDIO alarm's, or plain.
    std::int64_t shift = 0;
    bool hasAlarm = false;
};

// Why a SUMMARY the table's code page cannot hold is refused: its first
// characters, each one the table cannot hold written as U+XXXX, and the
// first such character.
std::string UnholdableName(const std::string& summary) {
    std::string shown, first;
    std::size_t at = 0;
    for (int n = 0; at < summary.size() && n < 24; ++n) {
        std::size_t length = 0;
        const std::uint32_t cp = Utf8CodePointAt(summary, at, length);
        std::string held;
        if (Utf8ToTable(summary.substr(at, length), held)) {
            shown += cp < 0x20 ? " " : held;
        } else {
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
            shown += code;
            if (first.empty()) first = code;
        }
        at += length;
    }
    if (at < summary.size()) shown += "...";
    return "its SUMMARY \"" + shown + "\" has a character the table's code page cannot hold" +
           (first.empty() ? std::string() : " (" + first + ")");
}

// The earliest alarm of e into timing; what keeps it from being followed,
// or empty. A one-time event snoozed past its last dismissal reminds at the
// snooze instead.
std::string EarliestAlarm(const ImportEvent& e, const Clocks& clocks, bool recurs, Timing& timing) {
    const DateTime start = timing.start;
    DateTime until;
    if (!recurs && e.hasSnooze && (!e.hasAcknowledged || e.acknowledged < e.snooze) &&
        clocks.ToLocal({e.snooze, ical::TimeKind::kUtc, std::string()}, 0, until)) {
        timing.shift = until.Seconds() - start.Seconds();
        timing.hasAlarm = true;
        return std::string();
    }
    for (const ical::Alarm& a : e.alarms) {
        std::int64_t s = 0;
        if (a.absolute) {
            DateTime at;
            if (recurs) return "its alarm is at a fixed time although the event recurs";
            if (!clocks.ToLocal(a.at, 0, at)) {
                return "its alarm's time has no local time on this system";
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
            if (!clocks.ToLocal(e.end, 0, end)) return "its DTEND has no local time on this system";
            s = end.Seconds() - start.Seconds() + a.offset;
        } else if (e.hasDuration) {
            s = e.duration + a.offset;
        } else {
            return "its alarm is set from an end the event does not give";
        }
        timing.shift = timing.hasAlarm ? std::min(timing.shift, s) : s;
        timing.hasAlarm = true;
    }
    return std::string();
}

// What became of one event.
enum class Fate { kTaken, kPast, kRefused };

class Planner {
public:
    Planner(const std::vector<ImportEvent>& events, DateTime now, const Convert& utcToLocal,
            std::size_t nameLimit, const std::vector<ical::TimeZone>& zones)
        : events_(events), now_(now), nameLimit_(nameLimit), clocks_(zones, utcToLocal) {
        // Occurrences that another event of the same UID replaces
        // (RECURRENCE-ID): the recurring event leaves them out.
        for (const ImportEvent& e : events) {
            if (!e.hasRecurrenceId) continue;
            replaced_[e.uid].push_back(e.recurrenceId);
            if (e.thisAndFuture) replacedFromThereOn_.insert(e.uid);
        }
    }

    ImportPlan Run() {
        for (const ImportEvent& e : events_) Plan(e);
        return std::move(plan_);
    }

private:
    void Plan(const ImportEvent& e) {
        std::string label = e.component + " at line " + std::to_string(e.line);
        std::string name;
        std::string why = Admit(e, label, name);
        if (why.empty() && e.cancelled) {
            ++plan_.cancelled;
            return;
        }
        if (why.empty() && e.completed) {
            ++plan_.completed;
            return;
        }
        Timing timing;
        const bool recurs = !e.hasRecurrenceId && (!e.rrule.empty() || !e.rdates.empty());
        if (why.empty()) why = Time(e, recurs, timing);
        PlannedSchedule planned;
        planned.name = name;
        planned.uid = e.uid;
        // An occurrence its series' event replaces is known by both: the
        // series' UID and the RECURRENCE-ID, so that the next import knows it
        // again wherever it has been moved since.
        if (e.hasRecurrenceId && !e.uid.empty()) {
            const std::string id = ical::DateTimeValue(e.recurrenceId.at);
            planned.uid += "#" + (e.recurrenceId.kind == TimeKind::kDate  ? id.substr(0, 8)
                                  : e.recurrenceId.kind == TimeKind::kUtc ? id + "Z"
                                                                          : id);
        }
        planned.at = timing.start;
        Fate fate = why.empty() ? Fate::kTaken : Fate::kRefused;
        if (fate == Fate::kTaken && recurs) {
            fate = PlanSeries(e, timing, planned, why);
        } else if (fate == Fate::kTaken &&
                   DateTime::FromSeconds(timing.start.Seconds() + timing.plain) < now_) {
            fate = Fate::kPast;
        }
        // A name the table cannot hold matters only for an event to come.
        if (fate == Fate::kTaken && name.empty()) {
            fate = Fate::kRefused;
            why = UnholdableName(e.summary);
        }
        if (fate == Fate::kRefused) {
            plan_.refused.push_back(label + ": " + why);
            return;
        }
        if (fate == Fate::kPast) {
            ++plan_.past;
            return;
        }
        if (timing.hasAlarm)
            planned.note += " (at its alarm, " + Describe(timing.shift) + " the start)";
        if (planned.name.size() > nameLimit_) {
            planned.name = CutToWidth(planned.name, nameLimit_);
            plan_.notes.push_back(label + ": its name was cut to " +
                                  std::to_string(planned.name.size()) +
                                  " bytes, the most a name holds");
        }
        planned.at = DateTime::FromSeconds(planned.at.Seconds() + timing.shift);
        plan_.schedules.push_back(std::move(planned));
    }

    // Why e cannot be taken at all (empty when it can), its name in the
    // table's code page, and the label its lines are said under.
    std::string Admit(const ImportEvent& e, std::string& label, std::string& name) const {
        if (!e.hasSummary || e.summary.empty()) return "it has no SUMMARY";
        // A name the table cannot hold is left empty: such an event is
        // refused only when it is not past (Plan).
        if (Utf8ToTable(e.summary, name)) {
            name = CleanName(name);
            label += " (" + name + ")";
        } else {
            name.clear();
        }
        if (e.cancelled || e.completed) return std::string();
        if (!e.problem.empty()) return e.problem;
        if (!e.hasStart) return e.component == "VTODO" ? "it has no DUE" : "it has no DTSTART";
        if (e.hasRecurrenceId && e.thisAndFuture) {
            return "it changes an occurrence and all later ones (RANGE=THISANDFUTURE), which "
                   "this program does not follow";
        }
        const bool recurs = !e.hasRecurrenceId && (!e.rrule.empty() || !e.rdates.empty());
        if (recurs && replacedFromThereOn_.count(e.uid) != 0) {
            return "another event changes its occurrences from one on (RANGE=THISANDFUTURE), "
                   "which this program does not follow";
        }
        // A zone named but not described: never taken as this computer's
        // wall clock, which could be many hours off.
        const std::string missing = MissingZone(e, clocks_);
        if (!missing.empty()) {
            return "its time zone " + missing +
                   " is not described in the file (no VTIMEZONE with that TZID)";
        }
        return std::string();
    }

    // When e starts and reminds, on this computer's clock; why not, or empty.
    std::string Time(const ImportEvent& e, bool recurs, Timing& timing) const {
        const TimeValue startValue = {e.start, e.kind, e.startTzid};
        clocks_.FrameOf(startValue, timing.frame);
        if (!clocks_.ToLocal(startValue, 0, timing.start)) {
            return "its time has no local time on this system";
        }
        timing.plain = e.kind == TimeKind::kDate ? kAllDayReminder : 0;
        timing.shift = timing.plain;
        return EarliestAlarm(e, clocks_, recurs, timing);
    }

    // The series of a recurring e on its own clock (its extra and excluded
    // dates, the occurrences others replace); why not, or empty.
    std::string Series(const ImportEvent& e, const Frame& frame, recurrence::Series& r) const {
        // Occurrences are counted on the event's own clock, each then
        // converted with its own date's offset.
        const std::int64_t timeOfDay = e.start.Seconds() % 86400;
        r.start = e.start;
        bool convertible = true;
        for (const TimeValue& v : e.rdates) {
            DateTime t;
            convertible = convertible && clocks_.ToFrame(v, frame, timeOfDay, t);
            r.rdates.push_back(t);
        }
        std::vector<TimeValue> excluded = e.exdates;
        const auto it = replaced_.find(e.uid);
        if (it != replaced_.end() && !e.uid.empty()) {
            excluded.insert(excluded.end(), it->second.begin(), it->second.end());
        }
        for (const TimeValue& v : excluded) {
            DateTime t;
            if (e.kind == TimeKind::kDate) {
                // A whole-day event's exclusion names a day, however it is
                // written (Exchange writes the zone's midnight): that day.
                t = DateTime::FromSeconds(v.at.Seconds() / 86400 * 86400 + timeOfDay);
            } else {
                convertible = convertible && clocks_.ToFrame(v, frame, timeOfDay, t);
            }
            r.exdates.push_back(t);
        }
        if (!convertible) return "a date of its recurrence has no local time on this system";
        std::string error;
        if (!e.rrule.empty()) {
            // An UNTIL in UTC is a moment: on the event's own clock.
            const recurrence::UtcToLocal untilToFrame = [&](DateTime utc, DateTime& t) {
                return clocks_.ToFrame({utc, TimeKind::kUtc, ""}, frame, 0, t);
            };
            if (!recurrence::ParseRule(e.rrule, r.rule, error, untilToFrame)) return error;
            r.hasRule = true;
        }
        return std::string();
    }

    // The first occurrence of r whose local time is not before from, into
    // at; kPast when there is none.
    Fate FirstFrom(const recurrence::Series& r, const Frame& frame, DateTime from, DateTime& at,
                   DateTime& own, std::string& why) const {
        // The search starts a little over a day earlier on the event's own
        // clock, which no zone is further from this computer's than.
        DateTime t = frame.kind == TimeKind::kFloating
                         ? from
                         : DateTime::FromSeconds(from.Seconds() - 27 * 3600);
        for (int n = 0; n < 1000; ++n) {
            DateTime candidate;
            if (!recurrence::NextOccurrence(r, t, true, candidate)) return Fate::kPast;
            DateTime local;
            if (!clocks_.ToLocal(frame, candidate, local)) {
                why = "an occurrence has no local time on this system";
                return Fate::kRefused;
            }
            if (!(local < from)) {
                at = local;
                own = candidate;
                return Fate::kTaken;
            }
            t = DateTime::FromSeconds(candidate.Seconds() + 1);
        }
        return Fate::kPast;
    }

    // A recurring e: its next occurrence into planned.at and, when it can
    // be kept, its series on this computer's clock into planned.rule.
    Fate PlanSeries(const ImportEvent& e, const Timing& timing, PlannedSchedule& planned,
                    std::string& why) const {
        const Frame& frame = timing.frame;
        recurrence::Series r;
        why = Series(e, frame, r);
        if (!why.empty()) return Fate::kRefused;
        DateTime own;
        const Fate fate = FirstFrom(r, frame, DateTime::FromSeconds(now_.Seconds() - timing.plain),
                                    planned.at, own, why);
        if (fate != Fate::kTaken) return fate;
        // A series written in UTC or in a zone whose rule holds from now on
        // is kept on that clock: its occurrences follow its own changes of
        // offset and its own days, whatever this computer's are.
        SeriesZone zone;
        if (frame.kind != TimeKind::kFloating && ZoneOf(frame, zone)) {
            planned.rule = OwnSeries(r, timing, own);
            if (!planned.rule.empty()) {
                planned.zone = ZoneText(zone);
                planned.note = frame.kind == TimeKind::kUtc
                                   ? " (repeats in UTC)"
                                   : " (repeats in time zone " + frame.zone->id + ")";
                return Fate::kTaken;
            }
        }
        planned.rule = LocalSeries(e, r, timing, planned.at);
        if (planned.rule.empty()) {
            planned.note = " (recurring: its next occurrence only)";
        } else if (frame.kind == TimeKind::kFloating) {
            planned.note = " (repeats)";
        } else {
            planned.note =
                " (repeats in this computer's local time from its next occurrence on; "
                "written in " +
                (frame.kind == TimeKind::kUtc ? std::string("UTC")
                                              : "time zone " + frame.zone->id) +
                ", whose changes of offset it does not follow)";
        }
        return Fate::kTaken;
    }

    // The clock of a UTC or zoned frame as a rule that holds from now on;
    // false when the zone's rule changes ahead. Worked out once per zone.
    bool ZoneOf(const Frame& frame, SeriesZone& zone) const {
        if (frame.kind == TimeKind::kUtc) {
            zone.name = "UTC";
            zone.rule = ZoneRule();
            return true;
        }
        auto it = zoneRules_.find(frame.zone);
        if (it == zoneRules_.end()) {
            ZoneRule rule;
            const bool ok = ical::CurrentZoneRule(*frame.zone, now_.Year(), rule);
            it = zoneRules_.emplace(frame.zone, std::make_pair(ok, rule)).first;
        }
        zone.name = frame.zone->id;
        zone.rule = it->second.second;
        return it->second.first;
    }

    // The zone as the table keeps it: its name in printable ASCII (as
    // zone names are), cut so that rule and name fit.
    static std::string ZoneText(SeriesZone zone) {
        for (char& c : zone.name) {
            if (c < 0x20 || c > 0x7E) c = '?';
        }
        std::string text = FormatSeriesZone(zone);
        if (text.size() > ScheduleTable::kZoneLimit) text.resize(ScheduleTable::kZoneLimit);
        return text;
    }

    // The series r on its own clock moved to the reminder's time of day,
    // without the dates before its next occurrence own; empty when that
    // moves the reminders to another day than the rule can follow
    // (ShiftRuleDays) or it does not fit beside the time text.
    static std::string OwnSeries(const recurrence::Series& r, const Timing& timing, DateTime own) {
        const auto moved = [&](DateTime t) {
            return DateTime::FromSeconds(t.Seconds() + timing.shift);
        };
        recurrence::Series s = r;
        s.start = moved(r.start);
        // An alarm before midnight reminds on the day before each occurrence.
        if (r.hasRule && !ShiftRuleDays(s.rule, DaysBetween(r.start, s.start))) {
            return std::string();
        }
        if (s.rule.hasUntil) s.rule.until = moved(r.rule.until);
        s.exdates.clear();
        s.rdates.clear();
        for (const DateTime& x : r.exdates) s.exdates.push_back(moved(x));
        for (const DateTime& x : r.rdates) s.rdates.push_back(moved(x));
        return Kept(s, moved(own));
    }

    // The series r on this computer's clock and moved to the reminder's time
    // of day, as the table keeps it; empty when that moves the reminders to
    // another day than the rule can follow (ShiftRuleDays) or it does not
    // fit beside the time text.
    std::string LocalSeries(const ImportEvent& e, const recurrence::Series& r, const Timing& timing,
                            DateTime occurrence) const {
        const std::int64_t shift = timing.shift;
        recurrence::Series local;
        auto toLocal = [&](DateTime t, DateTime& out) {
            DateTime l;
            if (!clocks_.ToLocal(timing.frame, t, l)) return false;
            out = DateTime::FromSeconds(l.Seconds() + shift);
            return true;
        };
        if (!toLocal(e.start, local.start)) return std::string();
        if (!e.rrule.empty()) {
            local.rule = r.rule;
            local.hasRule = true;
            if (local.rule.hasUntil && !toLocal(local.rule.until, local.rule.until)) {
                return std::string();
            }
            // Where the conversion or an alarm before midnight moves the
            // reminders to another day, the days the rule picks move with
            // them, or the series is left to its next occurrence.
            if (!ShiftRuleDays(local.rule, DaysBetween(e.start, local.start))) {
                return std::string();
            }
        }
        const DateTime next = DateTime::FromSeconds(occurrence.Seconds() + shift);
        for (const DateTime& x : r.exdates) {
            DateTime l;
            if (!toLocal(x, l)) return std::string();
            local.exdates.push_back(l);
        }
        for (const DateTime& x : r.rdates) {
            DateTime l;
            if (!toLocal(x, l)) return std::string();
            local.rdates.push_back(l);
        }
        return Kept(local, next);
    }

    // A series as the table keeps it: whole when it fits, so that the same
    // event imported again gives the same text; otherwise without the dates
    // before its next time from (they change nothing any more); empty when
    // even that does not fit.
    static std::string Kept(recurrence::Series s, DateTime from) {
        std::string text = recurrence::FormatSeries(s);
        if (text.size() <= ScheduleTable::kSeriesLimit) return text;
        const auto gone = [from](DateTime t) { return t < from; };
        s.exdates.erase(std::remove_if(s.exdates.begin(), s.exdates.end(), gone), s.exdates.end());
        s.rdates.erase(std::remove_if(s.rdates.begin(), s.rdates.end(), gone), s.rdates.end());
        text = recurrence::FormatSeries(s);
        return text.size() <= ScheduleTable::kSeriesLimit ? text : std::string();
    }

    const std::vector<ImportEvent>& events_;
    const DateTime now_;
    const std::size_t nameLimit_;
    const Clocks clocks_;
    std::map<std::string, std::vector<TimeValue>> replaced_;
    std::set<std::string> replacedFromThereOn_;
    mutable std::map<const ical::TimeZone*, std::pair<bool, ZoneRule>> zoneRules_;
    ImportPlan plan_;
};

}  // namespace

ImportPlan PlanImport(const std::vector<ImportEvent>& events, DateTime now,
                      const Convert& utcToLocal, std::size_t nameLimit,
                      const std::vector<ical::TimeZone>& zones) {
    return Planner(events, now, utcToLocal, nameLimit, zones).Run();
}

}  // namespace tabrino
