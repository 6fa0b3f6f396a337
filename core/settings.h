// Where the program is, and the one setting it reads.
#pragma once

#include <string>

namespace tabrino {

// The directory part of a Windows path: everything before its last "\"
// (a two-byte character whose second byte is 0x5C is not a separator), or the
// empty text when there is none.
std::string DirectoryOfPath(const std::string& path);

// The directory of the running program file, without a trailing separator.
std::string ProgramDirectory();

// The password of the schedule table: the environment variable
// TABRINO_TABLE_PASSWORD when it is set, else the built-in default. Read on
// the first call and kept for the rest of the run; never logged or shown.
const std::string& TablePassword();

// The table file beside the program.
std::string TablePath(const std::string& programDirectory);

}  // namespace tabrino
