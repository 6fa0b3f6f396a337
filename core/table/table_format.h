// The bytes of the schedule table file, section by section as TABLE_FORMAT.md
// describes them: the fixed header, the two count slots, the records. Writer
// and reader share every offset here; ScheduleTable decides what is written
// when.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "crypto.h"

namespace tabrino {
namespace table_format {

// Header: written once per file.
constexpr char kMagic[4] = {'W', 'C', 'D', 'B'};
// Versions: 4 is what new files get: records with a third field for what a
// schedule is besides its name and time (its identity, its series in full,
// its zone, when it was last changed). 1 to 3 are earlier builds' and are
// read by their own rules; the first change of such a table upgrades it to
// 4: 1 is the first format, 2 the same with every mark authenticated, 3 the
// same as 2 holding repeat rules behind the time text. A later one is
// refused.
constexpr std::uint16_t kVersion = 4;
constexpr std::uint16_t kRoomVersion = 4;
constexpr std::uint16_t kPlainVersion = 2;
constexpr std::uint16_t kRulesVersion = 3;
constexpr std::uint16_t kFirstVersion = 1;
constexpr std::size_t kSaltSize = 16;
constexpr std::size_t kMagicOffset = 0;
constexpr std::size_t kVersionOffset = 4;
constexpr std::size_t kNameWidthOffset = 6;
constexpr std::size_t kTimeWidthOffset = 8;
constexpr std::size_t kExtraWidthOffset = 10;  // 0 before version 4
constexpr std::size_t kRoundsOffset = 12;
constexpr std::size_t kSaltOffset = 16;
constexpr std::size_t kHeaderMacOffset = 32;  // HMAC of bytes 0 to 31
constexpr std::size_t kHeaderSize = 64;
// Far above the rounds this program writes, low enough that a header claiming
// more is refused before a derivation could keep the window waiting.
constexpr std::uint32_t kMaxIterations = 1000000;
constexpr std::uint16_t kMaxWidth = 4096;
// The widths and the key-derivation rounds of a new file; the file stores
// them, so tables written with others still open.
constexpr std::uint16_t kNameWidth = 256;
constexpr std::uint16_t kTimeWidth = 128;
constexpr std::uint16_t kExtraWidth = 512;
// What field 3 of a new file keeps beside each other at most: an identity
// (Outlook's UIDs are some 112 bytes, Google's under 64), a zone's name and
// rule, and the series with its extra and excluded dates (some 17 of them).
// Every record is read at every change, so the field is no wider than that.
constexpr std::size_t kUidLimit = 128;
constexpr std::size_t kZoneLimit = 64;
constexpr std::size_t kSeriesLimit = kExtraWidth - 3 * 2 - 8 - kUidLimit - kZoneLimit;
constexpr std::uint32_t kDefaultIterations = 45000;
// More records than any real table holds (2^40 records are tens of
// terabytes); a count above it is damage. Keeping counts below it keeps
// every sum and product of them with a record size far inside 64 bits.
constexpr std::int64_t kMaxRecordCount = std::int64_t{1} << 40;
// The most bytes of records and journal one read of a table takes into
// memory (some 650,000 schedules): a count or journal that would need more
// is refused as too large rather than allocated, also in a 32-bit process.
constexpr std::uint64_t kMaxReadBytes = std::uint64_t{256} << 20;

// Count slots: two of them right behind the header.
constexpr std::size_t kSlotSize = 16;
constexpr std::size_t kSlotMacSize = 7;
constexpr std::size_t kSlotsOffset = kHeaderSize;

// Records: fixed size, from here on.
constexpr std::size_t kRecordsOffset = kSlotsOffset + 2 * kSlotSize;
constexpr std::uint8_t kLive = ' ';
constexpr std::uint8_t kDeleted = '*';

struct Header {
    std::uint16_t version = kVersion;
    std::uint16_t nameWidth = 0;
    std::uint16_t timeWidth = 0;
    // The third field's; 0 in tables before version 4, which have none.
    std::uint16_t extraWidth = 0;
    std::uint32_t iterations = 0;
    std::uint8_t salt[kSaltSize] = {};
};

// Bytes 0 to 31 of the header; the MAC that follows is the keys' business.
void EncodeHeader(const Header& header, std::uint8_t out[kHeaderSize]);
// Reads the plain header fields; false for another kind of file, a version
// this build does not read, or widths and rounds outside what a table can
// have. (Whether the third width fits the version is the MAC's to say: a
// header torn by an upgrade may mix the two, and its journal holds the
// whole one.)
bool DecodeHeader(const std::uint8_t bytes[kHeaderSize], Header& out);
// A table of a version newer than this build reads: the tag and a number a
// few versions on. The tag followed by anything else is a damaged table,
// never a newer one.
bool IsNewerVersion(const std::uint8_t bytes[kHeaderSize]);
// Whether the bytes start with a table's tag.
bool HasTableTag(const std::uint8_t bytes[kHeaderSize]);
// Whether two headers belong to the same file: all but the version, the
// third width and the MAC, which an upgrade rewrites, are equal (the salt
// above all).
bool SameTable(const std::uint8_t a[kHeaderSize], const std::uint8_t b[kHeaderSize]);

// The keys one password and one file's salt give: AES-GCM for the records and
// an HMAC key for the header and the count slots.
class Keys {
public:
    static std::unique_ptr<Keys> Derive(const std::string& password,
                                        const std::uint8_t salt[kSaltSize],
                                        std::uint32_t iterations);
    ~Keys();

    // Writes the header MAC into bytes 32 to 63 / checks it.
    bool SealHeader(std::uint8_t header[kHeaderSize]) const;
    bool HeaderIsAuthentic(const std::uint8_t header[kHeaderSize]) const;

    // The slot that records count (see ResolveCount); false only when the
    // platform's HMAC fails.
    bool Slot(std::int64_t count, std::uint8_t out[kSlotSize]) const;

    crypto::Aead& aead() const { return *aead_; }
    // Binds a record to this file, to its number and to its deleted mark, so
    // records cannot be swapped, moved between tables or flipped between
    // live and deleted unnoticed.
    void RecordAad(std::int64_t number, bool deleted, std::uint8_t out[kSaltSize + 8]) const;

    // The MAC that commits a journal (see EncodeJournal), of this version's
    // journals or of version 1's.
    bool JournalMac(std::uint16_t version, const std::uint8_t* data, std::size_t size,
                    std::uint8_t out[crypto::kMacSize]) const;

private:
    Keys() = default;
    bool Mac(const std::uint8_t* data, std::size_t size, std::uint8_t out[crypto::kMacSize]) const;

    std::unique_ptr<crypto::Aead> aead_;
    std::uint8_t mac_[crypto::kKeySize] = {};
    std::uint8_t salt_[kSaltSize] = {};
};

// Where count lives: slot (count & 1), so each add overwrites the older one.
inline std::size_t SlotOffset(std::int64_t count) {
    return kSlotsOffset + static_cast<std::size_t>(count & 1) * kSlotSize;
}

// Both slots of a table holding count records, as a new file or a purge
// writes them.
bool WriteSlots(const Keys& keys, std::int64_t count, std::uint8_t slots[2 * kSlotSize]);

// The record count the two slots (kSlotsOffset onwards, 2 * kSlotSize bytes)
// stand for. Valid and adjacent: the higher. One valid slot for c and the
// other exactly what a count write of c + 1 leaves when it stops part-way
// (the add did not finish): c. Anything else is damage: false.
bool ResolveCount(const Keys& keys, const std::uint8_t slots[2 * kSlotSize], std::int64_t& count);

struct Record {
    std::string name;
    std::string time;
    // How the schedule repeats (see recurrence::FormatSeries), empty when it
    // does not: in field 3, or in version 3 in field 2 behind the time text
    // and a zero byte.
    std::string rule;
    bool deleted = false;
    // Fresh at every sealing; the newest record's nonce is part of the change
    // marker other processes compare. With the tag, it tells whether the
    // record at a place is still the one read before.
    std::uint8_t nonce[crypto::kNonceSize] = {};
    std::uint8_t tag[crypto::kTagSize] = {};
    // Field 3 (version 4): the schedule's identity, given once; the zone its
    // series is counted in (empty: this computer's local time); when it was
    // last changed, in seconds of UTC (DateTime::Seconds), 0 when unknown.
    std::string uid;
    std::string zone;
    std::int64_t modified = 0;
};

// The bytes of a sealed record that differ at every sealing (its nonce): the
// pager compares the last record's to notice another program's change
// without knowing what a record holds.
constexpr std::size_t kStampOffset = 1;
constexpr std::size_t kStampSize = crypto::kNonceSize;

// The size of one record and where record number (from 1) starts.
std::size_t RecordSize(std::uint16_t nameWidth, std::uint16_t timeWidth,
                       std::uint16_t extraWidth = 0);
inline std::size_t RecordSize(const Header& h) {
    return RecordSize(h.nameWidth, h.timeWidth, h.extraWidth);
}
std::uint64_t RecordOffset(std::int64_t number, std::size_t recordSize);

// A record's bytes: the mark, a fresh nonce, the fields encrypted at their
// widths (name and time cut at character boundaries), the tag. Empty on
// failure, and when a rule does not fit whole behind the time text (version
// 3) or field 3's values do not fit whole in it (version 4).
// The fresh nonce is written back into record.
std::vector<std::uint8_t> SealRecord(const Keys& keys, const Header& widths, std::int64_t number,
                                     Record& record);
// Whether bytes are exactly the record as sealed or read before (its mark,
// nonce and tag), so it need not be decrypted again.
bool SameRecord(const Header& widths, const std::uint8_t* bytes, const Record& record);
// Reads record number from its bytes; false when the mark is unknown or the
// tag does not verify. With oldMarks (a version 1 table), a deleted mark
// written outside the tag, as the earliest builds did, is taken as it stands.
bool OpenRecord(const Keys& keys, const Header& widths, std::int64_t number,
                const std::uint8_t* bytes, Record& out, bool oldMarks = false);

// Journal: every change that rewrites bytes in place (a delete, a purge, the
// repair of a cut file, the upgrade of a version 1 file) first appends the
// finished records, the new count and, for an upgrade, the new header at the
// end of the file, with a MAC over all of it and over the number of records
// in front of it. A journal that verifies there is the commit point: it is
// applied to the table (records and header written in place, both slots for
// the new count, the journal made unusable, the file cut behind the last
// record) by the change itself, or by whichever change comes next after a
// crash.
constexpr char kJournalMagic[4] = {'W', 'C', 'J', '2'};
// Trailer: the new header or zeros (64), entry count (4), new count (8),
// records in front (8), MAC (32), magic (4).
constexpr std::size_t kJournalTrailerSize = kHeaderSize + 4 + 8 + 8 + crypto::kMacSize + 4;
// Version 1's journal, read in version 1 files only: entry count (4), new
// count (8), MAC (32), magic (4), bound to nothing but the file's salt.
constexpr char kOldJournalMagic[4] = {'W', 'C', 'J', '1'};
constexpr std::size_t kOldJournalTrailerSize = 4 + 8 + crypto::kMacSize + 4;

struct Journal {
    struct Entry {
        std::int64_t number = 0;
        std::vector<std::uint8_t> bytes;  // a whole sealed record
    };
    std::vector<Entry> entries;
    std::int64_t newCount = 0;
    // The records in front of the journal when it was written: it applies
    // at that place only.
    std::int64_t front = 0;
    // An upgrade's new header (kHeaderSize bytes), else empty.
    std::vector<std::uint8_t> header;
    // kVersion, or kFirstVersion for a journal an earlier build left.
    std::uint16_t version = kVersion;
};

// The journal's bytes: per entry its number (8 bytes) and its record, then the
// trailer. Empty when the platform's MAC fails.
std::vector<std::uint8_t> EncodeJournal(const Keys& keys, const Journal& journal);
// The size of the journal (of either version) whose last byte is the last of
// the available bytes before end; 0 when they do not end in a journal
// trailer. Counted in 64 bits: a trailer may claim any number of entries.
// Its entries are records of recordSize bytes, or of the size its new
// header gives when it carries one (an upgrade that widens the records);
// *entrySize, when asked, tells which. Such a journal is placed, and its
// front counted, in records of that size: behind the widened table.
std::uint64_t JournalSize(const std::uint8_t* end, std::size_t available, std::size_t recordSize,
                          std::size_t* entrySize = nullptr);
// Reads a whole journal (JournalSize bytes) found behind front records;
// false unless its MAC verifies, it was written for that place and every
// entry lies within the new count. A version 1 journal is taken only with
// oldJournals.
bool DecodeJournal(const Keys& keys, std::size_t recordSize, const std::uint8_t* bytes,
                   std::size_t size, std::int64_t front, bool oldJournals, Journal& out);

}  // namespace table_format
}  // namespace tabrino
