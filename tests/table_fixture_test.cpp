// Tables travel between machines: one written by the Linux build and one
// written by the Windows build (both kept under tests/data) must open in
// either build with the same content.
//
// To write this build's fixture again: TABRINO_WRITE_FIXTURE=<file> core_tests
//   --gtest_filter=TableFixtureTest.*
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "schedule_table.h"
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

TEST(TableFixtureTest, TablesOfBothBuildsOpen) {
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
    for (const char* name : {"table_linux.edb", "table_windows.edb"}) {
        const std::string source = std::string(TABRINO_TEST_DATA) + "/" + name;
        const auto bytes = test::ReadAll(source);
        ASSERT_FALSE(bytes.empty()) << source;
        test::TempDir dir;
        const std::string path = dir.File("Date.Edb");
        test::WriteAll(path, bytes);
        ScheduleTable t;
        ASSERT_TRUE(t.OpenTable(path, kDefaultTablePassword)) << name;
        ASSERT_EQ(t.RecordCount(), 3) << name;
        for (const Row& r : kRows) {
            EXPECT_EQ(t.ReadField(1), r.name) << name;
            EXPECT_EQ(t.ReadField(2), r.time) << name;
            EXPECT_EQ(t.IsCurrentRecordDeleted(), r.deleted) << name;
            t.SkipRecords();
        }
        ScheduleTable wrong;
        EXPECT_FALSE(wrong.OpenTable(path, "4096131")) << name;
    }
}

}  // namespace
}  // namespace tabrino
