// The table among other programs: another handle open on the file, a second
// table object on the same file, and two processes changing it at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "schedule_list.h"
#include "schedule_table.h"
#include "test_support.h"

namespace tabrino {
namespace {

using test::AllRows;
using test::kPassword;
using test::Rows;

// Another program's handle on the file, as a scanner, a backup or a viewer
// holds it: shared for reading and writing, with or without delete sharing.
class OtherHandle {
public:
    OtherHandle(const std::string& path, bool shareDelete) {
#ifdef _WIN32
        h_ = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | (shareDelete ? FILE_SHARE_DELETE : 0),
                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ok_ = h_ != INVALID_HANDLE_VALUE;
#else
        (void)shareDelete;
        fd_ = ::open(path.c_str(), O_RDWR);
        ok_ = fd_ >= 0;
#endif
    }
    ~OtherHandle() {
#ifdef _WIN32
        if (ok_) CloseHandle(h_);
#else
        if (ok_) ::close(fd_);
#endif
    }
    bool ok() const {
        return ok_;
    }

private:
    bool ok_ = false;
#ifdef _WIN32
    HANDLE h_;
#else
    int fd_ = -1;
#endif
};

class SharingTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = dir_.File("Date.Edb");
        ScheduleTable t;
        ASSERT_TRUE(t.CreateTableFile(path_, kPassword, 100));
    }

    test::TempDir dir_;
    std::string path_;
};

TEST_F(SharingTest, ChangesTakeEffectWhileAnotherProgramHoldsTheFile) {
    for (const bool shareDelete : {true, false}) {
        ScheduleTable t;
        ASSERT_TRUE(t.OpenTable(path_, kPassword));
        OtherHandle other(path_, shareDelete);
        ASSERT_TRUE(other.ok());
        ASSERT_TRUE(t.AddRecord("开会", "2010年1月22日9时30分00秒"));
        ASSERT_TRUE(t.AddRecord("午饭", "9999年1月1日00秒"));
        ASSERT_TRUE(t.GoToRecord(1));
        EXPECT_TRUE(t.DeleteCurrentRecord());
        EXPECT_TRUE(t.PurgeDeletedRecords());
        ScheduleTable reopened;
        ASSERT_TRUE(reopened.OpenTable(path_, kPassword));
        EXPECT_EQ(AllRows(reopened), (Rows{{"午饭", "9999年1月1日00秒"}}));

        // A due reminder is raised once, removed, and raised no more.
        ASSERT_TRUE(t.AddRecord("开会", "2010年1月22日9时30分00秒"));
        ScheduleList list;
        int raised = 0;
        UnremovedReminders unremoved;
        ReminderHooks hooks;
        hooks.raise = [&](const DueSchedule&) {
            ++raised;
            return true;
        };
        hooks.now = [] { return ParseTimeText("2010年1月22日9时31分"); };
        hooks.unremoved = &unremoved;
        for (int i = 0; i < 3; ++i) ReminderCheck(t, list, hooks);
        EXPECT_EQ(raised, 1);
        EXPECT_EQ(AllRows(t), (Rows{{"午饭", "9999年1月1日00秒"}}));
        ASSERT_TRUE(t.GoToRecord(1));
        ASSERT_TRUE(t.DeleteCurrentRecord());
        ASSERT_TRUE(t.PurgeDeletedRecords());
    }
}

// Two tables on one file, as two programs have them: each sees the other's
// changes at its next look, and a delete removes the record its caller saw
// even when the other one has moved it meanwhile.
TEST_F(SharingTest, TwoTablesSeeEachOthersChanges) {
    ScheduleTable a, b;
    ASSERT_TRUE(a.OpenTable(path_, kPassword));
    ASSERT_TRUE(b.OpenTable(path_, kPassword));
    ASSERT_TRUE(a.AddRecord("a1", "1"));
    ASSERT_TRUE(b.AddRecord("b1", "2"));  // behind a1, not over it
    ASSERT_TRUE(a.AddRecord("a2", "3"));
    EXPECT_EQ(AllRows(a), (Rows{{"a1", "1"}, {"b1", "2"}, {"a2", "3"}}));
    EXPECT_EQ(AllRows(b), AllRows(a));

    // a means record 3 (a2); b removes record 1 first, so a2 is now record 2.
    ASSERT_TRUE(a.GoToRecord(3));
    ASSERT_TRUE(b.GoToRecord(1));
    ASSERT_TRUE(b.DeleteCurrentRecord());
    ASSERT_TRUE(b.PurgeDeletedRecords());
    ASSERT_TRUE(a.DeleteCurrentRecord());
    ASSERT_TRUE(a.PurgeDeletedRecords());
    EXPECT_EQ(AllRows(a), (Rows{{"b1", "2"}}));
    EXPECT_EQ(AllRows(b), (Rows{{"b1", "2"}}));

    // A record both delete: the second delete finds it gone and says so by
    // succeeding without touching anything else.
    ASSERT_TRUE(a.AddRecord("x", "4"));
    AllRows(b);
    ASSERT_TRUE(a.GoToRecord(2));
    ASSERT_TRUE(b.GoToRecord(2));
    ASSERT_TRUE(a.DeleteCurrentRecord());
    ASSERT_TRUE(a.PurgeDeletedRecords());
    EXPECT_TRUE(b.DeleteCurrentRecord());
    EXPECT_TRUE(b.PurgeDeletedRecords());
    EXPECT_EQ(AllRows(b), (Rows{{"b1", "2"}}));

    // Add, purge and add again leave the count as it was: still noticed.
    ASSERT_TRUE(a.AddRecord("y", "5"));
    EXPECT_EQ(AllRows(b).size(), 2u);
    ASSERT_TRUE(a.GoToRecord(1));
    ASSERT_TRUE(a.DeleteCurrentRecord());
    ASSERT_TRUE(a.PurgeDeletedRecords());
    ASSERT_TRUE(a.AddRecord("z", "6"));
    EXPECT_EQ(AllRows(b), (Rows{{"y", "5"}, {"z", "6"}}));
}

// Every change another program makes shows at the next look, also one in
// place of an earlier record that leaves the size and the count as they
// were: the view (and what is built on it) never stays stale, so nothing is
// deleted or moved on from an old picture of the table.
TEST_F(SharingTest, AChangeInPlaceOfAnEarlierRecordIsSeen) {
    struct Change {
        const char* what;
        std::function<bool(ScheduleTable&)> make;
    };
    const std::string daily = "20991231T090000 FREQ=DAILY";
    const Change changes[] = {
        {"a series moved on",
         [&](ScheduleTable& t) {
             return t.Replace("早会", "2099年12月31日9时00分00秒", "2100年1月1日9时00分00秒",
                              daily);
         }},
        {"a repeat taken away",
         [&](ScheduleTable& t) {
             return t.Replace("早会", "2100年1月1日9时00分00秒", "2100年1月1日9时00分00秒", "");
         }},
        {"an edit: a new name, time and repeat",
         [&](ScheduleTable& t) {
             return t.EditSchedule({"早会", "2100年1月1日9时00分00秒"},
                                   {"晨会", "2100年1月2日8时00分00秒",
                                    "20991231T080000 FREQ=DAILY"}) == ChangeOutcome::kDone;
         }},
        {"a mark without its purge",
         [&](ScheduleTable& t) {
             t.GoToFirstRecord();
             return t.GoToRecord(2) && t.DeleteCurrentRecord();
         }},
    };
    ScheduleTable a, b;
    ASSERT_TRUE(a.OpenTable(path_, kPassword));
    ASSERT_TRUE(b.OpenTable(path_, kPassword));
    ASSERT_TRUE(a.AddRecords({{"早会", "2099年12月31日9时00分00秒", daily},
                              {"午饭", "2099年1月1日12时"},
                              {"晚会", "2099年1月1日20时"}}));
    a.GoToFirstRecord();
    const std::string uid = a.Records()[0].uid;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.what);
        a.GoToFirstRecord();
        const std::uint64_t before = a.Changes();
        ASSERT_TRUE(c.make(b));
        a.GoToFirstRecord();
        EXPECT_NE(a.Changes(), before);
        ScheduleTable fresh;
        ASSERT_TRUE(fresh.OpenTable(path_, kPassword));
        EXPECT_EQ(a.Records(), fresh.Records());
        // The marks too, which are no schedules but still records.
        ASSERT_EQ(a.RecordCount(), fresh.RecordCount());
        for (std::int64_t k = 1; k <= fresh.RecordCount(); ++k) {
            a.GoToRecord(k);
            fresh.GoToRecord(k);
            EXPECT_EQ(a.IsCurrentRecordDeleted(), fresh.IsCurrentRecordDeleted()) << k;
        }
    }
    // The edited schedule is the same one, at its place.
    a.GoToFirstRecord();
    EXPECT_EQ(a.Records()[0].name, "晨会");
    EXPECT_EQ(a.Records()[0].uid, uid);
    // A delete or an edit aimed at a schedule another program removed
    // meanwhile says so instead of reporting it done.
    const Schedule evening{"晚会", "2099年1月1日20时", ""};
    ASSERT_EQ(b.RemoveSchedule(evening), ChangeOutcome::kDone);
    EXPECT_EQ(a.RemoveSchedule(evening), ChangeOutcome::kGone);
    EXPECT_EQ(a.EditSchedule(evening, {"晚宴", "2099年1月1日21时"}), ChangeOutcome::kGone);
}

TEST_F(SharingTest, TheOpenTablesFileIsNeverReplaced) {
    ScheduleTable t;
    ASSERT_TRUE(t.OpenTable(path_, kPassword));
    ASSERT_TRUE(t.AddRecord("kept", "1"));
    EXPECT_FALSE(t.CreateTableFile(path_, kPassword, 100));
#ifdef _WIN32
    // Another program cannot rename a new table over it either.
    ScheduleTable other;
    EXPECT_FALSE(other.CreateTableFile(path_, kPassword, 100));
#endif
    ASSERT_TRUE(t.AddRecord("after", "2"));
    ScheduleTable reopened;
    ASSERT_TRUE(reopened.OpenTable(path_, kPassword));
    EXPECT_EQ(AllRows(reopened), (Rows{{"kept", "1"}, {"after", "2"}}));
}

// A file beside the table with a name the table's own writing used (a
// compacted copy of old, an interrupted creation) is neither read nor
// touched: an open writes nothing.
TEST_F(SharingTest, FilesBesideTheTableAreNotReadOrTouched) {
    for (const std::string& leftover : {path_ + ".tmp", path_ + ".0123456789ab.new"}) {
        test::WriteAll(leftover, std::vector<std::uint8_t>(500, 'x'));
        ScheduleTable t;
        ASSERT_TRUE(t.OpenTable(path_, kPassword));
        EXPECT_TRUE(AllRows(t).empty());
        ASSERT_TRUE(t.AddRecord("a", "1"));
        EXPECT_EQ(test::ReadAll(leftover), std::vector<std::uint8_t>(500, 'x'));
        ASSERT_TRUE(t.GoToRecord(1) && t.DeleteCurrentRecord() && t.PurgeDeletedRecords());
    }
}

// Two processes adding and deleting on one table at the same time: nothing
// lost, nothing twice, no change refused.
TEST_F(SharingTest, TwoProcessesLoseNothing) {
    const int n = 60;
    const std::vector<int> codes = test::RunTogether({
        {TABRINO_TABLE_WORKER, path_, "p", std::to_string(n)},
        {TABRINO_TABLE_WORKER, path_, "q", std::to_string(n)},
    });
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    ScheduleTable t;
    ASSERT_TRUE(t.OpenTable(path_, kPassword));
    Rows seen = AllRows(t);
    std::sort(seen.begin(), seen.end());
    Rows expected;
    for (const char* tag : {"p", "q"}) {
        for (int i = 0; i < n; ++i) {
            if (i % 3 != 1) expected.emplace_back(std::string(tag) + "-" + std::to_string(i), "t");
        }
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(seen, expected);
}

// Three programs finding no table and each creating it, then adding at once
// (a first start beside a script): whoever comes second opens the first
// one's table instead of replacing it, so every add is there afterwards.
TEST(SharingRaceTest, ProgramsCreatingTheTableAtOnceLoseNothing) {
#ifdef _WIN32
    const int tries = 12;  // each start of a Windows process costs Wine a lot
#else
    const int tries = 60;
#endif
    const int n = 4;
    for (int k = 0; k < tries; ++k) {
        test::TempDir dir;
        const std::string path = dir.File("Date.Edb");
        std::vector<std::vector<std::string>> workers;
        for (const char* tag : {"a", "b", "c"}) {
            workers.push_back({TABRINO_TABLE_WORKER, path, tag, std::to_string(n), "create"});
        }
        const std::vector<int> codes = test::RunTogether(workers);
        EXPECT_EQ(codes, (std::vector<int>{0, 0, 0})) << "try " << k;
        ScheduleTable t;
        ASSERT_TRUE(t.OpenTable(path, kPassword)) << "try " << k;
        EXPECT_EQ(t.RecordCount(), 3 * n) << "try " << k;
        EXPECT_EQ(test::FilesIn(dir.path()), 1u) << "try " << k;
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace tabrino
