// The command-line companion's commands run in this process on temporary
// tables, with a fixed clock (2026-12-13 15:00, eight hours ahead of UTC).
#include "cli.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ical.h"
#include "schedule_table.h"
#include "test_support.h"
#include "text_codec.h"

namespace tabrino {
namespace {

constexpr char kPassword[] = "4096130";
using Rows = std::vector<std::pair<std::string, std::string>>;

DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    DateTime t;
    EXPECT_TRUE(DateTime::FromParts(y, mo, d, h, mi, s, t));
    return t;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        table_ = dir_.File("Date.Edb");
        env_.fs = &RealFileSystem();
        env_.defaultTable = table_;
        env_.password = kPassword;
        env_.now = [] { return At(2026, 12, 13, 15, 0, 0); };
        env_.nowUtc = [] { return At(2026, 12, 13, 7, 0, 0); };
        env_.utcToLocal = [](DateTime utc, DateTime& local) {
            local = DateTime::FromSeconds(utc.Seconds() + 8 * 3600);
            return true;
        };
        env_.readFile = [](const std::string& path, std::string& bytes) {
            if (!RealFileSystem().Exists(path)) return false;
            const std::vector<std::uint8_t> b = test::ReadAll(path);
            bytes.assign(b.begin(), b.end());
            return true;
        };
        env_.writeFile = [this](const std::string& path, const std::string& bytes) {
            if (path == "-") {
                stdout_ += bytes;
                return true;
            }
            test::WriteAll(path, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            return true;
        };
        env_.out = [this](const std::string& line) { out_.push_back(line); };
        env_.err = [this](const std::string& line) { err_.push_back(line); };
    }

    int Run(const std::vector<std::string>& words) {
        std::vector<CliArgument> args;
        for (const std::string& w : words) args.push_back({w, true, w});
        out_.clear();
        err_.clear();
        stdout_.clear();
        return RunCli(args, env_);
    }

    Rows Stored(const std::string& path) {
        ScheduleTable t;
        EXPECT_TRUE(t.OpenTable(path, kPassword));
        Rows rows;
        for (std::int64_t n = t.RecordCount(); n > 0; --n) {
            rows.emplace_back(t.ReadField(1), t.ReadField(2));
            t.SkipRecords();
        }
        return rows;
    }

    test::TempDir dir_;
    std::string table_;
    CliEnvironment env_;
    std::vector<std::string> out_, err_;
    std::string stdout_;
};

TEST_F(CliTest, AddListDeleteAndTheirExitCodes) {
    EXPECT_EQ(Run({"list"}), kCliTable);  // no table yet, and none is made
    EXPECT_FALSE(RealFileSystem().Exists(table_));

    // Relative times are composed as the window would store them.
    EXPECT_EQ(Run({"add", "开会", "+10m"}), kCliDone);
    EXPECT_EQ(Run({"add", "午饭", "+2h"}), kCliDone);
    EXPECT_EQ(Run({"add", "出差", "+1d"}), kCliDone);
    EXPECT_EQ(Run({"add", "旧事", "2010-1-22 9:30"}), kCliDone);
    EXPECT_EQ(Run({"--table", table_, "add", "开会", "2027年1月1日8时"}), kCliDone);
    const Rows expected = {
        {"开会", "2026年12月13日15时10分00秒"}, {"午饭", "2026年12月13日17时0分00秒"},
        {"出差", "2026年12月14日15时0分00秒"},  {"旧事", "2010年1月22日9时30分00秒"},
        {"开会", "2027年1月1日8时0分00秒"},
    };
    EXPECT_EQ(Stored(table_), expected);

    EXPECT_EQ(Run({"list"}), kCliDone);
    EXPECT_EQ(out_, (std::vector<std::string>{
                        "开会\t2026年12月13日15时10分00秒\twaiting",
                        "午饭\t2026年12月13日17时0分00秒\twaiting",
                        "出差\t2026年12月14日15时0分00秒\twaiting",
                        "旧事\t2010年1月22日9时30分00秒\tdue",
                        "开会\t2027年1月1日8时0分00秒\twaiting",
                    }));

    struct Refusal {
        std::vector<std::string> words;
        int code;
    };
    const Refusal refusals[] = {
        {{}, kCliUsage},
        {{"frobnicate"}, kCliUsage},
        {{"add", "x"}, kCliUsage},
        {{"add", "", "+10m"}, kCliUsage},
        {{"add", "x", "tomorrow-ish"}, kCliUsage},
        {{"add", "x", "+0m"}, kCliUsage},
        {{"add", "x", "+5w"}, kCliUsage},
        {{"list", "extra"}, kCliUsage},
        {{"list", "--verbose"}, kCliUsage},
        {{"export", "--format", "xml"}, kCliUsage},
        {{"--table"}, kCliUsage},
        {{"delete", "nobody"}, kCliNoMatch},
        {{"delete", "开会", "--time", "2026年12月13日15时11分00秒"}, kCliNoMatch},
        {{"import", dir_.File("missing.ics")}, kCliInputRefused},
    };
    for (const Refusal& r : refusals) {
        EXPECT_EQ(Run(r.words), r.code) << (r.words.empty() ? "" : r.words[0]);
        EXPECT_FALSE(err_.empty());
    }
    EXPECT_EQ(Stored(table_), expected) << "nothing was written";

    // Delete takes the first of that name, or the one with that time text.
    EXPECT_EQ(Run({"delete", "开会", "--time", "2027年1月1日8时0分00秒"}), kCliDone);
    EXPECT_EQ(Run({"delete", "开会"}), kCliDone);
    EXPECT_EQ(Stored(table_), (Rows{expected[1], expected[2], expected[3]}));
}

TEST_F(CliTest, NameTheTableCannotHoldIsRefused) {
    ASSERT_EQ(Run({"add", "a", "+1d"}), kCliDone);
    const auto before = test::ReadAll(table_);
    std::vector<CliArgument> args = {
        {"add", true, "add"}, {"party ?", false, "party ?"}, {"+1d", true, "+1d"}};
    EXPECT_EQ(RunCli(args, env_), kCliUsage);
    EXPECT_EQ(test::ReadAll(table_), before);
}

TEST_F(CliTest, TableOfAnotherPasswordIsLeftAsItIs) {
    {
        ScheduleTable t;
        ASSERT_TRUE(t.CreateTableFile(table_, "another", 100));
        ASSERT_TRUE(t.OpenTable(table_, "another"));
        ASSERT_TRUE(t.AddRecord("秘密", "2027年1月1日00秒"));
    }
    const auto before = test::ReadAll(table_);
    const std::string ics = dir_.File("in.ics");
    test::WriteAll(ics, test::ReadAll(std::string(TABRINO_TEST_DATA) + "/ical/other_programs.ics"));
    for (const auto& words : std::vector<std::vector<std::string>>{{"list"},
                                                                   {"list", "--json"},
                                                                   {"add", "x", "+1d"},
                                                                   {"delete", "秘密"},
                                                                   {"export"},
                                                                   {"import", ics}}) {
        EXPECT_EQ(Run(words), kCliTable) << words[0];
        EXPECT_EQ(test::ReadAll(table_), before) << words[0];
    }
}

TEST_F(CliTest, ListAsJson) {
    ASSERT_EQ(Run({"add", "开会", "2026-12-24 9:30"}), kCliDone);
    {
        ScheduleTable t;
        ASSERT_TRUE(t.OpenTable(table_, kPassword));
        ASSERT_TRUE(t.AddRecord("a\"b\\c", "2010年1月22日abc00秒"));  // as the window may store it
    }
    ASSERT_EQ(Run({"list", "--json"}), kCliDone);
    ASSERT_EQ(out_.size(), 1u);
    EXPECT_EQ(
        out_[0],
        "[\n"
        "  {\"name\": \"\\u5f00\\u4f1a\", \"time\": "
        "\"2026\\u5e7412\\u670824\\u65e59\\u65f630\\u520600\\u79d2\", \"start\": "
        "\"2026-12-24T09:30:00\", \"due\": false},\n"
        "  {\"name\": \"a\\\"b\\\\c\", \"time\": \"2010\\u5e741\\u670822\\u65e5abc00\\u79d2\", "
        "\"start\": null, \"due\": true}\n"
        "]");
    test::TempDir empty;
    env_.defaultTable = empty.File("Date.Edb");
    ASSERT_EQ(Run({"add", "x", "+1d"}), kCliDone);
    ASSERT_EQ(Run({"delete", "x"}), kCliDone);
    ASSERT_EQ(Run({"list", "--json"}), kCliDone);
    EXPECT_EQ(out_, std::vector<std::string>{"[]"});
}

// Names with two-byte characters whose second byte is "\" (乗 81 5C, 誠 D5
// 5C), iCalendar's own special characters and a line long enough to fold go
// out as iCalendar and come back unchanged.
TEST_F(CliTest, ExportAndImportRoundTripGbkNames) {
    const std::vector<std::string> names = {
        "乗誠", "a\\b;c,d", "项目周会：讨论第三季度预算、人员安排以及下一阶段的所有重要事项", "乗"};
    for (const std::string& n : names) ASSERT_EQ(Run({"add", n, "+3h"}), kCliDone);
    ASSERT_EQ(Run({"add", "乗", "+3h"}), kCliDone);  // the same twice: two events, two UIDs
    const std::string ics = dir_.File("backup.ics");
    ASSERT_EQ(Run({"export", ics}), kCliDone);
    std::string text;
    ASSERT_TRUE(env_.readFile(ics, text));
    // Every line at most 75 octets, CRLF ends.
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        EXPECT_LE(end - start, 75u);
        start = end + 2;
    }
    std::vector<ical::ImportEvent> events;
    std::string error;
    ASSERT_TRUE(ical::ReadCalendar(text, events, error)) << error;
    ASSERT_EQ(events.size(), 5u);
    std::string utf8;
    ASSERT_TRUE(TableToUtf8(names[1], utf8));
    EXPECT_EQ(events[1].summary, utf8);
    EXPECT_NE(text.find("UID:"), std::string::npos);
    EXPECT_NE(text.find("BEGIN:VALARM\r\nACTION:DISPLAY\r\n"), std::string::npos);
    std::vector<std::string> uids;
    for (std::size_t at = text.find("UID:"); at != std::string::npos;
         at = text.find("UID:", at + 1)) {
        uids.push_back(text.substr(at, text.find("\r\n", at) - at));
    }
    ASSERT_EQ(uids.size(), 5u);
    EXPECT_NE(uids[3], uids[4]);
    ASSERT_EQ(Run({"export", ics}), kCliDone);
    std::string again;
    ASSERT_TRUE(env_.readFile(ics, again));
    EXPECT_EQ(again, text) << "the same table exports the same bytes (UIDs are stable)";

    env_.defaultTable = dir_.File("restored.edb");
    ASSERT_EQ(Run({"import", ics}), kCliDone);
    EXPECT_EQ(out_.back(), "5 added, 0 skipped (in the past), 0 refused");
    EXPECT_EQ(Stored(dir_.File("restored.edb")), Stored(table_));

    // CSV: a header row, RFC 4180 quoting, UTF-8.
    ASSERT_EQ(Run({"add", "say \"hi\", then go", "2026-12-13 14:00"}), kCliDone);
    ASSERT_EQ(Run({"export", "--format", "csv", "-"}), kCliDone);
    EXPECT_EQ(stdout_.substr(0, stdout_.find("\r\n")), "name,time_text,start,due");
    EXPECT_NE(stdout_.find("\r\n\"say \"\"hi\"\", then go\","), std::string::npos) << stdout_;
    EXPECT_NE(stdout_.find(",2026-12-13T14:00:00,yes\r\n"), std::string::npos);
}

TEST_F(CliTest, ImportsWhatOtherProgramsWrite) {
    const std::string ics = std::string(TABRINO_TEST_DATA) + "/ical/other_programs.ics";
    ASSERT_EQ(Run({"import", ics}), kCliDone);
    const Rows expected = {
        {"Team, weekly; sync with a long summary that goes on beyond the seventy-five octets of "
         "one line",
         "2027年1月10日9时30分00秒"},
        {"项目周会", "2027年1月1日9时30分00秒"},  // 01:30 UTC
        {"早会", "2027年2月1日8时0分00秒"},       // its own zone, as written
        {"生日", "2027年6月15日9时0分00秒"},      // all day: at nine
        {"例会", "2026年12月21日8时30分00秒"},    // every other Monday: the next one
        {"交报告", "2027年3月1日17时0分00秒"},    // a to-do's due time
    };
    EXPECT_EQ(Stored(table_), expected);
    EXPECT_EQ(out_.back(), "6 added, 2 skipped (in the past), 4 refused");
    std::string all;
    for (const std::string& l : out_) all += l + "\n";
    for (const char* reason :
         {"BYDAY", "no SUMMARY", "code page", "no DUE", "next occurrence only"}) {
        EXPECT_NE(all.find(reason), std::string::npos) << reason << "\n" << all;
    }
}

TEST_F(CliTest, MalformedCalendarWritesNothing) {
    ASSERT_EQ(Run({"import", std::string(TABRINO_TEST_DATA) + "/ical/malformed.ics"}),
              kCliInputRefused);
    EXPECT_FALSE(RealFileSystem().Exists(table_));
    std::string all;
    for (const std::string& l : err_) all += l;
    EXPECT_NE(all.find("line 10"), std::string::npos) << all;
    for (const std::string& text :
         {std::string("not a calendar"), std::string("BEGIN:VCALENDAR\r\n"),
          std::string("BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nEND:VCALENDAR\r\n"),
          std::string("BEGIN:VCALENDAR\r\nSUMMARY\r\nEND:VCALENDAR\r\n"),
          std::string("BEGIN:VCALENDAR\r\nX:\xff\r\nEND:VCALENDAR\r\n")}) {
        std::vector<ical::ImportEvent> events;
        std::string error;
        EXPECT_FALSE(ical::ReadCalendar(text, events, error)) << text;
        EXPECT_FALSE(error.empty());
    }
}

TEST(RecurrenceTest, NextOccurrenceFollowsTheRule) {
    const DateTime now = At(2026, 12, 13, 15);
    struct Case {
        DateTime start;
        const char* rule;
        bool ok, found;
        DateTime next;
    };
    const Case cases[] = {
        {At(2026, 12, 1, 9), "FREQ=DAILY", true, true, At(2026, 12, 14, 9)},
        {At(2026, 12, 13, 15), "FREQ=DAILY", true, true, At(2026, 12, 13, 15)},
        {At(2026, 1, 31, 9), "FREQ=MONTHLY", true, true,
         At(2026, 12, 31, 9)},  // only months with a 31st
        {At(2024, 2, 29, 9), "FREQ=YEARLY", true, true, At(2028, 2, 29, 9)},
        {At(2026, 1, 1, 9), "FREQ=DAILY;UNTIL=20261212", true, false, DateTime()},
        {At(2026, 12, 10, 9), "FREQ=DAILY;COUNT=10", true, true, At(2026, 12, 14, 9)},
        {At(2026, 12, 10, 9), "FREQ=DAILY;COUNT=4", true, false, DateTime()},
        {At(2026, 12, 1, 9), "FREQ=HOURLY", false, false, DateTime()},
        {At(2026, 12, 1, 9), "FREQ=MONTHLY;BYMONTHDAY=1", false, false, DateTime()},
        {At(2026, 12, 1, 9), "FREQ=DAILY;INTERVAL=0", false, false, DateTime()},
    };
    for (const Case& c : cases) {
        bool found = false;
        DateTime next;
        std::string error;
        EXPECT_EQ(ical::NextOccurrence(c.start, c.rule, now, found, next, error), c.ok) << c.rule;
        if (c.ok) {
            EXPECT_EQ(found, c.found) << c.rule;
            if (c.found) {
                EXPECT_EQ(next, c.next) << c.rule;
            }
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
}

}  // namespace
}  // namespace tabrino
