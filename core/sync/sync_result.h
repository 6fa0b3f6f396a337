// What one sync did, as a value: its counts, the copies it kept, the events
// it left alone, and when it failed, of what kind. The companion prints it
// in words; the window reads it as one line of JSON (EncodeResult), so what
// the tray says never depends on how a message is worded.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "sync_plan.h"

namespace tabrino {
namespace sync {

enum class Failure {
    kNone,
    kSettings,          // the options or settings do not make a sync
    kInsecureAddress,   // plain HTTP to another computer
    kNoPassword,        // none given, kept or typed
    kNoCalendar,        // the address holds no calendar
    kSeveralCalendars,  // it holds several: calendars lists them
    kUnreachable,       // no answer, or none that makes sense
    kLoginRefused,      // HTTP 401
    kHttpStatus,        // another refusal: status says which
    kTable,             // the table (or the sync's state beside it) refused
    kAnotherSync,       // another sync of this table is under way
    kStopped,           // asked to stop; the next sync finishes it
};

// A schedule kept as one of its own because both sides changed it.
struct KeptCopy {
    std::string name, time;  // the table's code page
};

// An event of the server's left as it is, told this time.
struct LeftAloneNote {
    std::string href, why;
};

// A step a dry run would take.
struct PlannedStep {
    Step step = Step::kRecord;
    std::string what;  // the schedule's name, or the resource's path
    std::string why;
};

struct Result {
    Failure failure = Failure::kNone;
    long status = 0;     // kHttpStatus
    std::string detail;  // the reason in the companion's words, in English
    int sent = 0, received = 0, deletedHere = 0, deletedThere = 0, conflicts = 0;
    int leftAlone = 0;
    int acknowledged = 0;  // events whose reminder was dismissed on the server
    int retry = 0;         // changed by someone else meanwhile: the next sync takes them
    std::vector<KeptCopy> copies;
    std::vector<LeftAloneNote> leftAloneNotes;
    // kSeveralCalendars: {URL, name} of each.
    std::vector<std::pair<std::string, std::string>> calendars;
    bool dryRun = false;
    std::vector<PlannedStep> planned;
    std::string url;  // the calendar synced, once known
    // It came to the end of its steps, so the counts are whole, though it
    // may have been stopped or a write refused.
    bool ran = false;

    bool ok() const { return failure == Failure::kNone; }
};

// The line a result stands on begins with this, so that it is found among
// whatever else the output holds.
extern const char kResultTag[];

// A step's name in the JSON ("delete-there").
const char* StepName(Step s);

// The kind's name in the JSON ("login-refused"), and back.
const char* FailureName(Failure f);
bool FailureFromName(const std::string& name, Failure& f);

// The result as one line of JSON (no line break inside); texts are written
// as UTF-8, converted from the table's code page.
std::string EncodeResult(const Result& r);
// The first line of output that is such a result; false when there is none
// or it does not read (texts come back in the table's code page).
bool DecodeResult(const std::string& output, Result& r);

}  // namespace sync
}  // namespace tabrino
