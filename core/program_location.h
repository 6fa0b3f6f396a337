// Where the program and its table file are.
#pragma once

#include <string>

namespace tabrino {

// The directory part of a Windows path: everything before its last "\"
// (a two-byte character whose second byte is 0x5C is not a separator), or the
// empty text when there is none.
std::string DirectoryOfPath(const std::string& path);

// The directory of the running program file, without a trailing separator.
// Windows and POSIX siblings.
std::string ProgramDirectory();

// The table file beside the program.
std::string TablePath(const std::string& programDirectory);

}  // namespace tabrino
