// iCalendar (RFC 5545) as far as schedules need it: writing one event with a
// display alarm per schedule, and reading the events and to-dos of a file
// written by another program. Texts here are UTF-8.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "time_text.h"
#include "zone_rule.h"

namespace tabrino {
namespace ical {

struct ExportEvent {
    std::string uid;
    std::string summary;
    bool hasStart = false;  // false: the time text does not parse
    DateTime start;         // local floating time
    std::string timeText;   // as stored, kept in X-TABRINO-TIME-TEXT
    // A repeating schedule: DTSTART is the series' first time, followed by
    // its RRULE, EXDATE and RDATE.
    bool repeats = false;
    DateTime seriesStart;
    std::string rrule;  // empty for a series of extra dates only
    std::vector<DateTime> exdates, rdates;
    // Times on a zone's clock (the times above are that clock's, an UNTIL
    // in the rule is UTC): DTSTART and the dates carry the zone's name and
    // the calendar a VTIMEZONE built from its rule; UTC is written as UTC.
    bool zoned = false;
    SeriesZone zone;
};

// A whole VCALENDAR, CRLF line ends, lines folded at 75 octets.
std::string WriteCalendar(const std::vector<ExportEvent>& events, DateTime stampUtc);

// TEXT value escaping and line folding.
std::string EscapeText(const std::string& text);
std::string FoldLine(const std::string& line);

// How an event's start was written.
enum class TimeKind { kFloating, kUtc, kZoned, kDate };

// A DATE or DATE--TIME value as written, and how.
struct TimeValue {
    DateTime at;
    TimeKind kind = TimeKind::kFloating;
    std::string tzid;  // kZoned: the zone it is written in
};

// A VTIMEZONE: the observances (STANDARD, DAYLIGHT) of a zone, each from
// its first onset (DTSTART, in the offset before it) and again at every
// occurrence of its rule and at its RDATEs.
struct Observance {
    DateTime start;
    int offsetFrom = 0;  // seconds east of UTC
    int offsetTo = 0;
    std::string rrule;
    std::vector<DateTime> rdates;
};
// A zone's changes of offset as far as they have been worked out.
struct ZoneChanges;

struct TimeZone {
    std::string id;
    std::vector<Observance> observances;
    std::string problem;  // why it cannot be used, if it cannot
    // Worked out at the first conversion and kept (shared by copies): a
    // zone that starts in 1601, as Outlook writes them, has centuries of
    // changes, which every conversion would otherwise count again.
    mutable std::shared_ptr<ZoneChanges> changes;
};

// A wall-clock time in zone as UTC. A time the zone repeats (clocks going
// back) is its first occurrence; a time the zone skips (clocks going
// forward) is taken in the offset before the change, as Python's zoneinfo
// does for fold 0. False when the zone has no usable observance.
bool ZoneToUtc(const TimeZone& zone, DateTime local, DateTime& utc);
// A UTC moment as the zone's wall-clock time.
bool UtcToZone(const TimeZone& zone, DateTime utc, DateTime& local);
// The zone's rule from fromYear on as one POSIX-style rule: a fixed offset,
// or two changes a year that every one of the next years keeps. False when
// the zone changes its rule ahead (or has none that such a rule can say).
bool CurrentZoneRule(const TimeZone& zone, int fromYear, ZoneRule& rule);

// A DISPLAY or AUDIO alarm of an event: at a fixed moment, or some seconds
// before (negative) or after the event's start or end.
struct Alarm {
    bool absolute = false;
    TimeValue at;               // when absolute
    std::int64_t offset = 0;    // seconds, when relative
    bool relatedToEnd = false;  // RELATED=END
};

struct ImportEvent {
    int line = 0;           // where its BEGIN stands, for messages
    std::string component;  // "VEVENT" or "VTODO"
    std::string uid;
    std::string summary;
    bool hasSummary = false;
    bool hasStart = false;
    DateTime start;  // as written; see kind (a to-do's DUE)
    TimeKind kind = TimeKind::kFloating;
    std::string startTzid;
    // Where an alarm may be anchored besides the start: a VEVENT's DTEND,
    // or the start and a DURATION; a to-do's own DTSTART.
    bool hasEnd = false;
    TimeValue end;
    bool hasDuration = false;
    std::int64_t duration = 0;  // seconds
    bool hasTodoStart = false;
    TimeValue todoStart;
    bool cancelled = false;  // STATUS:CANCELLED
    bool completed = false;  // a to-do's STATUS:COMPLETED
    std::string rrule;       // empty when it does not recur
    std::vector<TimeValue> exdates, rdates;
    // This event replaces one occurrence of the recurring event with the
    // same UID (RECURRENCE-ID); the whole rest of it when thisAndFuture.
    bool hasRecurrenceId = false;
    TimeValue recurrenceId;
    bool thisAndFuture = false;
    std::vector<Alarm> alarms;
    // When its alarms were last dismissed, as UTC: the latest of its
    // alarms' ACKNOWLEDGED (RFC 9074) and the component's X-MOZ-LASTACK
    // (as Thunderbird writes it). Another program's dismissal silences
    // every reminder up to that moment.
    bool hasAcknowledged = false;
    DateTime acknowledged;
    // Snoozed until this moment, UTC: the latest of X-MOZ-SNOOZE-TIME (as
    // Thunderbird snoozes) and a snooze alarm's (RFC 9074, RELATED-TO with
    // RELTYPE=SNOOZE; not among alarms). Past its dismissal, it reminds
    // then.
    bool hasSnooze = false;
    DateTime snooze;
    std::string problem;  // why it cannot be taken exactly, if it cannot
};

// Reads the whole file: skips a UTF-8 byte-order mark, unfolds, checks that
// it is one or more well-formed VCALENDAR objects (balanced BEGIN/END,
// properties with a name and a colon, valid UTF-8) and gives their events
// and to-dos. False with a reason (and the line) when the file as a whole is
// not iCalendar.
// The file's VTIMEZONEs go to zones when it is given.
bool ReadCalendar(const std::string& text, std::vector<ImportEvent>& events, std::string& error,
                  std::vector<TimeZone>* zones = nullptr);

// A DURATION value (RFC 5545 dur-value, e.g. -PT15M, P1DT2H, P2W) in
// seconds; false when it is not one.
bool ParseDuration(const std::string& text, std::int64_t& seconds);

// The first occurrence at or after now of an event starting at start that
// repeats by rrule, by the recurrence engine (every rule part but those
// repeating more often than daily); false with a reason for other rules.
// found is false when the rule has ended.
bool NextOccurrence(DateTime start, const std::string& rrule, DateTime now, bool& found,
                    DateTime& next, std::string& error);

// A stable identifier for the k-th schedule (from 0) with this name and time
// text, the same at every export.
std::string ScheduleUid(const std::string& name, const std::string& timeText, int k);

}  // namespace ical
}  // namespace tabrino
