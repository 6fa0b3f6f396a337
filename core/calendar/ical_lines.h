// The text layer of iCalendar shared by its reader and its writer: content
// lines (folding, unfolding), property syntax, TEXT escapes, UTF-8 checks and
// the DATE-TIME value's spelling.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "time_text.h"

namespace tabrino {
namespace ical {

// YYYYMMDDTHHMMSS, without a zone.
std::string DateTimeValue(DateTime t);
// The length of the UTF-8 sequence starting with b, 0 for a byte that cannot
// start one.
int Utf8Length(unsigned char b);
bool ValidUtf8(const std::string& s);
// ASCII letters upper-cased: property and parameter names are not case
// sensitive.
std::string Upper(std::string s);
std::string UnescapeText(const std::string& v);
// DATE (YYYYMMDD) or DATE-TIME (YYYYMMDDTHHMMSS[Z]).
bool ParseValue(const std::string& v, DateTime& t, bool& isDate, bool& utc);

struct Property {
    std::string name;
    std::map<std::string, std::string> params;
    std::string value;
};

// name *(";" param) ":" value; false when the line is not a property.
bool SplitProperty(const std::string& line, Property& p);

// The file's content lines with their line numbers: a line break followed
// by a space or a tab continues the line (unfolding); empty lines go. Lines
// end in CRLF, LF or a lone CR (as some programs write); the octets are
// joined before they are read as UTF-8, since a fold may fall inside a
// character.
std::vector<std::pair<int, std::string>> UnfoldLines(const std::string& text);

}  // namespace ical
}  // namespace tabrino
