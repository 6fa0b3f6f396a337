// A schedule as the calendar sees it: the one event an export and a sync
// write for it. The other way, events to schedules, is import_plan.h.
#pragma once

#include <string>

#include "ical.h"
#include "recurrence.h"
#include "schedule.h"

namespace tabrino {

// s as one event under uid: its name, its time, and where it repeats, its
// series (in its zone, when it is counted on one). A schedule on this
// computer's clock is written in computer's zone when one is given (so that
// another computer or a phone elsewhere reminds at the same moment); a
// one-time one without it, in UTC by utcToLocal (this computer's clock,
// given); a series without it, in floating time.
ical::ExportEvent EventOf(const Schedule& s, const std::string& uid,
                          const SeriesZone* computer = nullptr,
                          const recurrence::UtcToLocal& utcToLocal = nullptr);

// A series' rule as an event writes it: beside a start in a zone (zone
// given) its UNTIL is a moment, in UTC, as the standard wants it.
std::string RuleText(recurrence::Rule rule, const SeriesZone* zone);

}  // namespace tabrino
