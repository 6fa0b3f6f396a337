// The table file's pieces on their own: header fields, count slots with their
// torn-write recovery, and records bound to their numbers.
#include "table_format.h"
#include "product.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tabrino {
namespace table_format {
namespace {

Record Rec(const std::string& name, const std::string& time, const std::string& rule,
           bool deleted) {
    Record r;
    r.name = name;
    r.time = time;
    r.rule = rule;
    r.deleted = deleted;
    return r;
}

class TableFormatTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(salt_, 7, sizeof salt_);
        keys_ = Keys::Derive(kDefaultTablePassword, salt_, 10);
        ASSERT_TRUE(keys_);
    }

    // The two slots of a table holding count records.
    std::vector<std::uint8_t> Slots(std::int64_t count) const {
        std::vector<std::uint8_t> s(2 * kSlotSize);
        EXPECT_TRUE(WriteSlots(*keys_, count, s.data()));
        return s;
    }

    std::uint8_t salt_[kSaltSize];
    std::unique_ptr<Keys> keys_;
};

TEST_F(TableFormatTest, HeaderRoundTripsAndRefusesWhatNoTableHas) {
    Header h;
    h.nameWidth = 256;
    h.timeWidth = 128;
    h.extraWidth = 512;
    h.iterations = 45000;
    std::memcpy(h.salt, salt_, kSaltSize);
    std::uint8_t bytes[kHeaderSize];
    EncodeHeader(h, bytes);
    ASSERT_TRUE(keys_->SealHeader(bytes));
    EXPECT_TRUE(keys_->HeaderIsAuthentic(bytes));
    Header back;
    ASSERT_TRUE(DecodeHeader(bytes, back));
    EXPECT_EQ(back.nameWidth, 256);
    EXPECT_EQ(back.timeWidth, 128);
    EXPECT_EQ(back.iterations, 45000u);
    EXPECT_EQ(std::memcmp(back.salt, salt_, kSaltSize), 0);
    EXPECT_EQ(back.version, kVersion);
    EXPECT_EQ(back.extraWidth, 512);
    EXPECT_FALSE(IsNewerVersion(bytes));

    struct Change {
        std::size_t offset;
        std::uint8_t value;
    };
    const Change refused[] = {
        {kMagicOffset, 'X'},       {kVersionOffset, 0},          {kVersionOffset, kVersion + 1},
        {kVersionOffset + 1, 1},   {kNameWidthOffset + 1, 0x20}, {kExtraWidthOffset + 1, 0x20},
        {kRoundsOffset + 3, 0x80},
    };
    for (const Change& c : refused) {
        std::uint8_t altered[kHeaderSize];
        std::memcpy(altered, bytes, sizeof altered);
        altered[c.offset] = c.value;
        EXPECT_FALSE(DecodeHeader(altered, back)) << "offset " << c.offset;
        // A later version (a few steps on) is told apart from a file that is
        // no table, and from one whose version no build has written (260).
        EXPECT_EQ(IsNewerVersion(altered), c.offset == kVersionOffset && c.value > kVersion)
            << "offset " << c.offset;
    }
    bytes[kSaltOffset] ^= 1;
    EXPECT_FALSE(keys_->HeaderIsAuthentic(bytes));
}

TEST_F(TableFormatTest, SlotsWrittenTogetherGiveTheirCount) {
    for (std::int64_t c : {0, 1, 2, 7, 1000000}) {
        std::int64_t count = -5;
        ASSERT_TRUE(ResolveCount(*keys_, Slots(c).data(), count)) << c;
        EXPECT_EQ(count, c);
    }
}

TEST_F(TableFormatTest, AnAddsCountWriteStoppedAtAnyByteLeavesTheOldCount) {
    for (std::int64_t c : {0, 1, 4, 5}) {
        std::uint8_t next[kSlotSize];
        ASSERT_TRUE(keys_->Slot(c + 1, next));
        for (std::size_t cut = 0; cut < kSlotSize; ++cut) {
            std::vector<std::uint8_t> slots = Slots(c);
            std::memcpy(&slots[SlotOffset(c + 1) - kSlotsOffset], next, cut);
            std::int64_t count = -5;
            ASSERT_TRUE(ResolveCount(*keys_, slots.data(), count)) << c << " cut " << cut;
            EXPECT_EQ(count, c);
        }
        std::vector<std::uint8_t> slots = Slots(c);
        std::memcpy(&slots[SlotOffset(c + 1) - kSlotsOffset], next, kSlotSize);
        std::int64_t count = -5;
        ASSERT_TRUE(ResolveCount(*keys_, slots.data(), count));
        EXPECT_EQ(count, c + 1) << "the finished write";
    }
}

TEST_F(TableFormatTest, EverySingleAlteredSlotByteIsRefusedOrKeepsTheCountButOne) {
    const std::int64_t c = 6;
    const std::vector<std::uint8_t> good = Slots(c);
    for (std::size_t at = 0; at < good.size(); ++at) {
        for (int v = 0; v < 256; ++v) {
            if (v == good[at]) continue;
            std::vector<std::uint8_t> slots = good;
            slots[at] = static_cast<std::uint8_t>(v);
            std::int64_t count = -5;
            if (!ResolveCount(*keys_, slots.data(), count)) continue;
            // Read as the older slot torn by the next add: the count stands.
            if (count == c) continue;
            // The one change the format cannot tell from a torn commit: the
            // newest slot's last byte set to that of the slot it overwrote.
            EXPECT_EQ(at, SlotOffset(c) - kSlotsOffset + kSlotSize - 1) << at << "=" << v;
            EXPECT_EQ(v, static_cast<std::uint8_t>(c - 2));
            EXPECT_EQ(count, c - 1);
        }
    }
}

TEST_F(TableFormatTest, SlotsThatAreNotNeighboursOrFromAnotherKeyAreRefused) {
    std::vector<std::uint8_t> slots = Slots(4);
    const std::vector<std::uint8_t> later = Slots(8);
    std::memcpy(&slots[SlotOffset(8) - kSlotsOffset], &later[SlotOffset(8) - kSlotsOffset],
                kSlotSize);
    std::int64_t count = 0;
    EXPECT_FALSE(ResolveCount(*keys_, slots.data(), count));

    std::uint8_t otherSalt[kSaltSize] = {};
    const std::unique_ptr<Keys> other = Keys::Derive(kDefaultTablePassword, otherSalt, 10);
    std::vector<std::uint8_t> foreign(2 * kSlotSize);
    ASSERT_TRUE(WriteSlots(*other, 3, foreign.data()));
    EXPECT_FALSE(ResolveCount(*keys_, foreign.data(), count));
}

TEST_F(TableFormatTest, RecordsOpenOnlyUnderTheirOwnNumber) {
    Header widths;
    widths.nameWidth = 8;
    widths.timeWidth = 6;
    Record r = Rec("开会abcdef", "9时30分", "", true);
    const std::vector<std::uint8_t> bytes = SealRecord(*keys_, widths, 3, r);
    ASSERT_EQ(bytes.size(), RecordSize(8, 6));
    Record back;
    ASSERT_TRUE(OpenRecord(*keys_, widths, 3, bytes.data(), back));
    EXPECT_EQ(back.name, "开会abcd");  // cut to its width
    EXPECT_EQ(back.time, "9时30");     // never inside a character
    EXPECT_TRUE(back.deleted);
    EXPECT_FALSE(OpenRecord(*keys_, widths, 2, bytes.data(), back));
    std::vector<std::uint8_t> marked = bytes;
    marked[0] = '?';
    EXPECT_FALSE(OpenRecord(*keys_, widths, 3, marked.data(), back));
}

// A rule rides behind the time text, whole or not at all: a record without
// one reads as every earlier record did.
TEST_F(TableFormatTest, RuleIsStoredBehindTheTimeText) {
    Header widths;
    widths.nameWidth = 8;
    widths.timeWidth = 64;
    Record r = Rec("会", "2027年1月5日9时", "20270105T090000 FREQ=DAILY", false);
    std::vector<std::uint8_t> bytes = SealRecord(*keys_, widths, 1, r);
    ASSERT_FALSE(bytes.empty());
    Record back;
    ASSERT_TRUE(OpenRecord(*keys_, widths, 1, bytes.data(), back));
    EXPECT_EQ(back.time, r.time);
    EXPECT_EQ(back.rule, r.rule);
    r.rule.clear();
    bytes = SealRecord(*keys_, widths, 1, r);
    ASSERT_TRUE(OpenRecord(*keys_, widths, 1, bytes.data(), back));
    EXPECT_EQ(back.rule, "");
    // One byte too long for the field: refused, not cut.
    r.rule = std::string(64 - r.time.size(), 'x');
    EXPECT_TRUE(SealRecord(*keys_, widths, 1, r).empty());
    r.rule.pop_back();
    EXPECT_FALSE(SealRecord(*keys_, widths, 1, r).empty());
}

// Version 4's third field holds the identity, the whole series, its zone
// and the time of the last change; the time field then holds the time text
// alone. What does not fit whole is refused, never cut.
TEST_F(TableFormatTest, TheThirdFieldHoldsWhatTheScheduleIs) {
    Header widths;
    widths.nameWidth = 8;
    widths.timeWidth = 16;
    widths.extraWidth = 128;
    Record r = Rec("会", "2027年1月5日", "20270105T090000 FREQ=WEEKLY;BYDAY=TU,TH", false);
    r.uid = "4f2c1d3e-0000-4000-8000-123456789abc";
    r.zone = "America/New_York";
    r.modified = 63912345678;
    std::vector<std::uint8_t> bytes = SealRecord(*keys_, widths, 7, r);
    ASSERT_EQ(bytes.size(), RecordSize(8, 16, 128));
    Record back;
    ASSERT_TRUE(OpenRecord(*keys_, widths, 7, bytes.data(), back));
    EXPECT_EQ(back.time, r.time);
    EXPECT_EQ(back.rule, r.rule);
    EXPECT_EQ(back.uid, r.uid);
    EXPECT_EQ(back.zone, r.zone);
    EXPECT_EQ(back.modified, r.modified);
    // The same record read as a table without the field cannot open it.
    Header narrow = widths;
    narrow.extraWidth = 0;
    EXPECT_FALSE(OpenRecord(*keys_, narrow, 7, bytes.data(), back));
    // 2 + 36 + 2 + 39 + 2 + 16 + 8 = 105 bytes; the field takes 128.
    r.zone += std::string(23, 'x');
    EXPECT_FALSE(SealRecord(*keys_, widths, 7, r).empty());
    r.zone += 'x';
    EXPECT_TRUE(SealRecord(*keys_, widths, 7, r).empty());
}

// A journal applies where it was written, and only there: the same bytes
// found behind another number of records (a stale journal that storage
// kept behind later adds, or one copied elsewhere) are not a journal.
TEST_F(TableFormatTest, JournalIsBoundToTheRecordsInFrontOfIt) {
    Header widths;
    widths.nameWidth = 8;
    widths.timeWidth = 6;
    const std::size_t size = RecordSize(8, 6);
    Record r = Rec("a", "1", "", true);
    Journal j;
    j.newCount = 5;
    j.front = 5;
    j.entries.push_back({2, SealRecord(*keys_, widths, 2, r)});
    const std::vector<std::uint8_t> bytes = EncodeJournal(*keys_, j);
    ASSERT_EQ(JournalSize(bytes.data() + bytes.size(), bytes.size(), size), bytes.size());
    Journal back;
    ASSERT_TRUE(DecodeJournal(*keys_, size, bytes.data(), bytes.size(), 5, false, back));
    EXPECT_EQ(back.newCount, 5);
    ASSERT_EQ(back.entries.size(), 1u);
    EXPECT_EQ(back.entries[0].bytes, j.entries[0].bytes);
    EXPECT_TRUE(back.header.empty());
    for (const std::int64_t front : {4, 6, 0}) {
        EXPECT_FALSE(DecodeJournal(*keys_, size, bytes.data(), bytes.size(), front, false, back))
            << front;
    }
    // Each altered byte fails it.
    for (std::size_t b = 0; b < bytes.size(); ++b) {
        std::vector<std::uint8_t> altered = bytes;
        altered[b] ^= 1;
        EXPECT_FALSE(DecodeJournal(*keys_, size, altered.data(), altered.size(), 5, false, back))
            << b;
    }
}

}  // namespace
}  // namespace table_format
}  // namespace tabrino
