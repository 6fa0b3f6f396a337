// Stops the disk after every possible step of scripted sessions, cutting the
// last write short in several places, and checks that the table reopens with
// exactly the changes that were acknowledged: none lost, none doubled, no
// half record.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "schedule_table.h"
#include "test_support.h"

namespace tabrino {
namespace {

using test::FaultFileSystem;

struct Row {
    std::string name, time;
    bool deleted;
    bool operator==(const Row& o) const {
        return name == o.name && time == o.time && deleted == o.deleted;
    }
};
using Model = std::vector<Row>;

// One step of a script: runs against the table and, when the table says it
// succeeded, applies the same change to the model.
using Op = std::function<void(ScheduleTable&, Model&)>;

Op Add(const std::string& name, const std::string& time) {
    return [=](ScheduleTable& t, Model& m) {
        if (t.AddRecord(name, time)) m.push_back({name, time, false});
    };
}

// Finds the first record with the name from record 1, as the reminder check does.
Op Delete(const std::string& name) {
    return [=](ScheduleTable& t, Model& m) {
        t.GoToFirstRecord();
        if (!t.FindRecord([&] { return t.ReadField(kNameFieldName) == name; })) return;
        const auto at = static_cast<std::size_t>(t.Position() - 1);
        if (t.DeleteCurrentRecord()) m[at].deleted = true;
    };
}

Op Purge() {
    return [](ScheduleTable& t, Model& m) {
        if (!t.PurgeDeletedRecords()) return;
        Model kept;
        for (const Row& r : m) {
            if (!r.deleted) kept.push_back(r);
        }
        m = kept;
    };
}

Model Read(ScheduleTable& t) {
    Model m;
    t.GoToFirstRecord();
    for (std::int64_t i = t.RecordCount(); i > 0; --i) {
        m.push_back({t.ReadField(1), t.ReadField(2), t.IsCurrentRecordDeleted()});
        t.SkipRecords();
    }
    return m;
}

struct Script {
    const char* name;
    std::vector<Op> ops;
};

std::vector<Script> Scripts() {
    return {
        {"adds and deletes",
         {Add("开会", "2010年1月22日9时30分00秒"), Add("午饭", "2010年1月22日12时00秒"),
          Add("x", "abc00秒"), Delete("午饭"), Purge(), Add("晚饭", "2010年1月22日18时00秒"),
          Delete("开会"), Purge(), Add("y", "t")}},
        {"same names and marks left unpurged",
         {Add("same", "1"), Add("same", "2"), Delete("same"), Add("z", "3"), Purge(),
          Delete("z"), Add("w", "4"), Delete("same"), Purge(), Purge(), Add("v", "5")}},
        {"everything removed",
         {Add("a", "1"), Delete("a"), Purge(), Add("b", "2"), Add("c", "3"), Delete("b"),
          Delete("c"), Purge(), Add("d", "4")}},
    };
}

class TableCrashTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScheduleTable t;
        ASSERT_TRUE(t.CreateTableFile(dir_.File("fresh.edb"), "4096130", 100));
        fresh_ = test::ReadAll(dir_.File("fresh.edb"));
    }

    // Runs the script on a fresh table with the disk stopping after `allowed`
    // steps; gives the acknowledged model, and the steps the script took.
    Model Run(const Script& s, std::int64_t allowed, FaultFileSystem::Cut cut,
              std::int64_t& steps) {
        test::WriteAll(path(), fresh_);
        FaultFileSystem fs(allowed, cut);
        ScheduleTable t(fs);
        Model m;
        EXPECT_TRUE(t.OpenTable(path(), "4096130"));
        for (const Op& op : s.ops) op(t, m);
        steps = fs.steps();
        return m;
    }

    std::string path() const { return dir_.File("Date.Edb"); }

    test::TempDir dir_;
    std::vector<std::uint8_t> fresh_;
};

TEST_F(TableCrashTest, ReopenShowsExactlyTheAcknowledgedChanges) {
    const FaultFileSystem::Cut cuts[] = {FaultFileSystem::Cut::kNone,
                                         FaultFileSystem::Cut::kFirstByte,
                                         FaultFileSystem::Cut::kHalf,
                                         FaultFileSystem::Cut::kAllButLast};
    for (const Script& s : Scripts()) {
        std::int64_t total = 0;
        const Model complete = Run(s, INT64_MAX, FaultFileSystem::Cut::kNone, total);
        ASSERT_GT(total, 10) << s.name;
        int runs = 0;
        for (std::int64_t allowed = 0; allowed <= total; ++allowed) {
            for (const auto cut : cuts) {
                std::int64_t steps = 0;
                const Model acknowledged = Run(s, allowed, cut, steps);
                ScheduleTable reopened;
                ASSERT_TRUE(reopened.OpenTable(path(), "4096130"))
                    << s.name << ": stopped after step " << allowed << ", cut " << int(cut);
                EXPECT_EQ(Read(reopened), acknowledged)
                    << s.name << ": stopped after step " << allowed << ", cut " << int(cut);
                // The reopened table takes changes again.
                EXPECT_TRUE(reopened.AddRecord("after", "crash"));
                ++runs;
            }
        }
        EXPECT_EQ(Run(s, INT64_MAX, FaultFileSystem::Cut::kNone, total), complete);
        EXPECT_GT(runs, 40) << s.name;
    }
}

}  // namespace
}  // namespace tabrino
