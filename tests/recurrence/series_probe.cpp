// Imports calendar files (argv[2..]) as the companion plans them at a fixed
// local moment (argv[1], YYYYMMDDTHHMMSS) in the machine's zone (TZ), then
// follows each repeating schedule as the check does when it raises it: its
// next reminders, one after the other. Prints per schedule
//   NAME|ZONE|T1,T2,...
// with ZONE the zone it is counted in ("-" for local time). The series
// check compares these with python-dateutil and zoneinfo.
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "clock.h"
#include "ical.h"
#include "import_plan.h"
#include "recurrence.h"

namespace {

std::string Stamp(tabrino::DateTime t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02dT%02d%02d%02d", t.Year(), t.Month(), t.Day(),
                  t.Hour(), t.Minute(), t.Second());
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tabrino;
    int y, mo, d, h, mi, s;
    DateTime now;
    if (argc < 3 || std::sscanf(argv[1], "%4d%2d%2dT%2d%2d%2d", &y, &mo, &d, &h, &mi, &s) != 6 ||
        !DateTime::FromParts(y, mo, d, h, mi, s, now)) {
        std::fprintf(stderr, "usage: series_probe NOW FILE.ics...\n");
        return 2;
    }
    for (int i = 2; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<ical::ImportEvent> events;
        std::vector<ical::TimeZone> zones;
        std::string error;
        if (!ical::ReadCalendar(text.str(), events, error, &zones)) {
            std::fprintf(stderr, "%s: %s\n", argv[i], error.c_str());
            return 2;
        }
        const ImportPlan plan = PlanImport(events, now, UtcToLocal, 256, zones);
        for (const std::string& r : plan.refused) std::fprintf(stderr, "refused: %s\n", r.c_str());
        for (const PlannedSchedule& p : plan.schedules) {
            SeriesZone zone;
            std::string line = p.name + "|" +
                               (p.zone.empty()                  ? std::string("-")
                                : ParseSeriesZone(p.zone, zone) ? zone.name
                                                                : "?") +
                               "|" + Stamp(p.at);
            DateTime t = p.at;
            for (int k = 1; k < 20 && !p.rule.empty(); ++k) {
                if (!recurrence::NextStoredOccurrence(p.rule, p.zone, t, false, UtcToLocal, t)) {
                    break;
                }
                line += "," + Stamp(t);
            }
            std::printf("%s\n", line.c_str());
        }
    }
    return 0;
}
