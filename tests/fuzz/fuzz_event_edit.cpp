// Any bytes as the text a calendar server gives for an event: the sync's
// changes to it (a dismissal, a snooze, a rename and a new time) never fail
// unsafely, and a dismissal made twice is the dismissal made once.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "event_edit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tabrino;
    const std::string text(reinterpret_cast<const char*>(data), size);
    DateTime now, later;
    if (!DateTime::FromParts(2027, 1, 20, 8, 45, 0, now) ||
        !DateTime::FromParts(2027, 1, 20, 8, 50, 0, later)) {
        std::abort();
    }
    const std::string once = ical::WithAcknowledged(text, now);
    if (ical::WithAcknowledged(once, now) != once) std::abort();
    ical::WithSnooze(text, later, now, "s", "a");
    ical::EventChange change;
    change.rename = true;
    change.oldSummary = "x";
    change.newSummary = "y";
    change.shift = 86400;
    change.timeText = "t";
    change.stampUtc = now;
    std::string out, why;
    ical::WithChange(text, change, out, why);
    return 0;
}
