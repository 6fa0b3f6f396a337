// Reading: the events, to-dos and zones of a file another program wrote.
#include <algorithm>
#include <map>
#include <set>

#include "civil_date.h"
#include "ical.h"
#include "ical_lines.h"
#include "recurrence.h"

namespace tabrino {
namespace ical {

namespace {

// A DATE or DATE-TIME property value with its kind; false when it is not one.
bool ParseTime(const Property& p, const std::string& value, TimeValue& out) {
    bool isDate = false, utc = false;
    if (!ParseValue(value, out.at, isDate, utc)) return false;
    const auto valueType = p.params.find("VALUE");
    if (valueType != p.params.end() && Upper(valueType->second) == "DATE" && !isDate) return false;
    const auto tzid = p.params.find("TZID");
    out.kind = isDate                   ? TimeKind::kDate
               : utc                    ? TimeKind::kUtc
               : tzid != p.params.end() ? TimeKind::kZoned
                                        : TimeKind::kFloating;
    if (out.kind == TimeKind::kZoned) out.tzid = tzid->second;
    return true;
}

// A UTC offset (+0100, -0500, +053000) in seconds.
bool ParseOffset(const std::string& v, int& seconds) {
    if ((v.size() != 5 && v.size() != 7) || (v[0] != '+' && v[0] != '-')) return false;
    int parts[3] = {0, 0, 0};
    for (std::size_t i = 1; i < v.size(); ++i) {
        if (v[i] < '0' || v[i] > '9') return false;
        parts[(i - 1) / 2] = parts[(i - 1) / 2] * 10 + (v[i] - '0');
    }
    if (parts[1] > 59 || parts[2] > 59) return false;
    seconds = (v[0] == '-' ? -1 : 1) * (parts[0] * 3600 + parts[1] * 60 + parts[2]);
    return true;
}

void ReadZoneProperty(const Property& p, bool inObservance, TimeZone& z) {
    auto problem = [&](const std::string& why) {
        if (z.problem.empty()) z.problem = why;
    };
    if (!inObservance) {
        if (p.name == "TZID") z.id = p.value;
        return;
    }
    Observance& o = z.observances.back();
    bool isDate = false, utc = false;
    if (p.name == "DTSTART") {
        if (!ParseValue(p.value, o.start, isDate, utc) || isDate || utc) {
            problem("its DTSTART " + p.value + " is not a local time");
        }
    } else if (p.name == "TZOFFSETFROM" || p.name == "TZOFFSETTO") {
        if (!ParseOffset(p.value, p.name == "TZOFFSETFROM" ? o.offsetFrom : o.offsetTo)) {
            problem("its " + p.name + " " + p.value + " is not an offset");
        }
    } else if (p.name == "RRULE") {
        o.rrule = p.value;
    } else if (p.name == "RDATE") {
        for (std::size_t i = 0; i <= p.value.size();) {
            std::size_t end = p.value.find(',', i);
            if (end == std::string::npos) end = p.value.size();
            DateTime t;
            if (!ParseValue(p.value.substr(i, end - i), t, isDate, utc) || isDate || utc) {
                problem("its RDATE " + p.value + " is not a list of local times");
                break;
            }
            o.rdates.push_back(t);
            i = end + 1;
        }
    }
}

// A comma-separated list of times (EXDATE, RDATE); false at the first value
// that is not a time.
bool ParseTimes(const Property& p, std::vector<TimeValue>& out) {
    for (std::size_t i = 0; i <= p.value.size();) {
        std::size_t end = p.value.find(',', i);
        if (end == std::string::npos) end = p.value.size();
        TimeValue t;
        if (!ParseTime(p, p.value.substr(i, end - i), t)) return false;
        out.push_back(t);
        i = end + 1;
    }
    return true;
}

// A dismissal's or a snooze's moment (ACKNOWLEDGED, X-MOZ-LASTACK,
// X-MOZ-SNOOZE-TIME: UTC by definition), kept when it is the latest seen.
void TakeAcknowledged(const std::string& value, bool& has, DateTime& latest) {
    DateTime at;
    bool isDate = false, utc = false;
    if (!ParseValue(value, at, isDate, utc) || isDate || !utc) return;
    if (!has || latest < at) latest = at;
    has = true;
}

// The properties of an alarm that say when and how it goes off.
struct AlarmDraft {
    std::string action;
    bool hasTrigger = false;
    bool triggerUnreadable = false;
    Alarm alarm;
    bool hasAcknowledged = false;
    DateTime acknowledged;
    bool snooze = false;  // RELATED-TO;RELTYPE=SNOOZE (RFC 9074)
};

void ReadAlarmProperty(const Property& p, AlarmDraft& a) {
    if (p.name == "RELATED-TO") {
        const auto type = p.params.find("RELTYPE");
        a.snooze = type != p.params.end() && Upper(type->second) == "SNOOZE";
    } else if (p.name == "ACKNOWLEDGED") {
        TakeAcknowledged(p.value, a.hasAcknowledged, a.acknowledged);
    } else if (p.name == "ACTION") {
        a.action = Upper(p.value);
    } else if (p.name == "TRIGGER") {
        const auto valueType = p.params.find("VALUE");
        if (valueType != p.params.end() && Upper(valueType->second) == "DATE-TIME") {
            a.alarm.absolute = true;
            a.hasTrigger = ParseTime(p, p.value, a.alarm.at);
        } else {
            const auto related = p.params.find("RELATED");
            a.alarm.relatedToEnd = related != p.params.end() && Upper(related->second) == "END";
            a.hasTrigger = ParseDuration(p.value, a.alarm.offset);
        }
        a.triggerUnreadable = !a.hasTrigger;
    }
}

void ReadEventProperty(const Property& p, ImportEvent& e) {
    auto problem = [&](const std::string& why) {
        if (e.problem.empty()) e.problem = why;
    };
    if (p.name == "SUMMARY") {
        e.summary = UnescapeText(p.value);
        e.hasSummary = true;
    } else if (p.name == "UID") {
        e.uid = p.value;
    } else if (p.name == "X-MOZ-LASTACK") {
        TakeAcknowledged(p.value, e.hasAcknowledged, e.acknowledged);
    } else if (p.name.compare(0, 17, "X-MOZ-SNOOZE-TIME") == 0) {
        // A series' snooze is named by its occurrence (X-MOZ-SNOOZE-TIME-
        // and the occurrence's start in microseconds), a single event's not.
        TakeAcknowledged(p.value, e.hasSnooze, e.snooze);
    } else if (p.name == "STATUS") {
        e.cancelled = Upper(p.value) == "CANCELLED";
        e.completed = e.component == "VTODO" && Upper(p.value) == "COMPLETED";
    } else if (p.name == "RRULE") {
        // The union of several rules is what the first standard said and
        // its successor deprecated; taking one of them would drop the other
        // occurrences without a word.
        if (!e.rrule.empty()) {
            problem("it has more than one RRULE, which this program does not follow");
        }
        e.rrule = p.value;
    } else if ((p.name == "DTSTART" && e.component == "VEVENT") ||
               (p.name == "DUE" && e.component == "VTODO")) {
        TimeValue t;
        if (!ParseTime(p, p.value, t)) {
            problem("its " + p.name + " " + p.value + " is not a date or a time");
            return;
        }
        e.start = t.at;
        e.kind = t.kind;
        e.startTzid = t.tzid;
        e.hasStart = true;
    } else if (p.name == "DTSTART") {
        e.hasTodoStart = ParseTime(p, p.value, e.todoStart);
    } else if (p.name == "DTEND") {
        e.hasEnd = ParseTime(p, p.value, e.end);
    } else if (p.name == "DURATION") {
        e.hasDuration = ParseDuration(p.value, e.duration);
    } else if (p.name == "EXDATE" || p.name == "RDATE") {
        const auto valueType = p.params.find("VALUE");
        if (valueType != p.params.end() && Upper(valueType->second) == "PERIOD") {
            problem("its RDATE gives periods, which this program does not follow");
        } else if (!ParseTimes(p, p.name == "EXDATE" ? e.exdates : e.rdates)) {
            problem("its " + p.name + " " + p.value + " is not a list of dates or times");
        }
    } else if (p.name == "RECURRENCE-ID") {
        e.hasRecurrenceId = ParseTime(p, p.value, e.recurrenceId);
        if (!e.hasRecurrenceId)
            problem("its RECURRENCE-ID " + p.value + " is not a date or a time");
        const auto range = p.params.find("RANGE");
        e.thisAndFuture = range != p.params.end() && Upper(range->second) == "THISANDFUTURE";
    }
}

}  // namespace

bool ParseDuration(const std::string& text, std::int64_t& seconds) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i >= text.size() || text[i++] != 'P') return false;
    bool inTime = false, any = false;
    std::int64_t total = 0;
    while (i < text.size()) {
        if (text[i] == 'T' && !inTime) {
            inTime = true;
            ++i;
            continue;
        }
        std::int64_t n = 0;
        std::size_t digits = 0;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9' && digits < 9) {
            n = n * 10 + (text[i++] - '0');
            ++digits;
        }
        if (digits == 0 || i >= text.size()) return false;
        const char unit = text[i++];
        std::int64_t per = 0;
        if (!inTime && unit == 'W') per = 7 * 86400;
        if (!inTime && unit == 'D') per = 86400;
        if (inTime && unit == 'H') per = 3600;
        if (inTime && unit == 'M') per = 60;
        if (inTime && unit == 'S') per = 1;
        if (per == 0) return false;
        total += n * per;
        any = true;
    }
    if (!any) return false;
    seconds = negative ? -total : total;
    return true;
}

namespace {

// The components of one or more calendars, line by line.
class CalendarReader {
public:
    // Takes the property at line `at`; false with error when the file
    // breaks the nesting of components.
    bool Take(int at, const Property& p, std::string& error) {
        const std::string value = Upper(p.value);
        // Between calendars only the next calendar may begin (a file may
        // hold several, one after another).
        if (open_.empty() && !(p.name == "BEGIN" && value == "VCALENDAR")) {
            error = "line " + std::to_string(at) + ": " +
                    (p.name == "BEGIN" ? "BEGIN:" + p.value + " outside the calendar"
                                       : std::string("text after END:VCALENDAR"));
            return false;
        }
        if (p.name == "BEGIN") {
            Begin(at, value);
        } else if (p.name == "END") {
            if (open_.empty() || open_.back() != value) {
                error = "line " + std::to_string(at) + ": END:" + p.value + " does not close " +
                        (open_.empty() ? std::string("anything") : "BEGIN:" + open_.back());
                return false;
            }
            End(value);
        } else if (inZone_) {
            if (open_.size() == 2 ||
                (open_.size() == 3 && (open_.back() == "STANDARD" || open_.back() == "DAYLIGHT"))) {
                ReadZoneProperty(p, open_.size() == 3, zones_.back());
            }
        } else if (inEvent_ && open_.size() == 2) {
            ReadEventProperty(p, events_.back());
        } else if (inEvent_ && open_.size() == 3 && open_.back() == "VALARM") {
            ReadAlarmProperty(p, alarm_);
        }
        return true;
    }

    bool Closed() const { return open_.empty(); }
    std::vector<ImportEvent>& events() { return events_; }
    std::vector<TimeZone>& zones() { return zones_; }

private:
    void Begin(int at, const std::string& value) {
        open_.push_back(value);
        if (open_.size() == 2 && value == "VTIMEZONE") {
            zones_.emplace_back();
            inZone_ = true;
        } else if (open_.size() == 3 && inZone_ && (value == "STANDARD" || value == "DAYLIGHT")) {
            zones_.back().observances.emplace_back();
        } else if (open_.size() == 2 && (value == "VEVENT" || value == "VTODO")) {
            events_.emplace_back();
            events_.back().line = at;
            events_.back().component = value;
            inEvent_ = true;
        } else if (open_.size() == 3 && inEvent_ && value == "VALARM") {
            alarm_ = AlarmDraft();
        }
    }

    void End(const std::string& value) {
        if (open_.size() == 3 && inEvent_ && value == "VALARM") {
            ImportEvent& e = events_.back();
            if (alarm_.hasAcknowledged &&
                (!e.hasAcknowledged || e.acknowledged < alarm_.acknowledged)) {
                e.acknowledged = alarm_.acknowledged;
                e.hasAcknowledged = true;
            }
            const bool reminds = alarm_.action == "DISPLAY" || alarm_.action == "AUDIO";
            // A snooze's alarm stands for the snooze, not for another alarm.
            if (alarm_.snooze && alarm_.hasTrigger && alarm_.alarm.absolute &&
                alarm_.alarm.at.kind == TimeKind::kUtc) {
                if (!e.hasSnooze || e.snooze < alarm_.alarm.at.at) e.snooze = alarm_.alarm.at.at;
                e.hasSnooze = true;
            } else if (reminds && alarm_.hasTrigger) {
                e.alarms.push_back(alarm_.alarm);
            } else if (reminds && e.problem.empty()) {
                e.problem = alarm_.triggerUnreadable
                                ? "its alarm's TRIGGER is not a duration or a time"
                                : "its alarm has no TRIGGER";
            }
        }
        open_.pop_back();
        if (open_.size() == 1) inEvent_ = inZone_ = false;
    }

    std::vector<std::string> open_;
    std::vector<ImportEvent> events_;
    std::vector<TimeZone> zones_;
    // Inside an event or to-do (the last of events_) and its alarm, or a
    // zone (the last of zones_).
    bool inEvent_ = false;
    bool inZone_ = false;
    AlarmDraft alarm_;
};

}  // namespace

bool ReadCalendar(const std::string& input, std::vector<ImportEvent>& events, std::string& error,
                  std::vector<TimeZone>* zones) {
    // Many programs write a byte-order mark in front of UTF-8.
    const std::string text = input.compare(0, 3, "\xEF\xBB\xBF") == 0 ? input.substr(3) : input;
    const std::vector<std::pair<int, std::string>> lines = UnfoldLines(text);
    for (const auto& line : lines) {
        if (!ValidUtf8(line.second)) {
            error = "the file is not UTF-8 text (line " + std::to_string(line.first) + ")";
            return false;
        }
    }
    if (lines.empty() || Upper(lines.front().second) != "BEGIN:VCALENDAR") {
        error = "the file does not begin with BEGIN:VCALENDAR";
        return false;
    }
    CalendarReader reader;
    for (const auto& [at, l] : lines) {
        Property p;
        if (!SplitProperty(l, p)) {
            error = "line " + std::to_string(at) + ": not a property";
            return false;
        }
        if (!reader.Take(at, p, error)) return false;
    }
    if (!reader.Closed()) {
        error = "the calendar is not closed with END:VCALENDAR";
        return false;
    }
    events = std::move(reader.events());
    if (zones) *zones = std::move(reader.zones());
    return true;
}

bool NextOccurrence(DateTime start, const std::string& rrule, DateTime now, bool& found,
                    DateTime& next, std::string& error) {
    recurrence::Series series;
    series.start = start;
    if (!rrule.empty()) {
        if (!recurrence::ParseRule(rrule, series.rule, error)) return false;
        series.hasRule = true;
    }
    found = recurrence::NextOccurrence(series, now, true, next);
    return true;
}

}  // namespace ical
}  // namespace tabrino
