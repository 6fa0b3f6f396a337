// The wall clock: local and UTC time now, and UTC to local time by the
// system's time zone. Windows and POSIX siblings.
#pragma once

#include "time_text.h"

namespace tabrino {

// The local time now, to whole seconds.
DateTime LocalNow();
// The UTC time now, to whole seconds.
DateTime UtcNow();
// The local wall-clock time of a UTC moment; false when the system cannot say.
bool UtcToLocal(DateTime utc, DateTime& local);

}  // namespace tabrino
