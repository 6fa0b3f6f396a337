// Changes made to an event another program wrote, line by line in its own
// text: what the change owns is written, and every other line, parameter and
// component stays byte for byte as it was (its folds and line ends too).
#pragma once

#include <string>

#include "time_text.h"

namespace tabrino {
namespace ical {

// The text with its reminders dismissed at ackUtc: each VEVENT and VTODO
// gets X-MOZ-LASTACK (as Thunderbird shares a dismissal) and each of their
// alarms ACKNOWLEDGED (RFC 9074), both at that moment, in place of any they
// had. An alarm whose trigger is later still goes off.
std::string WithAcknowledged(const std::string& text, DateTime ackUtc);

}  // namespace ical
}  // namespace tabrino
