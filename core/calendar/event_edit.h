// Changes made to an event another program wrote, line by line in its own
// text: what the change owns is written, and every other line, parameter and
// component stays byte for byte as it was (its folds and line ends too).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "time_text.h"

namespace tabrino {
namespace ical {

// The text with its reminders dismissed at ackUtc: each VEVENT and VTODO
// gets X-MOZ-LASTACK (as Thunderbird shares a dismissal) and each of their
// alarms ACKNOWLEDGED (RFC 9074), both at that moment, in place of any they
// had. An alarm whose trigger is later still goes off.
std::string WithAcknowledged(const std::string& text, DateTime ackUtc);

// The text with its reminders snoozed until snoozeUtc, at nowUtc: each
// alarm dismissed then (as WithAcknowledged), the first of them given a UID
// (alarmUid) when it has none, a snooze alarm after it (RFC 9074: a
// DISPLAY alarm of its own UID snoozeUid at that moment, RELATED-TO the
// first by RELTYPE=SNOOZE) and X-MOZ-SNOOZE-TIME on the component (as
// Thunderbird snoozes); an earlier snooze's alarm and time give way. The
// event itself stays where it is.
std::string WithSnooze(const std::string& text, DateTime snoozeUtc, DateTime nowUtc,
                       const std::string& snoozeUid, const std::string& alarmUid);

// A change made here to a one-time schedule, as its event takes it.
struct EventChange {
    // SUMMARY, and an alarm's DESCRIPTION where it was the old summary.
    bool rename = false;
    std::string oldSummary, newSummary;  // UTF-8
    // Seconds DTSTART, DTEND, DUE and an absolute alarm move by, each in
    // its own clock (UTC, floating, its zone): the alarms' offsets from the
    // start stay, so the reminder moves by as much. A whole-day date moves
    // by whole days only.
    std::int64_t shift = 0;
    std::string timeText;  // the schedule's, for X-TABRINO-TIME-TEXT where it is
    DateTime stampUtc;     // DTSTAMP and LAST-MODIFIED are renewed to it
    // A series moved as a whole: the shift also moves its excluded and
    // extra dates, a date-time UNTIL, and the occurrences other programs
    // moved (their RECURRENCE-ID and their own times), so that each still
    // names the occurrence it replaces.
    bool series = false;
    // A new repeat: RRULE becomes rrule (none when empty), and the series'
    // EXDATE and RDATE lines give way to dates (whole lines, "EXDATE;...").
    // The shift then moves the start only; moved occurrences stay as they
    // are.
    bool newRule = false;
    std::string rrule;
    std::vector<std::string> dates;
};

// The event's text with the change made to its VEVENT or VTODO (and, for a
// series moved as a whole, to its moved occurrences), SEQUENCE one up (1
// where it had none); every other line stays byte for byte. False with why
// when the change cannot be made there (a whole-day event moved by part of
// a day, a value that does not read).
bool WithChange(const std::string& text, const EventChange& change, std::string& out,
                std::string& why);

}  // namespace ical
}  // namespace tabrino
