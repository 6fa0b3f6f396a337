#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "schedule_list.h"
#include "test_support.h"

namespace tabrino {
namespace {

using Rows = std::vector<std::pair<std::string, std::string>>;

DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    DateTime t;
    EXPECT_TRUE(DateTime::FromParts(y, mo, d, h, mi, s, t));
    return t;
}

struct Request {
    std::string name;
    std::string message;
    std::uint32_t colour;
    std::string link;
    int seconds;
};

// A table in a temp folder, a list, a clock and a pop-up that records what it
// was asked and answers as told.
class CheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = dir_.File("Date.Edb");
        ASSERT_TRUE(table_.CreateTableFile(path, "4096130", 100));
        ASSERT_TRUE(table_.OpenTable(path, "4096130"));
        hooks_.openReminderPopup = [this](const std::string& name, const std::string& m,
                                          std::uint32_t c,
                                          const std::string& l, int s) {
            requests_.push_back({name, m, c, l, s});
            return popupAnswer_;
        };
        hooks_.checkPeriod = &period_;
        hooks_.now = [this] {
            ++clockReads_;
            return now_;
        };
    }

    void Add(const std::string& name, const std::string& time) {
        ASSERT_TRUE(table_.AddRecord(name, time));
    }

    Rows TableRows() { return test::AllRows(table_); }

    void Check() { ReminderCheck(table_, list_, hooks_); }

    test::TempDir dir_;
    ScheduleTable table_;
    ScheduleList list_;
    std::vector<int> applied_;
    PeriodTimer period_{[this](int ms) { applied_.push_back(ms); }, CheckPeriod::kNormal};
    ReminderHooks hooks_;
    std::vector<Request> requests_;
    int popupAnswer_ = 1;
    int clockReads_ = 0;
    DateTime now_ = At(2010, 1, 22, 9, 30, 2);
};

TEST_F(CheckTest, EmptyTableRaisesNothing) {
    Check();
    EXPECT_TRUE(list_.rows().empty());
    EXPECT_TRUE(requests_.empty());
    EXPECT_EQ(period_.Get(), 5000);
    EXPECT_TRUE(applied_.empty());
}

TEST_F(CheckTest, OnlyTheSecondOfThreeIsDue) {
    Add("早会", "2010年1月22日9时31分00秒");
    Add("开会", "2010年1月22日9时30分00秒");
    Add("晚会", "2010年1月23日00秒");
    Check();
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].name, "开会");
    EXPECT_EQ(requests_[0].message, "你预设的【开会】提醒时间已到，要出发咯！");
    EXPECT_EQ(requests_[0].colour, 128u);
    EXPECT_EQ(requests_[0].link, kMakerAddress);
    EXPECT_EQ(requests_[0].seconds, 35);
    EXPECT_EQ(clockReads_, 2);  // rows 0 and 1 were read, row 2 was not
    EXPECT_EQ(TableRows(), (Rows{{"早会", "2010年1月22日9时31分00秒"}, {"晚会", "2010年1月23日00秒"}}));
    // The list still shows the raised row until the next rebuild.
    EXPECT_EQ(list_.RowCount(), 3);
    EXPECT_EQ(period_.Get(), 5000);
    EXPECT_EQ(applied_, (std::vector<int>{0, 5000}));
    Check();
    EXPECT_EQ(list_.RowCount(), 2);
    EXPECT_EQ(requests_.size(), 1u);
}

TEST_F(CheckTest, NotDueUntilTwoSecondsPast) {
    Add("开会", "2010年1月22日9时30分00秒");
    now_ = At(2010, 1, 22, 9, 30, 1);
    Check();
    EXPECT_TRUE(requests_.empty());
    now_ = At(2010, 1, 22, 9, 30, 2);
    Check();
    EXPECT_EQ(requests_.size(), 1u);
}

TEST_F(CheckTest, TwoDueAtOnceRaiseOnlyTheFirst) {
    Add("a", "2010年1月22日9时00秒");
    Add("b", "2010年1月22日9时00秒");
    Check();
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].message, ReminderSentence("a"));
    EXPECT_EQ(TableRows(), (Rows{{"b", "2010年1月22日9时00秒"}}));
    Check();
    ASSERT_EQ(requests_.size(), 2u);
    EXPECT_EQ(requests_[1].message, ReminderSentence("b"));
    EXPECT_TRUE(TableRows().empty());
}

TEST_F(CheckTest, UnparseableTimeIsRaisedAndRemoved) {
    Add("later", "9999年1月1日00秒");
    Add("typo", "2010年1月22日abc00秒");
    now_ = At(100, 1, 1, 0, 0, 2);  // due against any clock
    Check();
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0].message, ReminderSentence("typo"));
    EXPECT_EQ(TableRows(), (Rows{{"later", "9999年1月1日00秒"}}));
}

TEST_F(CheckTest, BusyPopupKeepsTheScheduleAndTheCheckRunning) {
    Add("开会", "2010年1月22日9时30分00秒");
    popupAnswer_ = 0;
    Check();
    EXPECT_EQ(requests_.size(), 1u);
    EXPECT_EQ(TableRows().size(), 1u);
    EXPECT_EQ(period_.Get(), 5000);  // not left stopped
    Check();
    EXPECT_EQ(requests_.size(), 2u);
    EXPECT_EQ(TableRows().size(), 1u);
    popupAnswer_ = 1;  // the earlier pop-up has closed
    Check();
    EXPECT_EQ(requests_.size(), 3u);
    EXPECT_TRUE(TableRows().empty());
    EXPECT_EQ(period_.Get(), 5000);
}

TEST_F(CheckTest, RemovesTheSameNamedScheduleThatWasDue) {
    Add("开会", "2010年1月23日9时30分00秒");  // tomorrow
    Add("开会", "2010年1月22日9时30分00秒");  // due now
    Check();
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(TableRows(), (Rows{{"开会", "2010年1月23日9时30分00秒"}}));
}

TEST_F(CheckTest, RowWhoseRecordHasGoneRemovesNothing) {
    Add("a", "2010年1月22日9时00秒");
    hooks_.openReminderPopup = [this](const std::string&, const std::string&, std::uint32_t,
                                      const std::string&, int) {
        // Something else removed the schedule while the pop-up opened.
        table_.GoToRecord(1);
        table_.DeleteCurrentRecord();
        table_.PurgeDeletedRecords();
        table_.AddRecord("b", "9999年1月1日00秒");
        return 1;
    };
    Check();
    EXPECT_EQ(TableRows(), (Rows{{"b", "9999年1月1日00秒"}}));
    EXPECT_EQ(period_.Get(), 5000);
}

// The file refuses every change (a read-only medium, say): the due schedule is
// raised once, not at every check after it, and goes once the file lets it.
TEST(UnremovableTest, RaisedOnceWhileItsRecordCannotBeRemoved) {
    test::MemoryDisk made;
    {
        ScheduleTable t(made);
        ASSERT_TRUE(t.CreateTableFile("Date.Edb", "4096130", 100));
        ASSERT_TRUE(t.OpenTable("Date.Edb", "4096130"));
        ASSERT_TRUE(t.AddRecord("开会", "2010年1月22日9时30分00秒"));
        ASSERT_TRUE(t.AddRecord("午饭", "2010年1月22日12时00秒"));
    }
    test::MemoryDisk stuck(made.Live(), 0);
    ScheduleTable table(stuck);
    ASSERT_TRUE(table.OpenTable("Date.Edb", "4096130"));
    ScheduleList list;
    PeriodTimer period([](int) {}, CheckPeriod::kNormal);
    std::vector<std::string> raised;
    UnremovedReminder unremoved;
    ReminderHooks hooks;
    hooks.openReminderPopup = [&](const std::string&, const std::string& m, std::uint32_t,
                                  const std::string&, int) {
        raised.push_back(m);
        return 1;
    };
    hooks.checkPeriod = &period;
    hooks.now = [] { return At(2010, 1, 22, 9, 31); };
    hooks.unremoved = &unremoved;
    for (int i = 0; i < 3; ++i) ReminderCheck(table, list, hooks);
    EXPECT_EQ(raised, std::vector<std::string>{ReminderSentence("开会")});
    EXPECT_EQ(list.RowCount(), 2);
    EXPECT_EQ(period.Get(), CheckPeriod::kNormal);

    // The file takes changes again: the schedule already raised goes without
    // a second pop-up, and the next one that comes due is raised in its turn.
    test::MemoryDisk writable(stuck.Live());
    ScheduleTable again(writable);
    ASSERT_TRUE(again.OpenTable("Date.Edb", "4096130"));
    hooks.now = [] { return At(2010, 1, 22, 12, 1); };
    ReminderCheck(again, list, hooks);
    ReminderCheck(again, list, hooks);
    EXPECT_EQ(raised,
              (std::vector<std::string>{ReminderSentence("开会"), ReminderSentence("午饭")}));
    EXPECT_EQ(again.RecordCount(), 0);
    EXPECT_FALSE(unremoved.pending);
}

TEST(CheckPeriodTest, SettingTheValueInForceDoesNothing) {
    std::vector<int> applied;
    PeriodTimer p([&](int ms) { applied.push_back(ms); }, CheckPeriod::kNormal);
    p.Set(5000);
    p.Set(0);
    p.Set(0);
    p.Set(1000);
    p.Set(1000);
    p.Set(-7);
    p.Set(5000);
    EXPECT_EQ(applied, (std::vector<int>{0, 1000, 0, 5000}));
}

TEST(ScheduleListTest, MissingCellsReadEmpty) {
    ScheduleList l;
    l.InsertRow(0);
    l.SetCellText(0, 0, "a");
    l.SetCellText(0, 1, "b");
    l.SetCellText(5, 0, "x");
    EXPECT_EQ(l.CellText(0, 0), "a");
    EXPECT_EQ(l.CellText(0, 1), "b");
    EXPECT_EQ(l.CellText(0, 2), "");
    EXPECT_EQ(l.CellText(1, 0), "");
    EXPECT_EQ(l.CellText(-1, 0), "");
}

TEST(ScheduleListTest, RefreshWithoutATableLeavesTheListEmpty) {
    ScheduleTable none;
    ScheduleList l;
    l.InsertRow(0);
    RefreshScheduleList(none, l);
    EXPECT_EQ(l.RowCount(), 0);
}

}  // namespace
}  // namespace tabrino
