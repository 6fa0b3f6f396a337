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
    std::unique_ptr<File> f = fs.Create(path);
    if (!f) return false;
    if (f->WriteAt(0, bytes.data(), bytes.size()) && f->Flush()) return true;
    f.reset();
    fs.Remove(path);
    return false;
}

}  // namespace

ScheduleTable::ScheduleTable(FileSystem& fs) : fs_(fs) {}
ScheduleTable::~ScheduleTable() = default;

std::uint64_t ScheduleTable::RecordOffset(std::int64_t number) const {
    return table_format::RecordOffset(number, RecordSize(header_.nameWidth, header_.timeWidth));
}

void ScheduleTable::Close() {
    file_.reset();
    keys_.reset();
    records_.clear();
    headerBytes_.clear();
    header_ = Header();
    position_ = 0;
}

bool ScheduleTable::CreateTableFile(const std::string& path, const std::string& password,
                                    std::uint32_t iterations) {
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

    // Written beside the target and renamed over it, so a crash never leaves
    // a half-written table where a table was expected.
    const std::string temp = path + ".tmp";
    if (!WriteNewFile(fs_, temp, image)) return false;
    if (!fs_.Replace(temp, path)) {
        fs_.Remove(temp);
        return false;
    }
    return true;
}

bool ScheduleTable::OpenTable(const std::string& path, const std::string& password) {
    Close();
    std::unique_ptr<File> file = fs_.OpenExisting(path);
    if (!file) return false;
    std::uint64_t size = 0;
    if (!file->Size(size) || size < kRecordsOffset) return false;

    std::vector<std::uint8_t> head(kRecordsOffset);
    if (!file->ReadAt(0, head.data(), head.size())) return false;
    Header header;
    if (!DecodeHeader(head.data(), header)) return false;
    std::unique_ptr<Keys> keys = Keys::Derive(password, header.salt, header.iterations);
    // A failing header MAC: another password, or an altered header.
    if (!keys || !keys->HeaderIsAuthentic(head.data())) return false;
    std::int64_t count = 0;
    if (!ResolveCount(*keys, &head[kSlotsOffset], count)) return false;

    const std::size_t recordSize = RecordSize(header.nameWidth, header.timeWidth);
    // Fewer whole records than an authenticated count means the file was cut
    // by something other than us: refuse it rather than make the loss final.
    if (static_cast<std::uint64_t>(count) > (size - kRecordsOffset) / recordSize) return false;
    const std::uint64_t end = kRecordsOffset + static_cast<std::uint64_t>(count) * recordSize;

    std::vector<std::uint8_t> body(static_cast<std::size_t>(end - kRecordsOffset));
    if (!body.empty() && !file->ReadAt(kRecordsOffset, body.data(), body.size())) return false;
    std::vector<Record> records(static_cast<std::size_t>(count));
    for (std::int64_t k = 1; k <= count; ++k) {
        const std::uint8_t* bytes = &body[static_cast<std::size_t>(k - 1) * recordSize];
        if (!OpenRecord(*keys, header, k, bytes, records[static_cast<std::size_t>(k - 1)])) {
            return false;
        }
    }

    // Whatever lies behind the last counted record is an add that did not
    // complete. Cutting it off is tidiness only: the next add overwrites it.
    if (size > end && file->Truncate(end)) file->Flush();

    path_ = path;
    file_ = std::move(file);
    keys_ = std::move(keys);
    headerBytes_.assign(head.begin(), head.begin() + kHeaderSize);
    header_ = header;
    records_ = std::move(records);
    position_ = 1;
    return true;
}

void ScheduleTable::GoToFirstRecord() {
    if (IsOpen()) position_ = 1;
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
    if (!IsOpen()) return false;
    const std::int64_t count = RecordCount();
    // Held exactly as a later read of the file will give it back.
    auto stored = [](const std::string& v, std::size_t width) {
        return CutToWidth(v.substr(0, v.find('\0')), width);
    };
    Record rec;
    rec.name = stored(name, header_.nameWidth);
    rec.time = stored(time, header_.timeWidth);
    const std::vector<std::uint8_t> bytes = SealRecord(*keys_, header_, count + 1, rec);
    std::uint8_t slot[kSlotSize];
    if (bytes.empty() || !keys_->Slot(count + 1, slot)) return false;

    // Record first, count second, each on disk before the next step: a crash
    // in between leaves a record behind the count, which the next open drops.
    if (!file_->WriteAt(RecordOffset(count + 1), bytes.data(), bytes.size()) ||
        !file_->Flush()) {
        return false;
    }
    if (!file_->WriteAt(SlotOffset(count + 1), slot, sizeof slot) || !file_->Flush()) return false;

    records_.push_back(std::move(rec));
    position_ = RecordCount();
    return true;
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
    Record& r = records_[static_cast<std::size_t>(position_ - 1)];
    if (r.deleted) return true;
    // The mark is one byte outside the authenticated bytes, so setting it can
    // never tear a record.
    const std::uint8_t mark = kDeleted;
    if (!file_->WriteAt(RecordOffset(position_), &mark, 1) || !file_->Flush()) return false;
    r.deleted = true;
    return true;
}

bool ScheduleTable::PurgeDeletedRecords() {
    if (!IsOpen()) return false;
    position_ = 1;
    const bool anyDeleted =
        std::any_of(records_.begin(), records_.end(), [](const Record& r) { return r.deleted; });
    if (!anyDeleted) return true;

    std::vector<Record> kept;
    for (const Record& r : records_) {
        if (!r.deleted) kept.push_back(r);
    }
    const auto n = static_cast<std::int64_t>(kept.size());

    std::vector<std::uint8_t> image(headerBytes_);
    image.resize(static_cast<std::size_t>(RecordOffset(n + 1)));
    if (!WriteSlots(*keys_, n, &image[kSlotsOffset])) return false;
    for (std::int64_t k = 1; k <= n; ++k) {
        const std::vector<std::uint8_t> bytes =
            SealRecord(*keys_, header_, k, kept[static_cast<std::size_t>(k - 1)]);
        if (bytes.empty()) return false;
        std::copy(bytes.begin(), bytes.end(), image.begin() + static_cast<std::ptrdiff_t>(RecordOffset(k)));
    }

    // The compacted table is written in full beside the old one and renamed
    // over it: until the rename the old file is untouched, after it the new
    // one is complete.
    const std::string temp = path_ + ".tmp";
    if (!WriteNewFile(fs_, temp, image)) return false;
    file_.reset();
    const bool replaced = fs_.Replace(temp, path_);
    if (!replaced) fs_.Remove(temp);
    file_ = fs_.OpenExisting(path_);
    if (!file_) {
        Close();
        return false;
    }
    if (!replaced) return false;
    records_ = std::move(kept);
    return true;
}

}  // namespace tabrino
