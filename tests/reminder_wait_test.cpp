// How long a raised reminder stays up, driven by a fake clock and a fake
// user; and the line a late reminder shows.
#include "reminder_wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "deletions.h"
#include "kept_reminders.h"
#include "schedule_table.h"
#include "test_support.h"
#include "time_text.h"

namespace tabrino {
namespace {

using Step = ReminderWait::Step;

// A user's story, one reading a second: tick (s from the pop-up's
// appearing), the last input (s; -1 for before it appeared), the session.
struct Moment {
    int at;
    int lastInput;
    bool active;
};

// The steps the pop-up takes for a story, second by second, and when.
std::vector<std::pair<int, Step>> Story(const std::vector<Moment>& story, int end,
                                        std::uint32_t base = 1000) {
    ReminderWait wait(35000, base);
    std::vector<std::pair<int, Step>> steps;
    std::size_t k = 0;
    Moment now = {0, -1, true};
    for (int s = 0; s <= end; ++s) {
        while (k < story.size() && story[k].at <= s) now = story[k++];
        PresenceReading r;
        r.now = base + static_cast<std::uint32_t>(s) * 1000;
        r.lastInput = base + static_cast<std::uint32_t>(now.lastInput * 1000);
        r.sessionActive = now.active;
        const Step step = wait.Poll(r);
        if (step != Step::kKeep) steps.emplace_back(s, step);
        if (step == Step::kClose) break;
    }
    return steps;
}

TEST(ReminderWaitTest, StaysForAnAbsentUserAndGoesOnceTheyAreBack) {
    struct Case {
        const char* what;
        std::vector<Moment> story;
        std::vector<std::pair<int, Step>> steps;
    };
    const Case cases[] = {
        {"present all along: goes at 35 s, as always", {{10, 10, true}}, {{35, Step::kClose}}},
        {"input just before the end", {{34, 34, true}}, {{35, Step::kClose}}},
        {"nobody there: stays an hour, quietly", {}, {{35, Step::kStopChime}}},
        {"back after 10 minutes: 35 s more",
         {{600, 600, true}},
         {{35, Step::kStopChime}, {635, Step::kClose}}},
        {"input while locked does not count", {{5, 5, false}}, {{35, Step::kStopChime}}},
        {"locked, then unlocked: 35 s more",
         {{5, -1, false}, {300, -1, true}},
         {{35, Step::kStopChime}, {335, Step::kClose}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Story(c.story, 3600), c.steps) << c.what;
    }
}

TEST(ReminderWaitTest, SeenMeansInputSinceItAppeared) {
    ReminderWait wait(35000, 5000);
    EXPECT_FALSE(wait.Seen());
    wait.Poll({6000, 4000, true});  // input before it appeared
    EXPECT_FALSE(wait.Seen());
    wait.Poll({7000, 6500, false});  // input in a locked session
    EXPECT_FALSE(wait.Seen());
    wait.Poll({8000, 7500, true});
    EXPECT_TRUE(wait.Seen());
}

// Asking whether it was seen never moves the display time on: a close due
// at that moment still comes at the next tick.
TEST(ReminderWaitTest, NoticeOnlyTellsWhetherItWasSeen) {
    ReminderWait wait(35000, 0);
    wait.Notice({40000, 10000, true});
    EXPECT_TRUE(wait.Seen());
    EXPECT_EQ(wait.Poll({40250, 10000, true}), Step::kClose);
}

// A face or a fingerprint unlocks without a key or the mouse: whatever
// brings the reminder back for the user also means they have seen it, so it
// is not written back as unseen (which raised it twice). A session locked as
// the reminder appears is not taken for an unlocked one.
TEST(ReminderWaitTest, AnUnlockCountsAsSeen) {
    struct Case {
        const char* what;
        bool activeAtStart;
        std::vector<Moment> story;
        std::vector<std::pair<int, Step>> steps;
        bool seen;
    };
    const Case cases[] = {
        {"locked at 5 s, unlocked at 300 s, no input",
         true,
         {{5, -1, false}, {300, -1, true}},
         {{35, Step::kStopChime}, {335, Step::kClose}},
         true},
        {"locked as it appeared, unlocked at 10 s, no input",
         false,
         {{0, -1, false}, {10, -1, true}},
         {{35, Step::kClose}},
         true},
        {"locked as it appeared and all along",
         false,
         {{0, -1, false}},
         {{35, Step::kStopChime}},
         false},
    };
    for (const Case& c : cases) {
        ReminderWait wait(35000, 1000, c.activeAtStart);
        std::vector<std::pair<int, Step>> steps;
        std::size_t k = 0;
        Moment now = {0, -1, true};
        for (int s = 0; s <= 600; ++s) {
            while (k < c.story.size() && c.story[k].at <= s) now = c.story[k++];
            const PresenceReading r = {1000 + static_cast<std::uint32_t>(s) * 1000,
                                       1000 + static_cast<std::uint32_t>(now.lastInput * 1000),
                                       now.active};
            const Step step = wait.Poll(r);
            if (step != Step::kKeep) steps.emplace_back(s, step);
            if (step == Step::kClose) break;
        }
        EXPECT_EQ(steps, c.steps) << c.what;
        EXPECT_EQ(wait.Seen(), c.seen) << c.what;
    }
}

TEST(ReminderWaitTest, TheTickMayWrap) {
    // Appeared 10 s before the 32-bit tick wraps.
    EXPECT_EQ(Story({{20, 20, true}}, 100, 0xFFFFFFFFu - 10000u),
              (std::vector<std::pair<int, Step>>{{35, Step::kClose}}));
    EXPECT_EQ(Story({}, 100, 0xFFFFFFFFu - 10000u),
              (std::vector<std::pair<int, Step>>{{35, Step::kStopChime}}));
}

TEST(ReminderWaitTest, NoDisplayTimeNeverGoesByItself) {
    ReminderWait wait(0, 0);
    for (std::uint32_t t = 0; t < 100000; t += 1000) {
        EXPECT_EQ(wait.Poll({t, t, true}), Step::kKeep);
    }
}

DateTime At(int y, int mo, int d, int h, int mi, int s = 0) {
    DateTime t;
    EXPECT_TRUE(DateTime::FromParts(y, mo, d, h, mi, s, t));
    return t;
}

TEST(DueLineTest, LateAfterOneMinute) {
    const DateTime due = At(2026, 12, 13, 9, 30);
    struct Case {
        DateTime now;
        bool late;
    };
    const Case cases[] = {
        {At(2026, 12, 13, 9, 30, 2), false},  // the check's own grace
        {At(2026, 12, 13, 9, 31, 0), false},  // exactly a minute
        {At(2026, 12, 13, 9, 31, 1), true},  {At(2026, 12, 14, 8, 0, 0), true},
        {At(2026, 12, 13, 9, 29, 0), false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsLate(due, c.now), c.late) << c.now.Seconds();
    EXPECT_EQ(DueLineText(due, At(2026, 12, 13, 12, 0)), "原定 12月13日 9:30");
    EXPECT_EQ(DueLineText(At(2026, 1, 5, 17, 5), At(2026, 12, 13, 12, 0)), "原定 1月5日 17:05");
    EXPECT_EQ(DueLineText(At(2025, 12, 31, 23, 59), At(2026, 1, 1, 0, 1)),
              "原定 2025年12月31日 23:59");
}

// Late by the real time passed: across the hour that summer time skips (in
// Berlin on 28 March 2027, 02:00 local becomes 03:00 at 01:00 UTC), a 02:30
// reminder raised as the clock jumps is on time; by wall-clock difference it
// looked half an hour late.
TEST(DueLineTest, ATimeTheClockSkippedIsNotLate) {
    const DateTime change = At(2027, 3, 28, 1, 0);
    const auto berlin = [change](DateTime utc, DateTime& local) {
        local = DateTime::FromSeconds(utc.Seconds() + (utc < change ? 3600 : 7200));
        return true;
    };
    const DateTime due = At(2027, 3, 28, 2, 30);
    struct Case {
        const char* what;
        DateTime utcNow;
        bool late;
    };
    const Case cases[] = {
        {"raised at 03:00:02, just after the jump", At(2027, 3, 28, 1, 0, 2), false},
        {"raised at 03:01:02, a minute after", At(2027, 3, 28, 1, 1, 2), true},
        {"raised at 03:30", At(2027, 3, 28, 1, 30), true},
        {"an ordinary day: 09:30 raised at 09:31:01", At(2027, 3, 29, 7, 31, 1), true},
    };
    EXPECT_FALSE(IsLateAt(At(2027, 3, 29, 9, 30), At(2027, 3, 29, 7, 31, 0), berlin));
    for (const Case& c : cases) {
        const DateTime d = c.utcNow < At(2027, 3, 29, 0, 0) ? due : At(2027, 3, 29, 9, 30);
        EXPECT_EQ(IsLateAt(d, c.utcNow, berlin), c.late) << c.what;
    }
    const auto unknown = [](DateTime, DateTime&) { return false; };
    EXPECT_FALSE(IsLateAt(due, At(2027, 3, 30, 0, 0), unknown));
}

// A table holding a daily series that has moved on past 2027-01-05 8:00.
class KeptIdentityTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(t.CreateTableFile(path, test::kPassword, 1000));
        ASSERT_TRUE(t.OpenTable(path, test::kPassword));
        ASSERT_TRUE(t.AddRecords({Schedule("吃药", "2027年1月6日8时0分00秒",
                                           "20270105T080000 FREQ=DAILY", "series-1")}));
    }
    test::TempDir dir;
    const std::string path = dir.File("Date.Edb");
    ScheduleTable t;
};

// Written back, a reminder keeps its identity (a synced one stays one
// event); the occurrence of a series that moved on, whose identity the
// series keeps, gets one of its own, in the table and when kept aside.
TEST_F(KeptIdentityTest, AWriteBackKeepsTheIdentityTheTableDoesNotHold) {
    const Schedule once("开会", "2027年1月5日9时30分00秒", "", "event-1");
    const Schedule occurrence("吃药", "2027年1月5日8时0分00秒", "", "series-1");
    EXPECT_EQ(WriteBackReminder(t, RealFileSystem(), path, once, 1, nullptr),
              WriteBackOutcome::kInTable);
    EXPECT_EQ(WriteBackReminder(t, RealFileSystem(), path, occurrence, 1, nullptr),
              WriteBackOutcome::kInTable);
    ScheduleTable readOnly;
    ASSERT_TRUE(readOnly.OpenTable(path, test::kPassword, true));
    EXPECT_EQ(WriteBackReminder(readOnly, RealFileSystem(), path, occurrence, 1, nullptr),
              WriteBackOutcome::kKept);
    EXPECT_EQ(TakeBackKeptReminders(t, RealFileSystem(), path), 1);
    t.GoToFirstRecord();
    std::map<std::string, int> uids;
    for (const Schedule& s : t.Records()) ++uids[s.uid];
    EXPECT_EQ(t.Records().size(), 4u);
    EXPECT_EQ(uids.size(), 4u);  // none twice
    EXPECT_EQ(uids.count("event-1"), 1u);
    EXPECT_EQ(uids.count("series-1"), 1u);
}

// 稍后提醒: a one-time schedule comes back under its own identity, noted for
// the sync; a series' occurrence under the series' identity with the snooze
// mark, which the sync puts on the series' event; a second snooze of the
// series while the first still waits, under one of its own.
TEST_F(KeptIdentityTest, ASnoozeKeepsTheIdentityOfWhatWasSnoozed) {
    // Synced: a state beside it.
    ASSERT_TRUE(RealFileSystem().CreateNew(path + ".sync1"));
    const std::string later = "2027年1月5日8时5分00秒";
    ASSERT_TRUE(SnoozeReminder(t, RealFileSystem(), path,
                               Schedule("开会", "2027年1月5日8时0分00秒", "", "event-1"), later));
    const Schedule occurrence("吃药", "2027年1月5日8时0分00秒", "", "series-1");
    ASSERT_TRUE(SnoozeReminder(t, RealFileSystem(), path, occurrence, later));
    ASSERT_TRUE(SnoozeReminder(t, RealFileSystem(), path, occurrence, later));
    t.GoToFirstRecord();
    std::map<std::string, std::string> timeOf;
    for (const Schedule& s : t.Records()) timeOf[s.uid] = s.time;
    EXPECT_EQ(timeOf.size(), 4u);
    EXPECT_EQ(timeOf["event-1"], later);
    EXPECT_EQ(timeOf[SnoozeUidOf("series-1")], later);
    EXPECT_EQ(timeOf["series-1"], "2027年1月6日8时0分00秒");
    EXPECT_EQ(sync::ReadSnoozedHere(RealFileSystem(), path),
              (std::map<std::string, std::string>{{"event-1", later}}));
}

// A reminder nobody saw goes back into the table at exit; when the table
// refuses it (here: open for reading only, as a medium gone read-only), it
// is kept beside the table, sealed, and the next start takes it back. It is
// never lost without a word.
TEST(KeptRemindersTest, AWriteBackTheTableRefusesIsKeptForTheNextStart) {
    test::TempDir dir;
    const std::string path = dir.File("Date.Edb");
    ScheduleTable make;
    ASSERT_TRUE(make.CreateTableFile(path, test::kPassword, 1000));
    const Schedule unseen("给妈妈打电话", "2027年1月5日9时30分00秒");
    int pauses = 0;
    {
        ScheduleTable t;
        ASSERT_TRUE(t.OpenTable(path, test::kPassword, true));
        EXPECT_EQ(WriteBackReminder(t, RealFileSystem(), path, unseen, 3, [&] { ++pauses; }),
                  WriteBackOutcome::kKept);
        EXPECT_EQ(pauses, 2);
        EXPECT_TRUE(t.Records().empty());
    }
    const std::string kept = KeptRemindersPath(path);
    ASSERT_TRUE(RealFileSystem().Exists(kept));
    // Sealed: the name is not in the file for anyone to read.
    const std::vector<std::uint8_t> bytes = test::ReadAll(kept);
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), unseen.name.begin(), unseen.name.end()),
              bytes.end());
    {
        // Another table's keys do not open it; the file stays for its own.
        const std::string other = dir.File("other.edb");
        ScheduleTable o;
        ASSERT_TRUE(o.CreateTableFile(other, "another password", 1000));
        ASSERT_TRUE(o.OpenTable(other, "another password"));
        Schedule s;
        EXPECT_FALSE(o.OpenAside(bytes.data() + 4, bytes.size() - 4, s));
    }
    ScheduleTable t;
    ASSERT_TRUE(t.OpenTable(path, test::kPassword));
    // A second write-back (a later exit) appends; the table takes both.
    EXPECT_EQ(WriteBackReminder(t, RealFileSystem(), path, unseen, 1, nullptr),
              WriteBackOutcome::kInTable);
    ScheduleTable readOnly;
    ASSERT_TRUE(readOnly.OpenTable(path, test::kPassword, true));
    const Schedule second("开会", "2027年1月5日10时00分00秒");
    ASSERT_EQ(WriteBackReminder(readOnly, RealFileSystem(), path, second, 1, nullptr),
              WriteBackOutcome::kKept);
    // A cut at the file's end (a crash during the append) leaves a part of
    // an entry, which is not taken.
    std::vector<std::uint8_t> cut = test::ReadAll(kept);
    const std::vector<std::uint8_t> whole = cut;
    cut.insert(cut.end(), whole.begin(), whole.begin() + 7);
    test::WriteAll(kept, cut);
    int unreadable = -1;
    EXPECT_EQ(TakeBackKeptReminders(t, RealFileSystem(), path, &unreadable), 2);
    EXPECT_EQ(unreadable, 1);
    EXPECT_FALSE(RealFileSystem().Exists(kept));
    t.GoToFirstRecord();
    std::vector<std::pair<std::string, std::string>> rows;
    for (const Schedule& s : t.Records()) rows.push_back({s.name, s.time});
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, std::string>>{{unseen.name, unseen.time},
                                                                      {unseen.name, unseen.time},
                                                                      {second.name, second.time}}));
    EXPECT_EQ(TakeBackKeptReminders(t, RealFileSystem(), path), 0);
    // A file taken back whose removal failed is not added twice.
    test::WriteAll(kept, whole);
    EXPECT_EQ(TakeBackKeptReminders(t, RealFileSystem(), path), 2);
    t.GoToFirstRecord();
    EXPECT_EQ(t.Records().size(), 3u);
}

}  // namespace
}  // namespace tabrino
