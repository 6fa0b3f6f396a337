#include "event_edit.h"

#include <vector>

#include "ical.h"
#include "ical_lines.h"

namespace tabrino {
namespace ical {
namespace {

// One content line as it stands in the text: its first physical line and
// the ones that continue it, each with its own line end.
struct RawLine {
    std::string text;  // every byte, line ends and folds included
    std::string eol;   // the line end of its last physical line
    std::string head;  // the first physical line, without its line end
};

std::vector<RawLine> RawLines(const std::string& text) {
    std::vector<RawLine> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find_first_of("\r\n", at);
        std::string eol;
        if (end == std::string::npos) {
            end = text.size();
        } else {
            eol = text.compare(end, 2, "\r\n") == 0 ? "\r\n" : text.substr(end, 1);
        }
        const std::string body = text.substr(at, end - at);
        const bool continues = !body.empty() && (body[0] == ' ' || body[0] == '\t');
        if (continues && !lines.empty()) {
            lines.back().text += body + eol;
            lines.back().eol = eol;
        } else {
            lines.push_back({body + eol, eol, body});
        }
        at = end + eol.size();
    }
    return lines;
}

// The property's name, upper-cased: what stands before its first ';' or ':'.
std::string NameOf(const std::string& head) {
    return Upper(head.substr(0, head.find_first_of(";:")));
}

std::string ValueOf(const std::string& head) {
    const std::size_t colon = head.find(':');
    return colon == std::string::npos ? std::string() : Upper(head.substr(colon + 1));
}

// Where the value starts: after the first colon outside a quoted
// parameter value.
std::size_t ValueStart(const std::string& line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] == '"') quoted = !quoted;
        if (line[i] == ':' && !quoted) return i + 1;
    }
    return std::string::npos;
}

// The logical line of a raw one, its folds and line end taken out.
std::string Unfolded(const RawLine& line) {
    const auto lines = UnfoldLines(line.text);
    return lines.empty() ? std::string() : lines[0].second;
}

// A new content line, folded, in the text's own line ends.
std::string Folded(const std::string& line, const std::string& eol) {
    const std::string crlf = FoldLine(line);
    if (eol == "\r\n") return crlf;
    std::string out;
    for (std::size_t k = 0; k < crlf.size(); ++k) {
        if (crlf.compare(k, 2, "\r\n") == 0) {
            out += eol;
            ++k;
        } else {
            out += crlf[k];
        }
    }
    return out;
}

// A DATE or DATE-TIME value moved by seconds in its own clock.
bool Shifted(const std::string& value, std::int64_t seconds, std::string& out, std::string& why) {
    DateTime t;
    bool isDate = false, utc = false;
    if (!ParseValue(value, t, isDate, utc)) {
        why = "its time " + value + " does not read";
        return false;
    }
    if (isDate && seconds % 86400 != 0) {
        why = "it is a whole-day event, which moves by whole days only";
        return false;
    }
    const std::string moved = DateTimeValue(DateTime::FromSeconds(t.Seconds() + seconds));
    out = isDate ? moved.substr(0, 8) : moved + (utc ? "Z" : "");
    return true;
}

// Each value of a comma list moved (EXDATE, RDATE); a PERIOD is refused.
bool ListShifted(const std::string& value, std::int64_t seconds, std::string& out,
                 std::string& why) {
    out.clear();
    std::size_t from = 0;
    while (from <= value.size()) {
        const std::size_t comma = std::min(value.find(',', from), value.size());
        std::string one;
        if (!Shifted(value.substr(from, comma - from), seconds, one, why)) return false;
        out += (from ? "," : "") + one;
        from = comma + 1;
    }
    return true;
}

// A rule's date-time UNTIL moved (a date UNTIL bounds whole days and
// stays, as does a rule without one).
bool UntilShifted(const std::string& rule, std::int64_t seconds, std::string& out,
                  std::string& why) {
    out = rule;
    const std::size_t at = Upper(rule).find("UNTIL=");
    if (at == std::string::npos) return true;
    const std::size_t from = at + 6;
    const std::size_t end = std::min(rule.find(';', from), rule.size());
    const std::string until = rule.substr(from, end - from);
    if (until.find('T') == std::string::npos) return true;
    std::string moved;
    if (!Shifted(until, seconds, moved, why)) return false;
    out = rule.substr(0, from) + moved + rule.substr(end);
    return true;
}

}  // namespace

std::string WithAcknowledged(const std::string& text, DateTime ackUtc) {
    const std::string value = DateTimeValue(ackUtc) + "Z";
    std::string out;
    std::vector<std::string> open;
    const auto inReminding = [&] {
        return !open.empty() && (open.back() == "VEVENT" || open.back() == "VTODO");
    };
    const auto inAlarm = [&] {
        return open.size() >= 2 && open.back() == "VALARM" &&
               (open[open.size() - 2] == "VEVENT" || open[open.size() - 2] == "VTODO");
    };
    for (const RawLine& line : RawLines(text)) {
        const std::string name = NameOf(line.head);
        const std::string eol = line.eol.empty() ? "\r\n" : line.eol;
        if (name == "BEGIN") {
            open.push_back(ValueOf(line.head));
        } else if (name == "END") {
            if (inAlarm()) out += "ACKNOWLEDGED:" + value + eol;
            if (inReminding()) out += "X-MOZ-LASTACK:" + value + eol;
            if (!open.empty()) open.pop_back();
        } else if ((name == "ACKNOWLEDGED" && inAlarm()) ||
                   (name == "X-MOZ-LASTACK" && inReminding())) {
            continue;  // the new one takes its place
        }
        out += line.text;
    }
    return out;
}

std::string WithSnooze(const std::string& text, DateTime snoozeUtc, DateTime nowUtc,
                       const std::string& snoozeUid, const std::string& alarmUid) {
    const std::string until = DateTimeValue(snoozeUtc) + "Z";
    std::string out;
    std::vector<std::string> open;
    // An alarm of a reminding component is held until its END: an earlier
    // snooze's goes, any other stays (dismissed), the first given a UID.
    std::string alarm;
    std::size_t beginLength = 0;
    bool snoozeAlarm = false, hasUid = false, firstSeen = false;
    bool moved = false;    // in a series' moved occurrence (RECURRENCE-ID)
    std::string firstUid;  // the first alarm's, as written or given
    const auto reminding = [&](std::size_t fromTop) {
        return open.size() > fromTop && (open[open.size() - 1 - fromTop] == "VEVENT" ||
                                         open[open.size() - 1 - fromTop] == "VTODO");
    };
    // Snoozed means dismissed now, and due again then.
    for (const RawLine& line : RawLines(WithAcknowledged(text, nowUtc))) {
        const std::string name = NameOf(line.head);
        const std::string eol = line.eol.empty() ? "\r\n" : line.eol;
        if (name == "BEGIN" && ValueOf(line.head) == "VALARM" && reminding(0)) {
            open.push_back("VALARM");
            alarm = line.text;
            beginLength = line.text.size();
            snoozeAlarm = hasUid = false;
            continue;
        }
        if (!open.empty() && open.back() == "VALARM" && reminding(1)) {
            if (name == "END") {
                open.pop_back();
                if (snoozeAlarm) continue;
                if (!firstSeen && !hasUid) {
                    // Right behind its BEGIN.
                    alarm.insert(beginLength, "UID:" + alarmUid + eol);
                    firstUid = alarmUid;
                }
                firstSeen = true;
                out += alarm + line.text;
                continue;
            }
            const std::string logical = Unfolded(line);
            if (name == "RELATED-TO" &&
                Upper(logical).find("RELTYPE=SNOOZE") != std::string::npos) {
                snoozeAlarm = true;
            }
            if (name == "UID") {
                hasUid = true;
                const std::size_t at = ValueStart(logical);
                if (!firstSeen && at != std::string::npos) firstUid = logical.substr(at);
            }
            alarm += line.text;
            continue;
        }
        if (name == "BEGIN") {
            open.push_back(ValueOf(line.head));
            moved = false;
        } else if (name == "RECURRENCE-ID" && reminding(0)) {
            moved = true;
        } else if (name == "END") {
            // On the event itself: a series' moved occurrence is not snoozed.
            if (reminding(0) && !moved) {
                out += "X-MOZ-SNOOZE-TIME:" + until + eol;
                out += "BEGIN:VALARM" + eol + "UID:" + snoozeUid + eol + "ACTION:DISPLAY" + eol +
                       "DESCRIPTION:Reminder" + eol + "TRIGGER;VALUE=DATE-TIME:" + until + eol;
                if (!firstUid.empty()) out += Folded("RELATED-TO;RELTYPE=SNOOZE:" + firstUid, eol);
                out += "END:VALARM" + eol;
            }
            if (!open.empty()) open.pop_back();
        } else if (name == "X-MOZ-SNOOZE-TIME" && reminding(0)) {
            continue;
        }
        out += line.text;
    }
    return out;
}

bool WithChange(const std::string& text, const EventChange& change, std::string& out,
                std::string& why) {
    const std::vector<RawLine> lines = RawLines(text);
    // The component changed: the first VEVENT or VTODO that moves no
    // occurrence of a series; the others of the calendar (the occurrences
    // it moved) are followed for a series moved as a whole.
    std::vector<std::string> open;
    std::size_t begin = std::string::npos, end = std::string::npos;
    for (std::size_t i = 0; i < lines.size() && end == std::string::npos; ++i) {
        const std::string name = NameOf(lines[i].head);
        if (name == "BEGIN") {
            open.push_back(ValueOf(lines[i].head));
            if (open.size() == 2 && (open.back() == "VEVENT" || open.back() == "VTODO")) begin = i;
        } else if (name == "END" && !open.empty()) {
            if (open.size() == 2 && begin != std::string::npos) end = i;
            open.pop_back();
        } else if (name == "RECURRENCE-ID" && open.size() == 2) {
            begin = std::string::npos;
        }
    }
    if (begin == std::string::npos || end == std::string::npos) {
        why = "it has no event or to-do of its own";
        return false;
    }
    const bool movesOccurrences = change.series && !change.newRule && change.shift != 0;
    // The lines of the occurrences moved elsewhere (components with a
    // RECURRENCE-ID), and for each whether it is the component's own.
    std::vector<char> moved(lines.size(), 0);  // 0 not, 1 its own, 2 an alarm's
    if (movesOccurrences) {
        std::size_t from = 0, level = 0;
        bool replaces = false;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const std::string name = NameOf(lines[i].head);
            if (name == "BEGIN" && ++level == 2) {
                from = i;
                replaces = false;
            } else if (name == "RECURRENCE-ID" && level == 2) {
                replaces = true;
            } else if (name == "END" && level > 0 && level-- == 2 && replaces) {
                int inner = 0;
                for (std::size_t k = from + 1; k < i; ++k) {
                    const std::string n = NameOf(lines[k].head);
                    if (n == "BEGIN") ++inner;
                    moved[k] = inner > 0 ? 2 : 1;
                    if (n == "END" && inner > 0) --inner;
                }
            }
        }
    }
    out.clear();
    bool sequenced = false, ruled = false;
    std::size_t depth = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const RawLine& raw = lines[i];
        const bool inside = i > begin && i < end;
        const std::string name = NameOf(raw.head);
        if (inside && name == "BEGIN") ++depth;
        if (inside && name == "END" && depth > 0) --depth;
        const std::string eol = raw.eol.empty() ? "\r\n" : raw.eol;
        const std::string logical = Unfolded(raw);
        const std::size_t at = ValueStart(logical);
        if (moved[i] != 0 && at != std::string::npos) {
            const std::string head = logical.substr(0, at);
            const std::string value = logical.substr(at);
            std::string now = value;
            if ((moved[i] == 1 && (name == "RECURRENCE-ID" || name == "DTSTART" ||
                                   name == "DTEND" || name == "DUE")) ||
                (moved[i] == 2 && name == "TRIGGER" &&
                 Upper(head).find("DATE-TIME") != std::string::npos)) {
                if (!Shifted(value, change.shift, now, why)) return false;
            }
            out += now == value ? raw.text : Folded(head + now, eol);
            continue;
        }
        if (!inside || at == std::string::npos) {
            if (i == end && !sequenced) out += "SEQUENCE:1" + eol;
            if (i == end && change.newRule && !ruled) {
                if (!change.rrule.empty()) out += Folded("RRULE:" + change.rrule, eol);
                for (const std::string& d : change.dates) out += Folded(d, eol);
            }
            out += raw.text;
            continue;
        }
        const std::string head = logical.substr(0, at);
        const std::string value = logical.substr(at);
        std::string now = value;
        const bool own = depth == 0;
        if (own && change.newRule && (name == "EXDATE" || name == "RDATE")) {
            continue;
        } else if (own && change.newRule && name == "RRULE") {
            // The new repeat, with its dates, where the old one stood.
            ruled = true;
            if (!change.rrule.empty()) out += Folded("RRULE:" + change.rrule, eol);
            for (const std::string& d : change.dates) out += Folded(d, eol);
            continue;
        } else if (own && name == "SUMMARY" && change.rename) {
            now = EscapeText(change.newSummary);
        } else if (!own && name == "DESCRIPTION" && change.rename &&
                   UnescapeText(value) == change.oldSummary) {
            now = EscapeText(change.newSummary);
        } else if (change.shift != 0 &&
                   ((own && (name == "DTSTART" || name == "DTEND" || name == "DUE")) ||
                    (!own && name == "TRIGGER" &&
                     Upper(head).find("DATE-TIME") != std::string::npos))) {
            if (!Shifted(value, change.shift, now, why)) return false;
        } else if (own && movesOccurrences && (name == "EXDATE" || name == "RDATE")) {
            if (!ListShifted(value, change.shift, now, why)) return false;
        } else if (own && movesOccurrences && name == "RRULE") {
            if (!UntilShifted(value, change.shift, now, why)) return false;
        } else if (own && name == "X-TABRINO-TIME-TEXT" && change.shift != 0) {
            now = EscapeText(change.timeText);
        } else if (own && (name == "DTSTAMP" || name == "LAST-MODIFIED")) {
            now = DateTimeValue(change.stampUtc) + "Z";
        } else if (own && name == "SEQUENCE") {
            long n = 0;
            for (const char c : value) n = c >= '0' && c <= '9' ? n * 10 + (c - '0') : n;
            now = std::to_string(n + 1);
            sequenced = true;
        }
        out += now == value ? raw.text : Folded(head + now, eol);
    }
    return true;
}

}  // namespace ical
}  // namespace tabrino
