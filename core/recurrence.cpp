#include "recurrence.h"

#include <algorithm>

#include "code_page.h"

namespace tabrino {
namespace recurrence {
namespace {

bool Contains(const std::vector<int>& v, int x) {
    return std::find(v.begin(), v.end(), x) != v.end();
}

// Indexed by weekday number, Monday 0 to Sunday 6, the numbering WeekdayNum and weekStart use too,
// so the order must not change.
const char* const kDays[] = {"MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// YYYYMMDDTHHMMSS.
std::string Stamp(DateTime t) {
    return Padded(t.Year(), 4) + Padded(t.Month(), 2) + Padded(t.Day(), 2) + "T" +
           Padded(t.Hour(), 2) + Padded(t.Minute(), 2) + Padded(t.Second(), 2);
}

std::string Upper(const std::string& s) {
    std::string out = s;
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

// A signed decimal within [-limit, limit], not zero unless allowZero.
bool ParseInt(const std::string& text, long limit, bool allowZero, long& out) {
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    if (i == text.size()) return false;
    long v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
        // Checked after each digit, so v stops growing at once and a long run of digits cannot
        // overflow it.
        if (v > limit) return false;
    }
    if (v == 0 && !allowZero) return false;
    out = negative ? -v : v;
    return true;
}

}  // namespace

// Accepts 20240305, 20240305T090000 and the latter with a Z. A date comes out as midnight. utc
// only reports the Z; no conversion is made here.
bool ParseDateValue(const std::string& text, DateTime& out, bool& isDate, bool& utc) {
    auto digits = [&](std::size_t at, std::size_t n, int& v) {
        if (at + n > text.size()) return false;
        v = 0;
        for (std::size_t i = at; i < at + n; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            v = v * 10 + (text[i] - '0');
        }
        return true;
    };
    int y, mo, d, h = 0, mi = 0, s = 0;
    if (!digits(0, 4, y) || !digits(4, 2, mo) || !digits(6, 2, d)) return false;
    isDate = text.size() == 8;
    utc = false;
    if (!isDate) {
        if (text.size() < 15 || text[8] != 'T' || !digits(9, 2, h) || !digits(11, 2, mi) ||
            !digits(13, 2, s)) {
            return false;
        }
        utc = text.size() == 16 && text[15] == 'Z';
        if (text.size() != 15 && !utc) return false;
    }
    return DateTime::FromParts(y, mo, d, h, mi, s == 60 ? 59 : s, out);  // 60: a leap second
}

namespace {

// The rule with the standard's defaults filled in from the start, as the
// common implementations do: a yearly rule without any BY part repeats on
// the start's month and day, a monthly one on its day, a weekly one on its
// weekday.
struct Expanded {
    Rule rule;
    std::vector<int> plainDays;           // BYDAY without ordinal
    std::vector<WeekdayNum> ordinalDays;  // BYDAY with one
};

Expanded Expand(const Rule& rule, int month, int day, int weekday) {
    Expanded e;
    e.rule = rule;
    Rule& r = e.rule;
    // BYMONTH is left out of this test because it narrows the months without choosing a day:
    // FREQ=YEARLY;BYMONTH=6 starting on 10 March falls on 10 June. A daily rule needs no default,
    // its period being one day.
    if (r.byWeekNo.empty() && r.byYearDay.empty() && r.byMonthDay.empty() && r.byDay.empty()) {
        if (r.freq == Frequency::kYearly) {
            if (r.byMonth.empty()) r.byMonth.push_back(month);
            r.byMonthDay.push_back(day);
        } else if (r.freq == Frequency::kMonthly) {
            r.byMonthDay.push_back(day);
        } else if (r.freq == Frequency::kWeekly) {
            r.byDay.push_back({0, weekday});
        }
    }
    // Runs after the defaults, so a weekly rule's added weekday is sorted too. A plain weekday can
    // be tested on the day alone, a numbered one only against its month or year.
    for (const WeekdayNum& w : r.byDay) {
        if (w.ordinal == 0) {
            e.plainDays.push_back(w.weekday);
        } else {
            e.ordinalDays.push_back(w);
        }
    }
    return e;
}

// Which days of year (from 0) fall in the weeks BYWEEKNO names, weeks
// starting on wkst and week 1 being the first with at least four days of
// the year; includes the days of the year in week 1 of the next year and in
// the last week of the previous one when those are named.
std::vector<bool> WeekNumberMask(int year, const std::vector<int>& weeks, int wkst) {
    const int yearLen = YearLength(year);
    // Seven spare places, because the week holding 31 December may run on into January.
    std::vector<bool> mask(static_cast<std::size_t>(yearLen) + 7, false);
    const std::int64_t jan1 = DaysFromCivil(year, 1, 1);
    const int yearWeekday = WeekdayOf(jan1);
    auto weekdayAt = [&](int i) { return WeekdayOf(jan1 + i); };
    // Index of the first wkst day of the year. With Monday weeks, 2025 starts on a Wednesday (2),
    // which gives (7 - 2 + 0) % 7 = 5, that is 6 January.
    int no1wkst = (7 - yearWeekday + wkst) % 7;
    const int firstWkst = no1wkst;
    int weekYearLen;
    // Four or more days before that first wkst day are themselves week 1, so counting starts at
    // index 0 and the year is lengthened by the days week 1 has in December. For 2025 that is 365
    // + 2 = 367. Fewer days belong to the old year's last week and are taken off.
    if (no1wkst >= 4) {
        no1wkst = 0;
        weekYearLen = yearLen + (yearWeekday - wkst + 7) % 7;
    } else {
        weekYearLen = yearLen - no1wkst;
    }
    // A remainder of four days or more makes one more week: 2020 has 366 + 2 = 368 = 52 * 7 + 4,
    // so 53 weeks, while the 367 of 2025 give 52.
    const int numWeeks = weekYearLen / 7 + (weekYearLen % 7) / 4;
    // Stops at the next wkst day, so a week 1 that is cut off by 1 January does not mark seven
    // days.
    auto markWeek = [&](int i) {
        for (int j = 0; j < 7; ++j) {
            mask[static_cast<std::size_t>(i)] = true;
            ++i;
            if (weekdayAt(i) == wkst) break;
        }
    };
    for (int n : weeks) {
        if (n < 0) n += numWeeks + 1;
        if (n <= 0 || n > numWeeks) continue;
        int i;
        if (n > 1) {
            i = no1wkst + (n - 1) * 7;
            // Week 1 was short, so the later weeks move back by its missing days: for week 2 of
            // 2025, 7 - (7 - 5) = 5, again 6 January.
            if (no1wkst != firstWkst) i -= 7 - firstWkst;
        } else {
            i = no1wkst;
        }
        markWeek(i);
    }
    // The last days of December can be in week 1 of the next year: for 2025 the index is 364 - 2 =
    // 362, 29 December.
    if (Contains(weeks, 1)) {
        int i = no1wkst + numWeeks * 7;
        if (no1wkst != firstWkst) i -= 7 - firstWkst;
        if (i < yearLen) markWeek(i);
    }
    // Days before week 1 belong to the last week of the year before. For 2021 these are 1 to 3
    // January, in week 53 of 2020.
    if (no1wkst != 0) {
        int lastNumWeeks;
        if (!Contains(weeks, -1)) {
            const int lastYearWeekday = WeekdayOf(DaysFromCivil(year - 1, 1, 1));
            int lastNo1wkst = (7 - lastYearWeekday + wkst) % 7;
            const int lastYearLen = YearLength(year - 1);
            if (lastNo1wkst >= 4) {
                lastNo1wkst = 0;
                lastNumWeeks = 52 + ((lastYearLen + (lastYearWeekday - wkst + 7) % 7) % 7) / 4;
            } else {
                lastNumWeeks = 52 + ((yearLen - no1wkst) % 7) / 4;
            }
        } else {
            lastNumWeeks = -1;
        }
        if (Contains(weeks, lastNumWeeks)) {
            for (int i = 0; i < no1wkst; ++i) mask[static_cast<std::size_t>(i)] = true;
        }
    }
    return mask;
}

// The days of one period (a day, a week, a month or a year of the rule's
// frequency) that the rule keeps, in order, BYSETPOS applied.
class Periods {
public:
    // Keeps a reference to s, which must outlive this object. The defaults come from the start's
    // own day and stay fixed for the whole search.
    Periods(const Series& s) : series_(s) {
        int y, m, d;
        CivilFromDays(StartDay(), y, m, d);
        startYear_ = y;
        startMonth_ = m;
        e_ = Expand(s.rule, m, d, WeekdayOf(StartDay()));
        const int wd = WeekdayOf(StartDay());
        // Weeks are counted from the week that contains the start: a Wednesday start with Monday
        // weeks goes back (2 - 0 + 7) % 7 = 2 days.
        firstWeek_ = StartDay() - (wd - e_.rule.weekStart + 7) % 7;
    }

    std::int64_t StartDay() const { return Day(series_.start); }
    static std::int64_t Day(DateTime t) { return DaysFromCivil(t.Year(), t.Month(), t.Day()); }

    // The first period that can hold an occurrence on or after day, less
    // one; 0 when that is before the start.
    std::int64_t PeriodNear(std::int64_t day) const {
        const std::int64_t interval = e_.rule.interval;
        std::int64_t p = 0;
        switch (e_.rule.freq) {
        case Frequency::kDaily:
            p = (day - StartDay()) / interval;
            break;
        case Frequency::kWeekly:
            p = (day - firstWeek_) / (7 * interval);
            break;
        case Frequency::kMonthly: {
            int y, m, d;
            CivilFromDays(day, y, m, d);
            p = ((std::int64_t{y} * 12 + m) - (std::int64_t{startYear_} * 12 + startMonth_)) /
                interval;
            break;
        }
        case Frequency::kYearly: {
            int y, m, d;
            CivilFromDays(day, y, m, d);
            p = (y - startYear_) / interval;
            break;
        }
        }
        // Starting one period early costs just a few extra tests, since NextOfRule passes over
        // dates that are not late enough. For every third month from January and a day in June, 5
        // / 3 = 1, so the search starts at period 0.
        return std::max<std::int64_t>(0, p - 1);
    }

    // False once the period lies beyond the last year a date can have.
    bool Days(std::int64_t p, std::vector<std::int64_t>& out) const {
        // An empty list with true means go on to the next period; false means there is nothing
        // further to search.
        out.clear();
        std::int64_t first = 0, last = 0;
        int year = 0;
        if (!Bounds(p, first, last, year)) return false;
        const std::vector<std::int64_t> ordinalHits = OrdinalHits(first, last, year);
        WeekMask weeks;
        // Days are taken in rising order and once each, which PickSetPositions needs to count
        // places and NextOfRule needs to return the earliest date.
        for (std::int64_t day = first; day <= last; ++day) {
            if (Keeps(day, ordinalHits, weeks)) out.push_back(day);
        }
        PickSetPositions(out);
        return true;
    }

private:
    // BYWEEKNO's days of one year, made when a year is first met.
    struct WeekMask {
        int year = 0;
        std::vector<bool> days;
    };

    // Period p's first and last day, and the year of a month's or a year's
    // period; false beyond the last year a date can have.
    bool Bounds(std::int64_t p, std::int64_t& first, std::int64_t& last, int& year) const {
        const Rule& r = e_.rule;
        switch (r.freq) {
        case Frequency::kDaily:
            first = last = StartDay() + p * r.interval;
            break;
        case Frequency::kWeekly:
            first = firstWeek_ + p * 7 * r.interval;
            last = first + 6;
            // The first week counts from the start's own day, as the common
            // implementations have it (it matters to BYSETPOS only).
            if (p == 0) first = StartDay();
            break;
        case Frequency::kMonthly: {
            const std::int64_t total = (startMonth_ - 1) + p * r.interval;
            // Tested in 64 bits before the year is narrowed to int. Months count from 0 here:
            // every second month from November gives 10 + 2 = 12 for period 1, so January of the
            // next year.
            if (startYear_ + total / 12 > 9999) return false;
            year = static_cast<int>(startYear_ + total / 12);
            const int month = static_cast<int>(total % 12) + 1;
            first = DaysFromCivil(year, month, 1);
            last = first + DaysInMonth(year, month) - 1;
            break;
        }
        case Frequency::kYearly:
            if (startYear_ + p * r.interval > 9999) return false;
            year = static_cast<int>(startYear_ + p * r.interval);
            first = DaysFromCivil(year, 1, 1);
            last = first + YearLength(year) - 1;
            break;
        }
        int fy, fm, fd;
        CivilFromDays(first, fy, fm, fd);
        return fy <= 9999;
    }

    // The days numbered BYDAY entries (the 2nd Monday, the last Friday)
    // name in the period. They are counted within each month of BYMONTH for
    // a yearly rule with BYMONTH, within the month for a monthly one, and
    // within the year otherwise.
    std::vector<std::int64_t> OrdinalHits(std::int64_t first, std::int64_t last, int year) const {
        std::vector<std::int64_t> hits;
        if (e_.ordinalDays.empty()) return hits;
        const Rule& r = e_.rule;
        std::vector<std::pair<std::int64_t, std::int64_t>> ranges;
        if (r.freq == Frequency::kYearly && !r.byMonth.empty()) {
            // With BYMONTH each named month is its own range, so BYMONTH=3,10 with BYDAY=-1SU
            // finds two days in the year.
            for (int m : r.byMonth) {
                const std::int64_t a = DaysFromCivil(year, m, 1);
                ranges.push_back({a, a + DaysInMonth(year, m) - 1});
            }
        } else if (r.freq == Frequency::kYearly || r.freq == Frequency::kMonthly) {
            ranges.push_back({first, last});
        }
        for (const auto& [a, b] : ranges) {
            for (const WeekdayNum& w : e_.ordinalDays) {
                std::int64_t i;
                if (w.ordinal < 0) {
                    // Counts back from the range's end: -1FR in a month that ends on a Wednesday
                    // starts at that day and goes back (2 - 4 + 7) % 7 = 5 days.
                    i = b + (w.ordinal + 1) * 7;
                    i -= (WeekdayOf(i) - w.weekday + 7) % 7;
                } else {
                    // Counts on from the range's start: 2MO in a month that begins on a Wednesday
                    // goes to the 8th and then (7 - 2 + 0) % 7 = 5 days further, to the 13th.
                    i = a + (w.ordinal - 1) * 7;
                    i += (7 - WeekdayOf(i) + w.weekday) % 7;
                }
                // A fifth Monday that the month lacks falls outside and gives no day.
                if (a <= i && i <= b) hits.push_back(i);
            }
        }
        return hits;
    }

    // Whether every BY part keeps day.
    bool Keeps(std::int64_t day, const std::vector<std::int64_t>& ordinalHits,
               WeekMask& weeks) const {
        const Rule& r = e_.rule;
        int y, m, d;
        CivilFromDays(day, y, m, d);
        // Each part can only reject, so a day is kept when it passes all the parts that are given.
        if (!r.byMonth.empty() && !Contains(r.byMonth, m)) return false;
        if (!r.byWeekNo.empty()) {
            if (weeks.days.empty() || weeks.year != y) {
                weeks.days = WeekNumberMask(y, r.byWeekNo, r.weekStart);
                weeks.year = y;
            }
            if (!weeks.days[static_cast<std::size_t>(day - DaysFromCivil(y, 1, 1))]) return false;
        }
        // Plain and ordinal weekdays together: a day is kept by either.
        if (!e_.plainDays.empty() || !e_.ordinalDays.empty()) {
            const bool plain = Contains(e_.plainDays, WeekdayOf(day));
            const bool ordinal =
                std::find(ordinalHits.begin(), ordinalHits.end(), day) != ordinalHits.end();
            if (!plain && !ordinal) return false;
        }
        if (!r.byMonthDay.empty()) {
            // The place counted from the end: 30 April is 30 - 30 - 1 = -1, the last day.
            // BYYEARDAY below does the same with the year's length.
            const int negative = d - DaysInMonth(y, m) - 1;
            if (!Contains(r.byMonthDay, d) && !Contains(r.byMonthDay, negative)) return false;
        }
        if (!r.byYearDay.empty()) {
            const int yd = static_cast<int>(day - DaysFromCivil(y, 1, 1)) + 1;
            if (!Contains(r.byYearDay, yd) && !Contains(r.byYearDay, yd - YearLength(y) - 1)) {
                return false;
            }
        }
        return true;
    }

    // BYSETPOS: only the named places among the period's days.
    void PickSetPositions(std::vector<std::int64_t>& days) const {
        const std::vector<int>& positions = e_.rule.bySetPos;
        if (positions.empty() || days.empty()) return;
        std::vector<std::int64_t> picked;
        const auto n = static_cast<long>(days.size());
        for (const int pos : positions) {
            // Among five days, 1 is index 0 and -1 is index 4; place 6 or -6 is out of range and
            // skipped.
            const long i = pos > 0 ? pos - 1 : n + pos;
            if (i >= 0 && i < n) picked.push_back(days[static_cast<std::size_t>(i)]);
        }
        std::sort(picked.begin(), picked.end());
        // 1 and -1 name the same day in a period that has just one; left in twice, it would use up
        // COUNT twice.
        picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
        days = std::move(picked);
    }

    const Series& series_;
    Expanded e_;
    int startYear_ = 0, startMonth_ = 0;
    std::int64_t firstWeek_ = 0;
};

// How many periods without any occurrence are searched before a rule is
// taken to produce nothing more (some rules never match, such as the 30th
// of February): a little over 400 years of each frequency.
std::int64_t EmptyPeriodLimit(const Rule& r) {
    switch (r.freq) {
    case Frequency::kDaily:
        // The calendar repeats after 400 years, which are 146097 days, so a daily pattern with
        // interval 1 that finds nothing in that span never will. With a larger interval, fewer
        // periods cover the same span.
        return 146100 / r.interval + 2;
    case Frequency::kWeekly:
        return 20880 / r.interval + 2;
    case Frequency::kMonthly:
        return 4812 / r.interval + 2;
    case Frequency::kYearly:
        return 401 / r.interval + 2;
    }
    return 0;
}

// Compares whole date-times, so an exception has to carry the time of day of the occurrence it
// removes.
bool Excluded(const Series& s, DateTime t) {
    return std::find(s.exdates.begin(), s.exdates.end(), t) != s.exdates.end();
}

// The rule's first occurrence later than after (or at it, inclusive) that is
// not excluded.
bool NextOfRule(const Series& s, DateTime after, bool inclusive, DateTime& next) {
    const Rule& r = s.rule;
    const Periods periods(s);
    const std::int64_t timeOfDay = s.start.Seconds() - (s.start.Seconds() / 86400) * 86400;
    auto at = [&](std::int64_t day, DateTime& t) {
        int y, m, d;
        CivilFromDays(day, y, m, d);
        return DateTime::FromParts(y, m, d, static_cast<int>(timeOfDay / 3600),
                                   static_cast<int>(timeOfDay / 60 % 60),
                                   static_cast<int>(timeOfDay % 60), t);
    };
    // Without COUNT nothing before after matters, so the search starts near
    // it; with COUNT every occurrence from the start is counted.
    std::int64_t p = r.count == 0 ? periods.PeriodNear(Periods::Day(after)) : 0;
    long produced = 0;
    std::int64_t empty = 0;
    const std::int64_t limit = EmptyPeriodLimit(r);
    std::vector<std::int64_t> days;
    for (;; ++p) {
        if (!periods.Days(p, days)) return false;
        bool any = false;
        for (const std::int64_t day : days) {
            DateTime t;
            // The first period may contain matching days before the start. They are not
            // occurrences and must not count.
            if (!at(day, t) || t < s.start) continue;
            // Holds even for dates that are too early or excluded: the empty counter is meant for
            // periods the rule itself leaves without a date.
            any = true;
            if (r.hasUntil && r.until < t) return false;
            if (r.count != 0 && produced >= r.count) return false;
            // Counted before the exclusion test, so an excluded date uses up COUNT: COUNT=3 with
            // one of its dates excluded leaves two.
            ++produced;
            const bool late = inclusive ? !(t < after) : after < t;
            if (late && !Excluded(s, t)) {
                next = t;
                return true;
            }
        }
        empty = any ? 0 : empty + 1;
        if (empty > limit) return false;
    }
}

}  // namespace

namespace {

// The weekday is the last two letters and the number is what stands before them: -1FR gives {-1,
// 4} and MO gives {0, 0}. A written 0 is refused, since 0 means no number here.
bool ParseByDay(const std::string& value, std::vector<WeekdayNum>& out) {
    for (const std::string& item : Split(value, ',')) {
        if (item.size() < 2) return false;
        const std::string day = item.substr(item.size() - 2);
        const auto it = std::find(std::begin(kDays), std::end(kDays), day);
        long n = 0;
        const std::string number = item.substr(0, item.size() - 2);
        if (it == std::end(kDays) || (!number.empty() && !ParseInt(number, 53, false, n))) {
            return false;
        }
        out.push_back({static_cast<int>(n), static_cast<int>(it - std::begin(kDays))});
    }
    return true;
}

enum class Part { kRead, kInvalid, kRefused };

// One KEY=value part of a rule into r; kRefused with error for what this
// program does not follow.
Part ParsePart(const std::string& key, const std::string& value, Rule& r, bool& untilUtc,
               std::string& error) {
    auto list = [&](long limit, bool allowZero, std::vector<int>& into) {
        for (const std::string& item : Split(value, ',')) {
            long v = 0;
            if (!ParseInt(item, limit, allowZero, v)) return false;
            into.push_back(static_cast<int>(v));
        }
        return true;
    };
    bool ok = true;
    if (key == "FREQ") {
        // The place in this list becomes the Frequency value, so it must follow that enum's order,
        // as the list in FormatRule must.
        static const char* const kFreq[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
        const auto it = std::find(std::begin(kFreq), std::end(kFreq), value);
        if (value == "HOURLY" || value == "MINUTELY" || value == "SECONDLY") {
            error = "it repeats more often than daily (FREQ=" + value +
                    "), which this program does not follow";
            return Part::kRefused;
        }
        ok = it != std::end(kFreq);
        r.freq = static_cast<Frequency>(it - std::begin(kFreq));
    } else if (key == "INTERVAL" || key == "COUNT") {
        long v = 0;
        // ParseInt takes a minus sign, hence the second test. An interval of at least 1 is what
        // lets the period searches divide by it.
        ok = ParseInt(value, 100000, false, v) && v > 0;
        if (key == "INTERVAL") {
            r.interval = static_cast<int>(v);
        } else {
            r.count = v;
        }
    } else if (key == "UNTIL") {
        bool isDate = false;
        ok = ParseDateValue(value, r.until, isDate, untilUtc);
        // A date as the end stands for the whole day, so 86399 seconds move it from midnight to
        // 23:59:59.
        if (ok && isDate) r.until = DateTime::FromSeconds(r.until.Seconds() + 86399);
        r.hasUntil = ok;
    } else if (key == "BYMONTH") {
        ok = list(12, false, r.byMonth) &&
             std::all_of(r.byMonth.begin(), r.byMonth.end(), [](int m) { return m > 0; });
    } else if (key == "BYWEEKNO") {
        ok = list(53, false, r.byWeekNo);
    } else if (key == "BYYEARDAY") {
        ok = list(366, false, r.byYearDay);
    } else if (key == "BYMONTHDAY") {
        ok = list(31, false, r.byMonthDay);
    } else if (key == "BYSETPOS") {
        ok = list(366, false, r.bySetPos);
    } else if (key == "BYDAY") {
        ok = ParseByDay(value, r.byDay);
    } else if (key == "WKST") {
        const auto it = std::find(std::begin(kDays), std::end(kDays), value);
        ok = it != std::end(kDays);
        r.weekStart = static_cast<int>(it - std::begin(kDays));
    } else {
        error = "its recurrence rule uses " + key + ", which this program does not follow";
        return Part::kRefused;
    }
    return ok ? Part::kRead : Part::kInvalid;
}

// What the standard forbids in r, or null.
const char* Forbidden(const Rule& r) {
    // Looks at the rule as written, before Expand adds defaults; otherwise BYSETPOS alone would
    // seem to have a BY part beside it.
    const bool yearly = r.freq == Frequency::kYearly;
    const bool monthly = r.freq == Frequency::kMonthly;
    const bool ordinals = std::any_of(r.byDay.begin(), r.byDay.end(),
                                      [](const WeekdayNum& w) { return w.ordinal != 0; });
    if (!r.bySetPos.empty() && r.byMonth.empty() && r.byWeekNo.empty() && r.byYearDay.empty() &&
        r.byMonthDay.empty() && r.byDay.empty()) {
        return "BYSETPOS without another BY part";
    }
    if (ordinals && yearly && !r.byWeekNo.empty()) return "a numbered BYDAY with BYWEEKNO";
    if (ordinals && !yearly && !monthly) {
        return "a numbered BYDAY in a rule that is not monthly or yearly";
    }
    if (!r.byMonthDay.empty() && r.freq == Frequency::kWeekly) return "BYMONTHDAY in a weekly rule";
    if (!r.byYearDay.empty() && !yearly) return "BYYEARDAY in a rule that is not yearly";
    if (!r.byWeekNo.empty() && !yearly) return "BYWEEKNO in a rule that is not yearly";
    if (r.count != 0 && r.hasUntil) return "both COUNT and UNTIL";
    return nullptr;
}

}  // namespace

bool ParseRule(const std::string& text, Rule& out, std::string& error,
               const UtcToLocal& utcToLocal) {
    // Built apart and moved to out at the end, so out keeps its old value when the text is
    // refused.
    Rule r;
    bool untilUtc = false;
    std::string untilText;
    std::vector<std::string> seen;
    for (const std::string& part : Split(Upper(text), ';')) {
        if (part.empty()) continue;
        const std::size_t eq = part.find('=');
        const std::string key = part.substr(0, eq);
        // Without this a repeated list would grow and a repeated number would silently replace the
        // first.
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) {
            error = "its recurrence rule gives " + key + " twice";
            return false;
        }
        seen.push_back(key);
        const std::string value = eq == std::string::npos ? "" : part.substr(eq + 1);
        if (key == "UNTIL") untilText = value;
        const Part read = ParsePart(key, value, r, untilUtc, error);
        if (read == Part::kRefused) return false;
        if (read == Part::kInvalid) {
            error = "its recurrence rule has " + part + ", which is not valid";
            return false;
        }
    }
    if (std::find(seen.begin(), seen.end(), "FREQ") == seen.end()) {
        error = "its recurrence rule has no FREQ";
        return false;
    }
    // What the standard forbids, refused rather than guessed at.
    if (const char* broken = Forbidden(r)) {
        error = std::string("its recurrence rule has ") + broken + ", which the standard forbids";
        return false;
    }
    // An end given in UTC is a moment, not a wall-clock time.
    if (untilUtc && utcToLocal && !utcToLocal(r.until, r.until)) {
        error = "its recurrence rule ends at " + untilText + ", which has no local time";
        return false;
    }
    out = std::move(r);
    return true;
}

// Leaves out an interval of 1, an absent COUNT or UNTIL and weeks that begin on Monday, and keeps
// one order of parts. FREQ comes first because ParseSeries recognizes a rule by it.
std::string FormatRule(const Rule& r) {
    static const char* const kFreq[] = {"DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
    std::string s = std::string("FREQ=") + kFreq[static_cast<int>(r.freq)];
    auto list = [&](const char* key, const std::vector<int>& v) {
        if (v.empty()) return;
        s += std::string(";") + key + "=";
        for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + std::to_string(v[i]);
    };
    if (r.interval != 1) s += ";INTERVAL=" + std::to_string(r.interval);
    if (r.count != 0) s += ";COUNT=" + std::to_string(r.count);
    // No Z is written, so reading the text back does not convert the end a second time.
    if (r.hasUntil) s += ";UNTIL=" + Stamp(r.until);
    list("BYMONTH", r.byMonth);
    list("BYWEEKNO", r.byWeekNo);
    list("BYYEARDAY", r.byYearDay);
    list("BYMONTHDAY", r.byMonthDay);
    if (!r.byDay.empty()) {
        s += ";BYDAY=";
        for (std::size_t i = 0; i < r.byDay.size(); ++i) {
            if (i) s += ",";
            if (r.byDay[i].ordinal != 0) s += std::to_string(r.byDay[i].ordinal);
            s += kDays[r.byDay[i].weekday];
        }
    }
    list("BYSETPOS", r.bySetPos);
    if (r.weekStart != 0) s += std::string(";WKST=") + kDays[r.weekStart];
    return s;
}

namespace {

// Takes the form Stamp writes: a full date and time without Z.
bool ParseStamp(const std::string& text, DateTime& out) {
    bool isDate = false, utc = false;
    return ParseDateValue(text, out, isDate, utc) && !isDate && !utc;
}

}  // namespace

// The parts are joined by single spaces and contain none themselves, which lets ParseSeries split
// them again: 20240305T090000 FREQ=WEEKLY;INTERVAL=2 EXDATE=20240319T090000.
std::string FormatSeries(const Series& s) {
    std::string out = Stamp(s.start);
    if (s.hasRule) out += " " + FormatRule(s.rule);
    auto dates = [&](const char* key, const std::vector<DateTime>& v) {
        if (v.empty()) return;
        out += std::string(" ") + key + "=";
        for (std::size_t i = 0; i < v.size(); ++i) out += (i ? "," : "") + Stamp(v[i]);
    };
    dates("EXDATE", s.exdates);
    dates("RDATE", s.rdates);
    return out;
}

bool ParseSeries(const std::string& text, Series& out, std::string& error) {
    Series s;
    const std::vector<std::string> words = Split(text, ' ');
    if (words.empty() || !ParseStamp(words[0], s.start)) {
        error = "the series has no start";
        return false;
    }
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& w = words[i];
        if (w.rfind("EXDATE=", 0) == 0 || w.rfind("RDATE=", 0) == 0) {
            const bool ex = w[0] == 'E';
            for (const std::string& d : Split(w.substr(ex ? 7 : 6), ',')) {
                DateTime t;
                if (!ParseStamp(d, t)) {
                    error = "the series has a date that is not one: " + d;
                    return false;
                }
                (ex ? s.exdates : s.rdates).push_back(t);
            }
        } else if (!s.hasRule && w.rfind("FREQ=", 0) == 0) {
            if (!ParseRule(w, s.rule, error)) return false;
            s.hasRule = true;
        } else {
            // Also reached by a second rule and by the empty word a doubled space makes.
            error = "the series has an unknown part: " + w;
            return false;
        }
    }
    out = std::move(s);
    return true;
}

// Takes the earliest date from the rule, or from the bare start, and from the RDATEs. With a rule,
// the start itself is an occurrence only if the rule or an RDATE yields it.
bool NextOccurrence(const Series& s, DateTime after, bool inclusive, DateTime& next) {
    bool found = false;
    if (s.hasRule) {
        found = NextOfRule(s, after, inclusive, next);
    } else {
        // Without a rule the start is the one occurrence besides the RDATEs.
        const bool late = inclusive ? !(s.start < after) : after < s.start;
        if (late && !Excluded(s, s.start)) {
            found = true;
            next = s.start;
        }
    }
    // The list need not be sorted, since each date is compared with the best so far. COUNT and
    // UNTIL do not limit these dates, but EXDATE does.
    for (const DateTime& r : s.rdates) {
        const bool late = inclusive ? !(r < after) : after < r;
        if (late && !Excluded(s, r) && (!found || r < next)) {
            found = true;
            next = r;
        }
    }
    return found;
}

bool NextLocalOccurrence(const Series& s, const SeriesZone* zone, DateTime after, bool inclusive,
                         const UtcToLocal& toLocal, DateTime& next) {
    if (zone == nullptr) return NextOccurrence(s, after, inclusive, next);
    // No zone's clock is more than a day and a few hours from another's: the
    // search on the series' clock starts that much earlier, and goes on
    // until an occurrence lands after the local moment.
    DateTime t = DateTime::FromSeconds(after.Seconds() - 27 * 3600);
    // With a series at 09:00 UTC daily, local time eight hours ahead and after at 16:00 on 10
    // March, the search starts at 13:00 on the 9th and finds 09:00 on the 10th. That is 17:00
    // local, so it is returned.
    for (int n = 0; n < 1000; ++n) {
        DateTime candidate, local;
        // This search is inclusive whatever the caller asked; the caller's choice is applied to
        // the local time below.
        if (!NextOccurrence(s, t, true, candidate) ||
            !toLocal(ZoneRuleToUtc(zone->rule, candidate), local)) {
            return false;
        }
        if (inclusive ? !(local < after) : after < local) {
            next = local;
            return true;
        }
        // One second on, because the inclusive search would find the same candidate again.
        t = DateTime::FromSeconds(candidate.Seconds() + 1);
    }
    return false;
}

bool NextStoredOccurrence(const std::string& text, const std::string& zoneText, DateTime after,
                          bool inclusive, const UtcToLocal& toLocal, DateTime& next) {
    // A text that cannot be read and a series with no further date both give false; the error text
    // is dropped.
    Series series;
    SeriesZone zone;
    std::string error;
    if (!ParseSeries(text, series, error) ||
        (!zoneText.empty() && !ParseSeriesZone(zoneText, zone))) {
        return false;
    }
    return NextLocalOccurrence(series, zoneText.empty() ? nullptr : &zone, after, inclusive,
                               toLocal, next);
}

}  // namespace recurrence
}  // namespace tabrino
