#include "schedule_table.h"

#include <algorithm>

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

// A value as a later read of the file gives it back: up to a zero byte, cut
// at a character boundary to the field's width.
std::string Stored(const std::string& value, std::size_t width) {
    return CutToWidth(value.substr(0, value.find('\0')), width);
}

}  // namespace

ScheduleTable::ScheduleTable(FileSystem& fs) : fs_(fs) {}

ScheduleTable::~ScheduleTable() {
    Close();  // waits for a derivation before anything it writes goes
    crypto::Wipe(createdWith_);
}

void ScheduleTable::Close() {
    deriving_.reset();  // waits for it
    derivedKeys_.reset();
    file_.reset();
    opening_.reset();
    records_.clear();
    position_ = 0;
    ++changes_;
}

bool ScheduleTable::CreateTableFile(const std::string& path, const std::string& password,
                                    std::uint32_t iterations) {
    createdKeys_.reset();
    crypto::Wipe(createdWith_);
    if (!TableFile::Create(fs_, path, password, iterations, &createdKeys_)) return false;
    createdWith_ = password;
    return true;
}

bool ScheduleTable::OpenTable(const std::string& path, const std::string& password, bool readOnly) {
    return BeginOpenTable(path, password, nullptr, readOnly) && FinishOpenTable();
}

bool ScheduleTable::BeginOpenTable(const std::string& path, const std::string& password,
                                   std::function<void()> derived, bool readOnly) {
    std::unique_ptr<Keys> made = std::move(createdKeys_);
    const bool samePassword = made && createdWith_ == password;
    crypto::Wipe(createdWith_);
    Close();
    error_ = TableError::kNone;
    opening_ = TableFile::OpenHeader(fs_, path, readOnly, error_);
    if (!opening_) return false;
    // The file this table has just made, with the same password: its keys
    // are at hand, and a first start derives them once, not twice.
    if (samePassword && opening_->Fits(*made)) {
        derivedKeys_ = std::move(made);
        deriving_ = std::make_unique<BackgroundJob>([derived = std::move(derived)] {
            if (derived) derived();
        });
        return true;
    }
    // Only the password, the salt and the rounds go to the other thread; it
    // touches nothing of this table but derivedKeys_, which nobody reads
    // before the job has been waited for. Its copy of the password is wiped
    // once the keys are made.
    const Header header = opening_->header();
    deriving_ = std::make_unique<BackgroundJob>(
        [this, secret = std::string(password), header, derived = std::move(derived)]() mutable {
            derivedKeys_ = Keys::Derive(secret, header.salt, header.iterations);
            crypto::Wipe(secret);
            if (derived) derived();
        });
    return true;
}

bool ScheduleTable::FinishOpenTable() {
    if (!deriving_) return file_ != nullptr;
    deriving_.reset();  // waits for it
    std::unique_ptr<TableFile> file = std::move(opening_);
    TableFile::View view;
    const TableError attached =
        file ? file->Attach(std::move(derivedKeys_), view) : TableError::kIo;
    if (attached != TableError::kNone) {
        Close();
        return Fail(attached);
    }
    file_ = std::move(file);
    records_ = std::move(view.records);
    ++changes_;
    position_ = 1;
    return true;
}

bool ScheduleTable::BeginChange(TableFile::View& view) {
    if (!IsOpen()) return false;
    error_ = file_->BeginChange(records_, view);
    if (error_ != TableError::kNone) return false;
    records_ = view.records;
    return true;
}

void ScheduleTable::EndChange() {
    file_->EndChange();
    ++changes_;  // whatever the change made of records_
}

bool ScheduleTable::CommitChange(const Journal& change) {
    for (const Journal::Entry& e : change.entries) {
        if (e.bytes.empty()) return Fail(TableError::kIo);
    }
    // Other programs notice a change by the file's size, its count and the
    // last record's nonce. A change in place of an earlier record (a mark, a
    // series moving on) moves none of them, so the last record is sealed
    // anew in the same journal: the same contents under a fresh nonce.
    Journal journal = change;
    const std::int64_t last = RecordCount();
    const bool retouch = last > 0 && journal.newCount == last &&
                         std::none_of(journal.entries.begin(), journal.entries.end(),
                                      [&](const Journal::Entry& e) { return e.number == last; });
    Record touched;
    if (retouch) {
        touched = records_[static_cast<std::size_t>(last - 1)];
        journal.entries.push_back(
            {last, SealRecord(file_->keys(), file_->header(), last, touched)});
        if (journal.entries.back().bytes.empty()) return Fail(TableError::kIo);
    }
    if (!file_->Commit(journal, RecordCount())) return Fail(TableError::kIo);
    if (retouch) records_[static_cast<std::size_t>(last - 1)] = touched;
    return true;
}

void ScheduleTable::GoToFirstRecord() {
    if (!IsOpen()) return;
    position_ = 1;
    TableFile::View view;
    if (file_->Reload(records_, view)) {
        records_ = std::move(view.records);
        ++changes_;
    }
}

bool ScheduleTable::OpenedCut() {
    return IsOpen() && file_->openedCut();
}

std::string ScheduleTable::KeepDamagedCopy() {
    return IsOpen() ? file_->KeepDamagedCopy() : std::string();
}

bool ScheduleTable::Repair() {
    TableFile::View view;
    if (!BeginChange(view)) return false;
    EndChange();
    return true;
}

const std::vector<Record>& ScheduleTable::Records() {
    IsOpen();
    return records_;
}

std::int64_t ScheduleTable::RecordCount() {
    return IsOpen() ? static_cast<std::int64_t>(records_.size()) : 0;
}

bool ScheduleTable::OnRecord() {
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
    return AddRecords({{name, time}});
}

bool ScheduleTable::AddRecords(
    const std::vector<NewRecord>& rows, std::size_t* added,
    const std::function<std::vector<NewRecord>(const std::vector<Record>&)>& plan) {
    if (added) *added = 0;
    TableFile::View view;
    if (!BeginChange(view)) return false;
    const std::vector<NewRecord> wanted = plan ? plan(records_) : rows;
    if (wanted.empty()) {
        EndChange();
        return true;
    }
    // Rules make it a table older builds must refuse: the new header is
    // committed with the records.
    const bool rules = std::any_of(wanted.begin(), wanted.end(),
                                   [](const NewRecord& r) { return !r.rule.empty(); });
    bool raise = false;
    const std::vector<std::uint8_t> header =
        rules ? file_->HeaderFor(kRulesVersion, raise) : std::vector<std::uint8_t>();
    const std::int64_t count = RecordCount();
    const Header& widths = file_->header();
    std::vector<Record> fresh(wanted.size());
    std::vector<std::uint8_t> bytes;
    bool ok = !raise || !header.empty();
    for (std::size_t i = 0; ok && i < wanted.size(); ++i) {
        // Held exactly as a later read of the file will give it back.
        fresh[i].name = Stored(wanted[i].name, widths.nameWidth);
        fresh[i].time = Stored(wanted[i].time, widths.timeWidth);
        fresh[i].rule = wanted[i].rule;
        const std::vector<std::uint8_t> sealed =
            SealRecord(file_->keys(), widths, count + 1 + static_cast<std::int64_t>(i), fresh[i]);
        ok = !sealed.empty();
        bytes.insert(bytes.end(), sealed.begin(), sealed.end());
    }
    ok = ok && file_->Append(count, bytes, wanted.size(), view.size, header);
    if (ok) {
        for (Record& r : fresh) records_.push_back(std::move(r));
        position_ = RecordCount();
        if (added) *added = wanted.size();
    } else {
        error_ = TableError::kIo;
    }
    EndChange();
    return ok;
}

std::string ScheduleTable::ReadField(int field) {
    if (!OnRecord()) return std::string();
    const Record& r = records_[static_cast<std::size_t>(position_ - 1)];
    if (field == 1) return r.name;
    if (field == 2) return r.time;
    return std::string();
}

std::string ScheduleTable::ReadField(const std::string& fieldName) {
    if (EqualsIgnoringAsciiCase(fieldName, kNameFieldName)) return ReadField(1);
    return std::string();
}

bool ScheduleTable::IsCurrentRecordDeleted() {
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
    TableFile::View view;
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
        journal.entries.push_back({at, SealRecord(file_->keys(), file_->header(), at, marked)});
        ok = CommitChange(journal);
        if (ok) records_[static_cast<std::size_t>(at - 1)] = marked;
    }
    EndChange();
    return ok;
}

bool ScheduleTable::Replace(const std::string& name, const std::string& time,
                            const std::string& newTime, const std::string& newRule) {
    return ReplaceSchedule({name, time, std::string()}, newTime, newRule) == ChangeOutcome::kDone;
}

std::ptrdiff_t ScheduleTable::Find(const ScheduleKey& key, bool withDeleted) const {
    const auto match = [&](bool bySeries) {
        return std::find_if(records_.begin(), records_.end(), [&](const Record& r) {
            if ((r.deleted && !withDeleted) || r.name != key.name) return false;
            return bySeries ? r.rule == key.rule : r.time == key.time;
        });
    };
    auto it = match(false);
    // A series keeps its series text when the check moves it on, so it is
    // still the one the user meant.
    if (it == records_.end() && !key.rule.empty()) it = match(true);
    return it == records_.end() ? -1 : it - records_.begin();
}

ChangeOutcome ScheduleTable::ReplaceSchedule(const ScheduleKey& key, const std::string& newTime,
                                             const std::string& newRule) {
    if (!IsOpen()) return ChangeOutcome::kFailed;
    position_ = 1;
    TableFile::View view;
    if (!BeginChange(view)) return ChangeOutcome::kFailed;
    const std::ptrdiff_t found = Find(key, false);
    ChangeOutcome outcome = ChangeOutcome::kGone;
    if (found >= 0) {
        const std::int64_t at = found + 1;
        Record next = records_[static_cast<std::size_t>(found)];
        next.time = Stored(newTime, file_->header().timeWidth);
        next.rule = newRule;
        // Sealed anew at its place, through the journal, as a mark is.
        Journal journal;
        journal.newCount = RecordCount();
        journal.entries.push_back({at, SealRecord(file_->keys(), file_->header(), at, next)});
        // A rule makes it a table older builds must refuse, in the same
        // journal.
        bool raise = false;
        if (!newRule.empty()) journal.header = file_->HeaderFor(kRulesVersion, raise);
        const bool ok = (!raise || !journal.header.empty()) && CommitChange(journal);
        if (ok) records_[static_cast<std::size_t>(found)] = next;
        outcome = ok ? ChangeOutcome::kDone : ChangeOutcome::kFailed;
    }
    EndChange();
    return outcome;
}

bool ScheduleTable::Rekey(const std::string& newPassword) {
    if (!IsOpen()) return false;
    position_ = 1;
    // Derived before the lock is taken: other programs wait for nothing.
    const Header& header = file_->header();
    std::unique_ptr<Keys> keys = Keys::Derive(newPassword, header.salt, header.iterations);
    if (!keys) return Fail(TableError::kIo);
    TableFile::View view;
    if (!BeginChange(view)) return false;
    // Another program may have upgraded the file meanwhile; the salt and
    // the rounds never change.
    const bool ok = file_->Rekey(std::move(keys), records_);
    if (!ok) error_ = TableError::kIo;
    EndChange();
    return ok;
}

bool ScheduleTable::CommitPurge(std::vector<Record> next, std::int64_t first) {
    // Rewritten from the first removed record on, each record sealed under
    // its new number; the records in front of it keep their bytes.
    Journal journal;
    journal.newCount = static_cast<std::int64_t>(next.size());
    for (std::int64_t k = first; k <= journal.newCount; ++k) {
        Record& r = next[static_cast<std::size_t>(k - 1)];
        journal.entries.push_back({k, SealRecord(file_->keys(), file_->header(), k, r)});
    }
    if (!CommitChange(journal)) return false;
    records_ = std::move(next);
    return true;
}

bool ScheduleTable::PurgeDeletedRecords() {
    if (!IsOpen()) return false;
    position_ = 1;
    TableFile::View view;
    if (!BeginChange(view)) return false;
    const auto first =
        std::find_if(records_.begin(), records_.end(), [](const Record& r) { return r.deleted; });
    bool ok = true;
    if (first != records_.end()) {
        std::vector<Record> kept;
        for (const Record& r : records_) {
            if (!r.deleted) kept.push_back(r);
        }
        ok = CommitPurge(std::move(kept), static_cast<std::int64_t>(first - records_.begin()) + 1);
    }
    EndChange();
    return ok;
}

bool ScheduleTable::Remove(const std::string& name, const std::string& time) {
    return RemoveSchedule({name, time, std::string()}) != ChangeOutcome::kFailed;
}

ChangeOutcome ScheduleTable::RemoveSchedule(const ScheduleKey& key) {
    if (!IsOpen()) return ChangeOutcome::kFailed;
    position_ = 1;
    TableFile::View view;
    if (!BeginChange(view)) return ChangeOutcome::kFailed;
    const std::ptrdiff_t found = Find(key, false);
    ChangeOutcome outcome = ChangeOutcome::kGone;
    if (found >= 0) {
        std::vector<Record> next = records_;
        next.erase(next.begin() + found);
        outcome =
            CommitPurge(std::move(next), found + 1) ? ChangeOutcome::kDone : ChangeOutcome::kFailed;
    }
    EndChange();
    return outcome;
}

}  // namespace tabrino
