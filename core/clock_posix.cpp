/*
 * Passes between time_t and DateTime through struct tm, whose years count from 1900 and months
 * from 0.
 */
#include <time.h>

#include "clock.h"

namespace tabrino {
namespace {

DateTime FromTm(const struct tm& tm) {
    DateTime t;
    DateTime::FromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                        tm.tm_sec > 59 ? 59 : tm.tm_sec, t);
    return t;
}

}  // namespace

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
