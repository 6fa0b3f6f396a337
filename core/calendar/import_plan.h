// What an iCalendar import adds: one schedule per event or to-do that is
// still ahead, at the moment it should remind, with the reasons for every
// event it leaves out. Pure planning; the table is not touched here.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "ical.h"
#include "time_text.h"

namespace tabrino {

struct PlannedSchedule {
    std::string name;  // in the table's code page
    DateTime at;       // local
    std::string uid;   // the event's UID, empty when it has none
    std::string note;  // said after the added line, e.g. that it recurs
    std::string rule;  // how it repeats (recurrence::FormatSeries), or empty
    std::string zone;  // the clock rule is counted on (FormatSeriesZone), or empty: local
};

struct ImportPlan {
    std::vector<PlannedSchedule> schedules;
    std::vector<std::string> refused;  // "VEVENT at line 12 (name): why"
    std::vector<std::string> notes;    // events taken with a change (a name cut short)
    int past = 0;
    int cancelled = 0;
    int completed = 0;  // to-dos done already
};

// utcToLocal converts UTC to local wall-clock time; nameLimit is the longest
// name in bytes (longer names are cut at a character boundary, and said).
// Times in a zone are converted through the file's VTIMEZONEs (zones).
ImportPlan PlanImport(const std::vector<ical::ImportEvent>& events, DateTime now,
                      const std::function<bool(DateTime utc, DateTime& local)>& utcToLocal,
                      std::size_t nameLimit, const std::vector<ical::TimeZone>& zones = {});

// Tabs, line breaks and other control characters as one space each run, in
// the table's code page.
std::string CleanName(const std::string& name);

}  // namespace tabrino
