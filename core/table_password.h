// The one setting the program reads: the password of the schedule table.
#pragma once

#include <string>

namespace tabrino {

// The environment variable named by kTablePasswordSetting when it is set,
// else the built-in default. Read on the first call and kept for the rest of
// the run; never logged or shown.
const std::string& TablePassword();

}  // namespace tabrino
