// The reminder-time text of a schedule: composing it from the date box and the
// typed time of day, and reading it back leniently at check time.
// All texts are GBK byte strings; the current time is always an argument.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "civil_date.h"

namespace tabrino {

// A local wall-clock time to whole seconds, 0100-01-01 00:00:00 to
// 9999-12-31 23:59:59. Held as seconds since 0001-01-01 00:00:00 of the
// proleptic Gregorian calendar, so differences are exact integers.
class DateTime {
public:
    constexpr DateTime() = default;

    // Builds a value from its parts; false when a part is out of range
    // (nothing is carried into the next unit).
    static bool FromParts(int year, int month, int day, int hour, int minute, int second,
                          DateTime& out);
    // The value clamped into the range.
    static DateTime FromSeconds(std::int64_t seconds);

    std::int64_t Seconds() const { return seconds_; }
    int Year() const;
    int Month() const;
    int Day() const;
    int Hour() const { return static_cast<int>((seconds_ % 86400) / 3600); }
    int Minute() const { return static_cast<int>((seconds_ % 3600) / 60); }
    int Second() const { return static_cast<int>(seconds_ % 60); }

    friend bool operator==(DateTime a, DateTime b) { return a.seconds_ == b.seconds_; }
    friend bool operator!=(DateTime a, DateTime b) { return a.seconds_ != b.seconds_; }
    friend bool operator<(DateTime a, DateTime b) { return a.seconds_ < b.seconds_; }

    static const std::int64_t kMinSeconds;
    static const std::int64_t kMaxSeconds;

private:
    constexpr explicit DateTime(std::int64_t s) : seconds_(s) {}
    void Civil(int& year, int& month, int& day) const;

    std::int64_t seconds_ = 0;
};

// value in decimal, with leading zeros to width digits. (The program's
// texts are put together with this rather than printf, whose full
// implementation would add a fifth to the size of the program.)
std::string Padded(long value, int width = 0);

// 0100-01-01 00:00:00: the value of every text that does not parse.
DateTime EarliestDateTime();

// "2010年1月22日9时30分", with the time of day shortened as far as its zeros allow.
std::string FormatDateTime(DateTime value);

// The stored time text: the date part of dateValue, the typed text unchanged, "00秒".
std::string ComposeTimeText(DateTime dateValue, const std::string& typed);

// The time of day of a time text as the window's time box holds it typed:
// what follows the date, without the "00秒" the window adds ("9时30分" of
// "2027年1月8日9时30分00秒"). Empty when the text has no date part.
std::string TypedTimeOfDay(const std::string& timeText);

// The time text the main window composes for t when its date is picked and
// its time of day typed as 9时35分 (with 17秒 when the seconds are not zero,
// so it parses back to the very second).
std::string TimeTextAt(DateTime t);

// The time text of a schedule raised again `minutes` after now.
std::string SnoozeTimeText(DateTime now, int minutes);

// A reminder raised more than a minute after its time is late.
bool IsLate(DateTime due, DateTime now);
// The same by the real time that has passed: raised at the UTC moment
// utcNow, it is late when the local clock (utcToLocal) had reached due more
// than a minute before. A time the clock skipped (the hour lost when summer
// time begins) is reached as the clock jumps past it, so a reminder raised
// then is on time. Not late when the local time cannot be told.
bool IsLateAt(DateTime due, DateTime utcNow,
              const std::function<bool(DateTime utc, DateTime& local)>& utcToLocal);

// The line a late reminder shows under its sentence: "原定 12月13日 9:30",
// with the year in front of the month when it is not now's.
std::string DueLineText(DateTime due, DateTime now);

// "9时5分" for the hour and minute of now.
std::string DefaultTimeOfDayText(DateTime now);

// Full-width and a few CJK punctuation characters as their ASCII forms; a
// dangling lead byte at the end is dropped.
std::string FoldFullWidth(const std::string& text);

// The time a text stands for, or EarliestDateTime when it does not parse.
DateTime ParseTimeText(const std::string& text);

// t - now in seconds, with the one-second grace of the reminder check: t - now
// when t is later than now, t - now + 1 when it is earlier, 0 when equal.
std::int64_t TimeDifferenceSeconds(DateTime t, DateTime now);

// True from two seconds after t on.
bool IsDue(DateTime t, DateTime now);

}  // namespace tabrino
