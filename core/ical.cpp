/*
 * Writes schedules out as a VCALENDAR, reads events and to-dos back from one, and steps through
 * simple recurrence rules. On the way out a text is escaped first and its whole line folded after,
 * because folding counts the octets really written. On the way in the order turns round: check
 * UTF-8, unfold into numbered lines, split into properties, unescape last. ReadCalendar keeps a
 * rule as plain text, and NextOccurrence parses it when a date is asked for.
 */
#include "ical.h"

#include <cstdio>
#include <map>

namespace tabrino {
namespace ical {
namespace {

// 5 March 2024, 09:07:00 gives 20240305T090700. The text carries no zone, so a caller that means
// UTC has to add the Z, as WriteCalendar does for DTSTAMP but not for DTSTART.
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
        // Testing the length first keeps the loop below from reading past the end when the text
        // stops inside a character.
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

// Undoes EscapeText: \n and \N become a line feed, and another escaped character stands for
// itself. A lone backslash at the end is kept.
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

// On failure out may already hold part of a number, so it counts only when the result is true.
bool Digits(const std::string& s, std::size_t at, std::size_t n, int& out) {
    if (at + n > s.size()) return false;
    out = 0;
    for (std::size_t i = at; i < at + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        out = out * 10 + (s[i] - '0');
    }
    return true;
}

// DATE (YYYYMMDD) or DATE-TIME (YYYYMMDDTHHMMSS[Z]).
bool ParseValue(const std::string& v, DateTime& t, bool& isDate, bool& utc) {
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (!Digits(v, 0, 4, y) || !Digits(v, 4, 2, mo) || !Digits(v, 6, 2, d)) return false;
    // The length alone tells a date from a time: eight characters are a date at midnight, and
    // whatever is longer must have the full T form.
    isDate = v.size() == 8;
    utc = false;
    if (!isDate) {
        if (v.size() < 15 || v[8] != 'T' || !Digits(v, 9, 2, h) || !Digits(v, 11, 2, mi) ||
            !Digits(v, 13, 2, s)) {
            return false;
        }
        if (v.size() == 16 && v[15] == 'Z') {
            utc = true;
        } else if (v.size() != 15) {
            return false;
        }
        if (s == 60) s = 59;  // a leap second
    }
    return DateTime::FromParts(y, mo, d, h, mi, s, t);
}

struct Property {
    std::string name;
    std::map<std::string, std::string> params;
    std::string value;
};

// DTSTART;TZID="Europe/Paris":20240305T090000 gives the name DTSTART, the parameter TZID with
// Europe/Paris, and the value after the colon. p is not cleared first, so it must come in fresh,
// and on false it may be half filled.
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
        // One turn for each comma-separated piece of the value; a quoted piece may contain the ; :
        // and , that otherwise end it. The pieces are joined again with their commas.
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

// Leaves no raw line break in the result, since one would end the property: CRLF, a lone CR and a
// lone LF each become the two characters \n.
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
        // A byte that starts no character still has to move the loop on, so it counts as one
        // octet.
        if (n == 0) n = 1;
        // 80 ASCII characters come out as 75 and then a space with the other 5; of three-byte
        // characters 25 fit on the first line and 24 on each later one.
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

// stampUtc must already be UTC, because the Z is simply appended. The uid is not escaped, which
// suits what ScheduleUid makes: hex digits and a fixed ending.
std::string WriteCalendar(const std::vector<ExportEvent>& events, DateTime stampUtc) {
    std::string out;
    auto line = [&](const std::string& l) { out += FoldLine(l); };
    line("BEGIN:VCALENDAR");
    line("VERSION:2.0");
    line("PRODID:-//Morvane//Tabrino 0.2//ZH");
    line("CALSCALE:GREGORIAN");
    for (const ExportEvent& e : events) {
        line("BEGIN:VEVENT");
        line("UID:" + e.uid);
        line("DTSTAMP:" + DateTimeValue(stampUtc) + "Z");
        // A time text that does not parse stands for the earliest time there
        // is, which is what the program itself reads from it.
        line("DTSTART:" + DateTimeValue(e.hasStart ? e.start : EarliestDateTime()));
        line("SUMMARY:" + EscapeText(e.summary));
        line("X-TABRINO-TIME-TEXT:" + EscapeText(e.timeText));
        line("BEGIN:VALARM");
        line("ACTION:DISPLAY");
        line("DESCRIPTION:" + EscapeText(e.summary));
        // Zero seconds from the start, so the alarm goes off at DTSTART itself.
        line("TRIGGER:PT0S");
        line("END:VALARM");
        line("END:VEVENT");
    }
    line("END:VCALENDAR");
    return out;
}

// On false, events is untouched and error says why. An event whose date cannot be read does not
// fail the file; it stays in the result with its problem filled in.
bool ReadCalendar(const std::string& text, std::vector<ImportEvent>& events, std::string& error) {
    if (!ValidUtf8(text)) {
        error = "the file is not UTF-8 text";
        return false;
    }
    // Unfold: a line break followed by a space or a tab continues the line.
    std::vector<std::pair<int, std::string>> lines;
    int number = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t end = text.find('\n', i);
        if (end == std::string::npos) end = text.size();
        std::string l = text.substr(i, end - i);
        if (!l.empty() && l.back() == '\r') l.pop_back();
        // Counted before blank lines are dropped and continuations joined, so messages give the
        // line number in the file itself, the first one for a folded line.
        ++number;
        if (!l.empty() && (l[0] == ' ' || l[0] == '\t') && !lines.empty()) {
            // Just the one leading character goes: "SUMMARY:ab" followed by " cd" is read as
            // "SUMMARY:abcd".
            lines.back().second += l.substr(1);
        } else if (!l.empty()) {
            lines.emplace_back(number, l);
        }
        i = end + 1;
    }
    if (lines.empty() || Upper(lines.front().second) != "BEGIN:VCALENDAR") {
        error = "the file does not begin with BEGIN:VCALENDAR";
        return false;
    }
    // The components now open, outermost first: size 1 is directly inside the calendar, 2 inside
    // an event, a to-do or something else such as a time zone, 3 for instance inside an event's
    // alarm.
    std::vector<std::string> open;
    std::vector<ImportEvent> found;
    // Points into found, whose elements may move when it grows, so it is set again right after
    // each emplace_back.
    ImportEvent* current = nullptr;
    bool ended = false;
    for (const auto& [at, l] : lines) {
        Property p;
        if (ended || !SplitProperty(l, p)) {
            error = "line " + std::to_string(at) + ": " +
                    (ended ? "text after END:VCALENDAR" : "not a property");
            return false;
        }
        const std::string value = Upper(p.value);
        if (p.name == "BEGIN") {
            if (open.empty() && value != "VCALENDAR") {
                error =
                    "line " + std::to_string(at) + ": BEGIN:" + p.value + " outside the calendar";
                return false;
            }
            open.push_back(value);
            // A component of another kind leaves current null, so the DTSTART lines within a
            // VTIMEZONE are passed over below.
            if (open.size() == 2 && (value == "VEVENT" || value == "VTODO")) {
                found.emplace_back();
                current = &found.back();
                current->line = at;
                current->component = value;
            }
            continue;
        }
        if (p.name == "END") {
            if (open.empty() || open.back() != value) {
                error = "line " + std::to_string(at) + ": END:" + p.value + " does not close " +
                        (open.empty() ? std::string("anything") : "BEGIN:" + open.back());
                return false;
            }
            open.pop_back();
            if (open.size() == 1) current = nullptr;
            if (open.empty()) ended = true;
            continue;
        }
        // Properties of the event itself, not of an alarm inside it.
        if (current == nullptr || open.size() != 2) continue;
        if (p.name == "SUMMARY") {
            current->summary = UnescapeText(p.value);
            current->hasSummary = true;
        } else if (p.name == "RRULE") {
            current->rrule = p.value;
        } else if ((p.name == "DTSTART" && current->component == "VEVENT") ||
                   (p.name == "DUE" && current->component == "VTODO")) {
            // A to-do takes its moment from DUE, an event from DTSTART. start may be written even
            // when a check below fails, so hasStart is the field to test.
            bool isDate = false, utc = false;
            if (!ParseValue(p.value, current->start, isDate, utc)) {
                current->problem = "its " + p.name + " " + p.value + " is not a date or a time";
                continue;
            }
            const auto valueType = p.params.find("VALUE");
            if (valueType != p.params.end() && Upper(valueType->second) == "DATE" && !isDate) {
                current->problem = "its " + p.name + " says VALUE=DATE but holds a time";
                continue;
            }
            current->hasStart = true;
            // The order matters: a trailing Z wins over a TZID. The time itself is not converted,
            // so kind tells the caller on which clock to read it.
            current->kind = isDate                   ? TimeKind::kDate
                            : utc                    ? TimeKind::kUtc
                            : p.params.count("TZID") ? TimeKind::kZoned
                                                     : TimeKind::kFloating;
        }
    }
    if (!ended) {
        error = "the calendar is not closed with END:VCALENDAR";
        return false;
    }
    events = std::move(found);
    return true;
}

// Walks from the start, one step of the rule at a time, until a date reaches now. A rule it cannot
// read or follow gives false and leaves found alone; a rule that has run out gives true with found
// false.
bool NextOccurrence(DateTime start, const std::string& rrule, DateTime now, bool& found,
                    DateTime& next, std::string& error) {
    std::string freq;
    long interval = 1, count = -1;
    bool hasUntil = false;
    DateTime until;
    std::size_t i = 0;
    const std::string rule = Upper(rrule);
    while (i <= rule.size()) {
        std::size_t end = rule.find(';', i);
        if (end == std::string::npos) end = rule.size();
        const std::string part = rule.substr(i, end - i);
        i = end + 1;
        if (part.empty()) continue;
        const std::size_t eq = part.find('=');
        const std::string key = part.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : part.substr(eq + 1);
        if (key == "FREQ") {
            freq = value;
        } else if (key == "INTERVAL" || key == "COUNT") {
            long v = 0;
            for (const char c : value) {
                // Stopping once v has passed 100000 keeps it far from overflow. An empty value
                // leaves v at 0 and is refused below with the rest.
                if (c < '0' || c > '9' || v > 100000) {
                    v = -1;
                    break;
                }
                v = v * 10 + (c - '0');
            }
            if (v < 1) {
                error = "its recurrence rule has " + key + "=" + value;
                return false;
            }
            (key == "INTERVAL" ? interval : count) = v;
        } else if (key == "UNTIL") {
            bool isDate = false, utc = false;
            if (!ParseValue(value, until, isDate, utc)) {
                error = "its recurrence rule ends at " + value + ", which is not a date";
                return false;
            }
            if (isDate) until = DateTime::FromSeconds(until.Seconds() + 86399);
            hasUntil = true;
        } else if (key != "WKST") {
            // WKST alone is let through without effect: the day weeks begin on matters to BYDAY
            // and BYWEEKNO, which are refused here.
            error = "its recurrence rule uses " + key + ", which this program does not follow";
            return false;
        }
    }
    if (freq != "DAILY" && freq != "WEEKLY" && freq != "MONTHLY" && freq != "YEARLY") {
        error = "its recurrence rule has FREQ=" + freq + ", which this program does not follow";
        return false;
    }
    found = false;
    const int y0 = start.Year(), m0 = start.Month(), d0 = start.Day();
    long produced = 0;
    // Occurrences that fall on a day the month lacks (31 April, 29 February)
    // do not happen and are not counted.
    for (long k = 0; k < 200000; ++k) {
        DateTime t;
        bool exists = true;
        if (freq == "DAILY" || freq == "WEEKLY") {
            const std::int64_t step =
                (freq == "DAILY" ? 86400 : 7 * 86400) * std::int64_t{interval};
            const std::int64_t s = start.Seconds() + step * k;
            if (s > DateTime::kMaxSeconds) break;
            t = DateTime::FromSeconds(s);
        } else {
            // Counted from the start and not from the previous date, so monthly from 31 January
            // goes on to 31 March instead of sliding to a shorter day. From November with k = 3,
            // total is 10 + 3 = 13: one year on, month 2.
            long months = freq == "MONTHLY" ? interval * k : 12 * interval * k;
            const long total = (m0 - 1) + months;
            const long y = y0 + total / 12;
            const int m = static_cast<int>(total % 12) + 1;
            if (y > 9999) break;
            exists = DateTime::FromParts(static_cast<int>(y), m, d0, start.Hour(), start.Minute(),
                                         start.Second(), t);
        }
        if (!exists) continue;
        if (hasUntil && until < t) break;
        if (count >= 0 && produced >= count) break;
        ++produced;
        if (!(t < now)) {
            found = true;
            next = t;
            return true;
        }
    }
    return true;
}

// The constants, the order of the texts and the closing bytes must stay as they are: another
// result would make calendar programs take a repeated export for new events.
std::string ScheduleUid(const std::string& name, const std::string& timeText, int k) {
    // FNV-1a over the two texts and the place among equal schedules.
    std::uint64_t h = 1469598103934665603ULL;
    auto mix = [&](const std::string& s) {
        for (const char c : s) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ULL;
        }
        // Closes each text with a byte that UTF-8 never contains, so "ab" with "c" and "a" with
        // "bc" feed different bytes into the hash.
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
