// Tables travel between machines and between versions of the program. The
// files under tests/data were written by real builds: this version's by the
// Linux and the Windows build, version 1's by the builds before it (with
// their deletes marked inside the tag) and by the earliest builds (marks
// outside it). All hold the same three schedules, the second one deleted
// and not yet purged, and must read the same in either build.
//
// To write this build's fixture again: TABRINO_WRITE_FIXTURE=<file> core_tests
//   --gtest_filter=TableFixtureTest.*
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "schedule_list.h"
#include "schedule_table.h"
#include "table_format.h"
#include "test_support.h"

namespace tabrino {
namespace {

struct Row {
    const char* name;
    const char* time;
    bool deleted;
};

const Row kRows[] = {
    {"开会", "2010年1月22日9时30分00秒", false},
    {"午饭", "2010年1月22日12时00秒", true},
    {" 空格 x", "abc00秒", false},
};

struct Fixture {
    const char* file;
    std::uint16_t version;
};

const Fixture kFixtures[] = {
    {"table_v2_linux.edb", 2},
    {"table_v2_windows.edb", 2},
    {"table_linux.edb", 1},
    {"table_windows.edb", 1},
    {"table_v1_unauthenticated_marks.edb", 1},
};

std::vector<std::uint8_t> FixtureBytes(const char* name) {
    return test::ReadAll(std::string(TABRINO_TEST_DATA) + "/" + name);
}

std::uint16_t VersionOf(const std::vector<std::uint8_t>& bytes) {
    return static_cast<std::uint16_t>(bytes[table_format::kVersionOffset] |
                                      bytes[table_format::kVersionOffset + 1] << 8);
}

TEST(TableFixtureTest, TablesOfEveryBuildAndVersionOpen) {
    if (const char* out = std::getenv("TABRINO_WRITE_FIXTURE")) {
        ScheduleTable t;
        ASSERT_TRUE(t.CreateTableFile(out, kDefaultTablePassword, 1000));
        ASSERT_TRUE(t.OpenTable(out, kDefaultTablePassword));
        for (const Row& r : kRows) {
            ASSERT_TRUE(t.AddRecord(r.name, r.time));
            if (r.deleted) {
                ASSERT_TRUE(t.DeleteCurrentRecord());
            }
        }
    }
    for (const Fixture& f : kFixtures) {
        const auto bytes = FixtureBytes(f.file);
        ASSERT_FALSE(bytes.empty()) << f.file;
        ASSERT_EQ(VersionOf(bytes), f.version) << f.file;
        test::TempDir dir;
        const std::string path = dir.File("Date.Edb");
        test::WriteAll(path, bytes);
        ScheduleTable t;
        ASSERT_TRUE(t.OpenTable(path, kDefaultTablePassword)) << f.file;
        ASSERT_EQ(t.RecordCount(), 3) << f.file;
        for (const Row& r : kRows) {
            EXPECT_EQ(t.ReadField(1), r.name) << f.file;
            EXPECT_EQ(t.ReadField(2), r.time) << f.file;
            EXPECT_EQ(t.IsCurrentRecordDeleted(), r.deleted) << f.file;
            t.SkipRecords();
        }
        ScheduleTable wrong;
        EXPECT_FALSE(wrong.OpenTable(path, "4096131")) << f.file;
        // Reading never upgrades: the file is as the older build left it.
        EXPECT_EQ(test::ReadAll(path), bytes) << f.file;
    }
}

// The first change to a version 1 table makes it a table of this version:
// the pending delete done (whoever marked it meant it), the header
// rewritten, and the change itself on top. Read-only opens leave it alone.
TEST(TableFixtureTest, OldTableIsUpgradedByItsFirstChange) {
    for (const Fixture& f : kFixtures) {
        test::TempDir dir;
        const std::string path = dir.File("Date.Edb");
        test::WriteAll(path, FixtureBytes(f.file));
        {
            ScheduleTable reader;
            ASSERT_TRUE(reader.OpenTable(path, kDefaultTablePassword, true)) << f.file;
            EXPECT_FALSE(reader.AddRecord("x", "1")) << f.file;
            EXPECT_EQ(reader.LastError(), TableError::kReadOnly) << f.file;
        }
        ScheduleTable t;
        ASSERT_TRUE(t.OpenTable(path, kDefaultTablePassword)) << f.file;
        ASSERT_TRUE(t.AddRecord("新的", "2027年1月1日9时0分00秒")) << f.file;
        const test::Rows expect = {{kRows[0].name, kRows[0].time},
                                   {kRows[2].name, kRows[2].time},
                                   {"新的", "2027年1月1日9时0分00秒"}};
        EXPECT_EQ(test::AllRows(t), expect) << f.file;
        const auto after = test::ReadAll(path);
        EXPECT_EQ(VersionOf(after), table_format::kVersion) << f.file;
        EXPECT_EQ(after.size(),
                  96 + 3 * table_format::RecordSize(256, 128, table_format::kExtraWidth))
            << f.file;
        ScheduleTable again;
        ASSERT_TRUE(again.OpenTable(path, kDefaultTablePassword)) << f.file;
        EXPECT_EQ(test::AllRows(again), expect) << f.file;
        // Every schedule has its own identity now, the same at every open.
        ASSERT_EQ(again.Records().size(), 3u) << f.file;
        EXPECT_FALSE(again.Records()[0].uid.empty()) << f.file;
        EXPECT_NE(again.Records()[0].uid, again.Records()[1].uid) << f.file;
        EXPECT_EQ(again.Records()[0].uid, t.Records()[0].uid) << f.file;
        // Nothing marked is left: every mark in the file is authenticated.
        again.GoToFirstRecord();
        for (int i = 0; i < 3; ++i, again.SkipRecords()) {
            EXPECT_FALSE(again.IsCurrentRecordDeleted()) << f.file;
        }
    }
}

// A delete an earlier build marked and never purged is a deleted schedule:
// the list leaves it out and the check never raises it, in every version.
TEST(TableFixtureTest, AMarkedRecordIsNeitherListedNorRaised) {
    for (const Fixture& f : kFixtures) {
        test::TempDir dir;
        const std::string path = dir.File("Date.Edb");
        test::WriteAll(path, FixtureBytes(f.file));
        ScheduleTable t;
        ASSERT_TRUE(t.OpenTable(path, kDefaultTablePassword)) << f.file;
        ScheduleList list;
        RefreshScheduleList(t, list);
        const std::vector<std::pair<std::string, std::string>> listed = {
            {kRows[0].name, kRows[0].time}, {kRows[2].name, kRows[2].time}};
        EXPECT_EQ(list.rows(), listed) << f.file;
        std::vector<std::string> raised;
        ListState state;
        ReminderHooks hooks;
        hooks.raise = [&](const DueSchedule& due) {
            raised.push_back(due.name);
            return true;
        };
        hooks.now = [] { return ParseTimeText("2010年1月22日12时00分05秒"); };
        hooks.list = &state;
        for (int i = 0; i < 4; ++i) ReminderCheck(t, list, hooks);
        EXPECT_EQ(raised, (std::vector<std::string>{kRows[0].name, kRows[2].name})) << f.file;
    }
}

// A table of a later version is refused with its own reason before the
// password is even tried, and not a byte of it changes, whatever is asked.
TEST(TableFixtureTest, NewerVersionIsRefusedAndLeftAlone) {
    auto bytes = FixtureBytes("table_v2_linux.edb");
    ASSERT_FALSE(bytes.empty());
    bytes[table_format::kVersionOffset] = table_format::kVersion + 1;
    test::TempDir dir;
    const std::string path = dir.File("Date.Edb");
    test::WriteAll(path, bytes);
    ScheduleTable t;
    EXPECT_FALSE(t.OpenTable(path, kDefaultTablePassword));
    EXPECT_EQ(t.LastError(), TableError::kNewerVersion);
    EXPECT_FALSE(t.AddRecord("x", "1"));
    EXPECT_FALSE(t.CreateTableFile(path, kDefaultTablePassword, 1000));
    EXPECT_EQ(test::ReadAll(path), bytes);
    // A version far past this one is damage.
    bytes[table_format::kVersionOffset + 1] = 0x40;
    test::WriteAll(path, bytes);
    EXPECT_FALSE(t.OpenTable(path, kDefaultTablePassword));
    EXPECT_EQ(t.LastError(), TableError::kDamaged);
}

// A table of version 3, as the builds before this one wrote it: repeat
// rules behind the time text, no identities.
std::vector<std::uint8_t> Version3Table(const std::vector<table_format::Record>& rows) {
    table_format::Header header;
    header.version = table_format::kRulesVersion;
    header.nameWidth = 256;
    header.timeWidth = 128;
    header.iterations = 1000;
    for (std::size_t i = 0; i < sizeof header.salt; ++i)
        header.salt[i] = static_cast<std::uint8_t>(i);
    const auto keys = table_format::Keys::Derive(kDefaultTablePassword, header.salt, 1000);
    std::vector<std::uint8_t> bytes(table_format::kRecordsOffset);
    table_format::EncodeHeader(header, bytes.data());
    if (!keys || !keys->SealHeader(bytes.data()) ||
        !table_format::WriteSlots(*keys, static_cast<std::int64_t>(rows.size()),
                                  &bytes[table_format::kSlotsOffset])) {
        return {};
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        table_format::Record r = rows[i];
        const auto sealed =
            table_format::SealRecord(*keys, header, static_cast<std::int64_t>(i + 1), r);
        bytes.insert(bytes.end(), sealed.begin(), sealed.end());
    }
    return bytes;
}

// A new table is of the version with room from the start; a table of an
// earlier version keeps its rules through the upgrade its first change
// makes, and each schedule keeps its identity through every later change.
TEST(TableFixtureTest, RulesAndIdentitiesLiveInTheThirdField) {
    test::TempDir dir;
    const std::string path = dir.File("Date.Edb");
    ScheduleTable t;
    ASSERT_TRUE(t.CreateTableFile(path, kDefaultTablePassword, 1000));
    ASSERT_TRUE(t.OpenTable(path, kDefaultTablePassword));
    EXPECT_EQ(VersionOf(test::ReadAll(path)), table_format::kVersion);
    ASSERT_TRUE(t.AddRecord("会", "2027年1月5日9时0分00秒"));
    const std::string uid = t.Records()[0].uid;
    EXPECT_EQ(uid.size(), 36u);
    ASSERT_TRUE(t.Replace("会", "2027年1月5日9时0分00秒", "2027年1月5日9时0分00秒",
                          "20270105T090000 FREQ=DAILY"));
    ScheduleTable again;
    ASSERT_TRUE(again.OpenTable(path, kDefaultTablePassword));
    ASSERT_EQ(again.Records().size(), 1u);
    EXPECT_EQ(again.Records()[0].rule, "20270105T090000 FREQ=DAILY");
    EXPECT_EQ(again.Records()[0].uid, uid);

    table_format::Record daily, once;
    daily.name = "早会";
    daily.time = "2027年1月5日9时0分00秒";
    daily.rule = "20270105T090000 FREQ=DAILY";
    once.name = "牙医";
    once.time = "2027年2月1日15时0分00秒";
    const std::string old = dir.File("Old.Edb");
    const std::vector<std::uint8_t> v3 = Version3Table({daily, once});
    ASSERT_FALSE(v3.empty());
    test::WriteAll(old, v3);
    ScheduleTable reader;
    ASSERT_TRUE(reader.OpenTable(old, kDefaultTablePassword));
    ASSERT_EQ(reader.Records().size(), 2u);
    EXPECT_EQ(reader.Records()[0].rule, daily.rule);
    EXPECT_EQ(reader.Records()[0].uid, "");  // until the first change
    EXPECT_EQ(test::ReadAll(old), v3);       // reading writes nothing
    ASSERT_TRUE(reader.AddRecord("新", "2027年3月1日9时0分00秒"));
    EXPECT_EQ(VersionOf(test::ReadAll(old)), table_format::kVersion);
    ScheduleTable upgraded;
    ASSERT_TRUE(upgraded.OpenTable(old, kDefaultTablePassword));
    ASSERT_EQ(upgraded.Records().size(), 3u);
    EXPECT_EQ(upgraded.Records()[0].rule, daily.rule);
    EXPECT_EQ(upgraded.Records()[0].time, daily.time);
    EXPECT_EQ(upgraded.Records()[1].rule, "");
    for (const Schedule& s : upgraded.Records()) EXPECT_EQ(s.uid.size(), 36u) << s.name;
    EXPECT_EQ(upgraded.Records()[0].uid, reader.Records()[0].uid);
}

}  // namespace
}  // namespace tabrino
