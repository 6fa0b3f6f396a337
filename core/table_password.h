// The one setting the program reads: the password of the schedule table.
#pragma once

#include <string>

namespace tabrino {

// The environment variable named by kTablePasswordSetting when it is set,
// else the built-in default. Read on the first call and kept for the rest of
// the run; never logged or shown.
const std::string& TablePassword();
// Wipes the kept password: the window needs it only to open the table, and
// calls this once the open has begun (the open keeps no copy).
void ForgetTablePassword();

}  // namespace tabrino
