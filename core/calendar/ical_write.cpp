// Writing: schedules as VEVENTs with their alarm, zones as VTIMEZONEs.
#include <cstdio>
#include <functional>
#include <set>

#include "civil_date.h"
#include "ical.h"
#include "ical_lines.h"

namespace tabrino {
namespace ical {

namespace {

bool IsUtc(const SeriesZone& z) {
    return z.name == "UTC" && !z.rule.hasDaylight && z.rule.standard == 0;
}

// A UTC offset as TZOFFSETFROM and TZOFFSETTO write it: +0100, -033000.
std::string OffsetValue(int seconds) {
    char buf[16];
    const int s = seconds < 0 ? -seconds : seconds;
    if (s % 60 != 0) {
        std::snprintf(buf, sizeof buf, "%c%02d%02d%02d", seconds < 0 ? '-' : '+', s / 3600,
                      s / 60 % 60, s % 60);
    } else {
        std::snprintf(buf, sizeof buf, "%c%02d%02d", seconds < 0 ? '-' : '+', s / 3600,
                      s / 60 % 60);
    }
    return buf;
}

// A VTIMEZONE that gives the zone's rule every year (from 1970, as
// calendar programs write them).
void WriteZone(const SeriesZone& z, const std::function<void(const std::string&)>& line) {
    static const char* const kSundayFirst[] = {"SU", "MO", "TU", "WE", "TH", "FR", "SA"};
    const ZoneRule& r = z.rule;
    line("BEGIN:VTIMEZONE");
    line("TZID:" + z.name);
    auto observance = [&](const char* kind, const ZoneChange* c, int from, int to) {
        line(std::string("BEGIN:") + kind);
        DateTime onset;
        if (c) {
            onset = DateTime::FromSeconds(ChangeSecondsUtc(*c, 1970, from) + from);
        } else {
            DateTime::FromParts(1970, 1, 1, 0, 0, 0, onset);
        }
        line("DTSTART:" + DateTimeValue(onset));
        line("TZOFFSETFROM:" + OffsetValue(from));
        line("TZOFFSETTO:" + OffsetValue(to));
        if (c) {
            line("RRULE:FREQ=YEARLY;BYMONTH=" + std::to_string(c->month) +
                 ";BYDAY=" + (c->week == 5 ? std::string("-1") : std::to_string(c->week)) +
                 kSundayFirst[c->weekday]);
        }
        line(std::string("END:") + kind);
    };
    if (r.hasDaylight) {
        observance("STANDARD", &r.toStandard, r.daylight, r.standard);
        observance("DAYLIGHT", &r.toDaylight, r.standard, r.daylight);
    } else {
        observance("STANDARD", nullptr, r.standard, r.standard);
    }
    line("END:VTIMEZONE");
}

}  // namespace

std::string WriteCalendar(const std::vector<ExportEvent>& events, DateTime stampUtc) {
    std::string out;
    const std::function<void(const std::string&)> line = [&](const std::string& l) {
        out += FoldLine(l);
    };
    line("BEGIN:VCALENDAR");
    line("VERSION:2.0");
    line("PRODID:-//Morvane//Tabrino 0.2//ZH");
    line("CALSCALE:GREGORIAN");
    // Each zone once, before the events that name it.
    std::set<std::string> zonesWritten;
    for (const ExportEvent& e : events) {
        if (!e.zoned || IsUtc(e.zone)) continue;
        if (zonesWritten.insert(e.zone.name).second) WriteZone(e.zone, line);
    }
    for (const ExportEvent& e : events) {
        line("BEGIN:VEVENT");
        line("UID:" + e.uid);
        line("DTSTAMP:" + DateTimeValue(stampUtc) + "Z");
        const bool utc = e.zoned && IsUtc(e.zone);
        const std::string param = e.zoned && !utc ? ";TZID=" + e.zone.name : "";
        const std::string mark = utc ? "Z" : "";
        // A time text that does not parse stands for the earliest time there
        // is, which is what the program itself reads from it.
        if (e.repeats) {
            line("DTSTART" + param + ":" + DateTimeValue(e.seriesStart) + mark);
            if (!e.rrule.empty()) line("RRULE:" + e.rrule);
            auto dates = [&](const char* name, const std::vector<DateTime>& v) {
                if (v.empty()) return;
                std::string l = std::string(name) + param + ":";
                for (std::size_t i = 0; i < v.size(); ++i)
                    l += (i ? "," : "") + DateTimeValue(v[i]) + mark;
                line(l);
            };
            dates("EXDATE", e.exdates);
            dates("RDATE", e.rdates);
        } else if (e.hasStart) {
            line("DTSTART" + param + ":" + DateTimeValue(e.start) + mark);
        } else {
            line("DTSTART:" + DateTimeValue(EarliestDateTime()));
        }
        // A reminder is a moment, but some servers (Cyrus) refuse a timed
        // event that ends where it starts, which the standard allows: one
        // minute long.
        line("DURATION:PT1M");
        line("SUMMARY:" + EscapeText(e.summary));
        line("X-TABRINO-TIME-TEXT:" + EscapeText(e.timeText));
        line("BEGIN:VALARM");
        line("ACTION:DISPLAY");
        line("DESCRIPTION:" + EscapeText(e.summary));
        line("TRIGGER:PT0S");
        line("END:VALARM");
        line("END:VEVENT");
    }
    line("END:VCALENDAR");
    return out;
}

std::string ScheduleUid(const std::string& name, const std::string& timeText, int k) {
    // FNV-1a over the two texts and the place among equal schedules.
    std::uint64_t h = 1469598103934665603ULL;
    auto mix = [&](const std::string& s) {
        for (const char c : s) {
            h ^= static_cast<unsigned char>(c);
            h *= 1099511628211ULL;
        }
        h ^= 0xFF;
        h *= 1099511628211ULL;
    };
    mix(name);
    mix(timeText);
    mix(std::to_string(k));
    char buf[40];
    std::snprintf(buf, sizeof buf, "%016llx@tabrino", static_cast<unsigned long long>(h));
    return buf;
}

}  // namespace ical
}  // namespace tabrino
