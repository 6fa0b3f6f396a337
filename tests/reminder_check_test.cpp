#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "period_timer.h"
#include "recurrence.h"
#include "repeat_presets.h"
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

// A table in a temp folder, a list, a clock and a pop-up that records what it
// was asked and answers as told.
class CheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string path = dir_.File("Date.Edb");
        ASSERT_TRUE(table_.CreateTableFile(path, kDefaultTablePassword, 100));
        ASSERT_TRUE(table_.OpenTable(path, kDefaultTablePassword));
        hooks_.raise = [this](const DueSchedule& due) {
            requests_.push_back(due.name);
            return popupAnswer_;
        };
        hooks_.now = [this] {
            ++clockReads_;
            return now_;
        };
    }

    void Add(const std::string& name, const std::string& time) {
        ASSERT_TRUE(table_.AddRecord(name, time));
    }

    Rows TableRows() { return test::AllRows(table_); }

    CheckOutcome Check() { return ReminderCheck(table_, list_, hooks_); }

    test::TempDir dir_;
    ScheduleTable table_;
    ScheduleList list_;
    ReminderHooks hooks_;
    std::vector<std::string> requests_;  // the names raised
    bool popupAnswer_ = true;
    int clockReads_ = 0;
    DateTime now_ = At(2010, 1, 22, 9, 30, 2);
};

// A list that counts what the check does with it.
class CountingRows final : public ScheduleRows {
public:
    void DeleteAllRows() override {
        ++rebuilds;
        rows.DeleteAllRows();
    }
    int RowCount() const override { return rows.RowCount(); }
    void InsertRow(int index) override { rows.InsertRow(index); }
    void SetCellText(int row, int column, const std::string& text) override {
        rows.SetCellText(row, column, text);
    }
    std::string CellText(int row, int column) const override {
        ++reads;
        return rows.CellText(row, column);
    }
    void ShowAsRebuilt() override { ++shown; }

    ScheduleList rows;
    int rebuilds = 0, shown = 0;
    mutable int reads = 0;
};

// What the check keeps between ticks: a tick with nothing changed and
// nothing due rebuilds nothing and reads no row (only shows the list as a
// rebuild would); another program's change or a row coming due makes the
// tick do all it did before, and every tick's outcome is the same as
// without it.
TEST_F(CheckTest, ATickWithNothingToDoTouchesNoRow) {
    Add("早会", "2010年1月22日9时31分00秒");
    Add("晚会", "2010年1月23日00秒");
    ScheduleTable other;
    ASSERT_TRUE(other.OpenTable(dir_.File("Date.Edb"), kDefaultTablePassword));
    struct Tick {
        DateTime now;
        std::string otherAdds;  // a schedule another program adds first, due at 9:30:30
    };
    const Tick ticks[] = {
        {At(2010, 1, 22, 9, 30, 2), ""},  {At(2010, 1, 22, 9, 30, 7), ""},
        {At(2010, 1, 22, 9, 30, 12), ""}, {At(2010, 1, 22, 9, 30, 17), "外来"},
        {At(2010, 1, 22, 9, 30, 22), ""}, {At(2010, 1, 22, 9, 30, 30), ""},
        {At(2010, 1, 22, 9, 30, 31), ""}, {At(2010, 1, 22, 9, 30, 36), ""},
        {At(2010, 1, 22, 9, 31, 0), ""},  {At(2010, 1, 22, 9, 31, 1), ""},
        {At(2010, 1, 22, 9, 31, 6), ""},
    };
    // The same ticks, on the same table as it goes, with and without what
    // the check keeps.
    const std::string path = dir_.File("Date.Edb");
    const std::vector<std::uint8_t> start = test::ReadAll(path);
    std::vector<std::pair<CheckOutcome, Rows>> seen[2];
    std::vector<std::string> raised[2];
    int rebuilds[2] = {}, reads[2] = {};
    for (int kept = 0; kept < 2; ++kept) {
        test::WriteAll(path, start);
        ScheduleTable t, another;
        ASSERT_TRUE(t.OpenTable(path, kDefaultTablePassword));
        ASSERT_TRUE(another.OpenTable(path, kDefaultTablePassword));
        CountingRows rows;
        ListState state;
        ReminderHooks hooks = hooks_;
        hooks.list = kept ? &state : nullptr;
        requests_.clear();
        for (const Tick& tick : ticks) {
            if (!tick.otherAdds.empty()) {
                ASSERT_TRUE(another.AddRecord(tick.otherAdds, "2010年1月22日9时30分30秒"));
            }
            now_ = tick.now;
            const int before = rows.reads;
            const CheckOutcome outcome = ReminderCheck(t, rows, hooks);
            seen[kept].emplace_back(outcome, rows.rows.rows());
            reads[kept] += rows.reads - before;
        }
        raised[kept] = requests_;
        rebuilds[kept] = rows.rebuilds;
    }
    EXPECT_EQ(seen[1], seen[0]);
    EXPECT_EQ(raised[1], raised[0]);
    EXPECT_EQ(raised[0], (std::vector<std::string>{"外来", "早会"}));
    EXPECT_EQ(rebuilds[0], 11);
    // The first tick, the other program's add (9:30:17), the two raises
    // (9:30:36 and 9:31:06; a row is due two seconds past its time) and the
    // tick after the first raise (9:31:00).
    EXPECT_EQ(rebuilds[1], 5);
    EXPECT_LT(reads[1], reads[0] / 2);
}

TEST_F(CheckTest, EmptyTableRaisesNothing) {
    EXPECT_EQ(Check(), CheckOutcome::kNothingDue);
    EXPECT_TRUE(list_.rows().empty());
    EXPECT_TRUE(requests_.empty());
}

TEST_F(CheckTest, OnlyTheSecondOfThreeIsDue) {
    Add("早会", "2010年1月22日9时31分00秒");
    Add("开会", "2010年1月22日9时30分00秒");
    Add("晚会", "2010年1月23日00秒");
    EXPECT_EQ(Check(), CheckOutcome::kRaisedAndRemoved);
    EXPECT_EQ(requests_, std::vector<std::string>{"开会"});
    EXPECT_EQ(clockReads_, 2);  // rows 0 and 1 were read, row 2 was not
    EXPECT_EQ(TableRows(),
              (Rows{{"早会", "2010年1月22日9时31分00秒"}, {"晚会", "2010年1月23日00秒"}}));
    // The list still shows the raised row until the next rebuild.
    EXPECT_EQ(list_.RowCount(), 3);
    EXPECT_EQ(Check(), CheckOutcome::kNothingDue);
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
    EXPECT_EQ(requests_[0], "a");
    EXPECT_EQ(TableRows(), (Rows{{"b", "2010年1月22日9时00秒"}}));
    Check();
    ASSERT_EQ(requests_.size(), 2u);
    EXPECT_EQ(requests_[1], "b");
    EXPECT_TRUE(TableRows().empty());
}

TEST_F(CheckTest, UnparseableTimeIsRaisedAndRemoved) {
    Add("later", "9999年1月1日00秒");
    Add("typo", "2010年1月22日abc00秒");
    now_ = At(100, 1, 1, 0, 0, 2);  // due against any clock
    Check();
    ASSERT_EQ(requests_.size(), 1u);
    EXPECT_EQ(requests_[0], "typo");
    EXPECT_EQ(TableRows(), (Rows{{"later", "9999年1月1日00秒"}}));
}

TEST_F(CheckTest, BusyPopupKeepsTheScheduleAndTheCheckRunning) {
    Add("开会", "2010年1月22日9时30分00秒");
    popupAnswer_ = false;
    EXPECT_EQ(Check(), CheckOutcome::kPopupBusy);
    EXPECT_EQ(requests_.size(), 1u);
    EXPECT_EQ(TableRows().size(), 1u);
    EXPECT_EQ(Check(), CheckOutcome::kPopupBusy);
    EXPECT_EQ(requests_.size(), 2u);
    EXPECT_EQ(TableRows().size(), 1u);
    popupAnswer_ = true;  // the earlier pop-up has closed
    EXPECT_EQ(Check(), CheckOutcome::kRaisedAndRemoved);
    EXPECT_EQ(requests_.size(), 3u);
    EXPECT_TRUE(TableRows().empty());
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
    hooks_.raise = [this](const DueSchedule&) {
        // Something else removed the schedule while the pop-up opened.
        table_.GoToRecord(1);
        table_.DeleteCurrentRecord();
        table_.PurgeDeletedRecords();
        table_.AddRecord("b", "9999年1月1日00秒");
        return true;
    };
    EXPECT_EQ(Check(), CheckOutcome::kRaisedAndRemoved);
    EXPECT_EQ(TableRows(), (Rows{{"b", "9999年1月1日00秒"}}));
}

// A disk holding a table of these rows as Date.Edb.
test::MemoryDisk::Image TableImage(const std::vector<Schedule>& rows) {
    test::MemoryDisk made;
    ScheduleTable t(made);
    EXPECT_TRUE(t.CreateTableFile("Date.Edb", kDefaultTablePassword, 100));
    EXPECT_TRUE(t.OpenTable("Date.Edb", kDefaultTablePassword));
    EXPECT_TRUE(t.AddRecords(rows));
    return made.Live();
}

// A table on a file that refuses every change (a read-only medium, say),
// and hooks that record what is raised and keep the unremoved reminders.
class UnremovableTest : public ::testing::Test {
protected:
    void Open(const std::vector<Schedule>& rows) {
        stuck_ = std::make_unique<test::MemoryDisk>(TableImage(rows), 0);
        table_ = std::make_unique<ScheduleTable>(*stuck_);
        ASSERT_TRUE(table_->OpenTable("Date.Edb", kDefaultTablePassword));
        hooks_.raise = [this](const DueSchedule& due) {
            raised_.push_back(due.name);
            return true;
        };
        hooks_.unremoved = &unremoved_;
    }

    std::unique_ptr<test::MemoryDisk> stuck_;
    std::unique_ptr<ScheduleTable> table_;
    ScheduleList list_;
    std::vector<std::string> raised_;
    UnremovedReminders unremoved_;
    ReminderHooks hooks_;
};

// The due schedule is raised once, not at every check after it, and goes
// once the file lets it.
TEST_F(UnremovableTest, RaisedOnceWhileItsRecordCannotBeRemoved) {
    Open({{"开会", "2010年1月22日9时30分00秒"}, {"午饭", "2010年1月22日12时00秒"}});
    hooks_.now = [] { return At(2010, 1, 22, 9, 31); };
    EXPECT_EQ(ReminderCheck(*table_, list_, hooks_), CheckOutcome::kRaisedNotRemoved);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(ReminderCheck(*table_, list_, hooks_), CheckOutcome::kNothingDue);
    }
    EXPECT_EQ(raised_, std::vector<std::string>{"开会"});
    EXPECT_EQ(list_.RowCount(), 2);

    // The file takes changes again: the schedule already raised goes without
    // a second pop-up, and the next one that comes due is raised in its turn.
    test::MemoryDisk writable(stuck_->Live());
    ScheduleTable again(writable);
    ASSERT_TRUE(again.OpenTable("Date.Edb", kDefaultTablePassword));
    hooks_.now = [] { return At(2010, 1, 22, 12, 1); };
    ReminderCheck(again, list_, hooks_);
    ReminderCheck(again, list_, hooks_);
    EXPECT_EQ(raised_, (std::vector<std::string>{"开会", "午饭"}));
    EXPECT_EQ(again.RecordCount(), 0);
    EXPECT_TRUE(unremoved_.pending.empty());
}

// Several due schedules: each is raised once, in its turn, and none again
// while the file still refuses.
TEST_F(UnremovableTest, EveryUnremovableReminderIsRaisedOnce) {
    Open({{"开会", "2010年1月22日9时30分00秒"},
          {"午饭", "2010年1月22日12时00秒"},
          {"开会", "2010年1月22日9时30分00秒"}});  // the same again
    hooks_.now = [] { return At(2010, 1, 22, 13, 0); };
    for (int i = 0; i < 6; ++i) ReminderCheck(*table_, list_, hooks_);
    EXPECT_EQ(raised_, (std::vector<std::string>{"开会", "午饭", "开会"}));
    EXPECT_EQ(unremoved_.pending.size(), 3u);
}

TEST(CheckPeriodTest, SettingTheValueInForceDoesNothing) {
    std::vector<int> applied;
    PeriodTimer p([&](int ms) { applied.push_back(ms); }, 5000);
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

// A repeating schedule is raised once and moves on to its next time after
// now, keeping its rule: a program that was off for days raises it once,
// late, not once per missed day. A series that has ended goes like any
// schedule.
TEST_F(CheckTest, RepeatingScheduleMovesOnInsteadOfGoing) {
    recurrence::Series daily, twice;
    ASSERT_TRUE(
        recurrence::PresetSeries(recurrence::Preset::kDaily, At(2010, 1, 20, 9, 30), daily));
    twice = daily;
    twice.rule.count = 2;
    const std::string dailyRule = recurrence::FormatSeries(daily);
    const std::string twiceRule = recurrence::FormatSeries(twice);
    ASSERT_TRUE(table_.AddRecords({{"吃药", "2010年1月20日9时30分00秒", dailyRule},
                                   {"两次", "2010年1月21日9时30分00秒", twiceRule}}));
    EXPECT_EQ(Check(), CheckOutcome::kRaisedAndRemoved);
    EXPECT_EQ(Check(), CheckOutcome::kRaisedAndRemoved);
    EXPECT_EQ(Check(), CheckOutcome::kNothingDue);
    EXPECT_EQ(requests_, (std::vector<std::string>{"吃药", "两次"}));
    // Due at 9:30 on the 20th, checked on the 22nd at 9:30:02: tomorrow.
    const Rows expect = {{"吃药", "2010年1月23日9时30分00秒"}};
    EXPECT_EQ(TableRows(), expect);
    ASSERT_EQ(table_.Records().size(), 1u);
    EXPECT_EQ(table_.Records()[0].rule, dailyRule);

    now_ = At(2010, 1, 23, 9, 30, 2);
    EXPECT_EQ(Check(), CheckOutcome::kRaisedAndRemoved);
    EXPECT_EQ(TableRows(), (Rows{{"吃药", "2010年1月24日9时30分00秒"}}));
}

}  // namespace
}  // namespace tabrino
