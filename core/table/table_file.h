// The table's pager: the file's lock, its header and count slots, one read
// of the whole file into a view of fixed-size sealed blobs, the journal that
// commits a change and its application, the change marker, and the making
// of a new file. It never looks inside a blob: what a record holds, its
// sealing and its deleted mark are the table's (ScheduleTable); the bytes
// are table_format's; the rules are in TABLE_FORMAT.md beside this file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "file_io.h"
#include "table_format.h"

namespace tabrino {

// Why an open or a change of a table did not go through.
enum class TableError {
    kNone,
    kNotFound,                // no file at the path
    kNotATable,               // too short, another kind of file
    kNewerVersion,            // a table of a version this build does not read
    kWrongPasswordOrAltered,  // the header does not verify with this password
    kDamaged,                 // the header verifies, the rest does not
    kBusy,                    // another program held the file past the wait
    kLocksUnsupported,        // the file system has no byte-range locks
    kReadOnly,                // the file can be read but not written
    kIo,                      // the system refused a read or a write
    kTooLarge,                // more records or journal than one read may take
    kDiskFull,                // no room on the disk for the change
    kExists,                  // a new table was to be made where a file is
    kRekeyPending,            // a new password's change is committed, not applied
};

class TableFile {
public:
    // What the file holds, as one read under a lock gives it.
    struct View {
        // The count sealed blobs, blobSize bytes each, in number order: the
        // file's, with a pending journal's entries over them.
        std::vector<std::uint8_t> blobs;
        std::int64_t count = 0;
        std::size_t blobSize = 0;
        // Per blob, whether a version 1 build's rules wrote it (its deleted
        // mark outside the sealed part); empty when none did.
        std::vector<bool> firstVersion;
        std::uint64_t size = 0;
        // An unfinished change's journal at the end of the file, which the
        // blobs above already include.
        bool journalPending = false;
        table_format::Journal journal;
        // Fewer whole blobs than the count slots say: blobs holds the whole
        // ones, and the count must be lowered before the next change.
        bool cut = false;
        // A committed change of password (a rekey) ends the file, under keys
        // other than these: the table is another password's now, and these
        // keys read it as it was but must change nothing.
        bool rekeyPending = false;
        // The header in force: the file's, or the one a pending upgrade's
        // journal puts in its place.
        std::vector<std::uint8_t> header;

        const std::uint8_t* Blob(std::int64_t number) const {
            return &blobs[static_cast<std::size_t>(number - 1) * blobSize];
        }
        bool FirstVersion(std::int64_t number) const {
            return !firstVersion.empty() && firstVersion[static_cast<std::size_t>(number - 1)];
        }
    };

    // Writes an empty table at path when no file has that name (see
    // ScheduleTable::CreateTableFile): kExists when one has.
    // made, when given, gets the keys the new file was made with.
    static TableError Create(FileSystem& fs, const std::string& path, const std::string& password,
                             std::uint32_t iterations,
                             std::unique_ptr<table_format::Keys>* made = nullptr);

    // The first half of an open: the file opened (for reading only when
    // asked) and its header read and checked, before any key is derived.
    // Null with the reason when the file is refused.
    static std::unique_ptr<TableFile> OpenHeader(FileSystem& fs, const std::string& path,
                                                 bool readOnly, TableError& error);
    const table_format::Header& header() const { return header_; }
    std::size_t BlobSize() const;
    // Whether keys are this file's: its header verifies with them.
    bool Fits(const table_format::Keys& keys) const {
        return keys.HeaderIsAuthentic(headerBytes_.data());
    }

    // The second half: the keys the password gives. Checks the header's MAC
    // and reads the file under a shared lock; writes nothing.
    TableError Attach(std::unique_ptr<table_format::Keys> keys, View& view);

    // Reads the file again under a shared lock when its change marker says
    // another program changed it since the last look; read tells whether
    // view was filled.
    TableError Reload(View& view, bool& read);

    // Every change runs between BeginChange and EndChange: the exclusive
    // lock and the file read again, writing nothing, so that the table can
    // refuse what it cannot open; then Settle finishes what the file has
    // left unfinished (a pending journal applied, the count of a cut file
    // lowered once its bytes are kept beside it).
    TableError BeginChange(View& view);
    TableError Settle(View& view);
    // taken: the table holds what the change read (the file's change marker
    // is then its own); false when the change was given up before that.
    void EndChange(bool taken = true);
    // The table could not take what Reload read: the next Reload reads the
    // file again whatever its marker says.
    void ForgetMarker() { marker_ = Marker(); }

    // Puts sealed (one or more whole blobs, n of them) behind the last of
    // count blobs and counts them. One blob: the blob first and on disk,
    // then the count. Several: the blobs on disk, then a journal that
    // counts them all; until it is committed they are nothing, and a
    // failure before that takes them away again. size is the file's size
    // at the change's start.
    TableError Append(std::int64_t count, const std::vector<std::uint8_t>& sealed, std::size_t n,
                      std::uint64_t size);
    // The one way a change that rewrites bytes in place is made: journal is
    // committed behind the last of count blobs (bound to that place) and
    // applied. kNone once committed; *applied tells whether the application
    // went through too (one that fails is finished by the next change, in
    // any program). When it cannot be committed it is taken away again, so
    // a failure means the change is not in the file.
    TableError Commit(table_format::Journal journal, std::int64_t count, bool* applied = nullptr);

    // The sealed header that makes the file a table of version (with a
    // third field of extraWidth, when given), for the journal of the change
    // that needs it; empty when the file is of that version already (or on
    // a failure of the platform's MAC, which the commit then reports).
    std::vector<std::uint8_t> HeaderFor(std::uint16_t version, bool& needed,
                                        std::uint16_t extraWidth = 0) const;

    // Commits journal (a new header and every blob, sealed with keys) as
    // one change made with keys, between BeginChange and EndChange. Once it
    // is committed the table is the new one for the new keys, whatever
    // happens to its application; the old keys then read the old table
    // until the application starts and nothing after that. The old keys are
    // kept when it could not be committed.
    TableError Rekey(std::unique_ptr<table_format::Keys> keys, table_format::Journal journal);

    const table_format::Keys& keys() const { return *keys_; }
    // The file system has no byte-range locks: the table was read without
    // the shared lock (another program's change under way may make a read
    // fail), and every change is refused with kLocksUnsupported.
    bool unlocked() const { return unlocked_; }
    bool readOnly() const { return readOnly_; }

    // The open found the file cut short (fewer whole blobs than its count
    // says: an interrupted copy or sync); the whole blobs are the table.
    bool openedCut() const { return openedCut_; }
    // Keeps the file's bytes as they are now beside it, as
    // "<table>.damaged-YYYYMMDD-HHMMSS", before anything lowers the count of
    // a cut file; the copy's path, or empty when it could not be written.
    // Once kept, it is not kept again.
    std::string KeepDamagedCopy();
    const std::string& damagedCopy() const { return damagedCopy_; }

private:
    struct Marker {
        std::uint64_t size = 0;
        // The count slots, the stamp of the last whole blob and that of the
        // last counted one (they differ while bytes lie behind the count).
        std::uint8_t bytes[2 * table_format::kSlotSize + 2 * table_format::kStampSize] = {};
        bool operator==(const Marker& o) const;
    };

    TableFile() = default;
    // The file's lock, and why it could not be had.
    TableError Lock(bool exclusive) const;
    // Why the last failed step failed.
    TableError Failure() const;
    std::uint64_t BlobOffset(std::int64_t number) const;
    TableError Load(View& view) const;
    // Load's parts: a committed journal that ends the file of this size, into
    // v (none there is no error); and the count blobs from the file with v's
    // journal entries over them.
    TableError ReadPendingJournal(std::uint64_t size, bool firstVersion, View& v) const;
    TableError ReadBlobs(std::int64_t count, std::size_t blobSize, bool firstVersion,
                         View& v) const;
    // The size of journal's entries: the records' as they are, or as its new
    // header makes them.
    std::size_t EntrySize(const table_format::Journal& journal) const;
    bool ReadMarker(Marker& marker) const;
    // Where a journal of journalSize bytes for the blobs in front goes: the
    // number of blobs it is written behind (front, or more when bytes lie
    // behind them that the journal would not reach to the end of).
    // Counted in records of unit bytes.
    std::int64_t JournalFront(std::int64_t front, std::uint64_t journalSize,
                              std::size_t unit) const;
    // Applies a committed journal that ends at journalEnd.
    bool Apply(const table_format::Journal& journal, std::uint64_t journalEnd);
    // Takes the header a load found in force.
    void Adopt(const View& view);

    FileSystem* fs_ = nullptr;
    std::string path_;
    std::unique_ptr<File> file_;
    bool readOnly_ = false;
    bool unlocked_ = false;
    bool openedCut_ = false;
    std::string damagedCopy_;
    // The longest this file has been seen or made while open here: some
    // storage undoes a shrink at a power cut, bringing back the bytes
    // behind the shorter end, and a journal must end the file found then.
    mutable std::uint64_t longest_ = 0;
    std::unique_ptr<table_format::Keys> keys_;
    // The header as read; a file whose header differs is another table, not
    // a changed one.
    std::vector<std::uint8_t> headerBytes_;
    table_format::Header header_;
    Marker marker_;
};

}  // namespace tabrino
