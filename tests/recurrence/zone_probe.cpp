// Converts times through the VTIMEZONEs of a calendar file (argv[1]). Reads
// lines "TZID|YYYYMMDDTHHMMSS|L" (a wall-clock time in the zone, to UTC)
// or "...|U" (a UTC moment, to the zone's wall clock) and prints the result
// or ERR. The zone check compares these with Python's zoneinfo.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "ical.h"

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    std::ifstream in(argv[1], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::vector<tabrino::ical::ImportEvent> events;
    std::vector<tabrino::ical::TimeZone> zones;
    std::string error;
    if (!tabrino::ical::ReadCalendar(text.str(), events, error, &zones)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 2;
    }
    std::string line;
    while (std::getline(std::cin, line)) {
        const std::size_t a = line.find('|'), b = line.find('|', a + 1);
        const std::string id = line.substr(0, a);
        int y, mo, d, h, mi, s;
        tabrino::DateTime t, out;
        bool ok = b != std::string::npos &&
                  std::sscanf(line.c_str() + a + 1, "%4d%2d%2dT%2d%2d%2d", &y, &mo, &d, &h, &mi,
                              &s) == 6 &&
                  tabrino::DateTime::FromParts(y, mo, d, h, mi, s, t);
        const tabrino::ical::TimeZone* zone = nullptr;
        for (const auto& z : zones) {
            if (z.id == id) zone = &z;
        }
        ok = ok && zone &&
             (line.substr(b + 1) == "L" ? tabrino::ical::ZoneToUtc(*zone, t, out)
                                        : tabrino::ical::UtcToZone(*zone, t, out));
        if (ok) {
            std::printf("%04d%02d%02dT%02d%02d%02d\n", out.Year(), out.Month(), out.Day(),
                        out.Hour(), out.Minute(), out.Second());
        } else {
            std::printf("ERR\n");
        }
    }
    return 0;
}
