#include "schedule_table.h"

#include <algorithm>
#include <cstring>

#include "code_page.h"

namespace tabrino {

const char kNameFieldName[] = "日程名称";

using namespace table_format;

namespace {

bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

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

// A value as a later read of the file gives it back: up to a zero byte, cut
// at a character boundary to the field's width.
std::string Stored(const std::string& value, std::size_t width) {
    return CutToWidth(value.substr(0, value.find('\0')), width);
}

}  // namespace

const char* TableErrorText(TableError error) {
    switch (error) {
    case TableError::kNone:
        return "no error";
    case TableError::kNotFound:
        return "there is no such file";
    case TableError::kNotATable:
        return "the file is not a schedule table";
    case TableError::kWrongPasswordOrAltered:
        return "another password protects it, or it was altered";
    case TableError::kDamaged:
        return "the file is damaged";
    case TableError::kBusy:
        return "another program kept it locked past the wait";
    case TableError::kReadOnly:
        return "it can be read but not written (a read-only file or folder)";
    case TableError::kIo:
        return "the system refused to read or write it";
    }
    return "unknown error";
}

ScheduleTable::ScheduleTable(FileSystem& fs) : fs_(fs) {}
ScheduleTable::~ScheduleTable() = default;

bool ScheduleTable::Marker::operator==(const Marker& o) const {
    return size == o.size && std::memcmp(bytes, o.bytes, sizeof bytes) == 0;
}

std::size_t ScheduleTable::RecordBytes() const {
    return RecordSize(header_.nameWidth, header_.timeWidth);
}

std::uint64_t ScheduleTable::RecordOffset(std::int64_t number) const {
    return table_format::RecordOffset(number, RecordBytes());
}

void ScheduleTable::Close() {
    deriving_.reset();  // waits for it
    derivedKeys_.reset();
    file_.reset();
    openingFile_.reset();
    keys_.reset();
    records_.clear();
    headerBytes_.clear();
    header_ = Header();
    marker_ = Marker();
    position_ = 0;
    readOnly_ = false;
}

bool ScheduleTable::CreateTableFile(const std::string& path, const std::string& password,
                                    std::uint32_t iterations) {
    if (fs_.Exists(path)) return false;
    if (iterations == 0 || iterations > kMaxIterations) return false;
    Header header;
    header.nameWidth = kNameWidth;
    header.timeWidth = kTimeWidth;
    header.iterations = iterations;
    if (!crypto::RandomBytes(header.salt, sizeof header.salt)) return false;
    const std::unique_ptr<Keys> keys = Keys::Derive(password, header.salt, iterations);
    if (!keys) return false;

    std::vector<std::uint8_t> image(kRecordsOffset);
    EncodeHeader(header, image.data());
    if (!keys->SealHeader(image.data()) || !WriteSlots(*keys, 0, &image[kSlotsOffset])) {
        return false;
    }

    // Written whole under a name of this attempt's own, then given the
    // table's name only if that is still free: a crash never leaves a
    // half-written table where a table is expected, and two programs making
    // the table at once never replace each other's (the loser opens the
    // winner's).
    std::uint8_t nonce[6];
    if (!crypto::RandomBytes(nonce, sizeof nonce)) return false;
    std::string temp = path + ".";
    for (const std::uint8_t b : nonce) {
        temp += "0123456789abcdef"[b >> 4];
        temp += "0123456789abcdef"[b & 15];
    }
    temp += ".new";
    if (!WriteNewFile(fs_, temp, image)) return false;
    if (!fs_.MoveNew(temp, path)) {
        fs_.Remove(temp);
        return false;
    }
    return true;
}

TableError ScheduleTable::Load(File& file, View& view) const {
    std::uint64_t size = 0;
    if (!file.Size(size)) return TableError::kIo;
    if (size < kRecordsOffset) return TableError::kDamaged;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    if (!file.ReadAt(0, bytes.data(), bytes.size())) return TableError::kIo;
    // The same salt and widths, or this is not the table that was opened.
    if (!std::equal(headerBytes_.begin(), headerBytes_.end(), bytes.begin())) {
        return TableError::kDamaged;
    }

    View v;
    v.size = size;
    const std::size_t recordSize = RecordBytes();
    const std::uint64_t body = size - kRecordsOffset;

    // A journal that verifies at the very end: an unfinished change that was
    // committed. The table is what it will be once the journal is applied.
    std::int64_t count = 0;
    std::vector<const std::uint8_t*> source;
    if (body >= kJournalTrailerSize) {
        const std::size_t journalSize =
            JournalSize(&bytes[bytes.size() - kJournalTrailerSize], recordSize);
        if (journalSize != 0 && journalSize <= body &&
            DecodeJournal(*keys_, recordSize, &bytes[bytes.size() - journalSize], journalSize,
                          v.journal)) {
            count = v.journal.newCount;
            // Checked against the records in front of the journal before any
            // arithmetic with it: a count no file of this size can hold is
            // damage, however well it is authenticated.
            if (count < 0 || static_cast<std::uint64_t>(count) > (body - journalSize) / recordSize) {
                return TableError::kDamaged;
            }
            v.journalPending = true;
            source.resize(static_cast<std::size_t>(count));
            for (std::int64_t k = 1; k <= count; ++k) {
                source[static_cast<std::size_t>(k - 1)] = &bytes[RecordOffset(k)];
            }
            for (const Journal::Entry& e : v.journal.entries) {
                source[static_cast<std::size_t>(e.number - 1)] = e.bytes.data();
            }
        }
    }
    if (!v.journalPending) {
        if (!ResolveCount(*keys_, &bytes[kSlotsOffset], count)) return TableError::kDamaged;
        const auto whole = static_cast<std::int64_t>(body / recordSize);
        // Fewer whole records than the count: the file was cut short (an
        // interrupted copy, a full disk). Each record carries its own tag, so
        // the whole ones are kept; the next change lowers the count.
        if (count > whole) {
            count = whole;
            v.cut = true;
        }
        for (std::int64_t k = 1; k <= count; ++k) source.push_back(&bytes[RecordOffset(k)]);
    }

    v.records.resize(static_cast<std::size_t>(count));
    for (std::int64_t k = 1; k <= count; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        // A record still as this table last saw it at this place is not
        // decrypted again: a change costs one read of the file, not a
        // decryption of every record.
        if (i < records_.size() && SameRecord(header_, source[i], records_[i])) {
            v.records[i] = records_[i];
        } else if (!OpenRecord(*keys_, header_, k, source[i], v.records[i])) {
            return TableError::kDamaged;
        }
    }
    view = std::move(v);
    return TableError::kNone;
}

bool ScheduleTable::ReadMarker(Marker& marker) const {
    Marker m;
    if (!file_->Size(m.size) || m.size < kRecordsOffset) return false;
    if (!file_->ReadAt(kSlotsOffset, m.bytes, 2 * kSlotSize)) return false;
    const std::uint64_t whole = (m.size - kRecordsOffset) / RecordBytes();
    if (whole > 0 && !file_->ReadAt(RecordOffset(static_cast<std::int64_t>(whole)) + 1,
                                    m.bytes + 2 * kSlotSize, crypto::kNonceSize)) {
        return false;
    }
    marker = m;
    return true;
}

bool ScheduleTable::OpenTable(const std::string& path, const std::string& password,
                              bool readOnly) {
    return BeginOpenTable(path, password, nullptr, readOnly) && FinishOpenTable();
}

bool ScheduleTable::BeginOpenTable(const std::string& path, const std::string& password,
                                   std::function<void()> derived, bool readOnly) {
    Close();
    error_ = TableError::kNone;
    FileError why = FileError::kNone;
    std::unique_ptr<File> file = fs_.OpenExisting(path, !readOnly, &why);
    if (!file) {
        switch (why) {
        case FileError::kNotFound:
            return Fail(TableError::kNotFound);
        case FileError::kNotAFile:
            return Fail(TableError::kNotATable);
        case FileError::kInUse:
            return Fail(TableError::kBusy);
        case FileError::kDenied:
            // Readable but not writable says more than "denied".
            return Fail(!readOnly && fs_.OpenExisting(path, false) ? TableError::kReadOnly
                                                                   : TableError::kIo);
        default:
            return Fail(TableError::kIo);
        }
    }
    std::uint64_t size = 0;
    if (!file->Size(size)) return Fail(TableError::kIo);
    if (size < kRecordsOffset) return Fail(TableError::kNotATable);

    std::vector<std::uint8_t> head(kHeaderSize);
    if (!file->ReadAt(0, head.data(), head.size())) return Fail(TableError::kIo);
    Header header;
    // A header claiming more rounds than any table has is refused here,
    // before a derivation could take its time.
    if (!DecodeHeader(head.data(), header)) return Fail(TableError::kNotATable);

    readOnly_ = readOnly;
    path_ = path;
    openingFile_ = std::move(file);
    headerBytes_ = head;
    header_ = header;
    // Only the password, the salt and the rounds go to the other thread; it
    // touches nothing of this table.
    deriving_ = std::make_unique<BackgroundJob>(
        [this, password, header, derived = std::move(derived)] {
            derivedKeys_ = Keys::Derive(password, header.salt, header.iterations);
            if (derived) derived();
        });
    return true;
}

bool ScheduleTable::FinishOpenTable() {
    if (!deriving_) return file_ != nullptr;
    deriving_.reset();  // waits for it
    std::unique_ptr<Keys> keys = std::move(derivedKeys_);
    std::unique_ptr<File> file = std::move(openingFile_);
    // A failing header MAC: another password, or an altered header.
    if (!file || !keys || !keys->HeaderIsAuthentic(headerBytes_.data())) {
        Close();
        return Fail(!file || !keys ? TableError::kIo : TableError::kWrongPasswordOrAltered);
    }
    file_ = std::move(file);
    keys_ = std::move(keys);
    View view;
    if (!file_->Lock(false)) {
        Close();
        return Fail(TableError::kBusy);
    }
    TableError loaded = Load(*file_, view);
    if (loaded == TableError::kNone && !ReadMarker(marker_)) loaded = TableError::kIo;
    file_->Unlock();
    if (loaded != TableError::kNone) {
        Close();
        return Fail(loaded);
    }
    records_ = std::move(view.records);
    position_ = 1;
    // A compacted copy an older version of this program left behind when it
    // was stopped before renaming it; the table itself never needs it.
    const std::string leftover = path_ + ".tmp";
    if (fs_.Exists(leftover)) fs_.Remove(leftover);
    return true;
}

bool ScheduleTable::Apply(const Journal& journal) {
    // Records and slots may tear or reach the disk in any order: until the
    // cut below removes the journal, the table is read from the journal.
    // The cut waits for them to be on disk; the cut itself needs no flush of
    // its own, as a journal that comes back is applied again to the same end.
    for (const Journal::Entry& e : journal.entries) {
        if (!file_->WriteAt(RecordOffset(e.number), e.bytes.data(), e.bytes.size())) return false;
    }
    std::uint8_t slots[2 * kSlotSize];
    if (!WriteSlots(*keys_, journal.newCount, slots) ||
        !file_->WriteAt(kSlotsOffset, slots, sizeof slots) || !file_->Flush()) {
        return false;
    }
    return file_->Truncate(RecordOffset(journal.newCount + 1));
}

bool ScheduleTable::Commit(const Journal& journal, std::uint64_t at, bool* applied) {
    const std::vector<std::uint8_t> bytes = EncodeJournal(*keys_, journal);
    if (bytes.empty()) return false;
    // The journal must end the file to count, and counts only once its MAC
    // verifies: a torn or reordered write of it is no commit at all.
    if (!file_->WriteAt(at, bytes.data(), bytes.size()) || !file_->Truncate(at + bytes.size()) ||
        !file_->Flush()) {
        return false;
    }
    // Committed. Should applying fail, the journal stays and the next change
    // (in this program or another) applies it before anything else.
    const bool done = Apply(journal);
    if (applied) *applied = done;
    return true;
}

bool ScheduleTable::BeginChange(View& view) {
    if (!IsOpen()) return false;
    error_ = TableError::kNone;
    if (readOnly_) return Fail(TableError::kReadOnly);
    if (!file_->Lock(true)) return Fail(TableError::kBusy);
    const TableError loaded = Load(*file_, view);
    if (loaded != TableError::kNone) {
        file_->Unlock();
        return Fail(loaded);
    }
    bool ok = true;
    if (view.journalPending) ok = Apply(view.journal);
    if (ok && view.cut) {
        Journal lower;
        lower.newCount = static_cast<std::int64_t>(view.records.size());
        bool applied = false;
        ok = Commit(lower, RecordOffset(lower.newCount + 1), &applied) && applied;
    }
    if (ok) ok = file_->Size(view.size);
    if (!ok) {
        file_->Unlock();
        return Fail(TableError::kIo);
    }
    view.journalPending = view.cut = false;
    records_ = view.records;
    return true;
}

void ScheduleTable::EndChange() {
    ReadMarker(marker_);
    file_->Unlock();
}

void ScheduleTable::GoToFirstRecord() {
    if (!IsOpen()) return;
    position_ = 1;
    // Another program's change shows in the marker; the records are read
    // again only then, and with the keys already at hand.
    if (!file_->Lock(false)) return;
    Marker now;
    View view;
    if (ReadMarker(now) && !(now == marker_) && Load(*file_, view) == TableError::kNone) {
        records_ = std::move(view.records);
        marker_ = now;
    }
    file_->Unlock();
}

std::int64_t ScheduleTable::RecordCount() const {
    return IsOpen() ? static_cast<std::int64_t>(records_.size()) : 0;
}

bool ScheduleTable::OnRecord() const {
    return IsOpen() && position_ >= 1 && position_ <= RecordCount();
}

bool ScheduleTable::SkipRecords(std::int64_t n) {
    if (!IsOpen()) return false;
    const std::int64_t count = RecordCount();
    if (n == 0) return true;
    if (n > 0) {
        if (count == 0 || position_ > count) return false;
        position_ = (n > count + 1 - position_) ? count + 1 : position_ + n;
        return true;
    }
    if (count == 0 || position_ == 0) return false;
    position_ = (n < -position_) ? 0 : position_ + n;
    return true;
}

bool ScheduleTable::GoToRecord(std::int64_t n) {
    if (!IsOpen()) return false;
    position_ = std::min(n, RecordCount());
    if (position_ < 1) position_ = 1;
    return true;
}

bool ScheduleTable::AddRecord(const std::string& name, const std::string& time) {
    View view;
    if (!BeginChange(view)) return false;
    const std::int64_t count = RecordCount();
    // Held exactly as a later read of the file will give it back.
    Record rec;
    rec.name = Stored(name, header_.nameWidth);
    rec.time = Stored(time, header_.timeWidth);
    const std::vector<std::uint8_t> bytes = SealRecord(*keys_, header_, count + 1, rec);
    std::uint8_t slot[kSlotSize];
    bool ok = !bytes.empty() && keys_->Slot(count + 1, slot);
    // Bytes behind the last record (an add that did not complete) go first,
    // so nothing of them is left behind the new record; should the cut not
    // reach the disk, they are behind the count again, which is harmless.
    const std::uint64_t end = RecordOffset(count + 1);
    if (ok && view.size > end) ok = file_->Truncate(end);
    // Record first, count second, each on disk before the next step: a crash
    // in between leaves a record behind the count, which is no record.
    ok = ok && file_->WriteAt(end, bytes.data(), bytes.size()) && file_->Flush() &&
         file_->WriteAt(SlotOffset(count + 1), slot, sizeof slot) && file_->Flush();
    if (ok) {
        records_.push_back(std::move(rec));
        position_ = RecordCount();
    } else {
        error_ = TableError::kIo;
    }
    EndChange();
    return ok;
}

bool ScheduleTable::AddRecords(
    const std::vector<NewRecord>& rows, std::size_t* added,
    const std::function<std::vector<NewRecord>(const std::vector<Record>&)>& plan) {
    if (added) *added = 0;
    View view;
    if (!BeginChange(view)) return false;
    const std::vector<NewRecord> wanted = plan ? plan(records_) : rows;
    if (wanted.empty()) {
        EndChange();
        return true;
    }
    const std::int64_t count = RecordCount();
    const auto n = static_cast<std::int64_t>(wanted.size());
    std::vector<Record> fresh(wanted.size());
    std::vector<std::uint8_t> bytes;
    bytes.reserve(wanted.size() * RecordBytes());
    bool ok = true;
    for (std::int64_t i = 0; ok && i < n; ++i) {
        Record& rec = fresh[static_cast<std::size_t>(i)];
        rec.name = Stored(wanted[static_cast<std::size_t>(i)].name, header_.nameWidth);
        rec.time = Stored(wanted[static_cast<std::size_t>(i)].time, header_.timeWidth);
        const std::vector<std::uint8_t> sealed = SealRecord(*keys_, header_, count + 1 + i, rec);
        ok = !sealed.empty();
        bytes.insert(bytes.end(), sealed.begin(), sealed.end());
    }
    // The records go behind the last one and reach the disk first; then a
    // journal without entries that counts them commits them all at once.
    // Until it does, they are bytes behind the count, which no reader takes.
    // A journal flushed together with its records could reach the disk
    // before them and count records that are not there.
    const std::uint64_t end = RecordOffset(count + 1);
    Journal journal;
    journal.newCount = count + n;
    ok = ok && (view.size <= end || file_->Truncate(end)) &&
         file_->WriteAt(end, bytes.data(), bytes.size()) && file_->Flush();
    const bool committed = ok && Commit(journal, end + bytes.size());
    // Nothing may stay that a later reader could take for the change: the
    // records and whatever part of the journal was written go again.
    if (!committed && file_->Truncate(end)) file_->Flush();
    if (committed) {
        for (Record& r : fresh) records_.push_back(std::move(r));
        position_ = RecordCount();
        if (added) *added = wanted.size();
    } else {
        error_ = TableError::kIo;
    }
    EndChange();
    return committed;
}

std::string ScheduleTable::ReadField(int field) const {
    if (!OnRecord()) return std::string();
    const Record& r = records_[static_cast<std::size_t>(position_ - 1)];
    if (field == 1) return r.name;
    if (field == 2) return r.time;
    return std::string();
}

std::string ScheduleTable::ReadField(const std::string& fieldName) const {
    if (EqualsIgnoringAsciiCase(fieldName, kNameFieldName)) return ReadField(1);
    return std::string();
}

bool ScheduleTable::IsCurrentRecordDeleted() const {
    return OnRecord() && records_[static_cast<std::size_t>(position_ - 1)].deleted;
}

bool ScheduleTable::FindRecord(const std::function<bool()>& condition) {
    if (!IsOpen()) return false;
    const std::int64_t before = position_;
    const std::int64_t count = RecordCount();
    const std::int64_t start = std::max<std::int64_t>(before, 1);
    if (count == 0 || start > count) return false;
    for (std::int64_t k = start; k <= count; ++k) {
        position_ = k;
        if (condition()) return true;
    }
    position_ = before;
    return false;
}

bool ScheduleTable::DeleteCurrentRecord() {
    if (!OnRecord()) return false;
    const Record seen = records_[static_cast<std::size_t>(position_ - 1)];
    const std::int64_t before = position_;
    View view;
    if (!BeginChange(view)) return false;
    // Another program may have changed the table since the record was seen:
    // the record to mark is the one with the same name and time text, at the
    // same place when it is still there. None left: it is gone already.
    auto same = [&](std::int64_t k) {
        const Record& r = records_[static_cast<std::size_t>(k - 1)];
        return r.name == seen.name && r.time == seen.time;
    };
    const std::int64_t count = RecordCount();
    std::int64_t at = (before <= count && same(before)) ? before : 0;
    for (std::int64_t k = 1; k <= count && at == 0; ++k) {
        if (same(k)) at = k;
    }
    position_ = at == 0 ? std::min(before, count + 1) : at;
    bool ok = true;
    if (at != 0 && !records_[static_cast<std::size_t>(at - 1)].deleted) {
        // The mark is authenticated with the record, so the record is sealed
        // anew; through the journal, so a crash never leaves it torn.
        Record marked = records_[static_cast<std::size_t>(at - 1)];
        marked.deleted = true;
        Journal journal;
        journal.newCount = count;
        journal.entries.push_back({at, SealRecord(*keys_, header_, at, marked)});
        ok = !journal.entries[0].bytes.empty() && Commit(journal, RecordOffset(count + 1));
        if (ok) records_[static_cast<std::size_t>(at - 1)] = marked;
    }
    if (!ok) error_ = TableError::kIo;
    EndChange();
    return ok;
}

bool ScheduleTable::PurgeDeletedRecords() {
    if (!IsOpen()) return false;
    position_ = 1;
    View view;
    if (!BeginChange(view)) return false;
    const auto first =
        std::find_if(records_.begin(), records_.end(), [](const Record& r) { return r.deleted; });
    if (first == records_.end()) {
        EndChange();
        return true;
    }
    const std::int64_t count = RecordCount();
    std::vector<Record> kept;
    for (const Record& r : records_) {
        if (!r.deleted) kept.push_back(r);
    }
    // Rewritten from the first removed record on, each record sealed under
    // its new number; the records in front of it keep their bytes.
    Journal journal;
    journal.newCount = static_cast<std::int64_t>(kept.size());
    bool ok = true;
    for (auto k = static_cast<std::int64_t>(first - records_.begin()) + 1;
         ok && k <= journal.newCount; ++k) {
        Record& r = kept[static_cast<std::size_t>(k - 1)];
        journal.entries.push_back({k, SealRecord(*keys_, header_, k, r)});
        ok = !journal.entries.back().bytes.empty();
    }
    ok = ok && Commit(journal, RecordOffset(count + 1));
    if (ok) {
        records_ = std::move(kept);
    } else {
        error_ = TableError::kIo;
    }
    EndChange();
    return ok;
}

}  // namespace tabrino
