// Where the program and its table file are.
#pragma once

#include <string>

#include "code_page.h"

namespace tabrino {

// Whether a byte begins a two-byte character in a path: the system's own
// rule. In code page 936 that is 0x81 to 0xFE; 0x80 stands alone.
using LeadByteRule = bool (*)(unsigned char);
// The rule for UTF-8 paths (the program's own on Windows): no byte of a
// character but its first can be a separator, so none needs skipping.
inline bool IsUtf8PathLeadByte(unsigned char) {
    return false;
}

// The directory part of a Windows path: everything before its last "\"
// (the second byte of a two-byte character is never a separator, whatever
// its value), or the empty text when there is none.
std::string DirectoryOfPath(const std::string& path, LeadByteRule isLeadByte = IsLeadByte936);

// The working directory a shortcut to target gets: target split at every
// single-byte "\" (a two-byte character is never split; an empty piece
// between adjacent separators is kept; a separator at the very end adds no
// piece), every piece but the last, each followed by "\". False when there
// are fewer than two pieces. Two-byte characters by the same rule as
// DirectoryOfPath: a path is the system's text.
bool ShortcutWorkingDirectory(const std::string& target, std::string& out,
                              LeadByteRule isLeadByte = IsLeadByte936);

// The directory of the running program file, without a trailing separator.
// Windows and POSIX siblings.
std::string ProgramDirectory();

// The table file beside the program (with the platform's separator).
std::string TablePath(const std::string& programDirectory);

}  // namespace tabrino
