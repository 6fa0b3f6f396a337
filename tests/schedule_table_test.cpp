#include "schedule_table.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "code_page.h"
#include "test_support.h"

namespace tabrino {
namespace {

using test::ReadAll;
using test::TempDir;
using test::WriteAll;

const char kPassword[] = "4096130";
// Few rounds keep the many opens of these tests fast; the count is stored
// in the file, so this exercises the same code as the default.
constexpr std::uint32_t kFastRounds = 1000;

using Rows = std::vector<std::pair<std::string, std::string>>;

Rows AllRows(ScheduleTable& t) {
    Rows rows;
    t.GoToFirstRecord();
    for (std::int64_t i = t.RecordCount(); i > 0; --i) {
        rows.emplace_back(t.ReadField(1), t.ReadField(2));
        t.SkipRecords();
    }
    return rows;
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
    struct Case { std::int64_t n, position; };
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
        {std::string(ScheduleTable::kNameWidth - 1, 'a'), std::string(ScheduleTable::kTimeWidth - 1, '1')},
        {spaces, ""},
        {highBytes, "\xff"},
        {"", "abc"},
    };
    EXPECT_EQ(AllRows(table_), expected);
    EXPECT_EQ(Reopened(), expected);
    EXPECT_EQ(CutToWidth("a开会", 4), "a开");
    EXPECT_EQ(CutToWidth("a开会", 3), "a开");
    EXPECT_EQ(CutToWidth("开会", 1), "");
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
    auto cut = [&](std::size_t n) { return std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + n); };
    std::vector<std::uint8_t> foreign(bytes.size(), 'x');
    std::vector<std::uint8_t> otherKind = bytes;
    otherKind[3] = 'X';

    struct Case { const char* what; std::vector<std::uint8_t> content; std::string password; };
    const Case cases[] = {
        {"another password", bytes, "1234567"},
        {"empty password", bytes, ""},
        {"a foreign file", foreign, kPassword},
        {"another kind tag", otherKind, kPassword},
        {"an empty file", {}, kPassword},
        {"only the tag", cut(4), kPassword},
        {"cut in the header", cut(50), kPassword},
        {"cut in the count slots", cut(90), kPassword},
        {"cut in the last record", cut(bytes.size() - 10), kPassword},
        {"cut in the first record", cut(100), kPassword},
    };
    for (const Case& c : cases) {
        const std::string path = dir.File("case.edb");
        WriteAll(path, c.content);
        ScheduleTable t;
        EXPECT_FALSE(t.OpenTable(path, c.password)) << c.what;
        EXPECT_FALSE(t.IsOpen());
        EXPECT_FALSE(t.AddRecord("a", "b")) << c.what;
        EXPECT_EQ(ReadAll(path), c.content) << c.what;
    }

    ScheduleTable t;
    EXPECT_FALSE(t.OpenTable(dir.File("missing.edb"), kPassword));
    ASSERT_TRUE(test::MakeDirectory(dir.File("Date.Edb")));
    EXPECT_FALSE(t.OpenTable(dir.File("Date.Edb"), kPassword));
}

TEST(TableOpenTest, EveryAlteredByteIsRefused) {
    TempDir dir;
    const std::string path = dir.File("Date.Edb");
    {
        ScheduleTable t;
        ASSERT_TRUE(t.CreateTableFile(path, kPassword, 1));
        ASSERT_TRUE(t.OpenTable(path, kPassword));
        ASSERT_TRUE(t.AddRecord("开会", "2010年1月22日9时30分00秒"));
        ASSERT_TRUE(t.AddRecord("b", "c"));
        ASSERT_TRUE(t.AddRecord("d", "e"));
        ASSERT_TRUE(t.DeleteCurrentRecord());
    }
    const auto bytes = ReadAll(path);
    int accepted = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        auto damaged = bytes;
        damaged[i] ^= 0xFF;
        WriteAll(path, damaged);
        ScheduleTable t;
        if (t.OpenTable(path, kPassword)) {
            ++accepted;
            ADD_FAILURE() << "byte " << i << " altered, yet the table opened";
        }
        if (ReadAll(path) != damaged) ADD_FAILURE() << "byte " << i << ": refused file was changed";
    }
    EXPECT_EQ(accepted, 0);
    WriteAll(path, bytes);
    ScheduleTable t;
    EXPECT_TRUE(t.OpenTable(path, kPassword));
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

TEST(TableOpenTest, CreateReplacesAnExistingFile) {
    TempDir dir;
    const std::string path = dir.File("Date.Edb");
    WriteAll(path, std::vector<std::uint8_t>(1000, 'z'));
    ScheduleTable t;
    ASSERT_TRUE(t.CreateTableFile(path, kPassword, kFastRounds));
    EXPECT_FALSE(t.IsOpen());
    ASSERT_TRUE(t.OpenTable(path, kPassword));
    EXPECT_EQ(t.RecordCount(), 0);
    EXPECT_FALSE(t.CreateTableFile(dir.File("no-such-dir") + "/x/Date.Edb", kPassword, kFastRounds));
}

TEST(TableOpenTest, InterruptedAddIsDroppedOnOpen) {
    TempDir dir;
    const std::string path = dir.File("Date.Edb");
    std::vector<std::uint8_t> withTwo;
    {
        ScheduleTable t;
        ASSERT_TRUE(t.CreateTableFile(path, kPassword, kFastRounds));
        ASSERT_TRUE(t.OpenTable(path, kPassword));
        ASSERT_TRUE(t.AddRecord("a", "1"));
        ASSERT_TRUE(t.AddRecord("b", "2"));
        withTwo = ReadAll(path);
        // Stops after the record, before the count: the third add never returns.
        test::FaultFileSystem crash(1);
        ScheduleTable u(crash);
        ASSERT_TRUE(u.OpenTable(path, kPassword));
        EXPECT_FALSE(u.AddRecord("c", "3"));
    }
    EXPECT_GT(ReadAll(path).size(), withTwo.size());
    ScheduleTable t;
    ASSERT_TRUE(t.OpenTable(path, kPassword));
    EXPECT_EQ(AllRows(t), (Rows{{"a", "1"}, {"b", "2"}}));
    EXPECT_EQ(ReadAll(path), withTwo);  // cut back to the last complete record
}

}  // namespace
}  // namespace tabrino
