#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "clock.h"

namespace tabrino {
namespace {

DateTime FromTm(const struct tm& tm) {
    DateTime t;
    DateTime::FromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        tm.tm_sec > 59 ? 59 : tm.tm_sec, t);
    return t;
}

// The rule a zone file ends with (TZif version 2 and later keep the
// zone's rule for the years after its table in its last line).
std::string FileRule(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream whole;
    whole << in.rdbuf();
    const std::string text = whole.str();
    if (text.compare(0, 4, "TZif") != 0 || text.size() < 2 || text.back() != '\n') return {};
    const std::size_t start = text.rfind('\n', text.size() - 2);
    return start == std::string::npos ? std::string()
                                      : text.substr(start + 1, text.size() - start - 2);
}

// Only what a TZID may hold unquoted.
std::string Printable(std::string name) {
    for (char& c : name) {
        if (c <= ' ' || c > '~' || c == ':' || c == ';' || c == ',' || c == '"') c = '_';
    }
    return name;
}

}  // namespace

bool ComputerZone(SeriesZone& zone) {
    const char* tz = std::getenv("TZ");
    std::string name = tz ? tz : "";
    if (!name.empty() && name[0] == ':') name.erase(0, 1);
    std::string rule;
    if (!name.empty() && name.find('/') == std::string::npos && ParseZoneRule(name, zone.rule)) {
        // A rule itself ("CST-8"): it is its own name.
        zone.name = Printable(name);
        return true;
    }
    if (!name.empty()) {
        rule = FileRule(name[0] == '/' ? name : "/usr/share/zoneinfo/" + name);
    } else {
        rule = FileRule("/etc/localtime");
        char target[512];
        const ssize_t n = readlink("/etc/localtime", target, sizeof target - 1);
        const std::string link = n > 0 ? std::string(target, static_cast<std::size_t>(n)) : "";
        const std::size_t at = link.find("zoneinfo/");
        name = at == std::string::npos ? "UTC" : link.substr(at + 9);
    }
    if (rule.empty() || !ParseZoneRule(rule, zone.rule)) return false;
    zone.name = Printable(name);
    return true;
}

DateTime LocalNow() {
    const time_t now = time(nullptr);
    struct tm tm;
    localtime_r(&now, &tm);
    return FromTm(tm);
}

DateTime UtcNow() {
    const time_t now = time(nullptr);
    struct tm tm;
    gmtime_r(&now, &tm);
    return FromTm(tm);
}

bool UtcToLocal(DateTime utc, DateTime& local) {
    struct tm tm = {};
    tm.tm_year = utc.Year() - 1900;
    tm.tm_mon = utc.Month() - 1;
    tm.tm_mday = utc.Day();
    tm.tm_hour = utc.Hour();
    tm.tm_min = utc.Minute();
    tm.tm_sec = utc.Second();
    // timegm reads the fields as UTC, where mktime would take them for local time and shift the
    // result by the zone.
    const time_t t = timegm(&tm);
    struct tm out;
    if (t == static_cast<time_t>(-1) || localtime_r(&t, &out) == nullptr) return false;
    local = FromTm(out);
    return true;
}

}  // namespace tabrino
