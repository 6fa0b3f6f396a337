// A time zone as a POSIX TZ rule ("<+01>-1<+02>,M3.5.0,M10.5.0/3", "UTC0"):
// a standard offset and, for a zone with daylight-saving time, its offset
// and the two yearly changes as "the w-th (5: last) weekday d of month m at
// a wall-clock time". That covers every zone whose rule stays the same from
// now on, which is what a repeating schedule written in another zone needs
// to be counted on that zone's own clock.
#pragma once

#include <cstdint>
#include <string>

#include "time_text.h"

namespace tabrino {

struct ZoneChange {
    int month = 1;    // 1..12
    int week = 1;     // 1..4, 5 the last
    int weekday = 0;  // 0 Sunday .. 6 Saturday, as POSIX counts
    int time = 7200;  // seconds after midnight on the clock before the change
};

struct ZoneRule {
    int standard = 0;  // seconds east of UTC
    bool hasDaylight = false;
    int daylight = 0;  // seconds east of UTC
    ZoneChange toDaylight, toStandard;
};

// The rule's POSIX text, with numeric abbreviations ("<+0530>").
std::string FormatZoneRule(const ZoneRule& rule);
// Reads a rule in the M form (J and day-number forms, and times outside a
// day, are not written by this program and are refused).
bool ParseZoneRule(const std::string& text, ZoneRule& rule);

// The UTC moment of a change in a year.
std::int64_t ChangeSecondsUtc(const ZoneChange& change, int year, int offsetBefore);

// A UTC moment as the zone's wall-clock time, and back. A wall-clock time
// that happens twice (clocks going back) is its first occurrence; one the
// zone skips (clocks going forward) is read in the offset before the change.
DateTime ZoneRuleToWall(const ZoneRule& rule, DateTime utc);
DateTime ZoneRuleToUtc(const ZoneRule& rule, DateTime wall);

// The zone a repeating schedule is counted in, as the table keeps it: the
// rule, a space and the zone's name as the calendar gave it ("UTC0 UTC").
// Empty: this computer's local time.
struct SeriesZone {
    std::string name;
    ZoneRule rule;
};
std::string FormatSeriesZone(const SeriesZone& zone);
bool ParseSeriesZone(const std::string& text, SeriesZone& zone);

}  // namespace tabrino
