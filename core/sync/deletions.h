// The schedules the user deleted here since the last sync, by UID, in
// "<table>.deleted" beside a synced table. A synced schedule that leaves the
// table for any other reason (its reminder was delivered) is acknowledged on
// the server, never deleted there: only what is listed here is. So an entry
// lost (a crash, a full disk) can only leave an event on the server, never
// take one away. Nothing is written for a table that was never synced.
#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "file_io.h"

namespace tabrino {
namespace sync {

std::string DeletionsPath(const std::string& tablePath);

// A notes file opened and locked (created when asked); null when it cannot
// be had. The window and the companion note while a sync may be taking
// notes off: the lock keeps each change whole.
std::unique_ptr<File> LockedNotes(FileSystem& fs, const std::string& path, bool create);

// Whether the table has been synced (the sync keeps its state beside it).
bool TableIsSynced(FileSystem& fs, const std::string& tablePath);

// Notes uids as deleted by the user, after they have left the table; true
// when noted (or when the table is not synced and nothing needs noting).
bool NoteDeletedHere(FileSystem& fs, const std::string& tablePath,
                     const std::vector<std::string>& uids);

// The UIDs noted so far.
std::set<std::string> ReadDeletedHere(FileSystem& fs, const std::string& tablePath);

// Takes the given UIDs off the list (a sync has dealt with them), keeping
// any noted meanwhile.
bool ForgetDeletedHere(FileSystem& fs, const std::string& tablePath,
                       const std::set<std::string>& handled);

// The same for 稍后提醒 on a synced one-time schedule, in "<table>.snoozed":
// the schedule keeps its UID and comes back at the snoozed time, and the
// sync puts a snooze alarm on its event instead of moving the event. By
// UID, the snoozed time text.
std::string SnoozesPath(const std::string& tablePath);
bool NoteSnoozedHere(FileSystem& fs, const std::string& tablePath, const std::string& uid,
                     const std::string& timeText);
std::map<std::string, std::string> ReadSnoozedHere(FileSystem& fs, const std::string& tablePath);
bool ForgetSnoozedHere(FileSystem& fs, const std::string& tablePath,
                       const std::set<std::string>& handled);

}  // namespace sync
}  // namespace tabrino
