// Where the program and its table file are.
#pragma once

#include <string>

namespace tabrino {

// The directory part of a Windows path: everything before its last "\"
// (a two-byte character whose second byte is 0x5C is not a separator), or the
// empty text when there is none.
std::string DirectoryOfPath(const std::string& path);

// The working directory a shortcut to target gets: target split at every
// single-byte "\" (a two-byte character is never split; an empty piece
// between adjacent separators is kept; a separator at the very end adds no
// piece), every piece but the last, each followed by "\". False when there
// are fewer than two pieces.
bool ShortcutWorkingDirectory(const std::string& target, std::string& out);

// The directory of the running program file, without a trailing separator.
// Windows and POSIX siblings.
std::string ProgramDirectory();

// The table file beside the program.
std::string TablePath(const std::string& programDirectory);

}  // namespace tabrino
