/*
 * Turns dates into day numbers and back by starting years in March, which puts the leap day last,
 * and by splitting them into 400-year eras of 146097 days.
 */
#include "civil_date.h"

namespace tabrino {
namespace {

// 0000-03-01, where the 400-year eras begin, lies 306 days before 0001-01-01.
constexpr std::int64_t kEraStart = 306;

}  // namespace

std::int64_t DaysFromCivil(int year, int month, int day) {
    const std::int64_t y = year - (month <= 2 ? 1 : 0);
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    // March is month 0, and (153 * m + 2) / 5 gives the days before month m: 31 for April (m = 1),
    // 61 for May (m = 2).
    const std::int64_t doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - kEraStart;
}

void CivilFromDays(std::int64_t days, int& year, int& month, int& day) {
    const std::int64_t z = days + kEraStart;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const std::int64_t doe = z - era * 146097;
    const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const std::int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

int WeekdayOf(std::int64_t days) {
    // The remainder of a negative day is negative, hence the + 7: day -1 gives -1, then 6, a
    // Sunday.
    return static_cast<int>(((days % 7) + 7) % 7);
}

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return (month == 2 && IsLeapYear(year)) ? 29 : kDays[month - 1];
}

int YearLength(int year) {
    return IsLeapYear(year) ? 366 : 365;
}

}  // namespace tabrino
