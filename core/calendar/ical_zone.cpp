// A VTIMEZONE as a clock: its changes of offset worked out from its
// observances, conversions both ways, and its rule ahead as one POSIX rule.
#include <algorithm>
#include <map>
#include <set>

#include "civil_date.h"
#include "ical.h"
#include "recurrence.h"

namespace tabrino {
namespace ical {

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
// changes, less than a year apart, are a move to daylight-saving time and
// back (in either order, in one calendar year or across the new year, as
// khal writes a winter event's zone), the zone goes on making each of them
// every year, as the database it came from says, rather than keeping the
// last offset for ever.
void ContinueLastYear(std::vector<Transition>& out, DateTime end) {
    std::vector<Transition> real;
    for (const Transition& t : out) {
        if (t.before != t.after) real.push_back(t);
    }
    if (real.size() < 2) return;
    const Transition& a = real[real.size() - 2];
    const Transition& b = real.back();
    if (a.before != b.after || a.after != b.before || b.utc - a.utc >= 365 * 86400) return;
    const ZoneChange ca = ChangeOf(a), cb = ChangeOf(b);
    if (ChangeSecondsUtc(ca, YearOf(a.utc), a.before) != a.utc ||
        ChangeSecondsUtc(cb, YearOf(b.utc), b.before) != b.utc) {
        return;
    }
    for (int y = YearOf(a.utc) + 1; y <= end.Year(); ++y) {
        out.push_back({ChangeSecondsUtc(ca, y, a.before), a.before, a.after});
    }
    for (int y = YearOf(b.utc) + 1; y <= end.Year(); ++y) {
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
    // (Only from the zone's first change on: a zone written for the months
    // an event needs says nothing of the time before.)
    const std::int64_t known = std::max(from, ahead.front().utc);
    std::vector<Transition> expected;
    for (int y = fromYear; y < fromYear + kYears; ++y) {
        for (const Transition& t :
             {Transition{ChangeSecondsUtc(r.toDaylight, y, r.standard), r.standard, r.daylight},
              Transition{ChangeSecondsUtc(r.toStandard, y, r.daylight), r.daylight, r.standard}}) {
            if (t.utc >= known && t.utc < to) expected.push_back(t);
        }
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

}  // namespace ical
}  // namespace tabrino
