// The schedule table: the one password-protected record file, with a current
// position in the manner of a classic record file. Every change is on disk
// before the changing call returns; reads are served from memory and never
// write. The bytes themselves are table_format's (and TABLE_FORMAT.md's);
// this class keeps the position and the order of the writes.
//
// Other programs may change the same file meanwhile: every change is made
// under an exclusive lock on the file, after reading what the file holds now,
// and GoToFirstRecord picks up another program's changes when the file's
// change marker (its size, its count slots and the newest record's nonce)
// differs from what this table last saw.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "background_job.h"
#include "file_io.h"
#include "table_format.h"

namespace tabrino {

// The name of field 1, as ReadField accepts it.
extern const char kNameFieldName[];

// Why the last open or change of a table did not go through.
enum class TableError {
    kNone,
    kNotFound,                // no file at the path
    kNotATable,               // too short, another kind of file or version
    kWrongPasswordOrAltered,  // the header does not verify with this password
    kDamaged,                 // the header verifies, the rest does not
    kBusy,                    // another program held the file past the wait
    kReadOnly,                // the file can be read but not written
    kIo,                      // the system refused a read or a write
};

// One schedule to add.
struct NewRecord {
    std::string name;
    std::string time;
};

class ScheduleTable {
public:
    static constexpr std::uint16_t kNameWidth = 256;
    static constexpr std::uint16_t kTimeWidth = 128;
    // Key-derivation rounds of a new file; stored in the file, so tables
    // written with another count still open.
    static constexpr std::uint32_t kDefaultIterations = 45000;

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
    bool IsOpen() const {
        if (deriving_) const_cast<ScheduleTable*>(this)->FinishOpenTable();
        return file_ != nullptr;
    }

    // Also reads the changes other programs have made since the last look.
    void GoToFirstRecord();
    std::int64_t RecordCount() const;
    bool SkipRecords(std::int64_t n = 1);
    bool GoToRecord(std::int64_t n);
    bool AddRecord(const std::string& name, const std::string& time);
    // Adds every record of rows behind the last one in one change: all of
    // them are in the table when this gives true, none when it gives false
    // (the file is then as it was). plan, when given, is called under the
    // change's lock with the records the file holds at that moment and
    // gives the rows to add (to leave out what is there already); *added
    // tells how many were added. The position goes to the last new record.
    bool AddRecords(const std::vector<NewRecord>& rows, std::size_t* added = nullptr,
                    const std::function<std::vector<NewRecord>(
                        const std::vector<table_format::Record>& current)>& plan = nullptr);
    std::string ReadField(int field) const;
    std::string ReadField(const std::string& fieldName) const;
    // Scans forward from the position for the first record that satisfies
    // condition (which may call ReadField); leaves the position on it, or
    // where it was when none does.
    bool FindRecord(const std::function<bool()>& condition);
    bool DeleteCurrentRecord();
    bool PurgeDeletedRecords();

    std::int64_t Position() const { return position_; }
    // Why the last open or change that gave false failed.
    TableError LastError() const { return error_; }
    // Whether the record at the position carries the deleted mark.
    bool IsCurrentRecordDeleted() const;

private:
    // What the file holds, as one read under a lock gives it.
    struct View {
        std::vector<table_format::Record> records;
        std::uint64_t size = 0;
        // An unfinished change's journal at the end of the file, which the
        // records above already include.
        bool journalPending = false;
        table_format::Journal journal;
        // Fewer whole records than the count slots say: records holds the
        // whole ones, and the count must be lowered before the next change.
        bool cut = false;
    };
    struct Marker {
        std::uint64_t size = 0;
        std::uint8_t bytes[2 * table_format::kSlotSize + crypto::kNonceSize] = {};
        bool operator==(const Marker& o) const;
    };

    bool OnRecord() const;
    void Close();
    std::uint64_t RecordOffset(std::int64_t number) const;
    std::size_t RecordBytes() const;
    // kNone when view holds what the file holds now.
    TableError Load(File& file, View& view) const;
    bool Fail(TableError error) {
        error_ = error;
        return false;
    }
    bool ReadMarker(Marker& marker) const;
    // Takes the exclusive lock, reads the file, finishes an unfinished
    // change and lowers the count of a cut file; false (lock released) when
    // any of it fails. Every change starts here and ends with EndChange.
    bool BeginChange(View& view);
    void EndChange();
    // Appends the journal at offset at and makes it durable (the commit),
    // then applies it. True once committed; *applied tells whether applying
    // it went through as well.
    bool Commit(const table_format::Journal& journal, std::uint64_t at, bool* applied = nullptr);
    bool Apply(const table_format::Journal& journal);

    FileSystem& fs_;
    std::string path_;
    std::unique_ptr<File> file_;
    std::unique_ptr<File> openingFile_;  // while the key is being derived
    std::unique_ptr<table_format::Keys> keys_;
    // The open file's header as read; a file whose header differs is another
    // table, not a changed one.
    std::vector<std::uint8_t> headerBytes_;
    table_format::Header header_;
    std::vector<table_format::Record> records_;
    Marker marker_;
    std::int64_t position_ = 0;
    // A begun open: the derivation, and the key it leaves.
    std::unique_ptr<BackgroundJob> deriving_;
    std::unique_ptr<table_format::Keys> derivedKeys_;
    bool readOnly_ = false;
    TableError error_ = TableError::kNone;
};

// A short English description of error, for the command line.
const char* TableErrorText(TableError error);

}  // namespace tabrino
