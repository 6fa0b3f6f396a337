/*
 * Maps the fixed repeats to recurrence series and recognises them again in stored text.
 * PresetSeries holds the rules; StartPreset moves the start to the first real occurrence, and both
 * the menu's choice and an edit build new series through it. PresetOf goes the other way by
 * rebuilding each preset and comparing texts, so changing a rule in PresetSeries makes series
 * stored under the old rule read as custom.
 */
#include "repeat_presets.h"

namespace tabrino {
namespace recurrence {

bool PresetSeries(Preset preset, DateTime start, Series& s) {
    s = Series();
    s.start = start;
    s.hasRule = true;
    Rule& r = s.rule;
    const int day = start.Day();
    auto monthDays = [&] {
        // The start's day, or the month's last when it has fewer days: the
        // last of the days from the 28th to the start's day that it has.
        if (day <= 28) {
            r.byMonthDay = {day};
        } else {
            // For the 31st the days are 28, 29, 30 and 31, and position -1 takes the last one that
            // exists: the 30th in April, the 28th in a common February.
            for (int d = 28; d <= day; ++d) r.byMonthDay.push_back(d);
            r.bySetPos = {-1};
        }
    };
    switch (preset) {
    case Preset::kDaily:
        r.freq = Frequency::kDaily;
        return true;
    case Preset::kWorkdays:
        r.freq = Frequency::kWeekly;
        // The second number of each pair is the weekday, counted from Monday as 0.
        r.byDay = {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {0, 4}};
        return true;
    case Preset::kWeekly:
        r.freq = Frequency::kWeekly;
        r.byDay = {{0, WeekdayOf(DaysFromCivil(start.Year(), start.Month(), day))}};
        return true;
    case Preset::kMonthly:
        r.freq = Frequency::kMonthly;
        monthDays();
        return true;
    case Preset::kYearly:
        r.freq = Frequency::kYearly;
        r.byMonth = {start.Month()};
        monthDays();
        return true;
    default:
        return false;
    }
}

bool StartPreset(Preset preset, DateTime from, Series& s, DateTime& first) {
    if (!PresetSeries(preset, from, s) || !NextOccurrence(s, from, true, first)) return false;
    // A start the rule does not produce would still be taken for a date of
    // the series by other calendar programs.
    s.start = first;
    return true;
}

bool ChooseRepeat(Preset preset, const std::string& time, const std::string& stored,
                  std::string& newTime, std::string& newRule, const std::string& zone) {
    // A series with a zone counts as custom even if its text matches a preset, so choosing that
    // preset still rebuilds it.
    const Preset current = zone.empty() ? PresetOf(stored) : Preset::kCustom;
    if (preset == current || preset == Preset::kCustom) return false;
    const DateTime due = ParseTimeText(time);
    if (preset == Preset::kNone) {
        newTime = time;
        newRule.clear();
        return true;
    }
    Series old, s;
    std::string error;
    // The series' first time is on its own clock when it has a zone: not
    // this computer's.
    const DateTime base =
        zone.empty() && !stored.empty() && ParseSeries(stored, old, error) ? old.start : due;
    // With the old start as base, a monthly series from the 31st that is now due on 30 April keeps
    // the 31st as its day.
    DateTime first, next;
    if (!StartPreset(preset, base, s, first)) return false;
    if (!NextOccurrence(s, due, true, next)) return false;
    // An unchanged due time keeps the caller's own text instead of a reformatted one.
    newTime = next == due ? time : TimeTextAt(next);
    newRule = FormatSeries(s);
    return true;
}

bool EditRepeat(Preset chosen, const std::string& oldTime, const std::string& stored,
                const std::string& zone, const std::string& newTime, const UtcToLocal& toLocal,
                std::string& outTime, std::string& outRule, std::string& outZone) {
    const Preset current = stored.empty() ? Preset::kNone
                           : zone.empty() ? PresetOf(stored)
                                          : Preset::kCustom;
    if (chosen == Preset::kCustom) chosen = current;
    // Set before any check, so outTime holds newTime and the other two are empty when a later step
    // returns false.
    outTime = newTime;
    outRule.clear();
    outZone.clear();
    if (chosen == Preset::kNone) return true;
    const DateTime due = ParseTimeText(newTime);
    // EarliestDateTime stands for a text that gives no usable time.
    if (due == EarliestDateTime()) return false;
    const DateTime before = ParseTimeText(oldTime);
    const auto dayOf = [](DateTime t) { return t.Seconds() / 86400; };
    Series s;
    std::string error;
    // A preset's rule depends on its start date, so another day needs a new series. A custom rule
    // is not rebuilt for a date change; it goes on to the shift below.
    if (chosen != current || (current != Preset::kCustom && dayOf(due) != dayOf(before))) {
        DateTime first;
        if (!StartPreset(chosen, due, s, first)) return false;
        if (!(first == due)) outTime = TimeTextAt(first);
        outRule = FormatSeries(s);
        return true;
    }
    if (newTime == oldTime) {
        outRule = stored;
        outZone = zone;
        return true;
    }
    if (!ParseSeries(stored, s, error) || before == EarliestDateTime()) return false;
    // The change of the time of day, applied to every time of the series.
    const std::int64_t shift = due.Seconds() % 86400 - before.Seconds() % 86400;
    const auto moved = [shift](DateTime t) { return DateTime::FromSeconds(t.Seconds() + shift); };
    s.start = moved(s.start);
    for (DateTime& t : s.rdates) t = moved(t);
    // Excluded times have to move with the start, or they would no longer match the occurrences
    // they cancel; the end of the rule moves so that a later time of day does not lose the last
    // one.
    for (DateTime& t : s.exdates) t = moved(t);
    if (s.hasRule && s.rule.hasUntil) s.rule.until = moved(s.rule.until);
    const std::string text = FormatSeries(s);
    DateTime next;
    if (!NextStoredOccurrence(text, zone, due, true, toLocal, next)) return false;
    // The new date may not be one of the series, and then the text moves on to the next time that
    // is.
    if (!(next == due)) outTime = TimeTextAt(next);
    outRule = text;
    outZone = zone;
    return true;
}

Preset PresetOf(const std::string& stored) {
    if (stored.empty()) return Preset::kNone;
    Series s;
    std::string error;
    if (!ParseSeries(stored, s, error)) return Preset::kCustom;
    for (const Preset p :
         {Preset::kDaily, Preset::kWorkdays, Preset::kWeekly, Preset::kMonthly, Preset::kYearly}) {
        Series preset;
        // The whole text must match, so a series that FormatSeries would write differently from
        // the plain preset is custom.
        if (PresetSeries(p, s.start, preset) && FormatSeries(preset) == stored) return p;
    }
    return Preset::kCustom;
}

const char* PresetLabel(Preset preset) {
    switch (preset) {
    case Preset::kNone:
        return "";
    case Preset::kDaily:
        return "每天";
    case Preset::kWorkdays:
        return "工作日";
    case Preset::kWeekly:
        return "每周";
    case Preset::kMonthly:
        return "每月";
    case Preset::kYearly:
        return "每年";
    case Preset::kCustom:
        return "自定义";
    }
    return "";
}

}  // namespace recurrence
}  // namespace tabrino
