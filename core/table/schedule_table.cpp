#include "schedule_table.h"

#include <algorithm>

#include "clock.h"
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
    rows_.clear();
    position_ = 0;
    ++changes_;
}

bool ScheduleTable::CreateTableFile(const std::string& path, const std::string& password,
                                    std::uint32_t iterations) {
    createdKeys_.reset();
    crypto::Wipe(createdWith_);
    error_ = TableFile::Create(fs_, path, password, iterations, &createdKeys_);
    if (error_ != TableError::kNone) return false;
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
    TableFile::View& view = view_;
    TableError error = file ? file->Attach(std::move(derivedKeys_), view) : TableError::kIo;
    Rows rows;
    if (error == TableError::kNone) error = OpenRows(*file, view, rows);
    if (error != TableError::kNone) {
        Close();
        return Fail(error);
    }
    file_ = std::move(file);
    rows_ = std::move(rows);
    ++changes_;
    position_ = 1;
    return true;
}

TableError ScheduleTable::OpenRows(const TableFile& file, const TableFile::View& view, Rows& out) {
    out.resize(static_cast<std::size_t>(view.count));
    std::vector<bool> taken(rows_.size());
    for (std::int64_t k = 1; k <= view.count; ++k) {
        const auto i = static_cast<std::size_t>(k - 1);
        // A record still as the table last saw it at this place is not
        // decrypted again, nor copied: a change costs one read of the file,
        // not a decryption of every record.
        if (i < rows_.size() && SameRecord(file.header(), view.Blob(k), rows_[i])) {
            out[i] = std::move(rows_[i]);
            taken[i] = true;
        } else if (!OpenRecord(file.keys(), file.header(), k, view.Blob(k), out[i],
                               view.FirstVersion(k))) {
            // What was taken goes back: the table stays as last seen.
            for (std::size_t j = 0; j < taken.size(); ++j) {
                if (taken[j]) rows_[j] = std::move(out[j]);
            }
            return TableError::kDamaged;
        }
    }
    return TableError::kNone;
}

bool ScheduleTable::BeginChange(TableFile::View& view) {
    if (!IsOpen()) return false;
    error_ = file_->BeginChange(view);
    if (error_ != TableError::kNone) return false;
    // Nothing is written to a file whose records do not open.
    Rows rows;
    error_ = OpenRows(*file_, view, rows);
    if (error_ == TableError::kNone) {
        // The table as the file holds it, whether or not what it left
        // unfinished can be finished now.
        rows_ = std::move(rows);
        ++changes_;
        error_ = file_->Settle(view);
    }
    if (error_ != TableError::kNone) {
        file_->EndChange(false);
        return false;
    }
    if (file_->header().version < kRoomVersion && !Upgrade()) {
        file_->EndChange();
        ++changes_;
        return false;
    }
    return true;
}

void ScheduleTable::EndChange() {
    file_->EndChange();
    ++changes_;  // whatever the change made of rows_
}

bool ScheduleTable::Upgrade() {
    bool needed = false;
    std::vector<std::uint8_t> header = file_->HeaderFor(kRoomVersion, needed, kExtraWidth);
    Header next;
    if (header.empty() || !DecodeHeader(header.data(), next)) return Fail(TableError::kIo);
    // Every record sealed anew at the new size, in one journal with the new
    // header: a crash leaves the old table or the new one. Each schedule
    // gets its identity now. Marks an earlier build left unpurged are
    // deleted schedules (version 1's were not all authenticated): none is
    // carried over.
    const std::int64_t now = UtcNow().Seconds();
    Rows kept;
    for (const Record& r : rows_) {
        if (r.deleted) continue;
        kept.push_back(r);
        // An identity given before is kept: it is who the schedule is to
        // every program that knows it.
        if (kept.back().uid.empty()) kept.back().uid = NewScheduleUid();
        kept.back().modified = now;
        if (kept.back().uid.empty()) return Fail(TableError::kIo);
    }
    const auto count = static_cast<std::int64_t>(rows_.size());
    Journal journal;
    journal.newCount = static_cast<std::int64_t>(kept.size());
    journal.header = std::move(header);
    for (std::int64_t k = 1; k <= journal.newCount; ++k) {
        std::vector<std::uint8_t> sealed =
            SealRecord(file_->keys(), next, k, kept[static_cast<std::size_t>(k - 1)]);
        if (sealed.empty()) return Fail(TableError::kIo);
        journal.entries.push_back({k, std::move(sealed)});
    }
    // The change that follows writes behind the records: the journal must be
    // applied, not only committed, before it does.
    bool applied = false;
    error_ = file_->Commit(std::move(journal), count, &applied);
    if (error_ != TableError::kNone) return false;
    rows_ = std::move(kept);
    return applied || Fail(TableError::kIo);
}

bool ScheduleTable::CommitRows(Rows next, std::int64_t first, std::int64_t last) {
    const std::int64_t count = RecordCount();
    Journal journal;
    journal.newCount = static_cast<std::int64_t>(next.size());
    const auto seal = [&](std::int64_t k) {
        std::vector<std::uint8_t> sealed =
            SealRecord(file_->keys(), file_->header(), k, next[static_cast<std::size_t>(k - 1)]);
        if (sealed.empty()) return false;
        journal.entries.push_back({k, std::move(sealed)});
        return true;
    };
    for (std::int64_t k = first; k <= last; ++k) {
        if (!seal(k)) return Fail(TableError::kIo);
    }
    // Other programs notice a change by the file's size, its count and the
    // last record's nonce. A change in place of an earlier record (a mark, a
    // series moving on) moves none of them, so the last record is sealed
    // anew in the same journal: the same contents under a fresh nonce.
    if (journal.newCount == count && last < count && !seal(count)) return Fail(TableError::kIo);
    // The journal goes behind the records as they are and as they will be,
    // so applying it never writes over it.
    const std::int64_t front = std::max(count, journal.newCount);
    error_ = file_->Commit(std::move(journal), front);
    if (error_ != TableError::kNone) return false;
    rows_ = std::move(next);
    return true;
}

void ScheduleTable::GoToFirstRecord() {
    if (!IsOpen()) return;
    position_ = 1;
    TableFile::View& view = view_;
    bool read = false;
    if (file_->Reload(view, read) != TableError::kNone || !read) return;
    Rows rows;
    if (OpenRows(*file_, view, rows) != TableError::kNone) {
        // Kept as last seen; the next look tries again.
        file_->ForgetMarker();
        return;
    }
    rows_ = std::move(rows);
    ++changes_;
}

bool ScheduleTable::OpenedCut() {
    return IsOpen() && file_->openedCut();
}

std::string ScheduleTable::KeepDamagedCopy() {
    return IsOpen() ? file_->KeepDamagedCopy() : std::string();
}

bool ScheduleTable::Repair() {
    TableFile::View& view = view_;
    if (!BeginChange(view)) return false;
    EndChange();
    return true;
}

const std::vector<Schedule>& ScheduleTable::Records() {
    IsOpen();
    if (schedulesAt_ != changes_) {
        schedules_.clear();
        for (const Record& r : rows_) {
            if (r.deleted) continue;
            schedules_.emplace_back(r.name, r.time, r.rule, r.uid);
            schedules_.back().zone = r.zone;
        }
        schedulesAt_ = changes_;
    }
    return schedules_;
}

std::int64_t ScheduleTable::RecordCount() {
    return IsOpen() ? static_cast<std::int64_t>(rows_.size()) : 0;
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
    const std::vector<Schedule>& rows, std::size_t* added,
    const std::function<std::vector<Schedule>(const std::vector<Schedule>&)>& plan) {
    std::size_t planned = 0;
    const bool ok = MergeRecords([&](const std::vector<Schedule>& current) {
        Merge m;
        m.add = plan ? plan(current) : rows;
        planned = m.add.size();
        return m;
    });
    if (added) *added = ok ? planned : 0;
    return ok;
}

bool ScheduleTable::MergeRecords(const std::function<Merge(const std::vector<Schedule>&)>& plan) {
    TableFile::View& view = view_;
    if (!BeginChange(view)) return false;
    const Merge wanted = plan(Records());
    if (wanted.add.empty() && wanted.replace.empty()) {
        EndChange();
        return true;
    }
    const std::int64_t count = RecordCount();
    const Header& widths = file_->header();
    const std::int64_t now = UtcNow().Seconds();
    // Held exactly as a later read of the file will give it back.
    const auto fill = [&](const Schedule& s, Record& r) {
        r.name = Stored(s.name, widths.nameWidth);
        r.time = Stored(s.time, widths.timeWidth);
        r.rule = s.rule;
        r.zone = s.rule.empty() ? std::string() : s.zone;
        r.modified = now;
    };
    Rows fresh(wanted.add.size());
    bool ok = true;
    for (std::size_t i = 0; ok && i < wanted.add.size(); ++i) {
        fill(wanted.add[i], fresh[i]);
        // A schedule is given its identity once, here, unless it comes with
        // one (an imported event's).
        fresh[i].uid = wanted.add[i].uid.empty() ? NewScheduleUid() : wanted.add[i].uid;
        ok = !fresh[i].uid.empty();
    }
    if (ok && wanted.replace.empty()) {
        // Adds only: sealed behind the last record, one append.
        std::vector<std::uint8_t> bytes;
        for (std::size_t i = 0; ok && i < fresh.size(); ++i) {
            const std::vector<std::uint8_t> sealed = SealRecord(
                file_->keys(), widths, count + 1 + static_cast<std::int64_t>(i), fresh[i]);
            ok = !sealed.empty();
            bytes.insert(bytes.end(), sealed.begin(), sealed.end());
        }
        error_ = ok ? file_->Append(count, bytes, fresh.size(), view.size) : TableError::kIo;
        ok = error_ == TableError::kNone;
        if (ok) {
            for (Record& r : fresh) rows_.push_back(std::move(r));
        }
    } else if (ok) {
        // Records rewritten in place and records added: one journal.
        std::vector<std::size_t> live;
        for (std::size_t i = 0; i < rows_.size(); ++i) {
            if (!rows_[i].deleted) live.push_back(i);
        }
        Rows next = rows_;
        std::int64_t first = static_cast<std::int64_t>(next.size()) + 1;
        for (const auto& [place, s] : wanted.replace) {
            if (place >= live.size()) {
                ok = false;
                break;
            }
            fill(s, next[live[place]]);  // the identity stays
            first = std::min(first, static_cast<std::int64_t>(live[place]) + 1);
        }
        for (Record& r : fresh) next.push_back(std::move(r));
        const auto last = static_cast<std::int64_t>(next.size());
        ok = ok ? CommitRows(std::move(next), first, last) : Fail(TableError::kIo);
    }
    if (ok) position_ = RecordCount();
    EndChange();
    return ok;
}

std::string ScheduleTable::ReadField(int field) {
    if (!OnRecord()) return std::string();
    const Record& r = rows_[static_cast<std::size_t>(position_ - 1)];
    if (field == 1) return r.name;
    if (field == 2) return r.time;
    return std::string();
}

std::string ScheduleTable::ReadRule() {
    return OnRecord() ? rows_[static_cast<std::size_t>(position_ - 1)].rule : std::string();
}

std::string ScheduleTable::ReadField(const std::string& fieldName) {
    if (EqualsIgnoringAsciiCase(fieldName, kNameFieldName)) return ReadField(1);
    return std::string();
}

bool ScheduleTable::IsCurrentRecordDeleted() {
    return OnRecord() && rows_[static_cast<std::size_t>(position_ - 1)].deleted;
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

std::ptrdiff_t ScheduleTable::FindRow(const Schedule& key, std::int64_t at, bool marked) const {
    // A schedule is who it is: two of one name and time are two schedules,
    // and the one with the key's UID is the one meant wherever it is now.
    if (!key.uid.empty()) {
        const auto it = std::find_if(rows_.begin(), rows_.end(), [&](const Record& r) {
            return r.uid == key.uid && (marked || !r.deleted);
        });
        if (it != rows_.end()) return it - rows_.begin();
    }
    // By name and time (or series) only among records with no identity yet,
    // as a table an earlier build wrote holds them until its first change.
    const auto same = [&](const Record& r, bool bySeries) {
        if ((r.deleted && !marked) || r.name != key.name) return false;
        if (!key.uid.empty() && !r.uid.empty()) return false;
        return bySeries ? r.rule == key.rule : r.time == key.time;
    };
    if (at >= 1 && at <= static_cast<std::int64_t>(rows_.size()) &&
        same(rows_[static_cast<std::size_t>(at - 1)], false)) {
        return at - 1;
    }
    const auto match = [&](bool bySeries) {
        return std::find_if(rows_.begin(), rows_.end(),
                            [&](const Record& r) { return same(r, bySeries); });
    };
    auto it = match(false);
    // A series keeps its series text when the check moves it on, so it is
    // still the one the user meant.
    if (it == rows_.end() && !key.rule.empty()) it = match(true);
    return it == rows_.end() ? -1 : it - rows_.begin();
}

const Schedule* ScheduleTable::Find(const Schedule& key) {
    if (!IsOpen()) return nullptr;
    const std::ptrdiff_t row = FindRow(key);
    if (row < 0) return nullptr;
    // Its place among the schedules: the marked records in front of it are
    // none.
    const auto marked = std::count_if(rows_.begin(), rows_.begin() + row,
                                      [](const Record& r) { return r.deleted; });
    return &Records()[static_cast<std::size_t>(row - marked)];
}

bool ScheduleTable::DeleteCurrentRecord() {
    if (!OnRecord()) return false;
    const Record seen = rows_[static_cast<std::size_t>(position_ - 1)];
    const std::int64_t before = position_;
    TableFile::View& view = view_;
    if (!BeginChange(view)) return false;
    // Another program may have changed the table since the record was seen:
    // the record to mark is the one with the same name and time text, at the
    // same place when it is still there. None left, or marked already: it is
    // gone already.
    const std::int64_t count = RecordCount();
    const std::ptrdiff_t found =
        FindRow(Schedule(seen.name, seen.time, std::string(), seen.uid), before, true);
    position_ = found < 0 ? std::min(before, count + 1) : found + 1;
    bool ok = true;
    if (found >= 0 && !rows_[static_cast<std::size_t>(found)].deleted) {
        // The mark is authenticated with the record, so the record is sealed
        // anew; through the journal, so a crash never leaves it torn.
        Rows next = rows_;
        next[static_cast<std::size_t>(found)].deleted = true;
        ok = CommitRows(std::move(next), found + 1, found + 1);
    }
    EndChange();
    return ok;
}

bool ScheduleTable::Replace(const std::string& name, const std::string& time,
                            const std::string& newTime, const std::string& newRule) {
    return ReplaceSchedule({name, time}, newTime, newRule) == ChangeOutcome::kDone;
}

template <typename Change>
ChangeOutcome ScheduleTable::ChangePicked(const Schedule& key, const Change& change) {
    if (!IsOpen()) return ChangeOutcome::kFailed;
    position_ = 1;
    TableFile::View& view = view_;
    if (!BeginChange(view)) return ChangeOutcome::kFailed;
    const std::ptrdiff_t found = FindRow(key);
    ChangeOutcome outcome = ChangeOutcome::kGone;
    if (found >= 0) {
        Rows next = rows_;
        change(next[static_cast<std::size_t>(found)]);
        const bool ok = CommitRows(std::move(next), found + 1, found + 1);
        outcome = ok ? ChangeOutcome::kDone : ChangeOutcome::kFailed;
    }
    EndChange();
    return outcome;
}

ChangeOutcome ScheduleTable::ReplaceSchedule(const Schedule& key, const std::string& newTime,
                                             const std::string& newRule) {
    return ChangePicked(key, [&](Record& r) {
        r.time = Stored(newTime, file_->header().timeWidth);
        // A new series (the window's repeats) is a change of the schedule,
        // counted on this computer's clock; a series moving on to its next
        // time is not.
        if (r.rule != newRule) {
            r.modified = UtcNow().Seconds();
            r.zone.clear();
        }
        r.rule = newRule;
    });
}

ChangeOutcome ScheduleTable::EditSchedule(const Schedule& key, const Schedule& edited) {
    return ChangePicked(key, [&](Record& r) {
        const Header& widths = file_->header();
        r.name = Stored(edited.name, widths.nameWidth);
        r.time = Stored(edited.time, widths.timeWidth);
        r.rule = edited.rule;
        r.zone = edited.rule.empty() ? std::string() : edited.zone;
        r.modified = UtcNow().Seconds();
    });
}

namespace {

// Record number 0 is none of the table's (they count from 1): a sealed
// aside is bound to it, so it never opens as a record of the table.
constexpr std::int64_t kAsideNumber = 0;

}  // namespace

std::vector<std::uint8_t> ScheduleTable::SealAside(const Schedule& s) {
    if (!IsOpen()) return {};
    const table_format::Header& h = file_->header();
    Record r;
    r.name = s.name;
    r.time = s.time;
    r.rule = s.rule;
    r.uid = s.uid;
    r.zone = s.zone;
    r.modified = UtcNow().Seconds();
    // The widths first: the table may be widened before the blob is opened.
    std::vector<std::uint8_t> out;
    for (const std::uint16_t w : {h.nameWidth, h.timeWidth, h.extraWidth}) {
        out.push_back(static_cast<std::uint8_t>(w & 0xFF));
        out.push_back(static_cast<std::uint8_t>(w >> 8));
    }
    const std::vector<std::uint8_t> sealed = SealRecord(file_->keys(), h, kAsideNumber, r);
    if (sealed.empty()) return {};
    out.insert(out.end(), sealed.begin(), sealed.end());
    return out;
}

bool ScheduleTable::OpenAside(const std::uint8_t* bytes, std::size_t size, Schedule& s) {
    if (!IsOpen() || size < 6) return false;
    table_format::Header h = file_->header();
    h.nameWidth = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    h.timeWidth = static_cast<std::uint16_t>(bytes[2] | bytes[3] << 8);
    h.extraWidth = static_cast<std::uint16_t>(bytes[4] | bytes[5] << 8);
    if (h.nameWidth == 0 || h.timeWidth == 0 || size != 6 + table_format::RecordSize(h)) {
        return false;
    }
    Record r;
    if (!OpenRecord(file_->keys(), h, kAsideNumber, bytes + 6, r) || r.deleted) return false;
    s = Schedule(r.name, r.time, r.rule, r.uid);
    s.zone = r.zone;
    return true;
}

bool ScheduleTable::Rekey(const std::string& newPassword) {
    if (!IsOpen()) return false;
    position_ = 1;
    // Derived before the lock is taken: other programs wait for nothing.
    // The salt and the rounds never change, whatever another program does.
    const Header& header = file_->header();
    std::unique_ptr<Keys> keys = Keys::Derive(newPassword, header.salt, header.iterations);
    if (!keys) return Fail(TableError::kIo);
    TableFile::View& view = view_;
    if (!BeginChange(view)) return false;
    // The header (another program may have upgraded it meanwhile) and every
    // record sealed anew with the new keys, in one journal.
    Rows next = rows_;
    Journal journal;
    journal.header.resize(kHeaderSize);
    EncodeHeader(file_->header(), journal.header.data());
    journal.newCount = static_cast<std::int64_t>(next.size());
    bool ok = keys->SealHeader(journal.header.data());
    for (std::int64_t k = 1; ok && k <= journal.newCount; ++k) {
        std::vector<std::uint8_t> sealed =
            SealRecord(*keys, file_->header(), k, next[static_cast<std::size_t>(k - 1)]);
        ok = !sealed.empty();
        journal.entries.push_back({k, std::move(sealed)});
    }
    error_ = ok ? file_->Rekey(std::move(keys), std::move(journal)) : TableError::kIo;
    ok = error_ == TableError::kNone;
    if (ok) rows_ = std::move(next);
    EndChange();
    return ok;
}

bool ScheduleTable::PurgeDeletedRecords() {
    if (!IsOpen()) return false;
    position_ = 1;
    TableFile::View& view = view_;
    if (!BeginChange(view)) return false;
    const auto first =
        std::find_if(rows_.begin(), rows_.end(), [](const Record& r) { return r.deleted; });
    bool ok = true;
    if (first != rows_.end()) {
        // Rewritten from the first removed record on, each record sealed
        // under its new number; the records in front of it keep their bytes.
        Rows kept;
        for (const Record& r : rows_) {
            if (!r.deleted) kept.push_back(r);
        }
        const auto count = static_cast<std::int64_t>(kept.size());
        ok = CommitRows(std::move(kept), (first - rows_.begin()) + 1, count);
    }
    EndChange();
    return ok;
}

bool ScheduleTable::Remove(const std::string& name, const std::string& time) {
    return RemoveSchedule({name, time}) != ChangeOutcome::kFailed;
}

ChangeOutcome ScheduleTable::RemoveSchedule(const Schedule& key) {
    if (!IsOpen()) return ChangeOutcome::kFailed;
    position_ = 1;
    TableFile::View& view = view_;
    if (!BeginChange(view)) return ChangeOutcome::kFailed;
    const std::ptrdiff_t found = FindRow(key);
    ChangeOutcome outcome = ChangeOutcome::kGone;
    if (found >= 0) {
        // Taken out and the records behind it moved up, in one journal: a
        // purge of one record.
        Rows next = rows_;
        next.erase(next.begin() + found);
        const auto count = static_cast<std::int64_t>(next.size());
        outcome = CommitRows(std::move(next), found + 1, count) ? ChangeOutcome::kDone
                                                                : ChangeOutcome::kFailed;
    }
    EndChange();
    return outcome;
}

}  // namespace tabrino
