#include "schedule_event.h"

#include "recurrence.h"
#include "text_codec.h"

namespace tabrino {

ical::ExportEvent EventOf(const Schedule& s, const std::string& uid, const SeriesZone* computer) {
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
