// Reads cases from standard input, one per line:
//   START|RULE|AFTER|I
// (times as YYYYMMDDTHHMMSS, I 1 for at-or-after, 0 for strictly after) and
// prints for each the next occurrence, NONE when the series has ended, or
// ERR and the reason when the rule is refused. The differential check
// compares these with python-dateutil.
#include <cstdio>
#include <iostream>
#include <string>

#include "recurrence.h"

namespace {

bool ParseTime(const std::string& s, tabrino::DateTime& out) {
    int y, mo, d, h, mi, se;
    return std::sscanf(s.c_str(), "%4d%2d%2dT%2d%2d%2d", &y, &mo, &d, &h, &mi, &se) == 6 &&
           tabrino::DateTime::FromParts(y, mo, d, h, mi, se, out);
}

}  // namespace

int main() {
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t a = line.find('|'), b = line.find('|', a + 1), c = line.find('|', b + 1);
        tabrino::recurrence::Series s;
        tabrino::DateTime after;
        if (c == std::string::npos || !ParseTime(line.substr(0, a), s.start) ||
            !ParseTime(line.substr(b + 1, c - b - 1), after)) {
            std::printf("ERR bad case\n");
            continue;
        }
        std::string error;
        if (!tabrino::recurrence::ParseRule(line.substr(a + 1, b - a - 1), s.rule, error)) {
            std::printf("ERR %s\n", error.c_str());
            continue;
        }
        s.hasRule = true;
        tabrino::DateTime next;
        if (tabrino::recurrence::NextOccurrence(s, after, line.substr(c + 1) == "1", next)) {
            std::printf("%04d%02d%02dT%02d%02d%02d\n", next.Year(), next.Month(), next.Day(),
                        next.Hour(), next.Minute(), next.Second());
        } else {
            std::printf("NONE\n");
        }
    }
    return 0;
}
