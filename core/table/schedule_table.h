// The schedule table: the one password-protected record file, seen as the
// schedules it holds, with a current position over its records in the manner
// of a classic record file. Every change is on disk before the changing call
// returns; reads are served from memory and never write. The table seals and
// opens the records (their deleted marks, the upgrade of an old file); the
// file itself (its lock, its journal, its change marker) is the pager's,
// TableFile, which deals in sealed blobs only; the bytes are table_format's;
// TABLE_FORMAT.md describes both.
//
// Other programs may change the same file meanwhile: every change is made
// under an exclusive lock on the file, after reading what the file holds now,
// and GoToFirstRecord picks up another program's changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "background_job.h"
#include "file_io.h"
#include "schedule.h"
#include "table_file.h"
#include "table_format.h"

namespace tabrino {

// The name of field 1, as ReadField accepts it.
extern const char kNameFieldName[];

// What a change aimed at one schedule did.
enum class ChangeOutcome {
    kDone,
    kGone,    // no such schedule any more (raised, or removed by another program)
    kFailed,  // the table refused the change; LastError says why
};

class ScheduleTable {
public:
    static constexpr std::uint16_t kNameWidth = table_format::kNameWidth;
    static constexpr std::uint16_t kTimeWidth = table_format::kTimeWidth;
    static constexpr std::uint32_t kDefaultIterations = table_format::kDefaultIterations;
    // The longest identity, zone and series text a schedule can keep, in
    // bytes: what the table holds is all that other parts need of its format.
    static constexpr std::size_t kUidLimit = table_format::kUidLimit;
    static constexpr std::size_t kZoneLimit = table_format::kZoneLimit;
    static constexpr std::size_t kSeriesLimit = table_format::kSeriesLimit;

    explicit ScheduleTable(FileSystem& fs = RealFileSystem());
    ~ScheduleTable();
    ScheduleTable(const ScheduleTable&) = delete;
    ScheduleTable& operator=(const ScheduleTable&) = delete;

    // Writes an empty table at path when no file has that name. It is
    // written under a name of its own and then given the table's name in a
    // step that fails when that name is taken, so a file another program
    // made meanwhile (perhaps already holding schedules) is never replaced:
    // false then, and the caller opens that one. No table is opened, and
    // one that was open stays open.
    bool CreateTableFile(const std::string& path, const std::string& password,
                         std::uint32_t iterations = kDefaultIterations);
    // Opens the table at path; on false no table is open. Either way the
    // open writes nothing: a file that needs repair (cut short, or left with
    // an unfinished change) is read as it will be after the repair, which
    // the next change makes. readOnly opens it for reading only (a file on a
    // medium or with rights that allow no writing); every change then fails
    // with TableError::kReadOnly.
    bool OpenTable(const std::string& path, const std::string& password, bool readOnly = false);
    // The same open in two halves, so that the slow key derivation need not
    // hold up the caller: the file is opened and its header read now, the
    // key derived on another thread, and `derived` (if given) called from
    // that thread once it is done. The open is finished by FinishOpenTable,
    // or by the first operation that needs the table, which waits for the
    // key if it must. False when the file is refused before any derivation.
    bool BeginOpenTable(const std::string& path, const std::string& password,
                        std::function<void()> derived = nullptr, bool readOnly = false);
    // Waits for a begun open and finishes it; true when the table is open.
    bool FinishOpenTable();
    // Whether a table is open; finishes a begun open first.
    bool IsOpen() { return FinishOpenTable(); }

    // Also reads the changes other programs have made since the last look.
    void GoToFirstRecord();
    std::int64_t RecordCount();
    bool SkipRecords(std::int64_t n = 1);
    bool GoToRecord(std::int64_t n);
    bool AddRecord(const std::string& name, const std::string& time);
    // Adds every record of rows behind the last one in one change: all of
    // them are in the table when this gives true, none when it gives false
    // (the file is then as it was). plan, when given, is called under the
    // change's lock with the records the file holds at that moment and
    // gives the rows to add (to leave out what is there already); *added
    // tells how many were added. The position goes to the last new record.
    bool AddRecords(
        const std::vector<Schedule>& rows, std::size_t* added = nullptr,
        const std::function<std::vector<Schedule>(const std::vector<Schedule>& current)>& plan =
            nullptr);
    // What one change makes of the schedules the file holds: some of them
    // (by their place in current) replaced, keeping their identity, and
    // new ones added behind the last.
    struct Merge {
        std::vector<std::pair<std::size_t, Schedule>> replace;
        std::vector<Schedule> add;
    };
    // AddRecords with replacements: all of it in one journal, or none.
    bool MergeRecords(const std::function<Merge(const std::vector<Schedule>& current)>& plan);
    std::string ReadField(int field);
    std::string ReadField(const std::string& fieldName);
    // How the record at the position repeats (recurrence::FormatSeries), or
    // empty; kept behind the time text in field 2, which ReadField does not
    // show.
    std::string ReadRule();
    // Scans forward from the position for the first record that satisfies
    // condition (which may call ReadField); leaves the position on it, or
    // where it was when none does.
    bool FindRecord(const std::function<bool()>& condition);
    bool DeleteCurrentRecord();
    bool PurgeDeletedRecords();

    // The schedules as the last look at the file gave them (GoToFirstRecord
    // or a change), in the table's order; records an earlier build marked
    // deleted without purging them are no schedules. Empty when no table is
    // open.
    const std::vector<Schedule>& Records();
    // The first schedule with key's name and time text or, for a key with a
    // series, failing that the first with its name and series (the check
    // moves a due series on to its next time, keeping its series); null
    // when there is none.
    const Schedule* Find(const Schedule& key);
    // Removes the first record with this name and time text from the file,
    // in one change (marked and purged together). True when it is gone, also
    // when another program had removed it already. The position goes to 1.
    bool Remove(const std::string& name, const std::string& time);
    // Gives the first record with this name and time text a new time text
    // and rule, at its place and in one change (a crash leaves the old or
    // the new one): a repeating schedule moving on to its next time, or a
    // rule set or taken away. A rule makes the table one of version 3 first.
    // True when done, false when the record is gone or the change failed.
    bool Replace(const std::string& name, const std::string& time, const std::string& newTime,
                 const std::string& newRule);

    // The same two aimed at the schedule the user picked, as Find finds it
    // under the change's lock. kGone when none is there any more.
    ChangeOutcome RemoveSchedule(const Schedule& key);
    ChangeOutcome ReplaceSchedule(const Schedule& key, const std::string& newTime,
                                  const std::string& newRule);
    // Gives the schedule the user picked (as Find finds it) the edited
    // name, time text, series and zone, at its place and in one change; its
    // identity stays. kGone when none is there any more.
    ChangeOutcome EditSchedule(const Schedule& key, const Schedule& edited);

    // A schedule sealed under the open table's keys, to be kept outside the
    // table for a while (a reminder that could not go back into it at
    // exit), and opened again; such a blob is sealed as no record of the
    // table can be, so it is never taken for one. Empty, or false, when no
    // table is open or the blob is not one of this table's.
    std::vector<std::uint8_t> SealAside(const Schedule& s);
    bool OpenAside(const std::uint8_t* bytes, std::size_t size, Schedule& s);

    // Protects the table with another password from now on, in one change:
    // a crash leaves the table under the old password or under the new one,
    // never a mix. Other programs that have it open with the old password
    // can change it no more. False with the reason when it was not done.
    bool Rekey(const std::string& newPassword);

    // Moves on whenever Records() may have changed (an open, a change, another
    // program's change picked up): a view built at the same count is still
    // the table's.
    std::uint64_t Changes() const { return changes_; }

    std::int64_t Position() const { return position_; }
    // Whether the record at the position carries the deleted mark.
    bool IsCurrentRecordDeleted();
    // Opened where the file system has no byte-range locks: read without a
    // lock, and no change can be made (see TableFile::unlocked).
    bool ReadsWithoutLock() { return IsOpen() && file_->unlocked(); }
    // Why the last open or change that gave false failed.
    TableError LastError() const { return error_; }

    // The open found the file cut short and took its whole records; before
    // the first change lowers its count, its bytes are kept beside it
    // (KeepDamagedCopy does that at once). The copy's path, once kept.
    bool OpenedCut();
    std::string KeepDamagedCopy();
    // Finishes what an open found unfinished (a pending journal, the count
    // of a cut file, its copy first) without any other change.
    bool Repair();
    std::string DamagedCopy() const { return file_ ? file_->damagedCopy() : std::string(); }

private:
    using Rows = std::vector<table_format::Record>;

    bool OnRecord();
    // The index in rows_ of the first record Find would give, or -1: the one
    // at `at` (1-based) when it is one; marked ones too when asked.
    std::ptrdiff_t FindRow(const Schedule& key, std::int64_t at = 0, bool marked = false) const;
    void Close();
    bool Fail(TableError error) {
        error_ = error;
        return false;
    }
    // The records a view's blobs hold, each opened unless the record rows_
    // holds at its place is still the same; kDamaged when one does not open.
    // Records of rows_ that are still the same are moved into out; rows_ is
    // as it was when the call fails, and to be replaced by out when not.
    TableError OpenRows(const TableFile& file, const TableFile::View& view, Rows& out);
    // Starts a change (see TableFile::BeginChange) with the records the file
    // holds now in rows_, what the file left unfinished finished and a
    // version 1 file upgraded; false with the reason when it cannot.
    bool BeginChange(TableFile::View& view);
    void EndChange();
    // Rewrites a version 1 file as this version: the new header, its marked
    // records purged, in one journal.
    bool Upgrade();
    // The one way records are changed in place: next becomes the table,
    // records first..last (1-based) of it sealed anew and committed in one
    // journal; the reason on failure.
    bool CommitRows(Rows next, std::int64_t first, std::int64_t last);
    // The record of the schedule the user picked (as Find finds it under the
    // change's lock) changed by change, at its place, through CommitRows.
    template <typename Change>
    ChangeOutcome ChangePicked(const Schedule& key, const Change& change);

    FileSystem& fs_;
    std::unique_ptr<TableFile> file_;
    std::unique_ptr<TableFile> opening_;  // while the key is being derived
    // Every record of the file in number order, marked ones included, with
    // the nonce and tag that tell whether a blob is still the one opened.
    Rows rows_;
    // Every look at the file fills this, whose buffer of sealed records is
    // used again from one look to the next.
    TableFile::View view_;
    // What Records() gives, made from rows_ when changes_ has moved on.
    std::vector<Schedule> schedules_;
    std::uint64_t schedulesAt_ = UINT64_MAX;
    std::int64_t position_ = 0;
    // A begun open: the derivation, and the key it leaves. The job goes
    // first at destruction (see the destructor): it writes derivedKeys_.
    std::unique_ptr<table_format::Keys> derivedKeys_;
    // The keys of the file CreateTableFile last made and the password they
    // were made from, for the open after it, which wipes the password.
    std::unique_ptr<table_format::Keys> createdKeys_;
    std::string createdWith_;
    std::unique_ptr<BackgroundJob> deriving_;
    TableError error_ = TableError::kNone;
    std::uint64_t changes_ = 0;
};

}  // namespace tabrino
