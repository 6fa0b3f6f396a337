// Text between the table's code page (GBK, code page 936, whatever the
// system's is) and UTF-8 or the console. Windows and POSIX siblings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tabrino {

// False when a character has no counterpart in the other encoding; nothing
// is ever replaced by a question mark.
bool TableToUtf8(const std::string& in, std::string& out);
bool Utf8ToTable(const std::string& in, std::string& out);
// The code point of the UTF-8 character at `at`, and its length in bytes
// (cut at the text's end); bytes that are no character's are read as they
// come, each its own.
std::uint32_t Utf8CodePointAt(const std::string& utf8, std::size_t at, std::size_t& length);
// Table text as UTF-8, "?" for each character that has none.
std::string TableToUtf8OrQuestionMarks(const std::string& in);
// Table text as the console shows it (its code page on Windows, UTF-8
// elsewhere); what cannot be shown is shown as "?".
std::string TableToConsole(const std::string& in);

}  // namespace tabrino
