#include "schedule_event.h"

#include "recurrence.h"
#include "text_codec.h"

namespace tabrino {

namespace {

// The UTC moment of a local time on utcToLocal's clock: the local time less
// the offset found there, tried again near a change of offset. False for a
// time the clock skips.
bool LocalToUtc(DateTime local, const recurrence::UtcToLocal& utcToLocal, DateTime& utc) {
    DateTime guess = local, back;
    for (int k = 0; k < 3; ++k) {
        if (!utcToLocal(guess, back)) return false;
        if (back == local) {
            utc = guess;
            return true;
        }
        guess = DateTime::FromSeconds(guess.Seconds() + (local.Seconds() - back.Seconds()));
    }
    return false;
}

}  // namespace

ical::ExportEvent EventOf(const Schedule& s, const std::string& uid, const SeriesZone* computer,
                          const recurrence::UtcToLocal& utcToLocal) {
    ical::ExportEvent e;
    e.uid = uid;
    e.summary = TableToUtf8OrQuestionMarks(s.name);
    e.timeText = TableToUtf8OrQuestionMarks(s.time);
    e.start = ParseTimeText(s.time);
    e.hasStart = !(e.start == EarliestDateTime());
    if (computer && s.zone.empty()) {
        e.zoned = true;
        e.zone = *computer;
    }
    recurrence::Series series;
    std::string error;
    if (!s.rule.empty() && recurrence::ParseSeries(s.rule, series, error) &&
        (s.zone.empty() || ParseSeriesZone(s.zone, e.zone))) {
        e.repeats = true;
        e.zoned = e.zoned || !s.zone.empty();
        e.seriesStart = series.start;
        if (series.hasRule) e.rrule = RuleText(series.rule, e.zoned ? &e.zone : nullptr);
        e.exdates = series.exdates;
        e.rdates = series.rdates;
    }
    DateTime utc;
    if (!e.zoned && !e.repeats && e.hasStart && utcToLocal &&
        LocalToUtc(e.start, utcToLocal, utc) && ParseSeriesZone("UTC0 UTC", e.zone)) {
        e.zoned = true;
        e.start = utc;
    }
    return e;
}

std::string RuleText(recurrence::Rule rule, const SeriesZone* zone) {
    if (!zone || !rule.hasUntil) return recurrence::FormatRule(rule);
    rule.until = ZoneRuleToUtc(zone->rule, rule.until);
    std::string text = recurrence::FormatRule(rule);
    const std::size_t at = text.find("UNTIL=");
    if (at != std::string::npos) text.insert(at + 6 + 15, "Z");
    return text;
}

}  // namespace tabrino
