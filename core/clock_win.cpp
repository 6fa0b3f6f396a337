/*
 * Fills a SYSTEMTIME from the system's clocks and builds a DateTime from its fields, dropping the
 * milliseconds.
 */
#include <windows.h>

#include "clock.h"

namespace tabrino {
namespace {

DateTime FromSystemTime(const SYSTEMTIME& st) {
    DateTime t;
    DateTime::FromParts(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond, t);
    return t;
}

}  // namespace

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
