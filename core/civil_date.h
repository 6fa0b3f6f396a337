// Dates of the proleptic Gregorian calendar as day numbers: the one piece of
// calendar arithmetic that the time texts and the recurrence engine share.
#pragma once

#include <cstdint>

namespace tabrino {

// Days since 0001-01-01 (negative before it) of a civil date, and back.
std::int64_t DaysFromCivil(int year, int month, int day);
void CivilFromDays(std::int64_t days, int& year, int& month, int& day);
// 0 Monday .. 6 Sunday (0001-01-01 was a Monday).
int WeekdayOf(std::int64_t days);

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
int YearLength(int year);

}  // namespace tabrino
