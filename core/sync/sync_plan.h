// What one sync with a calendar server does: a three-way comparison of the
// table's schedules, the state of the last sync and what the server holds
// now, schedule by schedule (by UID). Pure: no HTTP, no iCalendar, no
// files; the caller lists the server, reads its events as schedules and
// carries out the steps, recording each one as it succeeds.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

#include "schedule.h"
#include "time_text.h"

namespace tabrino {
namespace sync {

// A schedule as it was when it was last synced.
struct Synced {
    std::string href;    // its resource on the server
    std::string etag;    // the resource's ETag then
    std::string digest;  // Digest() of the schedule then
    // The event does not remind (Remote::silenced, as written or seen):
    // its schedule left the table here and is not taken again while the
    // event stays as it is.
    std::string silenced;
    // A repeating schedule's time text then: moved on since, it reminded
    // here, and the server is told.
    std::string time;
    // A repeating schedule's snooze (its snoozed occurrence, a one-time
    // schedule of SnoozeUidOf(uid) here) as both sides had it then: its
    // time text, empty for none.
    std::string snoozed = std::string();
};
// By UID.
using State = std::map<std::string, Synced>;

// What the server holds: one resource, read as a schedule (its uid the
// event's UID) when this program can keep it exactly, else why not.
struct Remote {
    std::string href, etag;
    bool keepable = true;
    Schedule schedule;
    std::string why;
    // A resource whose ETag is the one of the last sync is not fetched
    // again: its digest is the state's, and schedule holds its uid only.
    std::string digest;
    // The server will not remind of it, and says so: its reminder was
    // dismissed (the moment, UTC, as the event gives it), it was
    // cancelled ("cancelled"), or its one time is over ("over", schedule
    // at that time). Empty when it still reminds.
    std::string silenced;
    // A repeating event's occurrences are dismissed up to this local
    // moment; EarliestDateTime() when none are.
    DateTime ackedUntil = EarliestDateTime();
    // A repeating event snoozed and not dismissed since: the local time
    // text it reminds again at, besides its series. Empty for none.
    std::string snoozed = std::string();
};

enum class Step {
    kSend,         // create the schedule on the server (If-None-Match: *)
    kChangeThere,  // write it over the server's (If-Match: etag)
    kDeleteThere,  // delete it on the server (If-Match: etag)
    kTake,         // add the server's schedule to the table
    kChangeHere,   // replace the table's schedule with the server's
    kDeleteHere,   // remove it from the table
    kKeepCopy,     // changed on both sides: the table's version, kept as a
                   // schedule of its own under a new UID (and sent)
    kRecord,       // the same on both sides: only the state is written
    kForget,       // gone on both sides: the state entry goes
    kLeaveAlone,   // the server's event cannot be kept here: left as it is
    kAcknowledge,  // reminded here: the server's event is marked dismissed
                   // (If-Match: etag), never deleted
    kSilenceHere,  // the server's event dismissed or cancelled elsewhere:
                   // its schedule leaves the table, the event stays
    kSnoozeThere,  // snoozed here: a snooze alarm on the server's event
                   // (If-Match: etag), which stays where it is; the
                   // schedule is the one snoozed (a series' snoozed
                   // occurrence for the series' event)
    kSnoozeHere,   // a series snoozed elsewhere: its snooze, a one-time
                   // schedule here (the schedule) beside the series
    kSnoozeGone,   // a series' snooze dismissed elsewhere: it leaves the
                   // table here (the schedule), the series stays
};

struct Action {
    Step step;
    std::string uid;
    Schedule schedule;  // what is sent, taken or kept
    std::string href;   // the server's resource (for kSend the one to make)
    std::string etag;   // the ETag the write is conditional on
    std::string why;    // kLeaveAlone
    // kRecord, kSilenceHere: the server's event will not remind
    // (Remote::silenced), and the state keeps that.
    std::string silenced;
};

// 64-bit FNV-1a of bytes as 16 hex digits: a digest to notice a change or
// a torn write by, not a secret.
std::string Fnv64Hex(const std::string& bytes);

// What makes a schedule a change worth syncing: its name, its series and
// zone, and (for a one-time schedule) its time. A repeating schedule moving
// on to its next time is not a change of the series.
std::string Digest(const Schedule& s);

// The resource a new schedule gets: "<UID>.ics" in the collection, its UID
// made safe for a path.
std::string ResourceName(const std::string& uid);

// What becomes of a schedule changed on both sides since the last sync.
enum class Conflict {
    kKeepBoth,    // the server's taken, the table's kept as a schedule of its own
    kServerWins,  // the server's taken, the table's change dropped
    kTableWins,   // the table's written over the server's
};

// What the user did here that the table alone does not tell (noted beside
// it, see deletions.h): the UIDs deleted (only those are deleted on the
// server; any other synced schedule that left the table reminded, and its
// event is marked dismissed), and the ones snoozed, by UID, to the time
// text they were snoozed to (the event gets a snooze alarm and stays where
// it is).
struct HereNotes {
    std::set<std::string> deleted;
    std::map<std::string, std::string> snoozed;
};

// The steps, in an order that can be carried out one by one: everything
// that only reads the server's state first, sends last.
std::vector<Action> Plan(const std::vector<Schedule>& local, const State& last,
                         const std::vector<Remote>& remote, Conflict conflict = Conflict::kKeepBoth,
                         const HereNotes& notes = {});

}  // namespace sync
}  // namespace tabrino
