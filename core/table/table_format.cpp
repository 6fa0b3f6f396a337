#include "table_format.h"

#include <algorithm>
#include <cstring>

#include "code_page.h"

namespace tabrino {
namespace table_format {
namespace {

// Writes the lowest byte first whatever the machine's own byte order: 0x1234 in 2 bytes becomes 34
// 12. Higher bytes that do not fit are dropped, so the caller picks a width that holds the value.
void PutLe(std::uint8_t* p, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Starts at the last byte so that it is shifted furthest: 34 12 gives 0x1234 again. At most 8
// bytes fit the result.
std::uint64_t GetLe(const std::uint8_t* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// A field's bytes up to its first zero byte.
std::string FieldValue(const std::uint8_t* p, std::size_t width) {
    // A value that fills its field has no zero byte; find then returns p + width and the whole
    // field is the value.
    const auto* end = std::find(p, p + width, std::uint8_t{0});
    return std::string(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
}

}  // namespace

// Bytes 32 to 63 are left zero here. Keys::SealHeader has to fill them afterwards, because its MAC
// covers the fields written by this function.
void EncodeHeader(const Header& header, std::uint8_t out[kHeaderSize]) {
    std::memset(out, 0, kHeaderSize);
    std::memcpy(out + kMagicOffset, kMagic, sizeof kMagic);
    PutLe(out + kVersionOffset, header.version, 2);
    PutLe(out + kNameWidthOffset, header.nameWidth, 2);
    PutLe(out + kTimeWidthOffset, header.timeWidth, 2);
    PutLe(out + kExtraWidthOffset, header.extraWidth, 2);
    PutLe(out + kRoundsOffset, header.iterations, 4);
    std::memcpy(out + kSaltOffset, header.salt, kSaltSize);
}

bool DecodeHeader(const std::uint8_t bytes[kHeaderSize], Header& out) {
    const std::uint64_t version = GetLe(bytes + kVersionOffset, 2);
    if (!HasTableTag(bytes) || version < kFirstVersion || version > kVersion) {
        return false;
    }
    out.version = static_cast<std::uint16_t>(version);
    out.nameWidth = static_cast<std::uint16_t>(GetLe(bytes + kNameWidthOffset, 2));
    out.timeWidth = static_cast<std::uint16_t>(GetLe(bytes + kTimeWidthOffset, 2));
    out.extraWidth = static_cast<std::uint16_t>(GetLe(bytes + kExtraWidthOffset, 2));
    out.iterations = static_cast<std::uint32_t>(GetLe(bytes + kRoundsOffset, 4));
    std::memcpy(out.salt, bytes + kSaltOffset, kSaltSize);
    return out.nameWidth != 0 && out.nameWidth <= kMaxWidth && out.timeWidth != 0 &&
           out.timeWidth <= kMaxWidth && out.extraWidth <= kMaxWidth && out.iterations != 0 &&
           out.iterations <= kMaxIterations;
}

bool HasTableTag(const std::uint8_t bytes[kHeaderSize]) {
    return std::memcmp(bytes + kMagicOffset, kMagic, sizeof kMagic) == 0;
}

bool IsNewerVersion(const std::uint8_t bytes[kHeaderSize]) {
    const std::uint64_t version = GetLe(bytes + kVersionOffset, 2);
    return HasTableTag(bytes) && version > kVersion && version <= kVersion + 16;
}

// Compares bytes 0 to 3, 6 to 9 and 12 to 31, stepping over the version (4 and 5), the third width
// (10 and 11) and the MAC from 32 on.
bool SameTable(const std::uint8_t a[kHeaderSize], const std::uint8_t b[kHeaderSize]) {
    return std::memcmp(a, b, kVersionOffset) == 0 &&
           std::memcmp(a + kNameWidthOffset, b + kNameWidthOffset,
                       kExtraWidthOffset - kNameWidthOffset) == 0 &&
           std::memcmp(a + kRoundsOffset, b + kRoundsOffset, kHeaderMacOffset - kRoundsOffset) == 0;
}

// One derivation gives twice the key size: the first half becomes the record cipher's key, the
// second the HMAC key, so the two uses do not share a key. The salt is kept too, because slots,
// journals and record AADs all include it. Null means that the derivation or the cipher's creation
// failed.
std::unique_ptr<Keys> Keys::Derive(const std::string& password, const std::uint8_t salt[kSaltSize],
                                   std::uint32_t iterations) {
    std::uint8_t material[2 * crypto::kKeySize];
    if (!crypto::DeriveKey(password, salt, kSaltSize, iterations, material, sizeof material)) {
        return nullptr;
    }
    std::unique_ptr<Keys> keys(new Keys);
    keys->aead_ = crypto::Aead::Create(material);
    std::memcpy(keys->mac_, material + crypto::kKeySize, crypto::kKeySize);
    std::memcpy(keys->salt_, salt, kSaltSize);
    std::memset(material, 0, sizeof material);
    if (!keys->aead_) return nullptr;
    return keys;
}

Keys::~Keys() {
    std::memset(mac_, 0, sizeof mac_);
}

bool Keys::Mac(const std::uint8_t* data, std::size_t size,
               std::uint8_t out[crypto::kMacSize]) const {
    return crypto::HmacSha256(mac_, sizeof mac_, data, size, out);
}

// Reads bytes 0 to 31 and writes behind them, so it must come after the last change to any header
// field.
bool Keys::SealHeader(std::uint8_t header[kHeaderSize]) const {
    return Mac(header, kHeaderMacOffset, header + kHeaderMacOffset);
}

// The HMAC key comes from the password, so a wrong password fails here just as an altered header
// does.
bool Keys::HeaderIsAuthentic(const std::uint8_t header[kHeaderSize]) const {
    std::uint8_t mac[crypto::kMacSize];
    return Mac(header, kHeaderMacOffset, mac) &&
           std::memcmp(mac, header + kHeaderMacOffset, sizeof mac) == 0;
}

// Layout: the count's low byte, 7 bytes of MAC, the count as 8 big-endian
// bytes. The low byte at both ends makes any single altered byte
// distinguishable from a write that stopped part-way.
bool Keys::Slot(std::int64_t count, std::uint8_t out[kSlotSize]) const {
    // The header, the slots and the journals are all authenticated with the same key. The leading
    // "CNT1" keeps a slot's MAC from ever standing for one of the others, and the salt ties it to
    // this file.
    std::uint8_t data[4 + kSaltSize + 8];
    std::memcpy(data, "CNT1", 4);
    std::memcpy(data + 4, salt_, kSaltSize);
    PutLe(data + 4 + kSaltSize, static_cast<std::uint64_t>(count), 8);
    std::uint8_t m[crypto::kMacSize];
    if (!Mac(data, sizeof data, m)) return false;
    const auto c = static_cast<std::uint64_t>(count);
    // For count 5 the slot is 05, seven MAC bytes, then 00 seven times and 05. Only 7 bytes of the
    // MAC are kept, as 1 + 7 + 8 fill the 16-byte slot. A count of -1 is valid input and is stored
    // as eight FF bytes.
    out[0] = static_cast<std::uint8_t>(c);
    std::memcpy(out + 1, m, kSlotMacSize);
    for (int i = 0; i < 8; ++i) out[8 + i] = static_cast<std::uint8_t>(c >> (56 - 8 * i));
    return true;
}

// A deleted record's number carries the top bit; live records keep the plain
// number, as every file has always had them.
void Keys::RecordAad(std::int64_t number, bool deleted, std::uint8_t out[kSaltSize + 8]) const {
    std::memcpy(out, salt_, kSaltSize);
    std::uint64_t n = static_cast<std::uint64_t>(number);
    // Record numbers stay far below 2^63, so the bit is free: number 3 becomes 0x8000000000000003
    // when deleted. Changing a mark therefore means sealing the record again.
    if (deleted) n |= std::uint64_t{1} << 63;
    PutLe(out + kSaltSize, n, 8);
}

bool Keys::JournalMac(std::uint16_t version, const std::uint8_t* data, std::size_t size,
                      std::uint8_t out[crypto::kMacSize]) const {
    // Mac takes one contiguous block, so the prefix, the salt and the data are joined first. The
    // prefix differs by format, so a journal of one kind does not verify as the other.
    std::vector<std::uint8_t> all(4 + kSaltSize + size);
    std::memcpy(all.data(), version == kFirstVersion ? "JRN1" : "JRN2", 4);
    std::memcpy(all.data() + 4, salt_, kSaltSize);
    // An empty journal body may come with a null pointer, which memcpy must not be given even for
    // zero bytes.
    if (size > 0) std::memcpy(all.data() + 4 + kSaltSize, data, size);
    return Mac(all.data(), all.size(), out);
}

// Neighbouring counts differ in their lowest bit, so the two calls fill both slots: 6 goes to slot
// 0 and 5 to slot 1. An empty table gets 0 and -1. SlotOffset counts from the start of the file,
// slots from the first slot, hence the subtraction.
bool WriteSlots(const Keys& keys, std::int64_t count, std::uint8_t slots[2 * kSlotSize]) {
    return keys.Slot(count, slots + (SlotOffset(count) - kSlotsOffset)) &&
           keys.Slot(count - 1, slots + (SlotOffset(count - 1) - kSlotsOffset));
}

bool ResolveCount(const Keys& keys, const std::uint8_t slots[2 * kSlotSize], std::int64_t& count) {
    const std::uint8_t* slot[2] = {slots, slots + kSlotSize};
    // A slot is valid when its count is in range, its parity matches its place, and building the
    // slot anew gives the same 16 bytes. The parity test rejects a slot copied over its neighbour;
    // -1 is let through as the partner of count 0. c is set even for an invalid slot and means
    // nothing then.
    auto valid = [&](int i, std::int64_t& c) {
        std::uint64_t v = 0;
        for (int b = 0; b < 8; ++b) v = (v << 8) | slot[i][8 + b];
        c = static_cast<std::int64_t>(v);
        std::uint8_t expect[kSlotSize];
        return c >= -1 && c <= kMaxRecordCount && (c & 1) == i && keys.Slot(c, expect) &&
               std::memcmp(expect, slot[i], kSlotSize) == 0;
    };
    std::int64_t counts[2];
    const bool ok[2] = {valid(0, counts[0]), valid(1, counts[1])};
    std::int64_t c = -1;
    if (ok[0] && ok[1]) {
        c = std::max(counts[0], counts[1]);
        // 7 and 8 give 8, but 6 and 9 cannot come from one add after another and are refused.
        if (std::min(counts[0], counts[1]) != c - 1) return false;
    } else if (ok[0] || ok[1]) {
        // The other slot may only be the torn write of the next add's count:
        // a prefix of the slot for c + 1 followed by the rest of the slot for
        // c - 1 that it was overwriting.
        c = ok[0] ? counts[0] : counts[1];
        // If slot 0 validly holds 8, slot 1 held 7 and was being overwritten with 9. Both
        // candidates are rebuilt in full so that the bytes found can be compared with each
        // possible mixture.
        std::uint8_t older[kSlotSize], newer[kSlotSize];
        if (!keys.Slot(c - 1, older) || !keys.Slot(c + 1, newer)) return false;
        const std::uint8_t* torn = slots + (SlotOffset(c + 1) - kSlotsOffset);
        bool explained = false;
        // The cut runs from 1 to 15 bytes of the newer slot. At 0 or 16 the slot would be whole,
        // which is for valid to judge.
        for (std::size_t cut = 1; cut < kSlotSize && !explained; ++cut) {
            explained = std::memcmp(torn, newer, cut) == 0 &&
                        std::memcmp(torn + cut, older + cut, kSlotSize - cut) == 0;
        }
        if (!explained) return false;
    } else {
        return false;
    }
    // -1 is only ever the older neighbour of 0, never a record count by itself.
    if (c < 0) return false;
    count = c;
    return true;
}

// The encrypted fields are as long as the plain ones, with nonce and tag beside them. SealRecord,
// SameRecord and OpenRecord compute their positions from this same order, so a change of layout
// has to reach all of them.
std::size_t RecordSize(std::uint16_t nameWidth, std::uint16_t timeWidth, std::uint16_t extraWidth) {
    return 1 + crypto::kNonceSize + nameWidth + timeWidth + extraWidth + crypto::kTagSize;
}

// Numbers start at 1: record 1 is at byte 96 and record 3 at 96 + 2 * recordSize. The product is
// formed in 64 bits, also where size_t is smaller.
std::uint64_t RecordOffset(std::int64_t number, std::size_t recordSize) {
    return kRecordsOffset + static_cast<std::uint64_t>(number - 1) * recordSize;
}

namespace {

// Field 3: the identity, the series and the zone, each as a 2-byte length
// and its bytes, then the time of the last change as 8 bytes; zeros behind.
bool PutExtra(const Record& r, std::uint8_t* out, std::size_t width) {
    std::size_t at = 0;
    for (const std::string* v : {&r.uid, &r.rule, &r.zone}) {
        // The length must fit its 2 bytes, and the value must fit the field before anything of it
        // is copied. A 5-byte uid, no rule and a 3-byte zone take 7 + 2 + 5 = 14 bytes, so with
        // the time of change the field needs 22.
        if (v->size() > 0xFFFF || at + 2 + v->size() > width) return false;
        PutLe(out + at, v->size(), 2);
        std::memcpy(out + at + 2, v->data(), v->size());
        at += 2 + v->size();
    }
    if (at + 8 > width) return false;
    PutLe(out + at, static_cast<std::uint64_t>(r.modified), 8);
    return true;
}

// Takes the values in PutExtra's order and checks each length against the field before using it.
// On false r may be partly filled; OpenRecord then drops it.
bool GetExtra(const std::uint8_t* in, std::size_t width, Record& r) {
    std::size_t at = 0;
    for (std::string* v : {&r.uid, &r.rule, &r.zone}) {
        if (at + 2 > width) return false;
        const auto n = static_cast<std::size_t>(GetLe(in + at, 2));
        if (at + 2 + n > width) return false;
        v->assign(reinterpret_cast<const char*>(in + at + 2), n);
        at += 2 + n;
    }
    if (at + 8 > width) return false;
    r.modified = static_cast<std::int64_t>(GetLe(in + at, 8));
    return true;
}

}  // namespace

std::vector<std::uint8_t> SealRecord(const Keys& keys, const Header& widths, std::int64_t number,
                                     Record& record) {
    const std::size_t fields = widths.nameWidth + widths.timeWidth + widths.extraWidth;
    // The zero fill is what ends a short name or time when FieldValue reads it back.
    std::vector<std::uint8_t> plain(fields, 0);
    const std::string name = CutToWidth(record.name, widths.nameWidth);
    const std::string time = CutToWidth(record.time, widths.timeWidth);
    std::memcpy(plain.data(), name.data(), name.size());
    std::memcpy(plain.data() + widths.nameWidth, time.data(), time.size());
    // The third width, not the version number, decides where the rule goes; OpenRecord chooses in
    // the same way.
    if (widths.extraWidth > 0) {
        if (!PutExtra(record, plain.data() + widths.nameWidth + widths.timeWidth,
                      widths.extraWidth)) {
            return {};
        }
    } else if (!record.rule.empty()) {
        // The rule behind the time text's zero byte, whole or not at all.
        if (record.rule.find('\0') != std::string::npos ||
            time.size() + 1 + record.rule.size() > widths.timeWidth) {
            // A zero byte inside the rule would end it early on reading. With a 128-byte time
            // field and a 16-byte time text, at most 111 bytes are left for the rule.
            return {};
        }
        std::memcpy(plain.data() + widths.nameWidth + time.size() + 1, record.rule.data(),
                    record.rule.size());
    }

    std::vector<std::uint8_t> out(RecordSize(widths));
    out[0] = record.deleted ? kDeleted : kLive;
    std::uint8_t* nonce = &out[1];
    std::uint8_t aad[kSaltSize + 8];
    keys.RecordAad(number, record.deleted, aad);
    if (!crypto::RandomBytes(nonce, crypto::kNonceSize) ||
        !keys.aead().Seal(nonce, aad, sizeof aad, plain.data(), fields,
                          &out[1 + crypto::kNonceSize], &out[1 + crypto::kNonceSize + fields])) {
        out.clear();
    } else {
        // Set only after a successful sealing, so after a failure the record still matches the
        // bytes it was last read from or sealed to.
        std::memcpy(record.nonce, nonce, crypto::kNonceSize);
        std::memcpy(record.tag, &out[1 + crypto::kNonceSize + fields], crypto::kTagSize);
    }
    std::fill(plain.begin(), plain.end(), 0);
    return out;
}

// The record's number is not compared, so bytes must come from the place where the record was read
// or written.
bool SameRecord(const Header& widths, const std::uint8_t* bytes, const Record& record) {
    const std::size_t fields = widths.nameWidth + widths.timeWidth + widths.extraWidth;
    return bytes[0] == (record.deleted ? kDeleted : kLive) &&
           std::memcmp(bytes + 1, record.nonce, crypto::kNonceSize) == 0 &&
           std::memcmp(bytes + 1 + crypto::kNonceSize + fields, record.tag, crypto::kTagSize) == 0;
}

bool OpenRecord(const Keys& keys, const Header& widths, std::int64_t number,
                const std::uint8_t* bytes, Record& out, bool oldMarks) {
    if (bytes[0] != kLive && bytes[0] != kDeleted) return false;
    const std::size_t fields = widths.nameWidth + widths.timeWidth + widths.extraWidth;
    std::vector<std::uint8_t> plain(fields);
    // The AAD has to be the one used at sealing, so a different number, salt or deleted mark makes
    // Open fail.
    auto open = [&](bool deleted) {
        std::uint8_t aad[kSaltSize + 8];
        keys.RecordAad(number, deleted, aad);
        return keys.aead().Open(bytes + 1, aad, sizeof aad, bytes + 1 + crypto::kNonceSize, fields,
                                bytes + 1 + crypto::kNonceSize + fields, plain.data());
    };
    const bool deleted = bytes[0] == kDeleted;
    // The earliest builds marked a record by its first byte alone, sealed as
    // live; such a mark is a delete that was never purged.
    bool ok = open(deleted) || (oldMarks && deleted && open(false));
    if (ok) {
        Record r;
        r.name = FieldValue(plain.data(), widths.nameWidth);
        r.time = FieldValue(plain.data() + widths.nameWidth, widths.timeWidth);
        // The position just behind the time text's zero byte. A time that fills its field gives
        // width + 1, and no rule is looked for; zeros there read as an empty rule.
        const std::size_t rest = r.time.size() + 1;
        if (widths.extraWidth > 0) {
            // A record whose tag verifies is still refused when the lengths in field 3 do not add
            // up.
            ok = GetExtra(plain.data() + widths.nameWidth + widths.timeWidth, widths.extraWidth, r);
        } else if (rest < widths.timeWidth) {
            r.rule = FieldValue(plain.data() + widths.nameWidth + rest, widths.timeWidth - rest);
        }
        // Taken from the first byte, not from the attempt that succeeded, so an old mark sealed as
        // live still counts as deleted.
        r.deleted = bytes[0] == kDeleted;
        std::memcpy(r.nonce, bytes + 1, crypto::kNonceSize);
        std::memcpy(r.tag, bytes + 1 + crypto::kNonceSize + fields, crypto::kTagSize);
        if (ok) out = std::move(r);
    }
    std::fill(plain.begin(), plain.end(), 0);
    return ok;
}

// Each entry's bytes must be one record of the same size, because JournalSize finds the start by
// multiplying the entry count by a single size.
std::vector<std::uint8_t> EncodeJournal(const Keys& keys, const Journal& journal) {
    std::vector<std::uint8_t> out;
    for (const Journal::Entry& e : journal.entries) {
        std::uint8_t number[8];
        PutLe(number, static_cast<std::uint64_t>(e.number), 8);
        out.insert(out.end(), number, number + 8);
        out.insert(out.end(), e.bytes.begin(), e.bytes.end());
    }
    if (!journal.header.empty() && journal.header.size() != kHeaderSize) return {};
    const std::size_t body = out.size();
    // The added bytes are zero, and an all-zero header is how DecodeJournal recognises that none
    // was given. The trailer pointer is taken only now, as resize may move the buffer.
    out.resize(body + kJournalTrailerSize);
    std::uint8_t* trailer = &out[body];
    if (!journal.header.empty()) std::memcpy(trailer, journal.header.data(), kHeaderSize);
    std::uint8_t* counts = trailer + kHeaderSize;
    PutLe(counts, journal.entries.size(), 4);
    PutLe(counts + 4, static_cast<std::uint64_t>(journal.newCount), 8);
    PutLe(counts + 12, static_cast<std::uint64_t>(journal.front), 8);
    std::uint8_t* mac = counts + 20;
    // Covers everything from the first entry up to the MAC itself, so the header and the counts
    // are bound along with the records.
    if (!keys.JournalMac(kVersion, out.data(), static_cast<std::size_t>(mac - out.data()), mac)) {
        return {};
    }
    // The magic comes last because JournalSize recognises a journal from its end backwards.
    std::memcpy(mac + crypto::kMacSize, kJournalMagic, sizeof kJournalMagic);
    return out;
}

// Works before any MAC is checked, so the result is only what the trailer claims. It can exceed
// available, and the caller has to compare the two.
std::uint64_t JournalSize(const std::uint8_t* end, std::size_t available, std::size_t recordSize,
                          std::size_t* entrySize) {
    if (entrySize) *entrySize = recordSize;
    if (available < 4) return 0;
    const bool current = std::memcmp(end - 4, kJournalMagic, 4) == 0;
    const bool old = std::memcmp(end - 4, kOldJournalMagic, 4) == 0;
    const std::size_t trailer = current ? kJournalTrailerSize : kOldJournalTrailerSize;
    if ((!current && !old) || available < trailer) return 0;
    // The entry count sits right after the new header in this version's
    // trailer, first in version 1's.
    const std::uint64_t entries = GetLe(end - trailer + (current ? kHeaderSize : 0), 4);
    // A new header that widens the records: its entries are of its size.
    Header next;
    // Without a new header these bytes are zeros, the magic does not match, and the caller's
    // record size stays in force.
    if (current && DecodeHeader(end - trailer, next)) recordSize = RecordSize(next);
    if (entrySize) *entrySize = recordSize;
    // At most 2^32 entries of at most 2^17 bytes: no overflow in 64 bits.
    return entries * (8 + std::uint64_t{recordSize}) + trailer;
}

bool DecodeJournal(const Keys& keys, std::size_t recordSize, const std::uint8_t* bytes,
                   std::size_t size, std::int64_t front, bool oldJournals, Journal& out) {
    // recordSize is also the output here: from now on it is the size of the journal's entries,
    // which an upgrade may have widened. Requiring the exact size keeps the loop below inside
    // bytes.
    if (JournalSize(bytes + size, size, recordSize, &recordSize) != std::uint64_t{size}) {
        return false;
    }
    const bool current = std::memcmp(bytes + size - 4, kJournalMagic, 4) == 0;
    if (!current && !oldJournals) return false;
    const std::size_t trailerSize = current ? kJournalTrailerSize : kOldJournalTrailerSize;
    const std::uint8_t* trailer = bytes + size - trailerSize;
    const std::uint8_t* counts = current ? trailer + kHeaderSize : trailer;
    // The MAC follows 4 + 8 + 8 bytes of counts, or 4 + 8 in the old form, which stores no front.
    const std::uint8_t* mac = counts + (current ? 20 : 12);
    std::uint8_t expect[crypto::kMacSize];
    if (!keys.JournalMac(current ? kVersion : kFirstVersion, bytes,
                         static_cast<std::size_t>(mac - bytes), expect) ||
        std::memcmp(expect, mac, sizeof expect) != 0) {
        return false;
    }
    Journal j;
    j.version = current ? kVersion : kFirstVersion;
    j.newCount = static_cast<std::int64_t>(GetLe(counts + 4, 8));
    // An old journal does not say where it belongs, so it takes the caller's front and passes the
    // place check below.
    j.front = current ? static_cast<std::int64_t>(GetLe(counts + 12, 8)) : front;
    // Written for another place: a journal copied or left behind elsewhere
    // in the file is not this table's change.
    if (j.newCount < 0 || j.front != front) return false;
    if (current) {
        static const std::uint8_t kNoHeader[kHeaderSize] = {};
        if (std::memcmp(trailer, kNoHeader, kHeaderSize) != 0) {
            j.header.assign(trailer, trailer + kHeaderSize);
        }
    }
    const std::size_t n = static_cast<std::size_t>(GetLe(counts, 4));
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* e = bytes + i * (8 + recordSize);
        Journal::Entry entry;
        entry.number = static_cast<std::int64_t>(GetLe(e, 8));
        // Numbers run from 1 to the new count; a record beyond that would lie where the file is to
        // be cut. With a new count of 0, no entry is accepted.
        if (entry.number < 1 || entry.number > j.newCount) return false;
        entry.bytes.assign(e + 8, e + 8 + recordSize);
        j.entries.push_back(std::move(entry));
    }
    out = std::move(j);
    return true;
}

}  // namespace table_format
}  // namespace tabrino
