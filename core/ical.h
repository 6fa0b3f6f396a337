// iCalendar (RFC 5545) as far as schedules need it: writing one event with a
// display alarm per schedule, and reading the events and to-dos of a file
// written by another program. Texts here are UTF-8.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "time_text.h"

namespace tabrino {
namespace ical {

struct ExportEvent {
    std::string uid;
    std::string summary;
    bool hasStart = false;  // false: the time text does not parse
    DateTime start;         // local floating time
    std::string timeText;   // as stored, kept in X-TABRINO-TIME-TEXT
};

// A whole VCALENDAR, CRLF line ends, lines folded at 75 octets.
std::string WriteCalendar(const std::vector<ExportEvent>& events, DateTime stampUtc);

// TEXT value escaping and line folding.
std::string EscapeText(const std::string& text);
std::string FoldLine(const std::string& line);

// How an event's start was written.
enum class TimeKind { kFloating, kUtc, kZoned, kDate };

struct ImportEvent {
    int line = 0;           // where its BEGIN stands, for messages
    std::string component;  // "VEVENT" or "VTODO"
    std::string summary;
    bool hasSummary = false;
    bool hasStart = false;
    DateTime start;  // as written; see kind
    TimeKind kind = TimeKind::kFloating;
    std::string rrule;    // empty when it does not recur
    std::string problem;  // why its start could not be read, if it could not
};

// Reads the whole file: unfolds, checks that it is one well-formed VCALENDAR
// (balanced BEGIN/END, properties with a name and a colon, valid UTF-8) and
// gives its events and to-dos. False with a reason (and the line) when the
// file as a whole is not iCalendar.
bool ReadCalendar(const std::string& text, std::vector<ImportEvent>& events, std::string& error);

// The first occurrence of a recurring event at or after now. Understands
// FREQ (DAILY, WEEKLY, MONTHLY, YEARLY), INTERVAL, COUNT and UNTIL; false with
// a reason for other rules. found is false when the rule has ended.
bool NextOccurrence(DateTime start, const std::string& rrule, DateTime now, bool& found,
                    DateTime& next, std::string& error);

// A stable identifier for the k-th schedule (from 0) with this name and time
// text, the same at every export.
std::string ScheduleUid(const std::string& name, const std::string& timeText, int k);

}  // namespace ical
}  // namespace tabrino
