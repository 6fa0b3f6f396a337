#include "ical.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "civil_date.h"
#include "recurrence.h"

namespace tabrino {
namespace ical {
namespace {

std::string DateTimeValue(DateTime t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02d", t.Year(), t.Month(), t.Day(),
                  t.Hour(), t.Minute(), t.Second());
    return buf;
}

// The length of the UTF-8 sequence starting with b, 0 for a byte that cannot
// start one.
int Utf8Length(unsigned char b) {
    if (b < 0x80) return 1;
    if (b >= 0xC2 && b <= 0xDF) return 2;
    if (b >= 0xE0 && b <= 0xEF) return 3;
    if (b >= 0xF0 && b <= 0xF4) return 4;
    return 0;
}

bool ValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        const int n = Utf8Length(static_cast<unsigned char>(s[i]));
        if (n == 0 || i + n > s.size()) return false;
        for (int k = 1; k < n; ++k) {
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        }
        i += static_cast<std::size_t>(n);
    }
    return true;
}

std::string Upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

std::string UnescapeText(const std::string& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            const char c = v[++i];
            out += (c == 'n' || c == 'N') ? '\n' : c;
        } else {
            out += v[i];
        }
    }
    return out;
}

// DATE (YYYYMMDD) or DATE-TIME (YYYYMMDDTHHMMSS[Z]).
bool ParseValue(const std::string& v, DateTime& t, bool& isDate, bool& utc) {
    return recurrence::ParseDateValue(v, t, isDate, utc);
}

struct Property {
    std::string name;
    std::map<std::string, std::string> params;
    std::string value;
};

bool SplitProperty(const std::string& line, Property& p) {
    // name *(";" param) ":" value; a parameter value may be quoted.
    std::size_t i = 0;
    while (i < line.size() && line[i] != ';' && line[i] != ':') ++i;
    if (i == 0 || i == line.size()) return false;
    p.name = Upper(line.substr(0, i));
    while (line[i] == ';') {
        const std::size_t start = ++i;
        while (i < line.size() && line[i] != '=' && line[i] != ';' && line[i] != ':') ++i;
        if (i == line.size() || line[i] != '=') return false;
        const std::string key = Upper(line.substr(start, i - start));
        std::string value;
        ++i;
        for (;;) {
            if (i < line.size() && line[i] == '"') {
                const std::size_t close = line.find('"', i + 1);
                if (close == std::string::npos) return false;
                value += line.substr(i + 1, close - i - 1);
                i = close + 1;
            }
            while (i < line.size() && line[i] != ';' && line[i] != ':' && line[i] != ',' &&
                   line[i] != '"') {
                value += line[i++];
            }
            if (i < line.size() && line[i] == ',') {
                value += line[i++];
                continue;
            }
            break;
        }
        if (i == line.size()) return false;
        p.params[key] = value;
    }
    if (line[i] != ':') return false;
    p.value = line.substr(i + 1);
    return true;
}

}  // namespace

std::string EscapeText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\' || c == ';' || c == ',') {
            out += '\\';
            out += c;
        } else if (c == '\r') {
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            out += "\\n";
        } else if (c == '\n') {
            out += "\\n";
        } else {
            out += c;
        }
    }
    return out;
}

std::string FoldLine(const std::string& line) {
    // At most 75 octets a line, never inside a UTF-8 sequence; a continuation
    // line's leading space counts.
    std::string out;
    std::size_t used = 0;
    for (std::size_t i = 0; i < line.size();) {
        std::size_t n = static_cast<std::size_t>(Utf8Length(static_cast<unsigned char>(line[i])));
        if (n == 0) n = 1;
        if (used + n > 75) {
            out += "\r\n ";
            used = 1;
        }
        out.append(line, i, n);
        used += n;
        i += n;
    }
    return out + "\r\n";
}

namespace {

bool IsUtc(const SeriesZone& z) {
    return z.name == "UTC" && !z.rule.hasDaylight && z.rule.standard == 0;
}

// A UTC offset as TZOFFSETFROM and TZOFFSETTO write it: +0100, -033000.
std::string OffsetValue(int seconds) {
    char buf[16];
    const int s = seconds < 0 ? -seconds : seconds;
    if (s % 60 != 0) {
        std::snprintf(buf, sizeof buf, "%c%02d%02d%02d", seconds < 0 ? '-' : '+', s / 3600,
                      s / 60 % 60, s % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%c%02d%02d", seconds < 0 ? '-' : '+', s / 3600,
                      s / 60 % 60);
    }
    return buf;
}

// A VTIMEZONE that gives the zone's rule every year (from 1970, as
// calendar programs write them).
void WriteZone(const SeriesZone& z, const std::function<void(const std::string&)>& line) {
    static const char* const kSundayFirst[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    const ZoneRule& r = z.rule;
    line("BEGIN:VTIMEZONE");
    line("TZID:" + z.name);
    auto observance = [&](const char* kind, const ZoneChange* c, int from, int to) {
        line(std::string("BEGIN:") + kind);
        DateTime onset;
        if (c) {
            onset = DateTime::FromSeconds(ChangeSecondsUtc(*c, 1970, from) + from);
        } else {
            DateTime::FromParts(1970, 1, 1, 0, 0, 0, onset);
        }
        line("DTSTART:" + DateTimeValue(onset));
        line("TZOFFSETFROM:" + OffsetValue(from));
        line("TZOFFSETTO:" + OffsetValue(to));
        if (c) {
            line("RRULE:FREQ=YEARLY;BYMONTH=" + std::to_string(c->month) +
                 ";BYDAY=" + (c->week == 5 ? std::string("-1") : std::to_string(c->week)) +
                 kSundayFirst[c->weekday]);
        }
        line(std::string("END:") + kind);
    };
    if (r.hasDaylight) {
        observance("STANDARD", &r.toStandard, r.daylight, r.standard);
        observance("DAYLIGHT", &r.toDaylight, r.standard, r.daylight);
    } else {
        observance("STANDARD", nullptr, r.standard, r.standard);
    }
    line("END:VTIMEZONE");
}

}  // namespace

std::string WriteCalendar(const std::vector<ExportEvent>& events, DateTime stampUtc) {
    std::string out;
    const std::function<void(const std::string&)> line = [&](const std::string& l) {
        out += FoldLine(l);
    };
    line("BEGIN:VCALENDAR");
    line("VERSION:2.0");
    line("PRODID:-//Morvane//Tabrino 0.2//ZH");
    line("CALSCALE:GREGORIAN");
    // Each zone once, before the events that name it.
    std::set<std::string> zonesWritten;
    for (const ExportEvent& e : events) {
        if (!e.repeats || !e.zoned || IsUtc(e.zone)) continue;
        if (zonesWritten.insert(e.zone.name).second) WriteZone(e.zone, line);
    }
    for (const ExportEvent& e : events) {
        line("BEGIN:VEVENT");
        line("UID:" + e.uid);
        line("DTSTAMP:" + DateTimeValue(stampUtc) + "Z");
        // A time text that does not parse stands for the earliest time there
        // is, which is what the program itself reads from it.
        if (e.repeats) {
            const bool utc = e.zoned && IsUtc(e.zone);
            const std::string param = e.zoned && !utc ? ";TZID=" + e.zone.name : "";
            const std::string mark = utc ? "Z" : "";
            line("DTSTART" + param + ":" + DateTimeValue(e.seriesStart) + mark);
            if (!e.rrule.empty()) line("RRULE:" + e.rrule);
            auto dates = [&](const char* name, const std::vector<DateTime>& v) {
                if (v.empty()) return;
                std::string l = std::string(name) + param + ":";
                for (std::size_t i = 0; i < v.size(); ++i)
                    l += (i ? "," : "") + DateTimeValue(v[i]) + mark;
                line(l);
            };
            dates("EXDATE", e.exdates);
            dates("RDATE", e.rdates);
        } else {
            line("DTSTART:" + DateTimeValue(e.hasStart ? e.start : EarliestDateTime()));
        }
        line("SUMMARY:" + EscapeText(e.summary));
        line("X-TABRINO-TIME-TEXT:" + EscapeText(e.timeText));
        line("BEGIN:VALARM");
        line("ACTION:DISPLAY");
        line("DESCRIPTION:" + EscapeText(e.summary));
        line("TRIGGER:PT0S");
        line("END:VALARM");
        line("END:VEVENT");
    }
    line("END:VCALENDAR");
    return out;
}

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

// The properties of an alarm that say when and how it goes off.
struct AlarmDraft {
    std::string action;
    bool hasTrigger = false;
    bool triggerUnreadable = false;
    Alarm alarm;
};

void ReadAlarmProperty(const Property& p, AlarmDraft& a) {
    if (p.name == "ACTION") {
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

namespace {

// A change of offset: at utc, from before to after.
struct Transition {
    std::int64_t utc;
    int before, after;
    bool operator<(const Transition& o) const { return utc < o.utc; }
};

// A change of offset as a POSIX rule says it: the weekday of the month
// (5: the last) and the wall-clock time before the change.
ZoneChange ChangeOf(const Transition& t) {
    const std::int64_t wall = t.utc + t.before;
    const std::int64_t days = wall / 86400;
    int y, m, d;
    CivilFromDays(days, y, m, d);
    ZoneChange c;
    c.month = m;
    c.weekday = (WeekdayOf(days) + 1) % 7;
    c.week = d + 7 > DaysInMonth(y, m) ? 5 : (d - 1) / 7 + 1;
    c.time = static_cast<int>(wall - days * 86400);
    return c;
}

int YearOf(std::int64_t utcSeconds) {
    return DateTime::FromSeconds(utcSeconds).Year();
}

// A zone written with dated observances only, as programs that take their
// zones from a time zone database write it (the changes of the years their
// events need, khal and python-icalendar among them): when its last two
// changes are one year's move to daylight-saving time and back, the zone
// goes on doing so every year, as the database it came from says, rather
// than keeping the last offset for ever.
void ContinueLastYear(std::vector<Transition>& out, DateTime end) {
    std::vector<Transition> real;
    for (const Transition& t : out) {
        if (t.before != t.after) real.push_back(t);
    }
    if (real.size() < 2) return;
    const Transition& a = real[real.size() - 2];
    const Transition& b = real.back();
    if (a.before != b.after || a.after != b.before || YearOf(a.utc) != YearOf(b.utc)) return;
    const ZoneChange ca = ChangeOf(a), cb = ChangeOf(b);
    const int year = YearOf(b.utc);
    if (ChangeSecondsUtc(ca, year, a.before) != a.utc ||
        ChangeSecondsUtc(cb, year, b.before) != b.utc) {
        return;
    }
    for (int y = year + 1; y <= end.Year(); ++y) {
        out.push_back({ChangeSecondsUtc(ca, y, a.before), a.before, a.after});
        out.push_back({ChangeSecondsUtc(cb, y, b.before), b.before, b.after});
    }
    std::sort(out.begin(), out.end());
}

// Every onset of the zone's observances up to the end of the year after
// untilYear, in order.
bool ComputeTransitions(const TimeZone& zone, int untilYear, std::vector<Transition>& out) {
    out.clear();
    if (!zone.problem.empty() || zone.observances.empty()) return false;
    DateTime end;
    if (!DateTime::FromParts(std::min(untilYear + 1, 9999), 12, 31, 23, 59, 59, end)) return false;
    bool anyRule = false;
    for (const Observance& o : zone.observances) {
        anyRule = anyRule || !o.rrule.empty();
        auto add = [&](DateTime onset) {
            out.push_back({onset.Seconds() - o.offsetFrom, o.offsetFrom, o.offsetTo});
        };
        add(o.start);
        for (const DateTime& r : o.rdates) {
            if (!(end < r)) add(r);
        }
        if (o.rrule.empty()) continue;
        recurrence::Series series;
        series.start = o.start;
        series.hasRule = true;
        std::string error;
        // An UNTIL in UTC is a moment; the onset's wall time is in the
        // offset before it.
        const int from = o.offsetFrom;
        const auto toLocal = [from](DateTime utc, DateTime& local) {
            local = DateTime::FromSeconds(utc.Seconds() + from);
            return true;
        };
        if (!recurrence::ParseRule(o.rrule, series.rule, error, toLocal)) return false;
        DateTime t = o.start, next;
        // Yearly rules give one onset a year; the bound only stops a rule
        // that goes on more often than any zone changes.
        for (int n = 0;
             n < 20000 && recurrence::NextOccurrence(series, t, false, next) && !(end < next);
             ++n) {
            add(next);
            t = next;
        }
    }
    std::sort(out.begin(), out.end());
    if (!anyRule) ContinueLastYear(out, end);
    return true;
}

}  // namespace

struct ZoneChanges {
    bool usable = false;
    int untilYear = 0;  // worked out to the end of the year after this one
    std::vector<Transition> list;
};

namespace {

// The zone's changes up to the end of the year after untilYear at least;
// null when the zone has no usable observance. Worked out a few decades
// ahead at a time, so that the times of one calendar need it once.
const std::vector<Transition>* Transitions(const TimeZone& zone, int untilYear) {
    if (!zone.changes || (zone.changes->usable && zone.changes->untilYear < untilYear)) {
        auto fresh = std::make_shared<ZoneChanges>();
        fresh->untilYear = std::min(untilYear + 30, 9999);
        fresh->usable =
            ComputeTransitions(zone, fresh->untilYear, fresh->list) && !fresh->list.empty();
        zone.changes = std::move(fresh);
    }
    return zone.changes->usable ? &zone.changes->list : nullptr;
}

}  // namespace

bool ZoneToUtc(const TimeZone& zone, DateTime local, DateTime& utc) {
    const std::vector<Transition>* changes = Transitions(zone, local.Year());
    if (!changes) return false;
    // The wall time a change happens at, as the later of the two readings
    // of the clock: a skipped or repeated hour belongs to the offset before.
    // Changes more than two days before are behind it whatever their
    // offsets; the search starts there.
    const auto from =
        std::upper_bound(changes->begin(), changes->end(), local.Seconds() - 2 * 86400,
                         [](std::int64_t t, const Transition& c) { return t < c.utc; });
    int offset = from == changes->begin() ? changes->front().before : std::prev(from)->after;
    for (auto c = from; c != changes->end(); ++c) {
        if (c->utc + std::max(c->before, c->after) > local.Seconds()) break;
        offset = c->after;
    }
    utc = DateTime::FromSeconds(local.Seconds() - offset);
    return true;
}

bool UtcToZone(const TimeZone& zone, DateTime utc, DateTime& local) {
    const std::vector<Transition>* changes = Transitions(zone, utc.Year() + 1);
    if (!changes) return false;
    const auto after =
        std::upper_bound(changes->begin(), changes->end(), utc.Seconds(),
                         [](std::int64_t t, const Transition& c) { return t < c.utc; });
    const int offset =
        after == changes->begin() ? changes->front().before : std::prev(after)->after;
    local = DateTime::FromSeconds(utc.Seconds() + offset);
    return true;
}

bool CurrentZoneRule(const TimeZone& zone, int fromYear, ZoneRule& out) {
    constexpr int kYears = 12;
    if (fromYear < 1000 || fromYear > 9000) return false;
    const std::vector<Transition>* all = Transitions(zone, fromYear + kYears);
    if (!all) return false;
    const std::int64_t from = DaysFromCivil(fromYear, 1, 1) * 86400;
    const std::int64_t to = DaysFromCivil(fromYear + kYears, 1, 1) * 86400;
    // The changes ahead; an onset that keeps the offset (a new name, the
    // first observance of 1601) changes nothing on the clock.
    std::vector<Transition> ahead;
    for (const Transition& t : *all) {
        if (t.utc >= from && t.utc < to && t.before != t.after) ahead.push_back(t);
    }
    ZoneRule r;
    if (ahead.empty()) {
        DateTime wall;
        if (!UtcToZone(zone, DateTime::FromSeconds(from), wall)) return false;
        r.standard = static_cast<int>(wall.Seconds() - from);
        out = r;
        return true;
    }
    // The rule as the second year shows it (the first may be partly gone);
    // then every year ahead must keep it.
    const std::int64_t second = DaysFromCivil(fromYear + 1, 1, 1) * 86400;
    const std::int64_t third = DaysFromCivil(fromYear + 2, 1, 1) * 86400;
    const Transition *forward = nullptr, *back = nullptr;
    for (const Transition& t : ahead) {
        if (t.utc < second || t.utc >= third) continue;
        const Transition*& slot = t.after > t.before ? forward : back;
        if (slot) return false;
        slot = &t;
    }
    if (!forward || !back || forward->after != back->before || forward->before != back->after) {
        return false;
    }
    r.hasDaylight = true;
    r.standard = forward->before;
    r.daylight = forward->after;
    r.toDaylight = ChangeOf(*forward);
    r.toStandard = ChangeOf(*back);
    std::vector<Transition> expected;
    for (int y = fromYear; y < fromYear + kYears; ++y) {
        expected.push_back({ChangeSecondsUtc(r.toDaylight, y, r.standard), r.standard, r.daylight});
        expected.push_back({ChangeSecondsUtc(r.toStandard, y, r.daylight), r.daylight, r.standard});
    }
    std::sort(expected.begin(), expected.end());
    if (expected.size() != ahead.size()) return false;
    for (std::size_t i = 0; i < ahead.size(); ++i) {
        if (expected[i].utc != ahead[i].utc || expected[i].before != ahead[i].before ||
            expected[i].after != ahead[i].after) {
            return false;
        }
    }
    out = r;
    return true;
}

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

// The file's content lines with their line numbers: a line break followed
// by a space or a tab continues the line (unfolding); empty lines go. Lines
// end in CRLF, LF or a lone CR (as some programs write); the octets are
// joined before they are read as UTF-8, since a fold may fall inside a
// character.
std::vector<std::pair<int, std::string>> UnfoldLines(const std::string& text) {
    std::vector<std::pair<int, std::string>> lines;
    int number = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = text.find_first_of("\r\n", i);
        if (end == std::string::npos) end = text.size();
        std::string l = text.substr(i, end - i);
        if (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n') ++end;
        ++number;
        if (!l.empty() && (l[0] == ' ' || l[0] == '\t') && !lines.empty()) {
            lines.back().second += l.substr(1);
        } else if (!l.empty()) {
            lines.emplace_back(number, l);
        }
        i = end + 1;
    }
    return lines;
}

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
            const bool reminds = alarm_.action == "DISPLAY" || alarm_.action == "AUDIO";
            if (reminds && alarm_.hasTrigger) {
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

std::string ScheduleUid(const std::string& name, const std::string& timeText, int k) {
    // FNV-1a over the two texts and the place among equal schedules.
    std::uint64_t h = 1469598103934665603ULL;
    auto mix = [&](const std::string& s) {
        for (const char c : s) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ULL;
        }
        h ^= 0xFF;
        h *= 1099511628211ULL;
    };
    mix(name);
    mix(timeText);
    mix(std::to_string(k));
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx@tabrino", static_cast<unsigned long long>(h));
    return buf;
}

}  // namespace ical
}  // namespace tabrino
