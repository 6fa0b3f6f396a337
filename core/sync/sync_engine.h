// One sync of the table with a CalDAV calendar, both ways: the server side
// (CalDavCollection), the table side (schedules changed by UID), the plan
// between them (sync_plan.h) and the steps carried out, each recorded in
// the state beside the table as it succeeds. The outcome is a Result; who
// started the sync says it (the companion in words, the window's tray).
#pragma once

#include <functional>
#include <string>

#include "file_io.h"
#include "http_client.h"
#include "schedule_table.h"
#include "sync_plan.h"
#include "sync_result.h"
#include "time_text.h"
#include "zone_rule.h"

namespace tabrino {
namespace sync {

struct Request {
    // The calendar's address, or one the calendars are found from (a
    // server's, a user's): one calendar found there is taken.
    std::string url;
    bool insecure = false;  // allow plain HTTP to another computer
    bool dryRun = false;    // plan only: nothing is changed on either side
    Conflict conflict = Conflict::kKeepBoth;
};

struct Environment {
    FileSystem* fs = nullptr;
    HttpClient* http = nullptr;
    std::string tablePath;
    // Opens the table at tablePath (for reading only in a dry run, else
    // creating it when missing); false when it cannot, why set or said.
    std::function<bool(ScheduleTable& table, bool readOnly, std::string& why)> openTable;
    std::function<DateTime()> now;  // local
    std::function<DateTime()> nowUtc;
    std::function<bool(DateTime utc, DateTime& local)> utcToLocal;
    // This computer's zone, which the events it makes carry; unset or
    // false: floating times.
    std::function<bool(SeriesZone& zone)> computerZone;
    // Asked between requests: the one who started the sync wants it to stop.
    std::function<bool()> stopRequested;
};

Result Run(const Request& request, const Environment& env);

}  // namespace sync
}  // namespace tabrino
