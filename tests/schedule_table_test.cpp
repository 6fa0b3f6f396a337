#include "schedule_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "code_page.h"
#include "table_format.h"
#include "test_support.h"

namespace tabrino {
namespace {

using test::ReadAll;
using test::TempDir;
using test::WriteAll;

using test::kPassword;
// Few rounds keep the many opens of these tests fast; the count is stored
// in the file, so this exercises the same code as the default.
constexpr std::uint32_t kFastRounds = 1000;
// The size of one record of a table made now.
const std::size_t kRecord = table_format::RecordSize(256, 128, table_format::kExtraWidth);

using test::AllRows;
using test::Rows;

// A new table at path holding rows.
void MakeTable(const std::string& path, const Rows& rows) {
    ScheduleTable t;
    ASSERT_TRUE(t.CreateTableFile(path, kPassword, kFastRounds));
    ASSERT_TRUE(t.OpenTable(path, kPassword));
    for (const auto& r : rows) ASSERT_TRUE(t.AddRecord(r.first, r.second));
}

Rows Reopened(const std::string& path) {
    ScheduleTable again;
    EXPECT_TRUE(again.OpenTable(path, kPassword));
    return AllRows(again);
}

class TableTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.File("Date.Edb");
        ASSERT_TRUE(table_.CreateTableFile(path_, kPassword, kFastRounds));
        ASSERT_TRUE(table_.OpenTable(path_, kPassword));
    }

    void Add(const std::string& name, const std::string& time = "2010年1月22日9时30分00秒") {
        ASSERT_TRUE(table_.AddRecord(name, time));
    }

    Rows Reopened() {
        ScheduleTable again;
        EXPECT_TRUE(again.OpenTable(path_, kPassword));
        return AllRows(again);
    }

    TempDir dir_;
    std::string path_;
    ScheduleTable table_;
};

TEST_F(TableTest, EmptyTable) {
    EXPECT_EQ(table_.RecordCount(), 0);
    EXPECT_EQ(table_.Position(), 1);
    table_.GoToFirstRecord();
    EXPECT_EQ(table_.ReadField(1), "");
    EXPECT_FALSE(table_.SkipRecords());
    EXPECT_FALSE(table_.SkipRecords(-1));
    EXPECT_FALSE(table_.FindRecord([] { return true; }));
    EXPECT_FALSE(table_.DeleteCurrentRecord());
    EXPECT_TRUE(table_.GoToRecord(5));
    EXPECT_EQ(table_.Position(), 1);
    const auto before = ReadAll(path_);
    EXPECT_TRUE(table_.PurgeDeletedRecords());
    EXPECT_EQ(ReadAll(path_), before);
}

TEST_F(TableTest, OneRecordAndSkippingPastTheEnd) {
    Add("开会");
    EXPECT_EQ(table_.Position(), 1);
    EXPECT_EQ(table_.ReadField(1), "开会");  // the record just added
    EXPECT_EQ(table_.ReadField(kNameFieldName), "开会");
    EXPECT_EQ(table_.ReadField(2), "2010年1月22日9时30分00秒");
    table_.GoToFirstRecord();
    EXPECT_TRUE(table_.SkipRecords());
    EXPECT_EQ(table_.Position(), 2);
    EXPECT_EQ(table_.ReadField(1), "");
    EXPECT_FALSE(table_.SkipRecords());
    EXPECT_EQ(table_.Position(), 2);
    // Backwards: to the record, before it, then no further.
    EXPECT_TRUE(table_.SkipRecords(-1));
    EXPECT_EQ(table_.Position(), 1);
    EXPECT_TRUE(table_.SkipRecords(-5));
    EXPECT_EQ(table_.Position(), 0);
    EXPECT_EQ(table_.ReadField(1), "");
    EXPECT_FALSE(table_.SkipRecords(-1));
    EXPECT_TRUE(table_.SkipRecords(0));
    EXPECT_EQ(table_.Position(), 0);
}

TEST_F(TableTest, GoToRecordClampsToTheRecords) {
    Add("a");
    Add("b");
    Add("c");
    struct Case {
        std::int64_t n, position;
    };
    for (const Case c : {Case{0, 1}, Case{-3, 1}, Case{2, 2}, Case{3, 3}, Case{8, 3}}) {
        EXPECT_TRUE(table_.GoToRecord(c.n));
        EXPECT_EQ(table_.Position(), c.position) << c.n;
    }
    table_.GoToFirstRecord();
    EXPECT_TRUE(table_.SkipRecords(10));
    EXPECT_EQ(table_.Position(), 4);
}

TEST_F(TableTest, FindDeleteAndPurgeTheFirstOfTwoSameNames) {
    Add("a", "t1");
    Add("x", "t2");
    Add("b", "t3");
    Add("x", "t4");
    table_.GoToFirstRecord();
    ASSERT_TRUE(table_.FindRecord([&] { return table_.ReadField(kNameFieldName) == "x"; }));
    EXPECT_EQ(table_.Position(), 2);
    ASSERT_TRUE(table_.DeleteCurrentRecord());
    // Marked but still counted, read and found until the purge.
    EXPECT_EQ(table_.RecordCount(), 4);
    EXPECT_EQ(table_.ReadField(2), "t2");
    EXPECT_TRUE(table_.IsCurrentRecordDeleted());
    EXPECT_TRUE(table_.DeleteCurrentRecord());
    EXPECT_EQ(Reopened(), (Rows{{"a", "t1"}, {"x", "t2"}, {"b", "t3"}, {"x", "t4"}}));
    ASSERT_TRUE(table_.PurgeDeletedRecords());
    EXPECT_EQ(table_.Position(), 1);
    EXPECT_EQ(AllRows(table_), (Rows{{"a", "t1"}, {"b", "t3"}, {"x", "t4"}}));
    EXPECT_EQ(Reopened(), (Rows{{"a", "t1"}, {"b", "t3"}, {"x", "t4"}}));
    // The renumbered table goes on taking adds.
    Add("c", "t5");
    EXPECT_EQ(table_.Position(), 4);
    EXPECT_EQ(Reopened(), (Rows{{"a", "t1"}, {"b", "t3"}, {"x", "t4"}, {"c", "t5"}}));
}

TEST_F(TableTest, FindWithoutMatchLeavesThePosition) {
    Add("a");
    Add("b");
    for (const std::int64_t start : {0, 1, 2, 3}) {
        table_.GoToFirstRecord();
        while (table_.Position() < start) table_.SkipRecords();
        if (start == 0) table_.SkipRecords(-1);
        ASSERT_EQ(table_.Position(), start);
        EXPECT_FALSE(table_.FindRecord([&] { return table_.ReadField(1) == "zz"; }));
        EXPECT_EQ(table_.Position(), start);
    }
    // The scan starts at the position, not at the first record.
    ASSERT_TRUE(table_.GoToRecord(2));
    EXPECT_FALSE(table_.FindRecord([&] { return table_.ReadField(1) == "a"; }));
    EXPECT_EQ(table_.Position(), 2);
}

TEST_F(TableTest, PurgeWithNothingMarkedMovesToFirstAndLeavesTheFile) {
    Add("a");
    Add("b");
    const auto before = ReadAll(path_);
    EXPECT_TRUE(table_.PurgeDeletedRecords());
    EXPECT_EQ(table_.Position(), 1);
    EXPECT_EQ(ReadAll(path_), before);
}

TEST_F(TableTest, ValuesAreCutAtCharacterBoundaries) {
    const std::string longName(10000, 'n');
    const std::string han = "开会";  // two two-byte characters
    std::string oddName = std::string(ScheduleTable::kNameWidth - 1, 'a') + han;
    std::string spaces(5, ' ');
    std::string highBytes = "\x80\xff\xfe\x81 x \xa1";
    Add(longName, std::string(500, '9'));
    Add(oddName, std::string(ScheduleTable::kTimeWidth - 1, '1') + "日");
    Add(spaces, "");
    Add(highBytes, "\xff");
    Add("", "abc");
    const Rows expected = {
        {std::string(ScheduleTable::kNameWidth, 'n'), std::string(ScheduleTable::kTimeWidth, '9')},
        {std::string(ScheduleTable::kNameWidth - 1, 'a'),
         std::string(ScheduleTable::kTimeWidth - 1, '1')},
        {spaces, ""},
        {highBytes, "\xff"},
        {"", "abc"},
    };
    EXPECT_EQ(AllRows(table_), expected);
    EXPECT_EQ(Reopened(), expected);
    EXPECT_EQ(CutToWidth("a开会", 4), "a开");
    EXPECT_EQ(CutToWidth("a开会", 3), "a开");
    EXPECT_EQ(CutToWidth("开会", 1), "");
    // 0x80 (the euro sign) and 0xFF stand alone in code page 936: a cut may
    // fall right behind them.
    EXPECT_EQ(CutToWidth(std::string("a\x80") + "b", 2), "a\x80");
    EXPECT_EQ(CutToWidth(std::string("a\xff") + "b", 2), "a\xff");
}

TEST_F(TableTest, ReadsStopAtAZeroByte) {
    Add(std::string("ab\0cd", 5), std::string("t\0", 2));
    EXPECT_EQ(table_.ReadField(1), "ab");
    EXPECT_EQ(table_.ReadField(2), "t");
}

TEST_F(TableTest, ReadsNeverWrite) {
    Add("a");
    Add("b");
    const auto before = ReadAll(path_);
    for (int i = 0; i < 3; ++i) AllRows(table_);
    table_.FindRecord([] { return false; });
    EXPECT_EQ(ReadAll(path_), before);
}

TEST(TableStateTest, NoTableOpen) {
    ScheduleTable t;
    EXPECT_FALSE(t.AddRecord("a", "b"));
    EXPECT_FALSE(t.SkipRecords());
    EXPECT_FALSE(t.GoToRecord(1));
    EXPECT_FALSE(t.FindRecord([] { return true; }));
    EXPECT_FALSE(t.DeleteCurrentRecord());
    EXPECT_FALSE(t.PurgeDeletedRecords());
    EXPECT_EQ(t.RecordCount(), 0);
    t.GoToFirstRecord();
    EXPECT_EQ(t.Position(), 0);
    EXPECT_EQ(t.ReadField(1), "");
}

TEST(TableOpenTest, RefusesWhatIsNotItsTableAndLeavesItAlone) {
    TempDir dir;
    const std::string good = dir.File("good.edb");
    {
        ScheduleTable t;
        ASSERT_TRUE(t.CreateTableFile(good, kPassword, kFastRounds));
        ASSERT_TRUE(t.OpenTable(good, kPassword));
        ASSERT_TRUE(t.AddRecord("开会", "2010年1月22日9时30分00秒"));
        ASSERT_TRUE(t.AddRecord("午饭", "2010年1月22日12时00秒"));
    }
    const auto bytes = ReadAll(good);
    auto cut = [&](std::size_t n) {
        return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + n);
    };
    std::vector<std::uint8_t> foreign(bytes.size(), 'x');
    std::vector<std::uint8_t> otherKind = bytes;
    otherKind[3] = 'X';

    // The tag, then bytes no version writes (a version number of 1244, a
    // name width of 43621, 464 million rounds): damaged, not newer.
    std::vector<std::uint8_t> tagThenNoise = bytes;
    for (std::size_t i = 4; i < tagThenNoise.size(); ++i) {
        tagThenNoise[i] = static_cast<std::uint8_t>(i * 131 + 7);
    }
    const std::uint8_t noise[] = {0xDC, 0x04, 0x65, 0xAA, 0x10, 0x00,
                                  0x00, 0x00, 0x00, 0x14, 0xA8, 0x1B};
    std::copy(std::begin(noise), std::end(noise), tagThenNoise.begin() + 4);
    std::vector<std::uint8_t> badSlots = bytes;
    badSlots[64 + 3] ^= 0x55;

    struct Case {
        const char* what;
        std::vector<std::uint8_t> content;
        std::string password;
        TableError error;
    };
    const Case cases[] = {
        {"another password", bytes, "1234567", TableError::kWrongPasswordOrAltered},
        {"empty password", bytes, "", TableError::kWrongPasswordOrAltered},
        {"a foreign file", foreign, kPassword, TableError::kNotATable},
        {"another kind tag", otherKind, kPassword, TableError::kNotATable},
        {"an empty file", {}, kPassword, TableError::kNotATable},
        {"only the tag", cut(4), kPassword, TableError::kNotATable},
        {"cut in the header", cut(50), kPassword, TableError::kNotATable},
        {"cut in the count slots", cut(90), kPassword, TableError::kNotATable},
        {"damaged count slots", badSlots, kPassword, TableError::kDamaged},
        {"the tag and noise", tagThenNoise, kPassword, TableError::kDamaged},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("case.edb");
        WriteAll(path, c.content);
        for (const bool readOnly : {false, true}) {
            ScheduleTable t;
            EXPECT_FALSE(t.OpenTable(path, c.password, readOnly)) << c.what;
            EXPECT_EQ(t.LastError(), c.error) << c.what;
            EXPECT_FALSE(t.IsOpen());
            EXPECT_FALSE(t.AddRecord("a", "b")) << c.what;
            EXPECT_EQ(ReadAll(path), c.content) << c.what;
        }
    }

    ScheduleTable t;
    EXPECT_FALSE(t.OpenTable(dir.File("missing.edb"), kPassword));
    EXPECT_EQ(t.LastError(), TableError::kNotFound);
    ASSERT_TRUE(test::MakeDirectory(dir.File("Date.Edb")));
    EXPECT_FALSE(t.OpenTable(dir.File("Date.Edb"), kPassword));
    EXPECT_EQ(t.LastError(), TableError::kNotATable);
}

// A table that can be read but not written opens for reading, and says so
// when asked for writing; every change then fails with that reason.
TEST(TableOpenTest, ReadOnlyTableReadsAndRefusesChangesWithTheReason) {
    TempDir dir;
    const std::string path = dir.File("Date.Edb");
    {
        ScheduleTable t;
        ASSERT_TRUE(t.CreateTableFile(path, kPassword, kFastRounds));
        ASSERT_TRUE(t.OpenTable(path, kPassword));
        ASSERT_TRUE(t.AddRecord("开会", "2010年1月22日9时30分00秒"));
    }
    const auto before = ReadAll(path);
    test::ReadOnlyDisk fs;
    ScheduleTable writer(fs);
    EXPECT_FALSE(writer.OpenTable(path, kPassword));
    EXPECT_EQ(writer.LastError(), TableError::kReadOnly);

    ScheduleTable reader(fs);
    ASSERT_TRUE(reader.OpenTable(path, kPassword, true));
    EXPECT_EQ(AllRows(reader), (Rows{{"开会", "2010年1月22日9时30分00秒"}}));
    EXPECT_FALSE(reader.AddRecord("x", "y"));
    EXPECT_EQ(reader.LastError(), TableError::kReadOnly);
    EXPECT_FALSE(reader.AddRecords({{"x", "y"}, {"z", "w"}}));
    ASSERT_TRUE(reader.GoToRecord(1));
    EXPECT_FALSE(reader.DeleteCurrentRecord());
    EXPECT_EQ(reader.LastError(), TableError::kReadOnly);
    EXPECT_EQ(AllRows(reader), (Rows{{"开会", "2010年1月22日9时30分00秒"}}));
    EXPECT_EQ(ReadAll(path), before);

    // A table opened for reading only, on a writable disk, changes nothing.
    ScheduleTable plain;
    ASSERT_TRUE(plain.OpenTable(path, kPassword, true));
    EXPECT_FALSE(plain.AddRecord("x", "y"));
    EXPECT_EQ(plain.LastError(), TableError::kReadOnly);
    EXPECT_EQ(ReadAll(path), before);
}

// A table cut short keeps every whole record: each carries its own tag, so
// the whole ones are provably intact. The open writes nothing; the next change
// lowers the count and takes its place behind the whole records.
TEST(TableOpenTest, CutTableOpensWithItsWholeRecords) {
    test::MemoryDisk made;
    {
        ScheduleTable t(made);
        ASSERT_TRUE(t.CreateTableFile("Date.Edb", kPassword, kFastRounds));
        ASSERT_TRUE(t.OpenTable("Date.Edb", kPassword));
        for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(t.AddRecord(name, "1"));
    }
    const std::vector<std::uint8_t> bytes = made.Live().at("Date.Edb");
    const std::size_t record = kRecord;
    struct Case {
        const char* what;
        std::size_t size;
        Rows rows;
    };
    const Case cases[] = {
        {"one byte", bytes.size() - 1, {{"a", "1"}, {"b", "1"}}},
        {"one record", bytes.size() - record, {{"a", "1"}, {"b", "1"}}},
        {"one and a half records", bytes.size() - record - record / 2, {{"a", "1"}}},
        {"every record", 96 + 10, {}},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> cut(bytes.begin(),
                                            bytes.begin() + static_cast<std::ptrdiff_t>(c.size));
        test::MemoryDisk disk(test::MemoryDisk::Image{{"Date.Edb", cut}});
        ScheduleTable t(disk);
        ASSERT_TRUE(t.OpenTable("Date.Edb", kPassword)) << c.what;
        EXPECT_EQ(AllRows(t), c.rows) << c.what;
        EXPECT_EQ(disk.Live().at("Date.Edb"), cut) << c.what;
        ASSERT_TRUE(t.AddRecord("new", "2")) << c.what;
        Rows after = c.rows;
        after.emplace_back("new", "2");
        EXPECT_EQ(AllRows(t), after) << c.what;
        EXPECT_EQ(disk.Live().at("Date.Edb").size(), 96 + after.size() * record) << c.what;
        ScheduleTable again(disk);
        ASSERT_TRUE(again.OpenTable("Date.Edb", kPassword)) << c.what;
        EXPECT_EQ(AllRows(again), after) << c.what;
    }
}

// What lies behind the records is never read: a table followed by a sparse
// tail of any length opens at once and takes changes, and the tail goes with
// the next add. A trailer claiming more journal than any file holds, or a
// count whose records no read may take, is refused or passed over by
// 64-bit arithmetic, never allocated.
TEST(TableOpenTest, HugeFilesAreReadOnlyAsFarAsTheTableGoes) {
    TempDir dir;
    const std::string path = dir.File("Date.Edb");
    ASSERT_NO_FATAL_FAILURE(MakeTable(path, {{"a", "1"}, {"b", "2"}}));
    const std::vector<std::uint8_t> table = ReadAll(path);
    const Rows two = {{"a", "1"}, {"b", "2"}};

    // A sparse tail far past 32-bit offsets. (Wine makes room on the disk
    // for a file's new end: a tail larger than a test machine's free space
    // fails to be made, hence 8 GiB rather than more.)
    std::filesystem::resize_file(path, std::uint64_t{8} << 30);
    {
        ScheduleTable t;
        ASSERT_TRUE(t.OpenTable(path, kPassword));
        EXPECT_EQ(AllRows(t), two);
        ASSERT_TRUE(t.AddRecord("c", "3"));
        EXPECT_EQ(std::filesystem::file_size(path), table.size() + kRecord);
        EXPECT_EQ(Reopened(path), (Rows{{"a", "1"}, {"b", "2"}, {"c", "3"}}));
    }

    // A journal trailer at the end that claims 2^32 - 1 entries: more than
    // the file holds, so no journal, and the bytes are passed over.
    std::vector<std::uint8_t> claims = table;
    std::vector<std::uint8_t> trailer(table_format::kJournalTrailerSize, 0);
    for (int i = 0; i < 4; ++i) trailer[table_format::kHeaderSize + i] = 0xff;
    std::copy(std::begin(table_format::kJournalMagic), std::end(table_format::kJournalMagic),
              trailer.end() - 4);
    claims.insert(claims.end(), trailer.begin(), trailer.end());
    WriteAll(path, claims);
    EXPECT_EQ(Reopened(path), two);

    // Slots that count 700,000 records (sealed with the table's own keys)
    // over a sparse file that long: too large to read, said so, untouched.
    table_format::Header header;
    ASSERT_TRUE(table_format::DecodeHeader(table.data(), header));
    const auto keys = table_format::Keys::Derive(kPassword, header.salt, header.iterations);
    ASSERT_TRUE(keys);
    std::vector<std::uint8_t> many = table;
    ASSERT_TRUE(table_format::WriteSlots(*keys, 700000, &many[table_format::kSlotsOffset]));
    WriteAll(path, many);
    std::filesystem::resize_file(path, 96 + std::uint64_t{700000} * kRecord);
    ScheduleTable t;
    EXPECT_FALSE(t.OpenTable(path, kPassword));
    EXPECT_EQ(t.LastError(), TableError::kTooLarge);
    EXPECT_EQ(std::filesystem::file_size(path), 96 + std::uint64_t{700000} * kRecord);
}

// A change that would leave the table past what the program reads is
// refused beforehand with that reason, the file as it was: one more add to
// a table at the limit, and a rekey, whose journal holds every record.
TEST_F(TableTest, AChangePastTheReadLimitIsRefusedBeforehand) {
    const std::string& path = path_;
    ScheduleTable& t = table_;
    const std::size_t most = table_format::kMaxReadBytes / kRecord;
    ASSERT_TRUE(t.AddRecords(
        std::vector<Schedule>(most, Schedule("吃药", "2027年1月5日9时0分00秒", "", "u"))));
    const std::vector<std::uint8_t> before = ReadAll(path);
    EXPECT_FALSE(t.AddRecord("再一个", "2027年1月6日9时0分00秒"));
    EXPECT_EQ(t.LastError(), TableError::kTooLarge);
    EXPECT_FALSE(t.Rekey("另一个密码"));
    EXPECT_EQ(t.LastError(), TableError::kTooLarge);
    EXPECT_TRUE(ReadAll(path) == before);
    ScheduleTable again;
    ASSERT_TRUE(again.OpenTable(path, kPassword));
    EXPECT_EQ(again.RecordCount(), static_cast<std::int64_t>(most));
}

// The earliest builds' marks, outside the tag, are read only in a version 1
// table: while a journal that raises a later table's version is pending, a
// mark byte altered from live to deleted is damage like any other altered
// byte, not a delete.
TEST(TableOpenTest, AnOldStyleMarkIsDamageInALaterTable) {
    TempDir dir;
    const std::string path = dir.File("Date.Edb");
    ASSERT_NO_FATAL_FAILURE(MakeTable(path, {{"a", "1"}, {"b", "2"}}));
    std::vector<std::uint8_t> bytes = ReadAll(path);
    table_format::Header header;
    ASSERT_TRUE(table_format::DecodeHeader(bytes.data(), header));
    const auto keys = table_format::Keys::Derive(kPassword, header.salt, header.iterations);
    ASSERT_TRUE(keys);
    // A pending journal with no entries that makes the table version 3, as
    // the first rule's change leaves one when it stops before applying it.
    table_format::Journal journal;
    journal.newCount = journal.front = 2;
    journal.header.resize(table_format::kHeaderSize);
    header.version = table_format::kRulesVersion;
    table_format::EncodeHeader(header, journal.header.data());
    ASSERT_TRUE(keys->SealHeader(journal.header.data()));
    const std::vector<std::uint8_t> pending = table_format::EncodeJournal(*keys, journal);
    ASSERT_FALSE(pending.empty());
    bytes.insert(bytes.end(), pending.begin(), pending.end());
    WriteAll(path, bytes);
    EXPECT_EQ(Reopened(path), (Rows{{"a", "1"}, {"b", "2"}}));
    bytes[table_format::kRecordsOffset] = '*';
    WriteAll(path, bytes);
    ScheduleTable t;
    EXPECT_FALSE(t.OpenTable(path, kPassword));
    EXPECT_EQ(t.LastError(), TableError::kDamaged);
}

// A cut table is never given up silently: before the first change lowers
// its count, its bytes as found are kept beside it, once.
TEST(TableOpenTest, CutTableIsKeptBesideItBeforeItsFirstChange) {
    test::MemoryDisk made;
    {
        ScheduleTable t(made);
        ASSERT_TRUE(t.CreateTableFile("Date.Edb", kPassword, kFastRounds));
        ASSERT_TRUE(t.OpenTable("Date.Edb", kPassword));
        for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(t.AddRecord(name, "1"));
    }
    std::vector<std::uint8_t> cut = made.Live().at("Date.Edb");
    cut.resize(cut.size() - 200);
    test::MemoryDisk disk(test::MemoryDisk::Image{{"Date.Edb", cut}});
    ScheduleTable t(disk);
    ASSERT_TRUE(t.OpenTable("Date.Edb", kPassword));
    EXPECT_TRUE(t.OpenedCut());
    EXPECT_EQ(disk.Live().size(), 1u) << "the open writes nothing";
    ASSERT_TRUE(t.AddRecord("new", "2"));
    const test::MemoryDisk::Image after = disk.Live();
    ASSERT_EQ(after.size(), 2u);
    const std::string copy = t.DamagedCopy();
    EXPECT_EQ(copy.rfind("Date.Edb.damaged-", 0), 0u) << copy;
    EXPECT_EQ(after.at(copy), cut);
    ASSERT_TRUE(t.AddRecord("more", "3"));
    EXPECT_EQ(disk.Live().size(), 2u) << "kept once";
    ScheduleTable again(disk);
    ASSERT_TRUE(again.OpenTable("Date.Edb", kPassword));
    EXPECT_FALSE(again.OpenedCut());
    EXPECT_EQ(AllRows(again), (Rows{{"a", "1"}, {"b", "1"}, {"new", "2"}, {"more", "3"}}));

    // Where no copy can be written, nothing of the cut file is given up.
    test::MemoryDisk full(test::MemoryDisk::Image{{"Date.Edb", cut}});
    full.Capacity(cut.size());
    ScheduleTable u(full);
    ASSERT_TRUE(u.OpenTable("Date.Edb", kPassword));
    EXPECT_FALSE(u.AddRecord("new", "2"));
    EXPECT_EQ(full.Live().at("Date.Edb"), cut);
}

// Every byte of a small table (a deleted mark among its records) altered:
// the count slots, the header and the marks to every value, every other byte
// to several. Each is refused, or opens with exactly the original records;
// the one exception is the change that reads exactly as the newest add's
// count write torn before its last byte. Either way the open leaves the file
// as it was.
TEST(TableOpenTest, EveryAlteredByteIsRefusedOrReadsTheSame) {
    using Row = std::tuple<std::string, std::string, bool>;
    auto read = [](ScheduleTable& t) {
        std::vector<Row> rows;
        t.GoToFirstRecord();
        for (std::int64_t i = t.RecordCount(); i > 0; --i) {
            rows.emplace_back(t.ReadField(1), t.ReadField(2), t.IsCurrentRecordDeleted());
            t.SkipRecords();
        }
        return rows;
    };
    test::MemoryDisk made;
    std::vector<Row> original;
    {
        ScheduleTable t(made);
        ASSERT_TRUE(t.CreateTableFile("Date.Edb", kPassword, 1));
        ASSERT_TRUE(t.OpenTable("Date.Edb", kPassword));
        ASSERT_TRUE(t.AddRecord("开会", "2010年1月22日9时30分00秒"));
        ASSERT_TRUE(t.AddRecord("b", "c"));
        ASSERT_TRUE(t.DeleteCurrentRecord());
        ASSERT_TRUE(t.AddRecord("d", "e"));
        original = read(t);
    }
    const std::vector<std::uint8_t> bytes = made.Live().at("Date.Edb");
    const std::size_t record = kRecord;
    auto everyValue = [&](std::size_t i) {
        return i < 96 || (i - 96) % record == 0;  // header, slots, marks
    };
    // What a count write of 3 (into the slot of 1) or of 4 (into the slot of
    // 2) leaves when it stops before its last byte or after its first.
    const std::size_t newestSlotEnd = 64 + 16 + 15;
    const std::size_t olderSlotStart = 64;
    int tried = 0, opened = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::vector<std::uint8_t> values;
        if (everyValue(i)) {
            for (int v = 0; v < 256; ++v) values.push_back(static_cast<std::uint8_t>(v));
        } else {
            for (const int x : {0x01, 0x80, 0xFF, static_cast<int>(i * 37 % 254 + 1)}) {
                values.push_back(static_cast<std::uint8_t>(bytes[i] ^ x));
            }
        }
        for (const std::uint8_t v : values) {
            if (v == bytes[i]) continue;
            // The two alterations that read as a torn count write are always
            // among the ones tried.
            if (!test::Sampled(i, v) && i != newestSlotEnd && i != olderSlotStart) continue;
            std::vector<std::uint8_t> damaged = bytes;
            damaged[i] = v;
            test::MemoryDisk disk(test::MemoryDisk::Image{{"Date.Edb", damaged}});
            ScheduleTable t(disk);
            ++tried;
            if (t.OpenTable("Date.Edb", kPassword)) {
                ++opened;
                const std::vector<Row> rows = read(t);
                if (i == newestSlotEnd && v == 1) {
                    // Reads as the add of record 3 stopped before its count's last byte.
                    EXPECT_EQ(rows, std::vector<Row>(original.begin(), original.begin() + 2));
                } else {
                    // Reads as that add stopped after its count's first byte.
                    EXPECT_TRUE(i == olderSlotStart && v == 4)
                        << "byte " << i << " set to " << int(v);
                    EXPECT_EQ(rows, original) << "byte " << i << " set to " << int(v);
                }
            }
            ASSERT_EQ(disk.Live().at("Date.Edb"), damaged) << "byte " << i << " set to " << int(v);
        }
    }
    EXPECT_GT(tried, 25000 / static_cast<int>(test::kSampleEvery));
    EXPECT_EQ(opened, 2);
}

// The open in two halves: the key is derived on another thread, which says
// when it is done; the first operation waits for it.
TEST(TableOpenTest, BegunOpenIsFinishedByTheFirstOperation) {
    TempDir dir;
    const std::string path = dir.File("Date.Edb");
    {
        ScheduleTable t;
        ASSERT_TRUE(t.CreateTableFile(path, kPassword, 20000));
        ASSERT_TRUE(t.OpenTable(path, kPassword));
        ASSERT_TRUE(t.AddRecord("a", "1"));
    }
    std::atomic<int> derived{0};
    ScheduleTable t;
    ASSERT_TRUE(t.BeginOpenTable(path, kPassword, [&] { ++derived; }));
    ASSERT_TRUE(t.AddRecord("b", "2"));  // waits for the key
    EXPECT_EQ(derived.load(), 1);
    EXPECT_EQ(AllRows(t), (Rows{{"a", "1"}, {"b", "2"}}));

    ScheduleTable wrong;
    ASSERT_TRUE(wrong.BeginOpenTable(path, "another"));
    EXPECT_FALSE(wrong.FinishOpenTable());
    EXPECT_FALSE(wrong.IsOpen());
    EXPECT_FALSE(wrong.AddRecord("c", "3"));
    // Refused before any derivation: not a table at all.
    WriteAll(dir.File("x.edb"), std::vector<std::uint8_t>(200, 'x'));
    int called = 0;
    EXPECT_FALSE(wrong.BeginOpenTable(dir.File("x.edb"), kPassword, [&] { ++called; }));
    EXPECT_EQ(called, 0);
}

// A table destroyed while its key is still being derived (the program ends
// during a slow start) waits for the derivation before anything the
// derivation writes goes: nothing is written into a destroyed table, and
// the derived key is not lost (the leak checker of the sanitizer build
// would see it).
TEST(TableOpenTest, DestroyedWhileTheKeyIsDerived) {
    TempDir dir;
    const std::string path = dir.File("Date.Edb");
    {
        ScheduleTable t;
        ASSERT_TRUE(t.CreateTableFile(path, kPassword, 200000));
    }
    std::atomic<int> derived{0};
    for (int i = 0; i < 3; ++i) {
        ScheduleTable t;
        ASSERT_TRUE(t.BeginOpenTable(path, kPassword, [&] { ++derived; }));
    }
    EXPECT_EQ(derived.load(), 3);
}

TEST(TableOpenTest, NothingReadableWithoutThePassword) {
    TempDir dir;
    const std::string path = dir.File("Date.Edb");
    ScheduleTable t;
    ASSERT_TRUE(t.CreateTableFile(path, kPassword, kFastRounds));
    ASSERT_TRUE(t.OpenTable(path, kPassword));
    ASSERT_TRUE(t.AddRecord("SecretMeeting", "2010-1-22 9:30"));
    const auto bytes = ReadAll(path);
    const std::string text(bytes.begin(), bytes.end());
    EXPECT_EQ(text.substr(0, 4), "WCDB");
    EXPECT_EQ(text.find("Secret"), std::string::npos);
    EXPECT_EQ(text.find("2010"), std::string::npos);
}

// Creation never replaces a file: whatever is at the path (a table another
// program made a moment ago, or anything else) stays as it is.
// The open right after a creation takes the keys the creation made, and
// only when they are that file's: another password, or another table at the
// path, is derived and judged as always.
TEST(TableOpenTest, AnOpenAfterItsCreationUsesItsKeysOnlyWhereTheyFit) {
    TempDir dir;
    const std::string mine = dir.File("Date.Edb"), other = dir.File("Other.Edb");
    {
        ScheduleTable t;
        ASSERT_TRUE(t.CreateTableFile(other, kPassword, kFastRounds));
        ASSERT_TRUE(t.OpenTable(other, kPassword));
        ASSERT_TRUE(t.AddRecord("other", "1"));
    }
    ScheduleTable t;
    ASSERT_TRUE(t.CreateTableFile(mine, kPassword, kFastRounds));
    EXPECT_FALSE(t.OpenTable(mine, "another password"));
    EXPECT_EQ(t.LastError(), TableError::kWrongPasswordOrAltered);
    ASSERT_TRUE(t.CreateTableFile(dir.File("Third.Edb"), kPassword, kFastRounds));
    ASSERT_TRUE(t.OpenTable(other, kPassword));
    EXPECT_EQ(AllRows(t), (Rows{{"other", "1"}}));
    std::remove(mine.c_str());
    ASSERT_TRUE(t.CreateTableFile(mine, kPassword, kFastRounds));
    ASSERT_TRUE(t.OpenTable(mine, kPassword));
    ASSERT_TRUE(t.AddRecord("mine", "2"));
    EXPECT_EQ(Reopened(mine), (Rows{{"mine", "2"}}));
}

TEST(TableOpenTest, CreateNeverReplacesAFile) {
    TempDir dir;
    const std::string path = dir.File("Date.Edb");
    WriteAll(path, std::vector<std::uint8_t>(1000, 'z'));
    ScheduleTable t;
    EXPECT_FALSE(t.CreateTableFile(path, kPassword, kFastRounds));
    EXPECT_EQ(ReadAll(path), std::vector<std::uint8_t>(1000, 'z'));

    const std::string fresh = dir.File("fresh.edb");
    ASSERT_TRUE(t.CreateTableFile(fresh, kPassword, kFastRounds));
    EXPECT_FALSE(t.IsOpen());
    ASSERT_TRUE(t.OpenTable(fresh, kPassword));
    ASSERT_TRUE(t.AddRecord("a", "1"));
    const auto withA = ReadAll(fresh);
    ScheduleTable other;
    EXPECT_FALSE(other.CreateTableFile(fresh, kPassword, kFastRounds));
    EXPECT_EQ(ReadAll(fresh), withA);
    EXPECT_FALSE(
        t.CreateTableFile(dir.File("no-such-dir") + "/x/Date.Edb", kPassword, kFastRounds));
    // Only the table is left in the folder: no file of an attempt stays.
    std::size_t files = 0;
    for (const char* name : {"Date.Edb", "fresh.edb"})
        files += RealFileSystem().Exists(dir.File(name));
    EXPECT_EQ(files, 2u);
    EXPECT_EQ(test::FilesIn(dir.path()), 2u);
}

// Several rows in one change: all of them, in order, behind the last record;
// an empty batch writes nothing; the plan sees what the file holds under the
// lock, including another table object's add made a moment before.
TEST_F(TableTest, AddManyAddsAllInOneChange) {
    Add("first");
    std::size_t added = 0;
    ASSERT_TRUE(table_.AddRecords({{"二", "2"}, {"三", "3"}, {"四", "4"}}, &added));
    EXPECT_EQ(added, 3u);
    EXPECT_EQ(table_.Position(), 4);
    EXPECT_EQ(table_.ReadField(1), "四");
    const auto bytes = ReadAll(path_);
    EXPECT_EQ(bytes.size(), 96u + 4 * kRecord);
    ASSERT_TRUE(table_.AddRecords({}, &added));
    EXPECT_EQ(added, 0u);
    EXPECT_EQ(ReadAll(path_), bytes);

    ScheduleTable other;
    ASSERT_TRUE(other.OpenTable(path_, kPassword));
    ASSERT_TRUE(other.AddRecord("other", "5"));
    std::vector<std::string> seen;
    ASSERT_TRUE(table_.AddRecords({}, &added, [&](const std::vector<Schedule>& now) {
        for (const auto& r : now) seen.push_back(r.name);
        return std::vector<Schedule>{{"六", "6"}};
    }));
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "二", "三", "四", "other"}));
    ScheduleTable again;
    ASSERT_TRUE(again.OpenTable(path_, kPassword));
    EXPECT_EQ(AllRows(again), (Rows{{"first", "2010年1月22日9时30分00秒"},
                                    {"二", "2"},
                                    {"三", "3"},
                                    {"四", "4"},
                                    {"other", "5"},
                                    {"六", "6"}}));
}

// A batch whose write fails anywhere before its commit, or that meets a
// full disk, leaves the file exactly as it was and says false.
TEST(TableOpenTest, FailedAddManyLeavesTheFileAsItWas) {
    test::MemoryDisk::Image start;
    {
        test::MemoryDisk disk;
        ScheduleTable t(disk);
        ASSERT_TRUE(t.CreateTableFile("Date.Edb", kPassword, kFastRounds));
        ASSERT_TRUE(t.OpenTable("Date.Edb", kPassword));
        ASSERT_TRUE(t.AddRecord("a", "1"));
        start = disk.Live();
    }
    const std::vector<Schedule> rows(50, Schedule{"批量", "2027年1月1日9时0分00秒"});
    std::int64_t total = 0;
    {
        test::MemoryDisk disk(start);
        ScheduleTable t(disk);
        ASSERT_TRUE(t.OpenTable("Date.Edb", kPassword));
        const std::int64_t before = disk.steps();
        ASSERT_TRUE(t.AddRecords(rows));
        total = disk.steps() - before;
    }
    ASSERT_GE(total, 4);
    // Each step of the batch failing alone: up to its commit flush the file
    // goes back; a failure in applying a committed batch is still success.
    int refused = 0;
    for (std::int64_t fail = 1; fail <= total; ++fail) {
        test::MemoryDisk disk(start);
        ScheduleTable t(disk);
        ASSERT_TRUE(t.OpenTable("Date.Edb", kPassword));
        disk.FailStep(disk.steps() + fail);
        const bool ok = t.AddRecords(rows);
        ScheduleTable again(disk);
        ASSERT_TRUE(again.OpenTable("Date.Edb", kPassword));
        if (ok) {
            EXPECT_EQ(again.RecordCount(), 51) << "step " << fail;
        } else {
            ++refused;
            EXPECT_EQ(t.LastError(), TableError::kIo);
            EXPECT_EQ(disk.Live(), start) << "step " << fail;
            EXPECT_EQ(AllRows(again), (Rows{{"a", "1"}})) << "step " << fail;
        }
    }
    EXPECT_GE(refused, 3);

    for (const std::uint64_t room :
         {std::uint64_t{0}, std::uint64_t{kRecord * 20}, std::uint64_t{kRecord * 50}}) {
        test::MemoryDisk disk(start);
        std::uint64_t used = 0;
        for (const auto& f : start) used += f.second.size();
        disk.Capacity(used + room);
        ScheduleTable t(disk);
        ASSERT_TRUE(t.OpenTable("Date.Edb", kPassword));
        EXPECT_FALSE(t.AddRecords(rows)) << room;
        // Said as what it is, not as a refusal of the system.
        EXPECT_EQ(t.LastError(), TableError::kDiskFull) << room;
        EXPECT_EQ(disk.Live(), start) << room;
        if (room == 0) {
            EXPECT_FALSE(t.AddRecord("one", "2"));
            EXPECT_EQ(t.LastError(), TableError::kDiskFull);
            EXPECT_EQ(disk.Live(), start);
        }
    }
}

// A count read from the file that no file of its size can hold, however
// well authenticated (anyone knowing the password can write one): refused,
// the file untouched, no huge allocation and no overflow.
TEST(TableOpenTest, ForgedHugeCountsAreDamage) {
    test::MemoryDisk disk;
    {
        ScheduleTable t(disk);
        ASSERT_TRUE(t.CreateTableFile("Date.Edb", kPassword, kFastRounds));
        ASSERT_TRUE(t.OpenTable("Date.Edb", kPassword));
        ASSERT_TRUE(t.AddRecord("a", "1"));
    }
    const std::vector<std::uint8_t> base = disk.Live().at("Date.Edb");
    table_format::Header header;
    ASSERT_TRUE(table_format::DecodeHeader(base.data(), header));
    const auto keys = table_format::Keys::Derive(kPassword, header.salt, header.iterations);
    ASSERT_TRUE(keys);
    // 96 + count * kRecord wraps around 2^64 for this count.
    const std::int64_t wraps = static_cast<std::int64_t>((~std::uint64_t{0}) / kRecord + 1);
    for (const std::int64_t count : {INT64_MAX, wraps, table_format::kMaxRecordCount + 1,
                                     std::int64_t{2}, std::int64_t{1000}}) {
        table_format::Journal j;
        j.newCount = count;
        j.front = 1;  // written for its place: only the count is wrong
        std::vector<std::uint8_t> forged = base;
        const std::vector<std::uint8_t> journal = table_format::EncodeJournal(*keys, j);
        ASSERT_FALSE(journal.empty());
        forged.insert(forged.end(), journal.begin(), journal.end());
        // The same count in a slot, authenticated too. (A count in the slots
        // that is merely larger than the records is a cut file, read as such.)
        std::vector<std::uint8_t> slots = base;
        std::uint8_t slot[16];
        ASSERT_TRUE(keys->Slot(count, slot));
        std::copy(slot, slot + 16,
                  slots.begin() + static_cast<std::ptrdiff_t>(table_format::SlotOffset(count)));
        std::vector<std::vector<std::uint8_t>> tried = {forged};
        if (count > table_format::kMaxRecordCount) tried.push_back(slots);
        for (const auto& bytes : tried) {
            test::MemoryDisk d(test::MemoryDisk::Image{{"Date.Edb", bytes}});
            ScheduleTable t(d);
            EXPECT_FALSE(t.OpenTable("Date.Edb", kPassword)) << count;
            EXPECT_EQ(t.LastError(), TableError::kDamaged) << count;
            EXPECT_EQ(d.Live().at("Date.Edb"), bytes) << count;
        }
    }
}

TEST(TableOpenTest, InterruptedAddIsNoRecordAndTheOpenWritesNothing) {
    test::MemoryDisk::Image withTwo;
    {
        test::MemoryDisk disk;
        ScheduleTable t(disk);
        ASSERT_TRUE(t.CreateTableFile("Date.Edb", kPassword, kFastRounds));
        ASSERT_TRUE(t.OpenTable("Date.Edb", kPassword));
        ASSERT_TRUE(t.AddRecord("a", "1"));
        ASSERT_TRUE(t.AddRecord("b", "2"));
        withTwo = disk.Live();
    }
    // Stops after the record, before the count: the third add never returns.
    test::MemoryDisk crash(withTwo, 1);
    {
        ScheduleTable u(crash);
        ASSERT_TRUE(u.OpenTable("Date.Edb", kPassword));
        EXPECT_FALSE(u.AddRecord("c", "3"));
    }
    const test::MemoryDisk::Image left = crash.Live();
    EXPECT_GT(left.at("Date.Edb").size(), withTwo.at("Date.Edb").size());

    test::MemoryDisk disk(left);
    ScheduleTable t(disk);
    ASSERT_TRUE(t.OpenTable("Date.Edb", kPassword));
    EXPECT_EQ(AllRows(t), (Rows{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(disk.Live(), left);  // the bytes behind the count stay until needed
    ASSERT_TRUE(t.AddRecord("d", "4"));
    EXPECT_EQ(disk.Live().at("Date.Edb").size(), withTwo.at("Date.Edb").size() + kRecord);
    ScheduleTable again(disk);
    ASSERT_TRUE(again.OpenTable("Date.Edb", kPassword));
    EXPECT_EQ(AllRows(again), (Rows{{"a", "1"}, {"b", "2"}, {"d", "4"}}));
}

}  // namespace
}  // namespace tabrino
