#include "schedule_table.h"

#include <algorithm>
#include <cstring>

#include "time_text.h"

namespace tabrino {

const char kNameFieldName[] = "日程名称";

namespace {

constexpr char kMagic[4] = {'W', 'C', 'D', 'B'};
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kHeaderSize = 64;      // fixed part, written once per file
constexpr std::size_t kSlotSize = 16;        // record count + its MAC
constexpr std::size_t kSlotsOffset = kHeaderSize;
constexpr std::size_t kRecordsOffset = kSlotsOffset + 2 * kSlotSize;
constexpr std::size_t kSlotMacSize = 7;
constexpr std::uint32_t kMaxIterations = 10000000;
constexpr std::uint16_t kMaxWidth = 4096;
constexpr std::uint8_t kLive = ' ';
constexpr std::uint8_t kDeleted = '*';

void PutLe(std::uint8_t* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t GetLe(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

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

// A field's bytes up to its first zero byte.
std::string FieldValue(const std::uint8_t* p, std::size_t width) {
    const auto* end = std::find(p, p + width, std::uint8_t{0});
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
}

}  // namespace

std::string CutToWidth(const std::string& value, std::size_t width) {
    if (value.size() <= width) return value;
    std::size_t end = 0;
    while (end < value.size()) {
        const std::size_t len = CharLength(value, end);
        if (end + len > width) break;
        end += len;
    }
    return value.substr(0, end);
}

struct ScheduleTable::Keys {
    std::unique_ptr<crypto::Aead> aead;
    std::uint8_t mac[crypto::kKeySize] = {};
    std::uint8_t salt[kSaltSize] = {};

    ~Keys() { std::memset(mac, 0, sizeof mac); }

    static std::unique_ptr<Keys> Derive(const std::string& password, const std::uint8_t* salt,
                                        std::uint32_t iterations) {
        std::uint8_t material[2 * crypto::kKeySize];
        if (!crypto::DeriveKey(password, salt, kSaltSize, iterations, material, sizeof material)) {
            return nullptr;
        }
        auto keys = std::make_unique<Keys>();
        keys->aead = crypto::Aead::Create(material);
        std::memcpy(keys->mac, material + crypto::kKeySize, crypto::kKeySize);
        std::memcpy(keys->salt, salt, kSaltSize);
        std::memset(material, 0, sizeof material);
        if (!keys->aead) return nullptr;
        return keys;
    }

    bool Mac(const std::uint8_t* data, std::size_t size, std::uint8_t out[crypto::kMacSize]) const {
        return crypto::HmacSha256(mac, sizeof mac, data, size, out);
    }

    // The count slot that records count; it lives in slot (count & 1), so an
    // add always overwrites the older of the two. Layout: the count's low
    // byte, 7 bytes of MAC, the count as 8 big-endian bytes. The low byte at
    // both ends makes any single altered byte distinguishable from a write
    // that stopped part-way (see OpenTable).
    bool Slot(std::int64_t count, std::uint8_t out[kSlotSize]) const {
        std::uint8_t data[4 + kSaltSize + 8];
        std::memcpy(data, "CNT1", 4);
        std::memcpy(data + 4, salt, kSaltSize);
        PutLe(data + 4 + kSaltSize, static_cast<std::uint64_t>(count), 8);
        std::uint8_t m[crypto::kMacSize];
        if (!Mac(data, sizeof data, m)) return false;
        const auto c = static_cast<std::uint64_t>(count);
        out[0] = static_cast<std::uint8_t>(c);
        std::memcpy(out + 1, m, kSlotMacSize);
        for (int i = 0; i < 8; ++i) out[8 + i] = static_cast<std::uint8_t>(c >> (56 - 8 * i));
        return true;
    }

    // Additional data binding a record to this file and to its number, so
    // records cannot be swapped or moved between tables unnoticed.
    void RecordAad(std::int64_t number, std::uint8_t out[kSaltSize + 8]) const {
        std::memcpy(out, salt, kSaltSize);
        PutLe(out + kSaltSize, static_cast<std::uint64_t>(number), 8);
    }
};

ScheduleTable::ScheduleTable(FileSystem& fs) : fs_(fs) {}
ScheduleTable::~ScheduleTable() = default;

std::size_t ScheduleTable::RecordSize() const {
    return 1 + crypto::kNonceSize + nameWidth_ + timeWidth_ + crypto::kTagSize;
}

std::uint64_t ScheduleTable::RecordOffset(std::int64_t number) const {
    return kRecordsOffset + static_cast<std::uint64_t>(number - 1) * RecordSize();
}

void ScheduleTable::Close() {
    file_.reset();
    keys_.reset();
    records_.clear();
    header_.clear();
    position_ = 0;
}

namespace {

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

// The fixed part of the header; its MAC (bytes 32 to 63) is added by the caller.
void BuildHeader(const std::uint8_t salt[kSaltSize], std::uint32_t iterations,
                 std::uint16_t nameWidth, std::uint16_t timeWidth,
                 std::vector<std::uint8_t>& header) {
    header.assign(kHeaderSize, 0);
    std::memcpy(header.data(), kMagic, 4);
    PutLe(&header[4], kVersion, 2);
    PutLe(&header[6], nameWidth, 2);
    PutLe(&header[8], timeWidth, 2);
    PutLe(&header[12], iterations, 4);
    std::memcpy(&header[16], salt, kSaltSize);
}

}  // namespace

std::vector<std::uint8_t> ScheduleTable::SealRecord(std::int64_t number, const Record& r) const {
    const std::size_t fields = nameWidth_ + timeWidth_;
    std::vector<std::uint8_t> plain(fields, 0);
    const std::string name = CutToWidth(r.name, nameWidth_);
    const std::string time = CutToWidth(r.time, timeWidth_);
    std::memcpy(plain.data(), name.data(), name.size());
    std::memcpy(plain.data() + nameWidth_, time.data(), time.size());

    std::vector<std::uint8_t> out(RecordSize());
    out[0] = r.deleted ? kDeleted : kLive;
    std::uint8_t* nonce = &out[1];
    std::uint8_t aad[kSaltSize + 8];
    keys_->RecordAad(number, aad);
    if (!crypto::RandomBytes(nonce, crypto::kNonceSize) ||
        !keys_->aead->Seal(nonce, aad, sizeof aad, plain.data(), fields,
                           &out[1 + crypto::kNonceSize],
                           &out[1 + crypto::kNonceSize + fields])) {
        out.clear();
    }
    std::fill(plain.begin(), plain.end(), 0);
    return out;
}

bool ScheduleTable::CreateTableFile(const std::string& path, const std::string& password,
                                    std::uint32_t iterations) {
    if (iterations == 0 || iterations > kMaxIterations) return false;
    std::uint8_t salt[kSaltSize];
    if (!crypto::RandomBytes(salt, sizeof salt)) return false;
    const std::unique_ptr<Keys> keys = Keys::Derive(password, salt, iterations);
    if (!keys) return false;

    std::vector<std::uint8_t> image;
    BuildHeader(salt, iterations, kNameWidth, kTimeWidth, image);
    std::uint8_t mac[crypto::kMacSize];
    if (!keys->Mac(image.data(), 32, mac)) return false;
    std::memcpy(&image[32], mac, 32);
    image.resize(kRecordsOffset);
    if (!keys->Slot(0, &image[kSlotsOffset]) || !keys->Slot(-1, &image[kSlotsOffset + kSlotSize])) {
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
    if (std::memcmp(head.data(), kMagic, 4) != 0 || GetLe(&head[4], 2) != kVersion ||
        GetLe(&head[10], 2) != 0) {
        return false;
    }
    const auto nameWidth = static_cast<std::uint16_t>(GetLe(&head[6], 2));
    const auto timeWidth = static_cast<std::uint16_t>(GetLe(&head[8], 2));
    const auto iterations = static_cast<std::uint32_t>(GetLe(&head[12], 4));
    if (nameWidth == 0 || nameWidth > kMaxWidth || timeWidth == 0 || timeWidth > kMaxWidth ||
        iterations == 0 || iterations > kMaxIterations) {
        return false;
    }

    std::unique_ptr<Keys> keys = Keys::Derive(password, &head[16], iterations);
    if (!keys) return false;
    std::uint8_t mac[crypto::kMacSize];
    if (!keys->Mac(head.data(), 32, mac) || std::memcmp(mac, &head[32], 32) != 0) {
        return false;  // another password, or an altered header
    }

    // The record count: each add writes the new count into the older slot,
    // so the two slots hold c and c - 1. One slot that is neither may only be
    // the torn write of the next add's count (the add did not finish); any
    // other difference is damage.
    const std::uint8_t* slots[2] = {&head[kSlotsOffset], &head[kSlotsOffset + kSlotSize]};
    auto slotCount = [&](int i, std::int64_t& count) {
        std::uint64_t c = 0;
        for (int b = 0; b < 8; ++b) c = (c << 8) | slots[i][8 + b];
        count = static_cast<std::int64_t>(c);
        std::uint8_t expect[kSlotSize];
        return count >= -1 && (count & 1) == i && keys->Slot(count, expect) &&
               std::memcmp(expect, slots[i], kSlotSize) == 0;
    };
    std::int64_t counts[2];
    const bool valid[2] = {slotCount(0, counts[0]), slotCount(1, counts[1])};
    std::int64_t count = -1;
    if (valid[0] && valid[1]) {
        count = std::max(counts[0], counts[1]);
        if (std::min(counts[0], counts[1]) != count - 1) return false;
    } else if (valid[0] || valid[1]) {
        count = valid[0] ? counts[0] : counts[1];
        std::uint8_t older[kSlotSize], newer[kSlotSize];
        if (!keys->Slot(count - 1, older) || !keys->Slot(count + 1, newer)) return false;
        const std::uint8_t* torn = slots[(count + 1) & 1];
        bool explained = false;
        for (std::size_t cut = 1; cut < kSlotSize && !explained; ++cut) {
            explained = std::memcmp(torn, newer, cut) == 0 &&
                        std::memcmp(torn + cut, older + cut, kSlotSize - cut) == 0;
        }
        if (!explained) return false;
    } else {
        return false;
    }
    if (count < 0) return false;

    nameWidth_ = nameWidth;
    timeWidth_ = timeWidth;
    const std::size_t recordSize = RecordSize();
    // Fewer whole records than an authenticated count means the file was cut
    // by something other than us: refuse it rather than make the loss final.
    if (static_cast<std::uint64_t>(count) > (size - kRecordsOffset) / recordSize) return false;
    const std::uint64_t end = kRecordsOffset + static_cast<std::uint64_t>(count) * recordSize;

    std::vector<std::uint8_t> body(static_cast<std::size_t>(end - kRecordsOffset));
    if (!body.empty() && !file->ReadAt(kRecordsOffset, body.data(), body.size())) return false;
    const std::size_t fields = nameWidth + timeWidth;
    std::vector<std::uint8_t> plain(fields);
    std::vector<Record> records;
    records.reserve(static_cast<std::size_t>(count));
    for (std::int64_t k = 1; k <= count; ++k) {
        const std::uint8_t* r = &body[static_cast<std::size_t>(k - 1) * recordSize];
        if (r[0] != kLive && r[0] != kDeleted) return false;
        std::uint8_t aad[kSaltSize + 8];
        keys->RecordAad(k, aad);
        if (!keys->aead->Open(r + 1, aad, sizeof aad, r + 1 + crypto::kNonceSize, fields,
                              r + 1 + crypto::kNonceSize + fields, plain.data())) {
            return false;
        }
        Record rec;
        rec.name = FieldValue(plain.data(), nameWidth);
        rec.time = FieldValue(plain.data() + nameWidth, timeWidth);
        rec.deleted = r[0] == kDeleted;
        records.push_back(std::move(rec));
    }
    std::fill(plain.begin(), plain.end(), 0);

    // Whatever lies behind the last counted record is an add that did not
    // complete. Cutting it off is tidiness only: the next add overwrites it.
    if (size > end && file->Truncate(end)) file->Flush();

    path_ = path;
    file_ = std::move(file);
    keys_ = std::move(keys);
    header_.assign(head.begin(), head.begin() + kHeaderSize);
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
    rec.name = stored(name, nameWidth_);
    rec.time = stored(time, timeWidth_);
    const std::vector<std::uint8_t> bytes = SealRecord(count + 1, rec);
    std::uint8_t slot[kSlotSize];
    if (bytes.empty() || !keys_->Slot(count + 1, slot)) return false;

    // Record first, count second, each on disk before the next step: a crash
    // in between leaves a record behind the count, which the next open drops.
    if (!file_->WriteAt(RecordOffset(count + 1), bytes.data(), bytes.size()) ||
        !file_->Flush()) {
        return false;
    }
    const std::uint64_t slotOffset = kSlotsOffset + static_cast<std::uint64_t>((count + 1) & 1) * kSlotSize;
    if (!file_->WriteAt(slotOffset, slot, sizeof slot) || !file_->Flush()) return false;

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

    std::vector<std::uint8_t> image(header_);
    image.resize(kRecordsOffset + static_cast<std::size_t>(n) * RecordSize());
    if (!keys_->Slot(n, &image[kSlotsOffset + static_cast<std::size_t>(n & 1) * kSlotSize]) ||
        !keys_->Slot(n - 1, &image[kSlotsOffset + static_cast<std::size_t>((n + 1) & 1) * kSlotSize])) {
        return false;
    }
    for (std::int64_t k = 1; k <= n; ++k) {
        const std::vector<std::uint8_t> bytes = SealRecord(k, kept[static_cast<std::size_t>(k - 1)]);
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
