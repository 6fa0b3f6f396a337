// The repeats the window's menu "重复" and the companion's --repeat offer,
// as series of the recurrence engine, with the words the list shows for them.
#pragma once

#include <string>

#include "recurrence.h"

namespace tabrino {
namespace recurrence {

// The repeats the window offers. kCustom is any other rule (from the
// companion or an import).
enum class Preset { kNone, kDaily, kWorkdays, kWeekly, kMonthly, kYearly, kCustom };
// The series of a preset from start: every day; Monday to Friday; every
// week on start's weekday; every month on start's day (a month without that
// day on its last day); every year on start's month and day (the 29th of
// February on the 28th in other years). kNone and kCustom give false.
bool PresetSeries(Preset preset, DateTime start, Series& series);
// A new series of a preset from `from` that begins at its first occurrence
// at or after `from` (工作日 from a Saturday begins on the Monday); that
// occurrence in first. False for kNone and kCustom.
bool StartPreset(Preset preset, DateTime from, Series& series, DateTime& first);
// What choosing `preset` in the window's menu "重复" makes of a schedule
// stored with this time text and series (empty for none). False when it
// changes nothing: the schedule repeats so already. Otherwise the new series
// is built from the series' own first time (its day of month, its date),
// never from the time text a series has moved on to, and the schedule is
// next due at its first occurrence at or after its time text; kNone keeps
// the time text and drops the series. A series counted in another zone
// (zone not empty) is none of the presets; a preset chosen for it starts
// from its next local time.
bool ChooseRepeat(Preset preset, const std::string& time, const std::string& stored,
                  std::string& newTime, std::string& newRule,
                  const std::string& zone = std::string());
// What an edit of a schedule makes of its series: it was due at oldTime
// with the stored series and zone (empty: none, local), and is given
// newTime (which reads as a time) and the repeat chosen (kCustom: the
// series it has, kept). The schedule's time text, series and zone after the
// edit; false when the series kept has no time left from newTime on.
//  - kNone: newTime, no series.
//  - another preset than the one it has: that preset from newTime.
//  - the repeat it has, newTime unchanged: all as it was.
//  - the preset it has on another date: that preset from newTime (每周
//    moved to a Wednesday is weekly on Wednesdays).
//  - otherwise (a new time of day; a custom rule on another date): the
//    whole series moved by the change of the time of day, due at its first
//    time from newTime on, on its own clock.
bool EditRepeat(Preset chosen, const std::string& oldTime, const std::string& stored,
                const std::string& zone, const std::string& newTime, const UtcToLocal& toLocal,
                std::string& outTime, std::string& outRule, std::string& outZone);

// Which preset a stored series is (kNone for an empty text).
Preset PresetOf(const std::string& stored);
// The preset's word as the window shows it: "每天" and so on ("" for none,
// "自定义" for a custom rule).
const char* PresetLabel(Preset preset);

}  // namespace recurrence
}  // namespace tabrino
