// The wall clock: local and UTC time now, and UTC to local time by the
// system's time zone. Windows and POSIX siblings.
#pragma once

#include "time_text.h"
#include "zone_rule.h"

namespace tabrino {

// The local time now, to whole seconds.
DateTime LocalNow();
// The UTC time now, to whole seconds.
DateTime UtcNow();
// The local wall-clock time of a UTC moment; false when the system cannot say.
bool UtcToLocal(DateTime utc, DateTime& local);
// This computer's time zone as a rule that holds from now on, with its name
// (printable ASCII, as a calendar's TZID can carry it unquoted); false when
// the system gives no such rule (a zone whose dates change every year).
bool ComputerZone(SeriesZone& zone);

}  // namespace tabrino
