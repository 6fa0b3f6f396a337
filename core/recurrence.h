// Repeating schedules: RFC 5545 recurrence rules (FREQ DAILY, WEEKLY,
// MONTHLY, YEARLY with INTERVAL, COUNT, UNTIL, BYMONTH, BYWEEKNO, BYYEARDAY,
// BYMONTHDAY, BYDAY, BYSETPOS, WKST) with extra and excluded dates, and the
// first occurrence after a given moment. All times are local wall-clock
// times; every occurrence has the time of day of the series' start.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "time_text.h"
#include "zone_rule.h"

namespace tabrino {
namespace recurrence {

enum class Frequency { kDaily, kWeekly, kMonthly, kYearly };

// A BYDAY entry: weekday 0 (Monday) to 6 (Sunday), and its ordinal within
// the month or year (1 the first, -1 the last; 0 every such weekday).
struct WeekdayNum {
    int ordinal = 0;
    int weekday = 0;
    bool operator==(const WeekdayNum& o) const {
        return ordinal == o.ordinal && weekday == o.weekday;
    }
};

struct Rule {
    Frequency freq = Frequency::kDaily;
    int interval = 1;
    long count = 0;  // 0: no COUNT
    bool hasUntil = false;
    DateTime until;  // local; occurrences after it do not happen
    std::vector<int> byMonth, byWeekNo, byYearDay, byMonthDay, bySetPos;
    std::vector<WeekdayNum> byDay;
    int weekStart = 0;  // WKST, 0 Monday
};

// An iCalendar DATE (YYYYMMDD) or DATE-TIME (YYYYMMDDTHHMMSS, Z for UTC)
// value; false when it is neither.
bool ParseDateValue(const std::string& text, DateTime& out, bool& isDate, bool& utc);

// Converts a UTC moment to local time; false when it has none.
using UtcToLocal = std::function<bool(DateTime utc, DateTime& local)>;

// Reads an RRULE value ("FREQ=WEEKLY;BYDAY=MO,WE"). An UNTIL in UTC is
// converted with utcToLocal (taken as written when none is given). False
// with a reason, in English, for a rule this program does not follow
// (repeating more often than daily, BYHOUR and the like) or that breaks
// the standard's rules.
bool ParseRule(const std::string& text, Rule& rule, std::string& error,
               const UtcToLocal& utcToLocal = {});
// The rule's text in a fixed order, UNTIL as a local time; ParseRule reads
// it back to the same rule.
std::string FormatRule(const Rule& rule);

// A repeating schedule: its first time, its rule (if any), extra dates and
// excluded dates.
struct Series {
    DateTime start;
    bool hasRule = false;
    Rule rule;
    std::vector<DateTime> rdates;
    std::vector<DateTime> exdates;
};

// A series as the table stores it with its schedule: its first time, its
// rule, and its extra and excluded dates, as
//   "20270105T090000 FREQ=WEEKLY;BYDAY=TU EXDATE=20270112T090000 RDATE=..."
// The stored time text says when it is next due; this says how it goes on.
std::string FormatSeries(const Series& series);
bool ParseSeries(const std::string& text, Series& series, std::string& error);

// The first occurrence of series later than after (at or later with
// inclusive); false when there is none (the series has ended). As in the
// common implementations, the start itself is an occurrence only when the
// rule produces it, and COUNT counts occurrences from the start on.
bool NextOccurrence(const Series& series, DateTime after, bool inclusive, DateTime& next);

// The same for a series counted on a zone's clock (zone null: on this
// computer's): each occurrence is converted to local time with toLocal, and
// the first whose local time is later than after (at or later with
// inclusive) is next, in local time.
bool NextLocalOccurrence(const Series& series, const SeriesZone* zone, DateTime after,
                         bool inclusive, const UtcToLocal& toLocal, DateTime& next);

// The same for a series as the table keeps it: its text and its zone's
// (empty: local). False when it has ended or does not read.
bool NextStoredOccurrence(const std::string& series, const std::string& zone, DateTime after,
                          bool inclusive, const UtcToLocal& toLocal, DateTime& next);

}  // namespace recurrence
}  // namespace tabrino
