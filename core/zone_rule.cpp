/*
 * Turns zone rules into POSIX text and back, and converts moments between UTC and a zone's wall
 * clock. Parsing runs a Reader once over the text, fills a local rule and hands it out only when
 * the whole text was accepted. Both conversions ask ChangesAround for a sorted list of nearby
 * offset changes, start from the offset before the first one and walk forward. Offsets are held in
 * seconds east of UTC, while the text counts them west, so the sign flips on both ways.
 */
#include "zone_rule.h"

#include <algorithm>
#include <cstddef>

#include "civil_date.h"

namespace tabrino {
namespace {

// [+-]hh[:mm[:ss]] as POSIX writes a time: seconds.
std::string ClockText(int seconds) {
    // The sign is taken off first, so the divisions below work on a positive number: -19800 gives
    // "-5:30".
    std::string out = seconds < 0 ? "-" : "";
    const int s = seconds < 0 ? -seconds : seconds;
    out += std::to_string(s / 3600);
    if (s % 3600 != 0) {
        out += ":" + Padded(s / 60 % 60, 2);
        if (s % 60 != 0) out += ":" + Padded(s % 60, 2);
    }
    return out;
}

// "<+0530>", "<-03>": a name that says the offset, as POSIX allows in
// angle brackets; a calendar's own abbreviations are not needed to count.
std::string OffsetName(int east) {
    const int s = east < 0 ? -east : east;
    std::string out = std::string("<") + (east < 0 ? "-" : "+") + Padded(s / 3600, 2);
    if (s % 3600 != 0) out += Padded(s / 60 % 60, 2);
    return out + ">";
}

std::string ChangeText(const ZoneChange& c) {
    std::string out = ",M" + std::to_string(c.month) + "." + std::to_string(c.week) + "." +
                      std::to_string(c.weekday);
    // Two o'clock is left out because Reader::Change fills in 7200 when no "/" follows.
    if (c.time != 7200) out += "/" + ClockText(c.time);
    return out;
}

// A cursor over text it only refers to, so the string must outlive it. A failed read may leave the
// cursor part way; the caller then gives up the whole text.
class Reader {
public:
    explicit Reader(const std::string& text) : s_(text) {}
    bool AtEnd() const { return i_ == s_.size(); }
    bool Peek(char c) const { return i_ < s_.size() && s_[i_] == c; }
    bool Take(char c) {
        if (!Peek(c)) return false;
        ++i_;
        return true;
    }
    bool Digit() const { return i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; }

    bool Name() {
        if (Take('<')) {
            const std::size_t end = s_.find('>', i_);
            // At least three characters must stand between the brackets: "<+01>" passes, "<+1>"
            // does not.
            if (end == std::string::npos || end - i_ < 3) return false;
            i_ = end + 1;
            return true;
        }
        std::size_t n = 0;
        while (i_ < s_.size() &&
               ((s_[i_] >= 'A' && s_[i_] <= 'Z') || (s_[i_] >= 'a' && s_[i_] <= 'z'))) {
            ++i_;
            ++n;
        }
        return n >= 3;
    }

    bool Number(int limit, int& out) {
        if (!Digit()) return false;
        out = 0;
        while (Digit()) {
            out = out * 10 + (s_[i_++] - '0');
            // Checked after each digit, so a long run of digits stops here before it can overflow.
            if (out > limit) return false;
        }
        return true;
    }

    // [+-]h[h][:mm[:ss]] in seconds.
    bool Clock(int& seconds) {
        const bool negative = Take('-');
        if (!negative) Take('+');
        int h = 0, m = 0, sec = 0;
        if (!Number(167, h)) return false;
        // A colon commits to a number: "5:" is refused, "5:30" gives 19800.
        if (Take(':') && (!Number(59, m) || (Take(':') && !Number(59, sec)))) return false;
        seconds = (negative ? -1 : 1) * (h * 3600 + m * 60 + sec);
        return true;
    }

    bool Change(ZoneChange& c) {
        if (!Take(',') || !Take('M') || !Number(12, c.month) || c.month < 1 || !Take('.') ||
            !Number(5, c.week) || c.week < 1 || !Take('.') || !Number(6, c.weekday)) {
            return false;
        }
        c.time = 7200;
        if (Take('/') && !Clock(c.time)) return false;
        return c.time >= 0 && c.time < 86400;
    }

private:
    const std::string& s_;
    std::size_t i_ = 0;
};

// One switch of offset: its UTC moment and the offsets in force before and after it, in seconds
// east.
struct Change {
    std::int64_t utc;
    int before, after;
    bool operator<(const Change& o) const { return utc < o.utc; }
};

// The changes of the years around year, in order: six for a zone with
// daylight-saving time, none for one without.
int ChangesAround(const ZoneRule& r, int year, Change out[6]) {
    if (!r.hasDaylight) return 0;
    int n = 0;
    // The neighbouring years cover moments near New Year, when the last change lies in the year
    // before. At years 1 and 9999 one neighbour falls away, which leaves four changes.
    for (int y = std::max(year - 1, 1); y <= std::min(year + 1, 9999); ++y) {
        out[n++] = {ChangeSecondsUtc(r.toDaylight, y, r.standard), r.standard, r.daylight};
        out[n++] = {ChangeSecondsUtc(r.toStandard, y, r.daylight), r.daylight, r.standard};
    }
    // Where summer spans New Year, the return to standard time comes first within a year, so the
    // order of filling is not the order of time.
    std::sort(out, out + n);
    return n;
}

}  // namespace

std::string FormatZoneRule(const ZoneRule& r) {
    if (!r.hasDaylight && r.standard == 0) return "UTC0";
    std::string out = OffsetName(r.standard) + ClockText(-r.standard);
    if (!r.hasDaylight) return out;
    out += OffsetName(r.daylight);
    // An hour ahead of standard is what ParseZoneRule assumes when the second offset is absent.
    if (r.daylight != r.standard + 3600) out += ClockText(-r.daylight);
    return out + ChangeText(r.toDaylight) + ChangeText(r.toStandard);
}

bool ParseZoneRule(const std::string& text, ZoneRule& out) {
    Reader in(text);
    ZoneRule r;
    int west = 0;
    if (!in.Name() || !in.Clock(west)) return false;
    r.standard = -west;
    if (!in.AtEnd()) {
        if (!in.Name()) return false;
        r.hasDaylight = true;
        r.daylight = r.standard + 3600;
        if (!in.Peek(',')) {
            if (!in.Clock(west)) return false;
            r.daylight = -west;
        }
        if (!in.Change(r.toDaylight) || !in.Change(r.toStandard) || !in.AtEnd()) return false;
    }
    // Clock accepts up to 167 hours, so offsets of a day or more are turned away here.
    if (r.standard <= -86400 || r.standard >= 86400 || r.daylight <= -86400 ||
        r.daylight >= 86400) {
        return false;
    }
    out = r;
    return true;
}

std::int64_t ChangeSecondsUtc(const ZoneChange& c, int year, int offsetBefore) {
    const std::int64_t first = DaysFromCivil(year, c.month, 1);
    // POSIX counts weekdays from Sunday, the calendar from Monday.
    const int firstWeekday = (WeekdayOf(first) + 1) % 7;
    // For the last Sunday of March 2025, the 1st is a Saturday (6), so day = 1 + 1 + 28 = 30. In
    // October the 1st is a Wednesday (3), which gives 33 and, a week back, 26. The sum is at most
    // 35, so one step back is enough even in a 28-day month.
    int day = 1 + (c.weekday - firstWeekday + 7) % 7 + (c.week - 1) * 7;
    if (day > DaysInMonth(year, c.month)) day -= 7;
    return (first + day - 1) * 86400 + c.time - offsetBefore;
}

DateTime ZoneRuleToWall(const ZoneRule& r, DateTime utc) {
    Change changes[6];
    const int n =
        ChangesAround(r, DateTime::FromSeconds(utc.Seconds() + r.standard).Year(), changes);
    int offset = n ? changes[0].before : r.standard;
    for (int i = 0; i < n && changes[i].utc <= utc.Seconds(); ++i) offset = changes[i].after;
    return DateTime::FromSeconds(utc.Seconds() + offset);
}

DateTime ZoneRuleToUtc(const ZoneRule& r, DateTime wall) {
    Change changes[6];
    const int n = ChangesAround(r, wall.Year(), changes);
    // A change happens, on the wall clock, at the later of its two readings:
    // the skipped or repeated hour belongs to the offset before it.
    int offset = n ? changes[0].before : r.standard;
    for (int i = 0; i < n; ++i) {
        // With +1 and +2 hours and a change at 01:00 UTC, both directions compare against 03:00. A
        // skipped 02:30 in spring is read at +1 and gives 01:30 UTC; a repeated 02:30 in autumn is
        // read at +2 and gives 00:30 UTC.
        if (changes[i].utc + std::max(changes[i].before, changes[i].after) > wall.Seconds()) break;
        offset = changes[i].after;
    }
    return DateTime::FromSeconds(wall.Seconds() - offset);
}

std::string FormatSeriesZone(const SeriesZone& zone) {
    return FormatZoneRule(zone.rule) + " " + zone.name;
}

bool ParseSeriesZone(const std::string& text, SeriesZone& zone) {
    // The first space ends the rule, so the name may hold further spaces.
    const std::size_t space = text.find(' ');
    if (space == std::string::npos || space + 1 == text.size()) return false;
    SeriesZone z;
    if (!ParseZoneRule(text.substr(0, space), z.rule)) return false;
    z.name = text.substr(space + 1);
    zone = std::move(z);
    return true;
}

}  // namespace tabrino
