#include "table_file.h"

#include <algorithm>
#include <cstring>

#include "clock.h"

namespace tabrino {

using namespace table_format;

namespace {

// A new file holding exactly bytes, on disk when this returns true; on
// failure whatever was made of it is removed again.
bool WriteNewFile(FileSystem& fs, const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::unique_ptr<File> f = fs.CreateNew(path);
    if (!f) return false;
    if (f->WriteAt(0, bytes.data(), bytes.size()) && f->Flush()) return true;
    f.reset();
    fs.Remove(path);
    return false;
}

// Whether a reader takes a table of count records of unit bytes with a
// journal of journalSize bytes behind them: neither past one read (a limit
// that fits in 32 bits, whatever size_t is).
bool WithinReadLimit(std::int64_t count, std::size_t unit, std::uint64_t journalSize) {
    constexpr auto limit = static_cast<std::uint32_t>(kMaxReadBytes);
    static_assert(limit == kMaxReadBytes, "the read limit fits in 32 bits");
    return journalSize <= limit && count <= static_cast<std::int64_t>(limit / unit);
}

}  // namespace

bool TableFile::Marker::operator==(const Marker& o) const {
    return size == o.size && std::memcmp(bytes, o.bytes, sizeof bytes) == 0;
}

TableError TableFile::Lock(bool exclusive) const {
    switch (file_->Lock(exclusive)) {
    case LockResult::kLocked:
        return TableError::kNone;
    case LockResult::kBusy:
        return TableError::kBusy;
    default:
        return TableError::kLocksUnsupported;
    }
}

TableError TableFile::Failure() const {
    return file_->OutOfSpace() ? TableError::kDiskFull : TableError::kIo;
}

std::size_t TableFile::BlobSize() const {
    return RecordSize(header_);
}

std::uint64_t TableFile::BlobOffset(std::int64_t number) const {
    return table_format::RecordOffset(number, BlobSize());
}

std::size_t TableFile::EntrySize(const Journal& journal) const {
    Header next;
    if (!journal.header.empty() && DecodeHeader(journal.header.data(), next)) {
        return RecordSize(next);
    }
    return BlobSize();
}

TableError TableFile::Create(FileSystem& fs, const std::string& path, const std::string& password,
                             std::uint32_t iterations, std::unique_ptr<Keys>* made) {
    if (fs.Exists(path)) return TableError::kExists;
    if (iterations == 0 || iterations > kMaxIterations) return TableError::kIo;
    Header header;
    header.version = kVersion;
    header.nameWidth = kNameWidth;
    header.timeWidth = kTimeWidth;
    header.extraWidth = kExtraWidth;
    header.iterations = iterations;
    if (!crypto::RandomBytes(header.salt, sizeof header.salt)) return TableError::kIo;
    std::unique_ptr<Keys> keys = Keys::Derive(password, header.salt, iterations);
    if (!keys) return TableError::kIo;

    std::vector<std::uint8_t> image(kRecordsOffset);
    EncodeHeader(header, image.data());
    if (!keys->SealHeader(image.data()) || !WriteSlots(*keys, 0, &image[kSlotsOffset])) {
        return TableError::kIo;
    }

    // Written whole under a name of this attempt's own, then given the
    // table's name only if that is still free: a crash never leaves a
    // half-written table where a table is expected, and two programs making
    // the table at once never replace each other's (the loser opens the
    // winner's).
    std::uint8_t nonce[6];
    if (!crypto::RandomBytes(nonce, sizeof nonce)) return TableError::kIo;
    std::string temp = path + ".";
    for (const std::uint8_t b : nonce) {
        temp += "0123456789abcdef"[b >> 4];
        temp += "0123456789abcdef"[b & 15];
    }
    temp += ".new";
    if (!WriteNewFile(fs, temp, image)) return TableError::kIo;
    if (!fs.MoveNew(temp, path)) {
        fs.Remove(temp);
        return fs.Exists(path) ? TableError::kExists : TableError::kIo;
    }
    if (made) *made = std::move(keys);
    return TableError::kNone;
}

std::unique_ptr<TableFile> TableFile::OpenHeader(FileSystem& fs, const std::string& path,
                                                 bool readOnly, TableError& error) {
    FileError why = FileError::kNone;
    std::unique_ptr<File> file = fs.OpenExisting(path, !readOnly, &why);
    if (!file) {
        switch (why) {
        case FileError::kNotFound:
            error = TableError::kNotFound;
            break;
        case FileError::kNotAFile:
            error = TableError::kNotATable;
            break;
        case FileError::kInUse:
            error = TableError::kBusy;
            break;
        case FileError::kDenied:
            // Readable but not writable says more than "denied".
            error =
                !readOnly && fs.OpenExisting(path, false) ? TableError::kReadOnly : TableError::kIo;
            break;
        default:
            error = TableError::kIo;
        }
        return nullptr;
    }
    std::uint64_t size = 0;
    std::vector<std::uint8_t> head(kHeaderSize);
    Header header;
    if (!file->Size(size)) {
        error = TableError::kIo;
        return nullptr;
    }
    // A header claiming more rounds than any table has is refused here,
    // before a derivation could take its time.
    if (size < kRecordsOffset || !file->ReadAt(0, head.data(), head.size()) ||
        !DecodeHeader(head.data(), header)) {
        // A later version is refused as it stands: nothing here is written
        // to a file whose rules this build does not know.
        // The tag with a header no version writes: a damaged table.
        const bool whole = size >= kRecordsOffset;
        error = whole && IsNewerVersion(head.data()) ? TableError::kNewerVersion
                : whole && HasTableTag(head.data())  ? TableError::kDamaged
                                                     : TableError::kNotATable;
        return nullptr;
    }
    std::unique_ptr<TableFile> t(new TableFile());
    t->fs_ = &fs;
    t->path_ = path;
    t->file_ = std::move(file);
    t->readOnly_ = readOnly;
    t->headerBytes_ = std::move(head);
    t->header_ = header;
    error = TableError::kNone;
    return t;
}

TableError TableFile::Attach(std::unique_ptr<Keys> keys, View& view) {
    if (!keys) return TableError::kIo;
    // A failing header MAC: another password, or an altered header, or an
    // upgrade that stopped while writing the header, which its journal
    // (verified with the same keys) still holds.
    const bool authentic = keys->HeaderIsAuthentic(headerBytes_.data());
    keys_ = std::move(keys);
    // A file system without byte-range locks (some network shares) can
    // still be read, as SQLite's nolock mode does; changes stay refused.
    const TableError locked = Lock(false);
    if (locked != TableError::kNone && locked != TableError::kLocksUnsupported) return locked;
    unlocked_ = locked == TableError::kLocksUnsupported;
    TableError loaded = Load(view);
    if (loaded == TableError::kNone && !ReadMarker(marker_)) loaded = TableError::kIo;
    if (!unlocked_) file_->Unlock();
    if (!authentic && (loaded != TableError::kNone || view.journal.header.empty())) {
        return TableError::kWrongPasswordOrAltered;
    }
    if (loaded == TableError::kNone) Adopt(view);
    openedCut_ = loaded == TableError::kNone && view.cut;
    return loaded;
}

void TableFile::Adopt(const View& view) {
    headerBytes_ = view.header;
    DecodeHeader(headerBytes_.data(), header_);
}

std::string TableFile::KeepDamagedCopy() {
    if (!damagedCopy_.empty()) return damagedCopy_;
    std::uint64_t size = 0;
    if (!file_->Size(size)) return std::string();
    const DateTime now = LocalNow();
    const std::string stamp = ".damaged-" + Padded(now.Year(), 4) + Padded(now.Month(), 2) +
                              Padded(now.Day(), 2) + "-" + Padded(now.Hour(), 2) +
                              Padded(now.Minute(), 2) + Padded(now.Second(), 2);
    // Never over another file: a second copy in the same second gets a number.
    for (int k = 1; k < 100; ++k) {
        const std::string copy = path_ + stamp + (k == 1 ? "" : "-" + std::to_string(k));
        std::unique_ptr<File> out = fs_->CreateNew(copy);
        if (!out) continue;
        // Piece by piece: a file of any size is copied in little memory.
        std::vector<std::uint8_t> piece(std::size_t{1} << 20);
        bool ok = true;
        for (std::uint64_t at = 0; ok && at < size; at += piece.size()) {
            const auto n =
                static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), size - at));
            ok = file_->ReadAt(at, piece.data(), n) && out->WriteAt(at, piece.data(), n);
        }
        if (ok && out->Flush()) {
            damagedCopy_ = copy;
            return copy;
        }
        out.reset();
        fs_->Remove(copy);
        return std::string();
    }
    return std::string();
}

TableError TableFile::ReadPendingJournal(std::uint64_t size, bool firstVersion, View& v) const {
    // A journal that verifies at the very end, written for the records in
    // front of it: an unfinished change that was committed. The table is
    // what it will be once the journal is applied.
    std::size_t recordSize = BlobSize();
    const std::uint64_t body = size - kRecordsOffset;
    std::uint8_t tail[kJournalTrailerSize];
    const std::size_t tailSize =
        static_cast<std::size_t>(std::min<std::uint64_t>(body, sizeof tail));
    if (!file_->ReadAt(size - tailSize, tail, tailSize)) return TableError::kIo;
    // A journal that widens the records stands in records of the new size.
    const std::uint64_t journalSize =
        JournalSize(tail + tailSize, tailSize, recordSize, &recordSize);
    if (journalSize == 0 || journalSize > body || (body - journalSize) % recordSize != 0) {
        return TableError::kNone;  // none there
    }
    if (journalSize > kMaxReadBytes) return TableError::kTooLarge;
    const auto front = static_cast<std::int64_t>((body - journalSize) / recordSize);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(journalSize));
    if (!file_->ReadAt(size - journalSize, bytes.data(), bytes.size())) return TableError::kIo;
    Journal j;
    if (!DecodeJournal(*keys_, recordSize, bytes.data(), bytes.size(), front, firstVersion, j)) {
        // Bytes behind the records, no commit; or another password's rekey,
        // whose journal carries this table's header (the same salt and
        // widths) sealed under keys other than these.
        v.rekeyPending = tailSize == kJournalTrailerSize && SameTable(headerBytes_.data(), tail) &&
                         !keys_->HeaderIsAuthentic(tail);
        return TableError::kNone;
    }
    // Checked against the records in front of the journal before any
    // arithmetic with it: a count no file of this size can hold is damage,
    // however well it is authenticated.
    if (j.newCount > front) return TableError::kDamaged;
    // An upgrade's header must be this table's, of this version.
    Header next;
    if (!j.header.empty() &&
        (!SameTable(headerBytes_.data(), j.header.data()) || !DecodeHeader(j.header.data(), next) ||
         next.version < kPlainVersion || !keys_->HeaderIsAuthentic(j.header.data()))) {
        return TableError::kDamaged;
    }
    v.journalPending = true;
    v.journal = std::move(j);
    return TableError::kNone;
}

TableError TableFile::ReadBlobs(std::int64_t count, std::size_t blobSize, bool firstVersion,
                                View& v) const {
    const std::uint64_t blobsSize = static_cast<std::uint64_t>(count) * blobSize;
    if (blobsSize > kMaxReadBytes) return TableError::kTooLarge;
    v.blobs.resize(static_cast<std::size_t>(blobsSize));
    v.count = count;
    v.blobSize = blobSize;
    // A journal that holds every record (an upgrade, a rekey) is the whole
    // table: the file's records, perhaps of another size, are not read.
    const bool whole = v.journal.entries.size() == static_cast<std::size_t>(count);
    if (!whole && !v.blobs.empty() &&
        !file_->ReadAt(kRecordsOffset, v.blobs.data(), v.blobs.size())) {
        return TableError::kIo;
    }
    if (firstVersion) v.firstVersion.assign(static_cast<std::size_t>(count), true);
    // The journal's entries were written by this format's rules, whatever
    // the file's version.
    for (const Journal::Entry& e : v.journal.entries) {
        const auto i = static_cast<std::size_t>(e.number - 1);
        if (e.bytes.size() != blobSize) return TableError::kDamaged;
        std::copy(e.bytes.begin(), e.bytes.end(), v.blobs.begin() + i * blobSize);
        if (firstVersion) v.firstVersion[i] = false;
    }
    return TableError::kNone;
}

TableError TableFile::Load(View& view) const {
    std::uint64_t size = 0;
    if (!file_->Size(size)) return TableError::kIo;
    longest_ = std::max(longest_, size);
    if (size < kRecordsOffset) return TableError::kDamaged;
    // Only what the table is made of is read: the header and slots, a
    // journal that ends the file, and the records the count (or the journal)
    // names. Bytes behind them (an add that never got its count, a shrink the
    // storage lost, a sparse tail of any length) are never read.
    std::uint8_t head[kRecordsOffset];
    if (!file_->ReadAt(0, head, sizeof head)) return TableError::kIo;
    // The same salt and widths, or this is not the table that was opened.
    // The version and the header's MAC may have changed: another program
    // upgraded the file.
    if (!SameTable(headerBytes_.data(), head)) return TableError::kDamaged;
    Header fileHeader;
    const bool headerOk = DecodeHeader(head, fileHeader) && keys_->HeaderIsAuthentic(head);
    const bool firstVersion = headerOk && fileHeader.version == kFirstVersion;

    View v;
    // The last look's buffer is used again: a table of thousands of records
    // is not allocated and cleared anew at every look.
    v.blobs = std::move(view.blobs);
    v.size = size;
    if (const TableError e = ReadPendingJournal(size, firstVersion, v); e != TableError::kNone) {
        return e;
    }
    // The header in force; one that does not verify is only good while an
    // upgrade's journal holds the new one.
    if (v.journalPending && !v.journal.header.empty()) {
        v.header = v.journal.header;
    } else if (headerOk) {
        v.header.assign(head, head + kHeaderSize);
    } else {
        return TableError::kDamaged;
    }
    // Its records' size, which an upgrade may have widened since the last
    // look.
    Header inForce;
    if (!DecodeHeader(v.header.data(), inForce)) return TableError::kDamaged;
    const std::size_t blobSize = RecordSize(inForce);
    std::int64_t count = v.journal.newCount;
    if (!v.journalPending) {
        if (!ResolveCount(*keys_, &head[kSlotsOffset], count)) return TableError::kDamaged;
        const std::uint64_t whole = (size - kRecordsOffset) / blobSize;
        // Fewer whole records than the count: the file was cut short (an
        // interrupted copy, a full disk). Each record carries its own tag, so
        // the whole ones are kept; the next change lowers the count.
        if (static_cast<std::uint64_t>(count) > whole) {
            count = static_cast<std::int64_t>(whole);
            v.cut = true;
        }
    }
    // Version 1's marks, sealed as live, are read as marks only in a version
    // 1 table's own records: those of a version 1 file, or those its
    // upgrade's journal (a version 2 header over a header that does not
    // verify, its write torn) leaves in front of its entries. Any other
    // journal's records and every entry were sealed by this format's rules.
    Header journalHeader;
    const bool upgrading = v.journalPending && !headerOk && !v.journal.header.empty() &&
                           DecodeHeader(v.journal.header.data(), journalHeader) &&
                           journalHeader.version == kPlainVersion;
    if (const TableError e = ReadBlobs(count, blobSize, firstVersion || upgrading, v);
        e != TableError::kNone) {
        return e;
    }
    view = std::move(v);
    return TableError::kNone;
}

bool TableFile::ReadMarker(Marker& marker) const {
    Marker m;
    if (!file_->Size(m.size) || m.size < kRecordsOffset) return false;
    std::uint8_t* const slots = m.bytes;
    if (!file_->ReadAt(kSlotsOffset, slots, 2 * kSlotSize)) return false;
    const std::uint64_t whole = (m.size - kRecordsOffset) / BlobSize();
    if (whole > 0 && !file_->ReadAt(BlobOffset(static_cast<std::int64_t>(whole)) + kStampOffset,
                                    m.bytes + 2 * kSlotSize, kStampSize)) {
        return false;
    }
    std::int64_t count = 0;
    if (ResolveCount(*keys_, slots, count) && count > 0 &&
        static_cast<std::uint64_t>(count) <= whole &&
        !file_->ReadAt(BlobOffset(count) + kStampOffset, m.bytes + 2 * kSlotSize + kStampSize,
                       kStampSize)) {
        return false;
    }
    marker = m;
    return true;
}

TableError TableFile::Reload(View& view, bool& read) {
    // Another program's change shows in the marker; the blobs are read
    // again only then, and with the keys already at hand.
    read = false;
    const TableError locked = Lock(false);
    if (locked != TableError::kNone && !(unlocked_ && locked == TableError::kLocksUnsupported)) {
        return locked;
    }
    Marker now;
    TableError error = ReadMarker(now) ? TableError::kNone : TableError::kIo;
    if (error == TableError::kNone && !(now == marker_)) {
        error = Load(view);
        if (error == TableError::kNone) {
            marker_ = now;
            Adopt(view);
            read = true;
        }
    }
    if (locked == TableError::kNone) file_->Unlock();
    return error;
}

bool TableFile::Apply(const Journal& journal, std::uint64_t journalEnd) {
    // A journal that moves records down (a purge) first spoils the count
    // slots, on disk before any record moves. Should the journal then be
    // damaged while its records are half in place, no count is left that
    // would read them, and the file is refused as damaged instead of opening
    // with a record twice.
    if (!journal.entries.empty() && journal.newCount < journal.front) {
        const std::uint8_t spoiled[2 * kSlotSize] = {};
        if (!file_->WriteAt(kSlotsOffset, spoiled, sizeof spoiled) || !file_->Flush()) return false;
    }
    // Records, header and slots may tear or reach the disk in any order:
    // until the journal is made unusable below, the table is read from the
    // journal. A journal that widens the records writes the header first,
    // so that builds which do not know the new size refuse the file as
    // newer (or as altered, while the write is torn) rather than read its
    // records at the old size.
    const std::size_t entrySize = EntrySize(journal);
    const bool widens = entrySize != BlobSize();
    if (widens && !file_->WriteAt(0, journal.header.data(), journal.header.size())) return false;
    for (const Journal::Entry& e : journal.entries) {
        if (!file_->WriteAt(table_format::RecordOffset(e.number, entrySize), e.bytes.data(),
                            e.bytes.size())) {
            return false;
        }
    }
    if (!widens && !journal.header.empty() &&
        !file_->WriteAt(0, journal.header.data(), journal.header.size())) {
        return false;
    }
    std::uint8_t slots[2 * kSlotSize];
    if (!WriteSlots(*keys_, journal.newCount, slots) ||
        !file_->WriteAt(kSlotsOffset, slots, sizeof slots) || !file_->Flush()) {
        return false;
    }
    // The journal's mark is overwritten, and that is on disk, before the cut
    // that removes it: storage that keeps flushed writes but loses a file's
    // shrinking (some removable, network and virtual disks) would otherwise
    // find the applied journal again behind later changes and apply it over
    // them. A dead journal is bytes behind the last record, which no reader
    // takes. The cut needs no flush of its own.
    const std::uint8_t dead[sizeof kJournalMagic] = {};
    if (!file_->WriteAt(journalEnd - sizeof dead, dead, sizeof dead) || !file_->Flush()) {
        return false;
    }
    return file_->Truncate(table_format::RecordOffset(journal.newCount + 1, entrySize));
}

std::int64_t TableFile::JournalFront(std::int64_t front, std::uint64_t journalSize,
                                     std::size_t unit) const {
    // A journal counts only where it ends the file. Storage that lost an
    // earlier shrink can hold bytes behind the records that a cut would not
    // take away either; the journal then goes behind them (still starting
    // at a record's place, with the bytes in between as records in front of
    // it that it never counts), growing the file by less than a record.
    // So can storage that shows a shrink and then undoes it at a power cut:
    // the journal ends where the file was longest.
    std::uint64_t size = 0;
    const std::uint64_t at = table_format::RecordOffset(front + 1, unit);
    if (!file_->Size(size)) return front;
    longest_ = size = std::max(size, longest_);
    if (at + journalSize >= size) return front;
    const std::uint64_t gap = size - journalSize - at;
    return front + static_cast<std::int64_t>((gap + unit - 1) / unit);
}

TableError TableFile::Commit(Journal journal, std::int64_t front, bool* applied) {
    if (applied) *applied = false;
    // A journal is placed, and counts what is in front of it, in records of
    // its entries' size; one that widens them goes behind both the records
    // as they are and the wider ones it writes.
    const std::size_t entrySize = EntrySize(journal);
    if (entrySize != BlobSize()) {
        const std::uint64_t end = BlobOffset(front + 1) - kRecordsOffset;
        front = std::max<std::int64_t>(
            journal.newCount, static_cast<std::int64_t>((end + entrySize - 1) / entrySize));
    }
    const std::uint64_t journalSize =
        journal.entries.size() * (8 + std::uint64_t{entrySize}) + kJournalTrailerSize;
    // Nothing is committed that a reader would refuse.
    if (!WithinReadLimit(journal.newCount, entrySize, journalSize)) return TableError::kTooLarge;
    journal.front = JournalFront(front, journalSize, entrySize);
    const std::uint64_t at = table_format::RecordOffset(journal.front + 1, entrySize);
    const std::vector<std::uint8_t> bytes = EncodeJournal(*keys_, journal);
    if (bytes.empty()) return TableError::kIo;
    // The journal must end the file to count, and counts only once its MAC
    // verifies: a torn or reordered write of it is no commit at all.
    longest_ = std::max(longest_, at + bytes.size());
    if (file_->WriteAt(at, bytes.data(), bytes.size()) && file_->Truncate(at + bytes.size()) &&
        file_->Flush()) {
        // Committed. Should applying fail, the journal stays and the next
        // change (in this program or another) applies it before anything else.
        const bool done = Apply(journal, at + bytes.size());
        if (applied) *applied = done;
        if (!journal.header.empty()) {
            headerBytes_ = journal.header;
            DecodeHeader(headerBytes_.data(), header_);
        }
        return TableError::kNone;
    }
    const TableError why = Failure();
    // Not known to be committed: take the journal away again, so a failure
    // means the change is not there. Its mark goes first, which holds also
    // where a cut of the file is lost. Only when neither can be done, what
    // is on disk now decides.
    const std::uint8_t dead[sizeof kJournalMagic] = {};
    if (file_->WriteAt(at + bytes.size() - sizeof dead, dead, sizeof dead) && file_->Flush()) {
        file_->Truncate(at);
        return why;
    }
    if (file_->Truncate(at) && file_->Flush()) return why;
    View now;
    const bool there = file_->Flush() && Load(now) == TableError::kNone && now.journalPending &&
                       now.journal.newCount == journal.newCount &&
                       now.journal.front == journal.front;
    return there ? TableError::kNone : why;
}

std::vector<std::uint8_t> TableFile::HeaderFor(std::uint16_t version, bool& needed,
                                               std::uint16_t extraWidth) const {
    needed = header_.version < version;
    if (!needed) return {};
    Header next = header_;
    next.version = version;
    if (extraWidth != 0) next.extraWidth = extraWidth;
    std::vector<std::uint8_t> bytes(kHeaderSize);
    EncodeHeader(next, bytes.data());
    if (!keys_->SealHeader(bytes.data())) return {};
    return bytes;
}

TableError TableFile::Rekey(std::unique_ptr<Keys> keys, Journal journal) {
    if (!keys) return TableError::kIo;
    // The journal is the new keys' from its MAC on: a reader with the new
    // password takes the table from it, as from an upgrade whose header
    // write tore; one with the old password does not see it at all.
    const std::int64_t count = journal.newCount;
    std::unique_ptr<Keys> old = std::move(keys_);
    keys_ = std::move(keys);
    const TableError committed = Commit(std::move(journal), count);
    if (committed != TableError::kNone) keys_ = std::move(old);
    return committed;
}

TableError TableFile::BeginChange(View& view) {
    if (readOnly_) return TableError::kReadOnly;
    if (const TableError locked = Lock(true); locked != TableError::kNone) return locked;
    TableError loaded = Load(view);
    if (loaded == TableError::kNone && view.rekeyPending) loaded = TableError::kRekeyPending;
    if (loaded != TableError::kNone) {
        file_->Unlock();
        return loaded;
    }
    Adopt(view);
    return TableError::kNone;
}

TableError TableFile::Settle(View& view) {
    if (view.journalPending && !Apply(view.journal, view.size)) return Failure();
    if (view.cut) {
        // Nothing of a cut file is given up before its bytes are kept beside
        // it: whoever finds the damage may still get more out of them.
        if (KeepDamagedCopy().empty()) return Failure();
        // The whole blobs stay; the count comes down to them, through a
        // journal of its own so a crash leaves the old count or the new one.
        Journal lower;
        lower.newCount = view.count;
        bool applied = false;
        const TableError committed = Commit(lower, lower.newCount, &applied);
        if (committed != TableError::kNone) return committed;
        if (!applied) return Failure();
    }
    if (!file_->Size(view.size)) return TableError::kIo;
    view.journalPending = view.cut = false;
    return TableError::kNone;
}

void TableFile::EndChange(bool taken) {
    if (taken) ReadMarker(marker_);
    file_->Unlock();
}

TableError TableFile::Append(std::int64_t count, const std::vector<std::uint8_t>& sealed,
                             std::size_t n, std::uint64_t size) {
    const std::uint64_t end = BlobOffset(count + 1);
    if (!WithinReadLimit(count + static_cast<std::int64_t>(n), BlobSize(), 0)) {
        return TableError::kTooLarge;
    }
    // Bytes behind the last record (an add that did not complete) go first,
    // so nothing of them is left behind the new records; should the cut not
    // reach the disk, they are behind the count again, which is harmless.
    if (size > end && !file_->Truncate(end)) return Failure();
    if (n == 1) {
        // Record first, count second, each on disk before the next step: a
        // crash in between leaves a record behind the count, which is no
        // record.
        std::uint8_t slot[kSlotSize], older[kSlotSize];
        if (!keys_->Slot(count + 1, slot) || !keys_->Slot(count - 1, older)) return TableError::kIo;
        if (file_->WriteAt(end, sealed.data(), sealed.size()) && file_->Flush() &&
            file_->WriteAt(SlotOffset(count + 1), slot, sizeof slot) && file_->Flush()) {
            return TableError::kNone;
        }
        const TableError why = Failure();
        // Not known to be there: the slot gets its old count back and the
        // blob goes, so a failure means the schedule is not in the table.
        if (file_->WriteAt(SlotOffset(count + 1), older, sizeof older) && file_->Truncate(end) &&
            file_->Flush()) {
            return why;
        }
        // Nor could that be done: what is on disk now decides.
        View now;
        const bool there =
            file_->Flush() && Load(now) == TableError::kNone && now.count == count + 1;
        return there ? TableError::kNone : why;
    }
    // The records on disk first; then a journal without entries that counts
    // them commits them all at once. A journal flushed together with its
    // records could reach the disk before them and count records that are
    // not there.
    Journal journal;
    journal.newCount = count + static_cast<std::int64_t>(n);
    if (!file_->WriteAt(end, sealed.data(), sealed.size()) || !file_->Flush()) {
        const TableError why = Failure();
        // No journal counts them: they are nothing. They go again all the
        // same, so the file is as it was.
        if (file_->Truncate(end)) file_->Flush();
        return why;
    }
    const TableError committed = Commit(journal, count + static_cast<std::int64_t>(n));
    if (committed != TableError::kNone && file_->Truncate(end)) file_->Flush();
    return committed;
}

}  // namespace tabrino
