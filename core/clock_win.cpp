#include <windows.h>

#include "clock.h"

namespace tabrino {
namespace {

DateTime FromSystemTime(const SYSTEMTIME& st) {
    DateTime t;
    DateTime::FromParts(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, t);
    return t;
}

// A change as the system gives it (the w-th weekday of a month, at a time
// on the clock before it); false for a change on a fixed date.
bool ChangeOf(const SYSTEMTIME& st, ZoneChange& c) {
    if (st.wYear != 0 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 || st.wDay > 5 ||
        st.wDayOfWeek > 6) {
        return false;
    }
    c.month = st.wMonth;
    c.week = st.wDay;
    c.weekday = st.wDayOfWeek;
    c.time = st.wHour * 3600 + st.wMinute * 60 + st.wSecond;
    return true;
}

}  // namespace

bool ComputerZone(SeriesZone& zone) {
    DYNAMIC_TIME_ZONE_INFORMATION info = {};
    if (GetDynamicTimeZoneInformation(&info) == TIME_ZONE_ID_INVALID) return false;
    ZoneRule rule;
    rule.standard = -(info.Bias + info.StandardBias) * 60;
    rule.hasDaylight = info.DaylightDate.wMonth != 0 && info.DaylightBias != info.StandardBias;
    if (rule.hasDaylight) {
        rule.daylight = -(info.Bias + info.DaylightBias) * 60;
        if (!ChangeOf(info.DaylightDate, rule.toDaylight) ||
            !ChangeOf(info.StandardDate, rule.toStandard)) {
            return false;
        }
    }
    // The zone's key name ("China Standard Time"), as Outlook writes its
    // TZIDs; the VTIMEZONE beside it says what it means.
    std::string name;
    for (const WCHAR* c = info.TimeZoneKeyName; *c; ++c) {
        const bool plain =
            *c > L' ' && *c <= L'~' && *c != L':' && *c != L';' && *c != L',' && *c != L'"';
        name += plain || *c == L' ' ? static_cast<char>(*c) : '_';
    }
    if (name.empty()) name = rule.hasDaylight ? "Local" : FormatZoneRule(rule);
    zone.name = name;
    zone.rule = rule;
    return true;
}

DateTime LocalNow() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return FromSystemTime(st);
}

DateTime UtcNow() {
    SYSTEMTIME st;
    GetSystemTime(&st);
    return FromSystemTime(st);
}

bool UtcToLocal(DateTime utc, DateTime& local) {
    // The third member is the weekday, standing before the day; it is left 0, like the
    // milliseconds at the end.
    const SYSTEMTIME u = {static_cast<WORD>(utc.Year()),
                          static_cast<WORD>(utc.Month()),
                          0,
                          static_cast<WORD>(utc.Day()),
                          static_cast<WORD>(utc.Hour()),
                          static_cast<WORD>(utc.Minute()),
                          static_cast<WORD>(utc.Second()),
                          0};
    SYSTEMTIME l;
    // The null zone means the system's current one. On failure local keeps its old value.
    if (!SystemTimeToTzSpecificLocalTime(nullptr, &u, &l)) return false;
    local = FromSystemTime(l);
    return true;
}

}  // namespace tabrino
