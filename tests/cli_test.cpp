// The command-line companion's commands run in this process on temporary
// tables, with a fixed clock (2026-12-13 15:00, eight hours ahead of UTC).
#include "commands.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

#include <string>
#include <vector>

#include "ical.h"
#include "import_plan.h"
#include "recurrence.h"
#include "schedule_list.h"
#include "schedule_table.h"
#include "test_support.h"
#include "text_codec.h"

namespace tabrino {
namespace {

using test::kPassword;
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
        return test::AllRows(t);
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
    // A mistake in the call: its own line and where the help is.
    const std::pair<std::vector<std::string>, std::string> mistakes[] = {
        {{"list", "--frobnicate"}, "unknown option --frobnicate"},
        {{"list", "--frobnicate=1"}, "unknown option --frobnicate"},
        {{"list", "--json=1"}, "--json takes no value"},
        {{"add", "x", "+1d", "--repeat="}, "--repeat needs a value (none to stop repeating)"},
        {{"frobnicate"}, "unknown command frobnicate"},
    };
    for (const auto& [words, line] : mistakes) {
        EXPECT_EQ(Run(words), kCliUsage) << line;
        EXPECT_EQ(err_,
                  (std::vector<std::string>{"tabrino-cli: " + line, "try tabrino-cli --help"}));
    }
    EXPECT_EQ(Stored(table_), expected) << "nothing was written";
    // +0m is now.
    EXPECT_EQ(Run({"add", "现在", "+0m"}), kCliDone);
    ASSERT_EQ(Run({"delete", "现在"}), kCliDone);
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
    // Each schedule's identity last, as the table gave it.
    ScheduleTable t;
    ASSERT_TRUE(t.OpenTable(table_, kPassword, true));
    ASSERT_EQ(t.Records().size(), 2u);
    EXPECT_EQ(out_[0],
              "[\n"
              "  {\"name\": \"\\u5f00\\u4f1a\", \"time\": "
              "\"2026\\u5e7412\\u670824\\u65e59\\u65f630\\u520600\\u79d2\", \"start\": "
              "\"2026-12-24T09:30:00\", \"due\": false, \"repeat\": null, \"uid\": \"" +
                  t.Records()[0].uid +
                  "\"},\n"
                  "  {\"name\": \"a\\\"b\\\\c\", \"time\": "
                  "\"2010\\u5e741\\u670822\\u65e5abc00\\u79d2\", "
                  "\"start\": null, \"due\": true, \"repeat\": null, \"uid\": \"" +
                  t.Records()[1].uid +
                  "\"}\n"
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
// A one-time schedule is exported at its moment: in this computer's zone
// where the system gives one as a rule, else in UTC; never in floating
// time, which another computer or phone would read in its own zone.
TEST_F(CliTest, AOneTimeScheduleIsExportedAtItsMoment) {
    ASSERT_EQ(Run({"add", "开会", "2027-01-05 9:30"}), kCliDone);
    ASSERT_EQ(Run({"export", "-"}), kCliDone);
    EXPECT_NE(stdout_.find("\r\nDTSTART:20270105T013000Z\r\n"), std::string::npos) << stdout_;
    stdout_.clear();
    env_.computerZone = [](SeriesZone& z) { return ParseSeriesZone("<+08>-8 Asia/Shanghai", z); };
    ASSERT_EQ(Run({"export", "-"}), kCliDone);
    EXPECT_NE(stdout_.find("\r\nDTSTART;TZID=Asia/Shanghai:20270105T093000\r\n"), std::string::npos)
        << stdout_;
}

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
    EXPECT_EQ(out_.back(),
              "5 added, 0 already there, 0 skipped (in the past), 0 cancelled, 0 refused");
    EXPECT_EQ(Stored(dir_.File("restored.edb")), Stored(table_));

    // CSV: a byte-order mark, a header row, RFC 4180 quoting, UTF-8.
    ASSERT_EQ(Run({"add", "say \"hi\", then go", "2026-12-13 14:00"}), kCliDone);
    ASSERT_EQ(Run({"export", "--format", "csv", "-"}), kCliDone);
    EXPECT_EQ(stdout_.substr(0, stdout_.find("\r\n")), "\xEF\xBB\xBFname,time_text,start,due");
    EXPECT_NE(stdout_.find("\r\n\"say \"\"hi\"\", then go\","), std::string::npos) << stdout_;
    EXPECT_NE(stdout_.find(",2026-12-13T14:00:00,yes\r\n"), std::string::npos);
}

TEST_F(CliTest, ImportsWhatOtherProgramsWrite) {
    const std::string ics = std::string(TABRINO_TEST_DATA) + "/ical/other_programs.ics";
    ASSERT_EQ(Run({"import", ics}), kCliDone);
    const Rows expected = {
        {"Team, weekly; sync with a long summary that goes on beyond the seventy-five octets of "
         "one line",
         "2027年1月10日9时15分00秒"},                // its alarm, 15 minutes before 9:30
        {"项目周会", "2027年1月1日9时30分00秒"},     // 01:30 UTC
        {"早会", "2027年2月1日8时0分00秒"},          // its own zone, as written
        {"生日", "2027年6月15日9时0分00秒"},         // all day: at nine
        {"例会", "2026年12月21日8时30分00秒"},       // every other Monday: the next one
        {"twice a week", "2027年1月4日8时0分00秒"},  // Mondays and Wednesdays from a Friday
        {"交报告", "2027年3月1日17时0分00秒"},       // a to-do's due time
    };
    EXPECT_EQ(Stored(table_), expected);
    EXPECT_EQ(out_.back(),
              "7 added, 0 already there, 2 skipped (in the past), 0 cancelled, 3 refused");
    std::string all;
    for (const std::string& l : out_) all += l + "\n";
    for (const char* reason : {"no SUMMARY", "code page", "no DUE", "(repeats)"}) {
        EXPECT_NE(all.find(reason), std::string::npos) << reason << "\n" << all;
    }
}

// Times in other zones, through the VTIMEZONEs the file carries: each
// occurrence with its own date's offset, here (UTC+8) and for a computer in
// Berlin in summer. A zone the file does not describe is refused by name.
TEST_F(CliTest, ZonedTimesAreConvertedThroughTheFilesOwnZones) {
    const std::string ics = std::string(TABRINO_TEST_DATA) + "/ical/zones.ics";
    ASSERT_EQ(Run({"import", ics}), kCliDone);
    const Rows expected = {
        {"New York stand-up", "2027年1月5日22时0分00秒"},  // 09:00 EST
        {"Berlin weekly", "2026年12月14日17时0分00秒"},    // Monday 10:00 CET
        {"UTC weekly", "2026年12月14日16时0分00秒"},       // Monday 08:00 UTC
    };
    EXPECT_EQ(Stored(table_), expected);
    std::string all;
    for (const std::string& l : out_) all += l + "\n";
    EXPECT_NE(all.find("Pacific/Nowhere is not described"), std::string::npos) << all;
    EXPECT_NE(all.find("repeats in time zone Europe/Berlin"), std::string::npos) << all;
    EXPECT_NE(all.find("repeats in UTC"), std::string::npos) << all;

    const auto bytes = test::ReadAll(ics);
    std::vector<ical::ImportEvent> events;
    std::vector<ical::TimeZone> zones;
    std::string error;
    ASSERT_TRUE(ical::ReadCalendar(std::string(bytes.begin(), bytes.end()), events, error, &zones));
    const ical::TimeZone* berlin = nullptr;
    for (const auto& z : zones) {
        if (z.id == "Europe/Berlin") berlin = &z;
    }
    ASSERT_NE(berlin, nullptr);
    const auto inBerlin = [berlin](DateTime utc, DateTime& local) {
        return ical::UtcToZone(*berlin, utc, local);
    };
    const ImportPlan plan = PlanImport(events, At(2027, 6, 1, 12), inBerlin, 256, zones);
    ASSERT_EQ(plan.schedules.size(), 2u);
    EXPECT_EQ(plan.schedules[0].at, At(2027, 6, 7, 10));  // as written, in its own zone
    EXPECT_EQ(plan.schedules[1].at, At(2027, 6, 7, 10));  // 08:00 UTC in summer time
    EXPECT_EQ(plan.past, 1);
}

// A series written in another zone is kept on that zone's clock: the table
// holds the zone's name and rule, the companion's list names it, and an
// export writes it back with its TZID and a VTIMEZONE (UTC as UTC) that
// gives the same reminders when imported again, here or by another
// program.
TEST_F(CliTest, ASeriesInAZoneGoesOutAndComesBackInItsZone) {
    const std::string ics = std::string(TABRINO_TEST_DATA) + "/ical/zones.ics";
    ASSERT_EQ(Run({"import", ics}), kCliDone);
    std::vector<Schedule> first;
    {
        ScheduleTable t;
        ASSERT_TRUE(t.OpenTable(table_, kPassword));
        first = t.Records();
    }
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[1].zone, "<+01>-1<+02>,M3.5.0,M10.5.0/3 Europe/Berlin");
    EXPECT_EQ(first[2].zone, "UTC0 UTC");
    ASSERT_EQ(Run({"list"}), kCliDone);
    std::string all;
    for (const std::string& l : out_) all += l + "\n";
    EXPECT_NE(all.find("repeats weekly in Europe/Berlin"), std::string::npos) << all;

    const std::string out = dir_.File("zoned.ics");
    ASSERT_EQ(Run({"export", out}), kCliDone);
    std::string text;
    ASSERT_TRUE(env_.readFile(out, text));
    for (const char* line : {"DTSTART;TZID=Europe/Berlin:", "TZID:Europe/Berlin\r\n",
                             "RRULE:FREQ=YEARLY;BYMONTH=10;BYDAY=-1SU", "TZOFFSETTO:+0200",
                             "Z\r\nRRULE:FREQ=WEEKLY"}) {
        EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    }
    // Into a new table: the same schedules, times and zones.
    table_ = dir_.File("again.edb");
    ASSERT_EQ(Run({"--table", table_, "import", out}), kCliDone);
    ScheduleTable t;
    ASSERT_TRUE(t.OpenTable(table_, kPassword));
    ASSERT_EQ(t.Records().size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(t.Records()[i].time, first[i].time) << first[i].name;
        EXPECT_EQ(t.Records()[i].zone, first[i].zone) << first[i].name;
        EXPECT_EQ(t.Records()[i].uid, first[i].uid) << first[i].name;
    }
}

// An event whose calendar changed it since the last import (renamed, its
// rule changed) replaces its schedule under the same identity; a series the
// calendar left alone keeps the time the check has moved it to.
TEST_F(CliTest, AChangedEventReplacesItsSchedule) {
    const std::string ics = std::string(TABRINO_TEST_DATA) + "/ical/zones.ics";
    ASSERT_EQ(Run({"import", ics}), kCliDone);
    std::vector<Schedule> before;
    {
        ScheduleTable t;
        ASSERT_TRUE(t.OpenTable(table_, kPassword));
        before = t.Records();
        // The UTC series raised and moved on a week by the check.
        ASSERT_TRUE(
            t.Replace(before[2].name, before[2].time, "2026年12月21日16时0分00秒", before[2].rule));
    }
    std::string text;
    ASSERT_TRUE(env_.readFile(ics, text));
    const auto change = [&](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        text.replace(at, from.size(), to);
    };
    change("SUMMARY:Berlin weekly", "SUMMARY:Berlin weekly (moved room)");
    change("SUMMARY:UTC weekly", "SUMMARY:UTC weekly\r\nX-OTHER:unchanged");
    const std::string changed = dir_.File("changed.ics");
    test::WriteAll(changed, std::vector<std::uint8_t>(text.begin(), text.end()));
    ASSERT_EQ(Run({"import", changed}), kCliDone);
    EXPECT_EQ(out_.back(),
              "0 added, 1 replaced (changed since), 2 already there, 0 skipped (in the past), "
              "0 cancelled, 1 refused");
    ScheduleTable t;
    ASSERT_TRUE(t.OpenTable(table_, kPassword));
    ASSERT_EQ(t.Records().size(), 3u);
    EXPECT_EQ(t.Records()[1].name, "Berlin weekly (moved room)");
    EXPECT_EQ(t.Records()[1].uid, before[1].uid);
    EXPECT_EQ(t.Records()[1].time, before[1].time);
    EXPECT_EQ(t.Records()[1].zone, before[1].zone);
    EXPECT_EQ(t.Records()[2].time, "2026年12月21日16时0分00秒");  // left where the check put it
}

// A schedule is exported under its own identity: the same UID after a
// series has moved on, which another calendar program then takes for the
// same event; an import keeps the event's UID, so importing the file again
// (or into a table that has it) finds it there.
TEST_F(CliTest, AScheduleKeepsItsUidThroughExportAndImport) {
    ASSERT_EQ(Run({"add", "吃药", "2026-12-14 8:00", "--repeat", "daily"}), kCliDone);
    auto uidOf = [&](const std::string& ics) {
        std::string text;
        EXPECT_TRUE(env_.readFile(ics, text));
        std::vector<ical::ImportEvent> events;
        std::string error;
        EXPECT_TRUE(ical::ReadCalendar(text, events, error)) << error;
        return events.size() == 1 ? events[0].uid : std::string("(not one event)");
    };
    const std::string first = dir_.File("first.ics"), later = dir_.File("later.ics");
    ASSERT_EQ(Run({"export", first}), kCliDone);
    std::string uid;
    {
        ScheduleTable t;
        ASSERT_TRUE(t.OpenTable(table_, kPassword));
        ASSERT_EQ(t.Records().size(), 1u);
        uid = t.Records()[0].uid;
        const Schedule s = t.Records()[0];
        ASSERT_TRUE(t.Replace(s.name, s.time, "2026年12月15日8时0分00秒", s.rule));
    }
    EXPECT_EQ(uidOf(first), uid);
    ASSERT_EQ(Run({"export", later}), kCliDone);
    EXPECT_EQ(uidOf(later), uid) << "a series moving on is the same event";

    env_.defaultTable = dir_.File("restored.edb");
    ASSERT_EQ(Run({"import", later}), kCliDone);
    {
        ScheduleTable t;
        ASSERT_TRUE(t.OpenTable(env_.defaultTable, kPassword));
        ASSERT_EQ(t.Records().size(), 1u);
        EXPECT_EQ(t.Records()[0].uid, uid);
    }
    ASSERT_EQ(Run({"import", first}), kCliDone);
    EXPECT_EQ(out_.back(),
              "0 added, 1 already there, 0 skipped (in the past), 0 cancelled, 0 refused");
}

// Repeating schedules: added with --repeat, listed with how they repeat,
// exported as a series and imported back as the same series.
TEST_F(CliTest, RepeatingSchedulesFromTheCommandLine) {
    ASSERT_EQ(Run({"add", "吃药", "2026-12-14 8:00", "--repeat", "daily"}), kCliDone);
    ASSERT_EQ(Run({"add", "月底", "2026-12-14 18:00", "--repeat", "FREQ=MONTHLY;BYDAY=-1FR"}),
              kCliDone);
    EXPECT_EQ(out_.back(),
              "added: 月底\t2026年12月25日18时0分00秒\trepeats FREQ=MONTHLY;BYDAY=-1FR");
    const Rows before = Stored(table_);
    EXPECT_EQ(Run({"add", "x", "2026-12-14 8:00", "--repeat", "FREQ=HOURLY"}), kCliUsage);
    EXPECT_EQ(Run({"list", "--repeat", "daily"}), kCliUsage);
    EXPECT_EQ(Stored(table_), before);

    // From a Saturday, workdays begin on the Monday: the series too, or a
    // calendar program reading the export would show a Saturday.
    ASSERT_EQ(Run({"add", "周报", "2026-12-19 9:00", "--repeat", "workdays"}), kCliDone);
    EXPECT_EQ(out_.back(), "added: 周报\t2026年12月21日9时0分00秒\trepeats workdays");
    {
        ScheduleTable t;
        ASSERT_TRUE(t.OpenTable(table_, kPassword));
        ASSERT_EQ(t.Records().size(), 3u);
        EXPECT_EQ(t.Records()[2].rule.substr(0, 16), "20261221T090000 ");
    }
    ASSERT_EQ(Run({"delete", "周报"}), kCliDone);

    ASSERT_EQ(Run({"list"}), kCliDone);
    ASSERT_EQ(out_.size(), 2u);
    EXPECT_EQ(out_[0], "吃药\t2026年12月14日8时0分00秒\twaiting\trepeats daily");

    const std::string ics = dir_.File("series.ics");
    ASSERT_EQ(Run({"export", ics}), kCliDone);
    env_.defaultTable = dir_.File("restored.edb");
    ASSERT_EQ(Run({"import", ics}), kCliDone);
    ScheduleTable a, b;
    ASSERT_TRUE(a.OpenTable(table_, kPassword));
    ASSERT_TRUE(b.OpenTable(dir_.File("restored.edb"), kPassword));
    ASSERT_EQ(b.Records().size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(b.Records()[i].time, a.Records()[i].time);
        EXPECT_EQ(b.Records()[i].rule, a.Records()[i].rule);
    }
}

// edit: matched as delete matches, changed in place with its identity; a
// new time of day moves the series it keeps, --repeat replaces or drops it.
TEST_F(CliTest, EditChangesAScheduleInPlace) {
    ASSERT_EQ(Run({"add", "例会", "2027-01-05 9:30", "--repeat", "weekly"}), kCliDone);
    ASSERT_EQ(Run({"add", "午饭", "2027-01-05 12:00"}), kCliDone);
    ASSERT_EQ(Run({"add", "午饭", "2027-01-06 12:00"}), kCliDone);
    const auto records = [&] {
        ScheduleTable t;
        EXPECT_TRUE(t.OpenTable(table_, kPassword));
        return t.Records();
    };
    const std::vector<Schedule> before = records();

    EXPECT_EQ(Run({"edit", "例会", "--new-time", "2027-01-05 14:00"}), kCliDone);
    EXPECT_EQ(out_.back(), "changed: 例会\t2027年1月5日14时0分00秒\trepeats weekly");
    EXPECT_EQ(records()[0].rule, "20270105T140000 FREQ=WEEKLY;BYDAY=TU");
    EXPECT_EQ(records()[0].uid, before[0].uid);

    // The second 午饭 by its time; renamed, its time kept.
    EXPECT_EQ(Run({"edit", "午饭", "--time", "2027-01-06 12:00", "--name", "午饭（食堂）"}),
              kCliDone);
    EXPECT_EQ(Stored(table_), (Rows{{"例会", "2027年1月5日14时0分00秒"},
                                    {"午饭", "2027年1月5日12时0分00秒"},
                                    {"午饭（食堂）", "2027年1月6日12时0分00秒"}}));
    EXPECT_EQ(records()[2].uid, before[2].uid);

    // --repeat: a preset, a rule of its own from the new time, none.
    EXPECT_EQ(Run({"edit", "午饭", "--repeat", "workdays"}), kCliDone);
    EXPECT_EQ(out_.back(), "changed: 午饭\t2027年1月5日12时0分00秒\trepeats workdays");
    EXPECT_EQ(Run({"edit", "午饭", "--new-time", "2027-01-07 12:30", "--repeat",
                   "FREQ=MONTHLY;BYDAY=-1FR"}),
              kCliDone);
    EXPECT_EQ(out_.back(),
              "changed: 午饭\t2027年1月29日12时30分00秒\trepeats FREQ=MONTHLY;BYDAY=-1FR");
    EXPECT_EQ(Run({"edit", "例会", "--repeat", "none"}), kCliDone);
    EXPECT_EQ(records()[0].rule, "");
    EXPECT_EQ(records()[0].time, "2027年1月5日14时0分00秒");

    // Nothing matched: 3; what does not read or says nothing to change: 1;
    // the table as it was each time.
    const Rows now = Stored(table_);
    EXPECT_EQ(Run({"edit", "晚饭", "--name", "x"}), kCliNoMatch);
    EXPECT_EQ(Run({"edit", "例会", "--time", "2027-01-09 9:30", "--name", "x"}), kCliNoMatch);
    EXPECT_EQ(Run({"edit", "例会"}), kCliUsage);
    EXPECT_EQ(Run({"edit", "例会", "--new-time", "明天"}), kCliUsage);
    EXPECT_EQ(Run({"edit", "例会", "--name", ""}), kCliUsage);
    EXPECT_EQ(Run({"edit", "例会", "--repeat", "FREQ=HOURLY"}), kCliUsage);
    EXPECT_EQ(Run({"delete", "例会", "--name", "x"}), kCliUsage);
    EXPECT_EQ(Stored(table_), now);
}

// A new password for the table: given, the table is the same schedules
// under it and no longer under the old one; refused, nothing changes.
TEST_F(CliTest, RekeyProtectsTheTableWithTheNewPassword) {
    ASSERT_EQ(Run({"add", "开会", "2027-01-10 9:30"}), kCliDone);
    ASSERT_EQ(Run({"add", "吃药", "2027-01-10 8:00", "--repeat", "daily"}), kCliDone);
    const Rows before = Stored(table_);
    const auto bytes = test::ReadAll(table_);
    struct Refused {
        const char* what;
        bool given;
        std::string password;
        std::string why;
        int exit;
    };
    const Refused refused[] = {
        {"no terminal", false, "", "no terminal", kCliUsage},
        {"empty", true, "", "", kCliUsage},
    };
    for (const Refused& r : refused) {
        env_.newPassword = [&r](std::string& password, std::string& why) {
            password = r.password;
            why = r.why;
            return r.given;
        };
        EXPECT_EQ(Run({"rekey"}), r.exit) << r.what;
        EXPECT_EQ(test::ReadAll(table_), bytes) << r.what;
    }
    env_.newPassword = [](std::string& password, std::string&) {
        password = "新的密码";
        return true;
    };
    EXPECT_EQ(Run({"rekey", "extra"}), kCliUsage);
    ASSERT_EQ(Run({"rekey"}), kCliDone);
    ScheduleTable old, now;
    EXPECT_FALSE(old.OpenTable(table_, kPassword));
    EXPECT_EQ(old.LastError(), TableError::kWrongPasswordOrAltered);
    ASSERT_TRUE(now.OpenTable(table_, "新的密码"));
    Rows after;
    for (const auto& r : now.Records()) after.emplace_back(r.name, r.time);
    EXPECT_EQ(after, before);
    EXPECT_EQ(now.Records()[1].rule.empty(), false);
    EXPECT_EQ(Run({"list"}), kCliTable) << "the old password no longer opens it";
    env_.password = "新的密码";
    ASSERT_EQ(Run({"list"}), kCliDone);
    EXPECT_EQ(out_.size(), 2u);
    // The same password again changes nothing.
    const auto rekeyed = test::ReadAll(table_);
    ASSERT_EQ(Run({"rekey"}), kCliDone);
    EXPECT_EQ(test::ReadAll(table_), rekeyed);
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

// What some writers do that the standard allows or tolerates: a fold in
// the middle of a multi-byte character (folding is by octets), lines ended
// by LF or by a lone CR; and what cannot be followed is said, never guessed:
// two RRULEs in one event. A to-do done already is no reminder.
// A series in a zone that cannot be kept as a rule (here its offset
// changes in 2030) follows this computer's clock; where that moves its
// occurrences to another day, its weekdays move with them: a Saturday 22:30
// at UTC-3 is a Sunday 9:30 here (UTC+8), every week.
TEST_F(CliTest, AFallenBackSeriesKeepsItsDaysOnThisClock) {
    const std::string ics = dir_.File("shifting.ics");
    ASSERT_TRUE(env_.writeFile(
        ics,
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTIMEZONE\r\nTZID:Test/Shifting\r\n"
        "BEGIN:STANDARD\r\nDTSTART:19700101T000000\r\nTZOFFSETFROM:-0300\r\n"
        "TZOFFSETTO:-0300\r\nEND:STANDARD\r\nBEGIN:STANDARD\r\nDTSTART:20300101T000000\r\n"
        "TZOFFSETFROM:-0300\r\nTZOFFSETTO:-0400\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n"
        "BEGIN:VEVENT\r\nUID:sat@x\r\nSUMMARY:Saturday\r\n"
        "DTSTART;TZID=Test/Shifting:20270102T223000\r\nRRULE:FREQ=WEEKLY;BYDAY=SA\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n"));
    ASSERT_EQ(Run({"import", ics}), kCliDone);
    ScheduleTable t;
    ASSERT_TRUE(t.OpenTable(table_, kPassword));
    ASSERT_EQ(t.Records().size(), 1u);
    const Schedule s = t.Records()[0];
    EXPECT_TRUE(s.zone.empty()) << s.zone;
    DateTime at = ParseTimeText(s.time);
    EXPECT_EQ(at, At(2027, 1, 3, 9, 30, 0));
    for (int week = 1; week <= 8; ++week) {
        ASSERT_TRUE(
            recurrence::NextStoredOccurrence(s.rule, s.zone, at, false, env_.utcToLocal, at));
        EXPECT_EQ(at, DateTime::FromSeconds(At(2027, 1, 3, 9, 30, 0).Seconds() + week * 7 * 86400))
            << "week " << week;
    }
}

// An alarm before midnight reminds on the evening before each occurrence:
// the series is kept with its days moved back one (and the week's first
// day, so an every-other-week rule groups its weeks as written). A monthly
// rule's day of the month cannot be moved so (the 1st would become the
// 31st), so it keeps its next occurrence only.
TEST_F(CliTest, AnAlarmBeforeMidnightRemindsTheEveningBefore) {
    struct Case {
        const char* rule;
        const char* start;
        int alarmMinutes;
        std::vector<DateTime> reminders;  // empty: its next occurrence only
        DateTime first;
    };
    const Case cases[] = {
        {"FREQ=WEEKLY",
         "20270105T000500",
         10,
         {At(2027, 1, 4, 23, 55, 0), At(2027, 1, 11, 23, 55, 0), At(2027, 1, 18, 23, 55, 0)},
         At(2027, 1, 4, 23, 55, 0)},
        {"FREQ=WEEKLY;INTERVAL=2;BYDAY=MO,WE;WKST=MO",
         "20270104T001000",
         30,
         {At(2027, 1, 3, 23, 40, 0), At(2027, 1, 5, 23, 40, 0), At(2027, 1, 17, 23, 40, 0),
          At(2027, 1, 19, 23, 40, 0)},
         At(2027, 1, 3, 23, 40, 0)},
        {"FREQ=MONTHLY", "20270101T000500", 10, {}, At(2026, 12, 31, 23, 55, 0)},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string ics = dir_.File("midnight.ics");
        const std::string table = dir_.File("night" + std::to_string(++n) + ".edb");
        ASSERT_TRUE(env_.writeFile(
            ics, std::string("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:night@x\r\n"
                             "SUMMARY:Night\r\nDTSTART:") +
                     c.start + "\r\nRRULE:" + c.rule +
                     "\r\nBEGIN:VALARM\r\nACTION:DISPLAY\r\nTRIGGER:-PT" +
                     std::to_string(c.alarmMinutes) +
                     "M\r\nEND:VALARM\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n"));
        ASSERT_EQ(Run({"--table", table, "import", ics}), kCliDone) << c.rule;
        ScheduleTable t;
        ASSERT_TRUE(t.OpenTable(table, kPassword));
        ASSERT_EQ(t.Records().size(), 1u) << c.rule;
        const Schedule s = t.Records()[0];
        DateTime at = ParseTimeText(s.time);
        EXPECT_EQ(at, c.first) << c.rule;
        EXPECT_EQ(s.rule.empty(), c.reminders.empty()) << c.rule << ": " << s.rule;
        for (std::size_t i = 1; i < c.reminders.size(); ++i) {
            ASSERT_TRUE(
                recurrence::NextStoredOccurrence(s.rule, s.zone, at, false, env_.utcToLocal, at));
            EXPECT_EQ(at, c.reminders[i]) << c.rule << " #" << i;
        }
    }
}

// A series khal wrote (its zone only for the months around the event: the
// last change back to standard time and the next one forward, each at the
// wall time after it, as khal writes them) keeps its zone: it reminds at
// 9:30 in New York in winter and in summer, not an hour off from spring.
TEST_F(CliTest, AZoneWrittenForTheEventsMonthsOnlyIsKept) {
    ASSERT_EQ(Run({"import", std::string(TABRINO_TEST_DATA) + "/ical/khal_weekly_new_york.ics"}),
              kCliDone);
    ScheduleTable t;
    ASSERT_TRUE(t.OpenTable(table_, kPassword));
    ASSERT_EQ(t.Records().size(), 1u);
    const Schedule s = t.Records()[0];
    EXPECT_NE(s.zone.find("America/New_York"), std::string::npos) << s.zone;
    EXPECT_EQ(s.time, "2027年1月20日22时30分00秒");  // 14:30 UTC, here UTC+8
    DateTime next;
    ASSERT_TRUE(recurrence::NextStoredOccurrence(s.rule, s.zone, At(2027, 6, 1, 0, 0, 0), false,
                                                 env_.utcToLocal, next));
    EXPECT_EQ(next, At(2027, 6, 2, 21, 30, 0));  // 9:30 EDT is 13:30 UTC
}

// An occurrence a series' event moved is known by the series' UID and its
// RECURRENCE-ID: moved again by the organiser, the next import replaces its
// reminder instead of adding a second one.
TEST_F(CliTest, AMovedOccurrenceMovedAgainIsReplaced) {
    const auto calendar = [](const std::string& movedTo) {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\n"
               "BEGIN:VEVENT\r\nUID:weekly@x\r\nSUMMARY:Weekly\r\n"
               "DTSTART:20270106T010000Z\r\nRRULE:FREQ=WEEKLY;COUNT=4\r\nEND:VEVENT\r\n"
               "BEGIN:VEVENT\r\nUID:weekly@x\r\nSUMMARY:Weekly (moved)\r\n"
               "RECURRENCE-ID:20270113T010000Z\r\nDTSTART:" +
               movedTo + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    const std::string ics = dir_.File("moved.ics");
    ASSERT_TRUE(env_.writeFile(ics, calendar("20270113T030000Z")));
    ASSERT_EQ(Run({"import", ics}), kCliDone);
    ASSERT_TRUE(env_.writeFile(ics, calendar("20270114T030000Z")));
    ASSERT_EQ(Run({"import", ics}), kCliDone);
    EXPECT_EQ(out_.back(),
              "0 added, 1 replaced (changed since), 1 already there, "
              "0 skipped (in the past), 0 cancelled, 0 refused");
    const Rows rows = Stored(table_);
    const auto moved = std::count_if(rows.begin(), rows.end(),
                                     [](const auto& r) { return r.first == "Weekly (moved)"; });
    EXPECT_EQ(moved, 1);
    EXPECT_NE(std::find(rows.begin(), rows.end(),
                        std::make_pair(std::string("Weekly (moved)"),
                                       std::string("2027年1月14日11时0分00秒"))),
              rows.end());
}

// A name the table cannot hold matters only for an event to come: a past
// one is skipped as past, and a refusal names the character and the event.
TEST_F(CliTest, APastEventsNameIsNeverJudged) {
    const auto calendar = [](const std::string& start) {
        return "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:party\r\n"
               "SUMMARY:Party \xF0\x9F\x98\x80 at Lin's\r\nDTSTART:" +
               start + "\r\nEND:VEVENT\r\nEND:VCALENDAR\r\n";
    };
    const std::string ics = dir_.File("party.ics");
    ASSERT_TRUE(env_.writeFile(ics, calendar("20100105T090000")));
    ASSERT_EQ(Run({"import", ics}), kCliDone);
    EXPECT_EQ(out_.back(),
              "0 added, 0 already there, 1 skipped (in the past), 0 cancelled, "
              "0 refused");
    ASSERT_TRUE(env_.writeFile(ics, calendar("20990105T090000")));
    EXPECT_EQ(Run({"import", ics}), kCliInputRefused);
    std::string all;
    for (const std::string& l : out_) all += l + "\n";
    for (const std::string& l : err_) all += l + "\n";
    EXPECT_NE(all.find("VEVENT at line 3: its SUMMARY \"Party U+1F600 at Lin's\" has a character "
                       "the table's code page cannot hold (U+1F600)"),
              std::string::npos)
        << all;
}

TEST_F(CliTest, ReaderTakesOctetFoldsAnyLineEndAndSaysWhatItCannotFollow) {
    const std::string event =
        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VEVENT\r\nUID:a\r\n"
        "SUMMARY:\xE4\xBC\r\n \x9A\xE8\xAE\xAE\r\nDTSTART:20270105T090000\r\n"
        "END:VEVENT\r\nEND:VCALENDAR\r\n";
    auto with = [&](const std::string& from, const std::string& to) {
        std::string t = event;
        for (std::size_t at = t.find(from); at != std::string::npos;
             at = t.find(from, at + to.size())) {
            t.replace(at, from.size(), to);
        }
        return t;
    };
    for (const std::string& text : {event, with("\r\n", "\n"), with("\r\n", "\r")}) {
        std::vector<ical::ImportEvent> events;
        std::string error;
        ASSERT_TRUE(ical::ReadCalendar(text, events, error)) << error;
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].summary, "\xE4\xBC\x9A\xE8\xAE\xAE");  // 会议
        EXPECT_TRUE(events[0].problem.empty()) << events[0].problem;
    }
    std::vector<ical::ImportEvent> events;
    std::string error;
    ASSERT_TRUE(ical::ReadCalendar(with("DTSTART:20270105T090000",
                                        "DTSTART:20270105T090000\r\nRRULE:FREQ=DAILY\r\n"
                                        "RRULE:FREQ=WEEKLY;BYDAY=SA"),
                                   events, error));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_NE(events[0].problem.find("more than one RRULE"), std::string::npos);

    const std::string todo =
        "BEGIN:VCALENDAR\r\nBEGIN:VTODO\r\nSUMMARY:done\r\nDUE:20270105T090000\r\n"
        "STATUS:COMPLETED\r\nEND:VTODO\r\nEND:VCALENDAR\r\n";
    const std::string ics = dir_.File("done.ics");
    ASSERT_TRUE(env_.writeFile(ics, todo));
    ASSERT_EQ(Run({"import", ics}), kCliDone);
    EXPECT_EQ(out_.back(),
              "0 added, 0 already there, 0 skipped (in the past), 0 cancelled, 1 completed, "
              "0 refused");
}

// Calendars as other programs write them: a byte-order mark, two calendars in
// one file, a cancelled event, alarms before the start, before the end and
// at a fixed time, an all-day event's alarm the day before, an excluded
// week, an occurrence moved to another time, an extra date, and a change of
// "this and all later" occurrences that cannot be followed exactly.
TEST_F(CliTest, ImportsWholeCalendars) {
    const std::string ics = std::string(TABRINO_TEST_DATA) + "/ical/whole_calendars.ics";
    ASSERT_EQ(Run({"import", ics}), kCliDone);
    const Rows expected = {
        {"站会", "2027年1月10日9时15分00秒"},           // 15 minutes before 9:30
        {"评审", "2027年1月12日9时30分00秒"},           // AUDIO 30 min before 10:00 local
        {"绝对提醒", "2027年3月1日8时30分00秒"},        // 00:30 UTC
        {"生日", "2027年6月14日9时0分00秒"},            // 15 hours before the day
        {"周会", "2026年12月30日9时0分00秒"},           // 16th excluded, 23rd moved
        {"周会（改期）", "2026年12月23日14时0分00秒"},  // the moved one
        {"月报", "2026年12月15日8时0分00秒"},           // its extra date
    };
    EXPECT_EQ(Stored(table_), expected);
    EXPECT_EQ(out_.back(),
              "7 added, 0 already there, 0 skipped (in the past), 1 cancelled, 2 refused");
    std::string all;
    for (const std::string& l : out_) all += l + "\n";
    EXPECT_NE(all.find("THISANDFUTURE"), std::string::npos) << all;
}

// An import is one change: a write that fails anywhere, or a full disk,
// leaves the table exactly as it was and exits 2.
TEST_F(CliTest, ImportThatCannotBeWrittenAddsNothing) {
    test::MemoryDisk disk;
    env_.fs = &disk;
    env_.defaultTable = "Date.Edb";
    ASSERT_EQ(Run({"add", "已有", "+1d"}), kCliDone);
    const test::MemoryDisk::Image before = disk.Live();
    const std::string ics = std::string(TABRINO_TEST_DATA) + "/ical/whole_calendars.ics";
    std::int64_t steps = 0;
    {
        test::MemoryDisk probe(before);
        env_.fs = &probe;
        ASSERT_EQ(Run({"import", ics}), kCliDone);
        steps = probe.steps();
    }
    ASSERT_GE(steps, 4);
    int refused = 0;
    for (std::int64_t fail = 1; fail <= steps; ++fail) {
        test::MemoryDisk faulty(before);
        faulty.FailStep(fail);
        env_.fs = &faulty;
        const int code = Run({"import", ics});
        if (code == kCliDone) continue;  // failed only in applying a committed change
        ++refused;
        EXPECT_EQ(code, kCliTable) << "step " << fail;
        EXPECT_EQ(faulty.Live(), before) << "step " << fail;
    }
    EXPECT_GE(refused, 3);
    test::MemoryDisk full(before);
    full.Capacity(before.at("Date.Edb").size() +
                  3 * table_format::RecordSize(256, 128, table_format::kExtraWidth));
    env_.fs = &full;
    EXPECT_EQ(Run({"import", ics}), kCliTable);
    EXPECT_EQ(full.Live(), before);
    std::string all;
    for (const std::string& l : err_) all += l;
    EXPECT_NE(all.find("nothing was added"), std::string::npos) << all;
    EXPECT_NE(all.find("no room"), std::string::npos) << all;
}

// What the table holds already is not added again: the same file twice, a
// table's own export, and an event another program moved but whose UID is
// the one an export gave it.
TEST_F(CliTest, ImportTwiceAddsOnce) {
    const std::string ics = std::string(TABRINO_TEST_DATA) + "/ical/whole_calendars.ics";
    ASSERT_EQ(Run({"import", ics}), kCliDone);
    const Rows once = Stored(table_);
    ASSERT_EQ(Run({"import", ics}), kCliDone);
    EXPECT_EQ(out_.back(),
              "0 added, 7 already there, 0 skipped (in the past), 1 cancelled, 2 refused");
    EXPECT_EQ(Stored(table_), once);

    ASSERT_EQ(Run({"add", "乗", "+3h"}), kCliDone);
    ASSERT_EQ(Run({"add", "乗", "+3h"}), kCliDone);  // the same schedule twice is two
    const std::string backup = dir_.File("backup.ics");
    ASSERT_EQ(Run({"export", backup}), kCliDone);
    ASSERT_EQ(Run({"import", backup}), kCliDone);
    EXPECT_EQ(out_.back(),
              "0 added, 9 already there, 0 skipped (in the past), 0 cancelled, 0 refused");
    std::string text;
    ASSERT_TRUE(env_.readFile(backup, text));
    // (9:15 here, written at its moment in UTC.)
    const std::size_t at = text.find("DTSTART:20270110T011500Z");
    ASSERT_NE(at, std::string::npos);
    text.replace(at, 24, "DTSTART:20270110T021500Z");  // moved in another program
    test::WriteAll(backup, std::vector<std::uint8_t>(text.begin(), text.end()));
    // Its UID says it is the same schedule, changed: replaced, not added.
    ASSERT_EQ(Run({"import", backup}), kCliDone);
    EXPECT_EQ(out_.back(),
              "0 added, 1 replaced (changed since), 8 already there, 0 skipped (in the past), "
              "0 cancelled, 0 refused");
    const Rows after = Stored(table_);
    EXPECT_EQ(after.size(), once.size() + 2);
    std::size_t moved = 0;
    for (const auto& row : after) moved += row.second == "2027年1月10日10时15分00秒";
    EXPECT_EQ(moved, 1u);
    // Imported again, nothing has changed any more.
    ASSERT_EQ(Run({"import", backup}), kCliDone);
    EXPECT_EQ(out_.back(),
              "0 added, 9 already there, 0 skipped (in the past), 0 cancelled, 0 refused");
}

TEST_F(CliTest, ReadOnlyTableIsListedAndExportedButNotChanged) {
    ASSERT_EQ(Run({"add", "开会", "2027-01-10 9:30"}), kCliDone);
    const auto before = test::ReadAll(table_);
    test::ReadOnlyDisk disk;
    env_.fs = &disk;
    EXPECT_EQ(Run({"list"}), kCliDone);
    EXPECT_EQ(out_, std::vector<std::string>{"开会\t2027年1月10日9时30分00秒\twaiting"});
    EXPECT_EQ(Run({"export", "-"}), kCliDone);
    EXPECT_NE(stdout_.find("SUMMARY:"), std::string::npos);
    const std::string ics = std::string(TABRINO_TEST_DATA) + "/ical/whole_calendars.ics";
    for (const auto& words : std::vector<std::vector<std::string>>{
             {"add", "x", "+1d"}, {"delete", "开会"}, {"import", ics}}) {
        EXPECT_EQ(Run(words), kCliTable) << words[0];
        ASSERT_EQ(err_.size(), 1u) << words[0];
        EXPECT_NE(err_[0].find("read-only"), std::string::npos) << err_[0];
    }
    EXPECT_EQ(test::ReadAll(table_), before);
}

// The table is never an export's destination, whatever the spelling of its
// path; another table only with --force.
TEST_F(CliTest, ExportNeverOverwritesTheTable) {
    ASSERT_EQ(Run({"add", "开会", "+1d"}), kCliDone);
    const auto before = test::ReadAll(table_);
    ASSERT_TRUE(test::MakeDirectory(dir_.File("sub")));
    std::vector<std::string> spellings = {table_, dir_.File("sub") + "/../Date.Edb"};
#ifndef _WIN32
    ASSERT_EQ(::symlink(table_.c_str(), dir_.File("link.edb").c_str()), 0);
    ASSERT_EQ(::link(table_.c_str(), dir_.File("hard.edb").c_str()), 0);
    spellings.push_back(dir_.File("link.edb"));
    spellings.push_back(dir_.File("hard.edb"));
#else
    ASSERT_TRUE(CreateHardLinkA(dir_.File("hard.edb").c_str(), table_.c_str(), nullptr));
    spellings.push_back(dir_.File("hard.edb"));
#endif
    for (const std::string& target : spellings) {
        for (const char* format : {"ics", "csv"}) {
            for (const bool force : {false, true}) {
                std::vector<std::string> words = {"export", "--format", format, target};
                if (force) words.push_back("--force");
                EXPECT_EQ(Run(words), kCliInputRefused) << target;
                EXPECT_EQ(test::ReadAll(table_), before) << target;
                ASSERT_FALSE(err_.empty());
                EXPECT_NE(err_[0].find("table itself"), std::string::npos) << err_[0];
            }
        }
        EXPECT_EQ(Run({"--table", target, "export", table_}), kCliInputRefused) << target;
    }
    EXPECT_EQ(test::ReadAll(table_), before);

    // Another table: refused, unless forced.
    const std::string other = dir_.File("other.edb");
    env_.defaultTable = other;
    ASSERT_EQ(Run({"add", "别的", "+1d"}), kCliDone);
    env_.defaultTable = table_;
    const auto otherBefore = test::ReadAll(other);
    EXPECT_EQ(Run({"export", other}), kCliInputRefused);
    EXPECT_EQ(test::ReadAll(other), otherBefore);
    EXPECT_EQ(Run({"export", "--force", other}), kCliDone);
    EXPECT_NE(test::ReadAll(other), otherBefore);
    EXPECT_EQ(test::ReadAll(table_), before);
}

// Names: control characters become one space; a name longer than the table
// holds is refused by add with the limit, and cut by import with a note.
TEST_F(CliTest, NamesAreOneLineAndWithinTheField) {
    ASSERT_EQ(Run({"add", "a\tb\r\nc\x01", "2027-01-10 9:30"}), kCliDone);
    const std::string longName(300, 'x');
    EXPECT_EQ(Run({"add", longName, "+1d"}), kCliUsage);
    ASSERT_EQ(err_.size(), 1u);
    EXPECT_NE(err_[0].find("256"), std::string::npos) << err_[0];
    std::string chinese;  // 129 two-byte characters: 258 bytes
    for (int i = 0; i < 129; ++i) chinese += "长";
    EXPECT_EQ(Run({"add", chinese, "+1d"}), kCliUsage);
    ASSERT_EQ(Run({"add", chinese.substr(0, 256), "+1d"}), kCliDone);

    std::string utf8;
    ASSERT_TRUE(TableToUtf8(chinese, utf8));
    const std::string ics = dir_.File("long.ics");
    const std::string text =
        "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20270101T090000\r\n"
        "SUMMARY:" +
        utf8 +
        "\r\nEND:VEVENT\r\nBEGIN:VEVENT\r\n"
        "DTSTART:20270102T090000\r\nSUMMARY:line\\none\ttab\r\nEND:VEVENT\r\n"
        "END:VCALENDAR\r\n";
    test::WriteAll(ics, std::vector<std::uint8_t>(text.begin(), text.end()));
    ASSERT_EQ(Run({"import", ics}), kCliDone);
    std::string all;
    for (const std::string& l : out_) all += l + "\n";
    EXPECT_NE(all.find("cut to 256 bytes"), std::string::npos) << all;
    const Rows rows = Stored(table_);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].first, "a b c ");
    EXPECT_EQ(rows[2].first, chinese.substr(0, 256));
    EXPECT_EQ(rows[3].first, "line one tab");
}

// Every refused open or change says why, and leaves the table as it was.
TEST_F(CliTest, FailuresNameTheirCause) {
    test::MemoryDisk disk;
    env_.fs = &disk;
    env_.defaultTable = "Date.Edb";
    ASSERT_EQ(Run({"add", "开会", "2027-01-10 9:30"}), kCliDone);
    const test::MemoryDisk::Image before = disk.Live();
    struct Case {
        LockResult locks;
        const char* says;
    };
    for (const Case& c : {Case{LockResult::kBusy, "another program kept it locked"},
                          Case{LockResult::kUnsupported, "cannot lock it"}}) {
        disk.Locks(c.locks);
        for (const auto& words : std::vector<std::vector<std::string>>{
                 {"list"}, {"add", "x", "+1d"}, {"delete", "开会"}}) {
            // Without locks at all the table is still listed, with a warning.
            const bool listed = c.locks == LockResult::kUnsupported && words[0] == "list";
            EXPECT_EQ(Run(words), listed ? kCliDone : kCliTable) << words[0];
            ASSERT_EQ(err_.size(), 1u) << words[0];
            EXPECT_NE(err_[0].find(listed ? "cannot lock it; it was read without a lock" : c.says),
                      std::string::npos)
                << err_[0];
            if (listed) {
                EXPECT_EQ(out_.size(), 1u);
            }
        }
        EXPECT_EQ(disk.Live(), before);
    }
    disk.Locks(LockResult::kLocked);
    env_.password = "another";
    EXPECT_EQ(Run({"list"}), kCliTable);
    ASSERT_EQ(err_.size(), 1u);
    EXPECT_NE(err_[0].find("another password"), std::string::npos) << err_[0];
}

// A table cut short (an interrupted copy): listed with a warning; a change
// keeps the original beside it first.
TEST_F(CliTest, CutTableIsNeverSilent) {
    ASSERT_EQ(Run({"add", "a", "2027-01-10 9:30"}), kCliDone);
    ASSERT_EQ(Run({"add", "b", "2027-01-11 9:30"}), kCliDone);
    std::vector<std::uint8_t> bytes = test::ReadAll(table_);
    bytes.resize(bytes.size() - 100);
    test::WriteAll(table_, bytes);
    ASSERT_EQ(Run({"list"}), kCliDone);
    EXPECT_EQ(out_.size(), 1u);
    ASSERT_EQ(err_.size(), 1u);
    EXPECT_NE(err_[0].find("cut short"), std::string::npos) << err_[0];
    EXPECT_NE(err_[0].find(" 1 whole"), std::string::npos) << err_[0];
    EXPECT_EQ(test::FilesIn(dir_.path()), 1u);
    ASSERT_EQ(Run({"add", "c", "+1d"}), kCliDone);
    EXPECT_EQ(test::FilesIn(dir_.path()), 2u) << "the original is kept beside the table";
    ASSERT_EQ(Run({"list"}), kCliDone);
    EXPECT_TRUE(err_.empty());
    EXPECT_EQ(out_.size(), 2u);
}

TEST_F(CliTest, DeleteTakesAnyTimeFormAddTakes) {
    ASSERT_EQ(Run({"add", "开会", "2027-01-10 9:30"}), kCliDone);
    ASSERT_EQ(Run({"add", "开会", "2027-01-11 9:30"}), kCliDone);
    ASSERT_EQ(Run({"add", "开会", "+10m"}), kCliDone);
    EXPECT_EQ(Run({"delete", "开会", "--time", "2027年1月11日9时30分"}), kCliDone);
    EXPECT_EQ(Run({"delete", "开会", "--time", "2027-01-11 09:30"}), kCliNoMatch);
    EXPECT_EQ(Run({"delete", "开会", "--time", "+10m"}), kCliDone);
    EXPECT_EQ(Run({"delete", "开会", "--time", "2027年1月10日9时30分00秒"}), kCliDone);
    EXPECT_TRUE(Stored(table_).empty());
}

// Two schedules of one name and time are two schedules: each path that
// names one by its identity changes that one and never the other (the
// companion's delete and edit, the table's own changes, the list's row).
TEST_F(CliTest, TwoSchedulesOfOneNameAndTimeAreToldApart) {
    for (int i = 0; i < 3; ++i) ASSERT_EQ(Run({"add", "开会", "2027-01-10 9:30"}), kCliDone);
    std::vector<std::string> uids;
    {
        ScheduleTable t;
        ASSERT_TRUE(t.OpenTable(table_, kPassword));
        for (const Schedule& s : t.Records()) uids.push_back(s.uid);
    }
    ASSERT_EQ(uids.size(), 3u);
    const auto left = [&] {
        ScheduleTable t;
        EXPECT_TRUE(t.OpenTable(table_, kPassword));
        std::vector<std::pair<std::string, std::string>> out;
        for (const Schedule& s : t.Records()) out.push_back({s.uid, s.name});
        return out;
    };
    ASSERT_EQ(Run({"edit", "开会", "--uid", uids[2], "--name", "开会（二）"}), kCliDone);
    EXPECT_EQ(left(), (std::vector<std::pair<std::string, std::string>>{
                          {uids[0], "开会"}, {uids[1], "开会"}, {uids[2], "开会（二）"}}));
    ASSERT_EQ(Run({"delete", "--uid", uids[1]}), kCliDone);
    EXPECT_EQ(left(), (std::vector<std::pair<std::string, std::string>>{{uids[0], "开会"},
                                                                        {uids[2], "开会（二）"}}));
    EXPECT_EQ(Run({"delete", "--uid", uids[1]}), kCliNoMatch);
    EXPECT_EQ(Run({"delete", "开会", "--uid", uids[2]}), kCliNoMatch);  // both must hold
    EXPECT_EQ(Run({"delete"}), kCliUsage);

    // The table's changes aimed at a schedule by its key: the UID decides,
    // whatever the name and time of the key say.
    ScheduleTable t;
    ASSERT_TRUE(t.OpenTable(table_, kPassword));
    ASSERT_TRUE(t.AddRecord("开会", "2027年1月10日9时30分00秒"));
    const Schedule third = t.Records()[2];
    Schedule key("开会", "2027年1月10日9时30分00秒", "", third.uid);
    Schedule edited = third;
    edited.time = "2027年1月11日9时30分00秒";
    ASSERT_EQ(t.EditSchedule(key, edited), ChangeOutcome::kDone);
    EXPECT_EQ(t.Records()[0].time, "2027年1月10日9时30分00秒");
    EXPECT_EQ(t.Records()[2].time, edited.time);
    ASSERT_EQ(t.RemoveSchedule(key), ChangeOutcome::kDone);
    EXPECT_EQ(t.Records().size(), 2u);
    EXPECT_EQ(t.Records()[0].uid, uids[0]);
    EXPECT_EQ(t.RemoveSchedule(key), ChangeOutcome::kGone);

    // The list's rows carry their schedules' identities: the row picked is
    // the schedule picked, though the rows read the same.
    ASSERT_TRUE(t.AddRecord("开会", "2027年1月10日9时30分00秒"));
    ScheduleList rows;
    RefreshScheduleList(t, rows);
    ASSERT_EQ(rows.RowCount(), 3);
    EXPECT_EQ(rows.rows()[0], rows.rows()[2]);
    EXPECT_EQ(PickedSchedule(t, rows, 0).uid, uids[0]);
    EXPECT_EQ(PickedSchedule(t, rows, 2).uid, t.Records()[2].uid);
    EXPECT_NE(PickedSchedule(t, rows, 2).uid, uids[0]);
    // A row another program has changed since is found by its texts.
    ASSERT_EQ(t.RemoveSchedule(t.Records()[2]), ChangeOutcome::kDone);
    EXPECT_EQ(PickedSchedule(t, rows, 2).uid, uids[0]);
}

TEST_F(CliTest, UsageHelpAndTheEndOfOptions) {
    for (const char* help : {"--help", "-h"}) {
        EXPECT_EQ(Run({help}), kCliDone);
        EXPECT_TRUE(err_.empty());
        ASSERT_FALSE(out_.empty());
        EXPECT_EQ(out_[0].rfind("usage: tabrino-cli", 0), 0u);
    }
    EXPECT_EQ(Run({"--table", "", "list"}), kCliUsage);
    EXPECT_FALSE(RealFileSystem().Exists(table_));
    ASSERT_EQ(Run({"add", "--", "--周报", "+1d"}), kCliDone);
    EXPECT_EQ(Stored(table_)[0].first, "--周报");
    EXPECT_EQ(Run({"delete", "--周报"}), kCliUsage);  // an option without --
    EXPECT_EQ(Run({"delete", "--", "--周报"}), kCliDone);

    // The help says where the table is and what gives its password.
    ASSERT_EQ(Run({"--help"}), kCliDone);
    std::string help;
    for (const std::string& l : out_) help += l + "\n";
    EXPECT_NE(help.find("TABRINO_TABLE_PASSWORD"), std::string::npos);
    EXPECT_NE(help.find("Date.Edb"), std::string::npos);
    ASSERT_EQ(Run({"--version"}), kCliDone);
    EXPECT_EQ(out_, (std::vector<std::string>{"tabrino-cli 0.2.0"}));

    // --name=value as well as --name value; a flag takes no value.
    const std::string other = dir_.File("other.edb");
    ASSERT_EQ(Run({"--table=" + other, "add", "吃药", "2026-12-14 8:00", "--repeat=daily"}),
              kCliDone);
    EXPECT_EQ(Stored(other).size(), 1u);
    EXPECT_EQ(Run({"--table=" + other, "list", "--json=yes"}), kCliUsage);
    EXPECT_EQ(Run({"--table=", "list"}), kCliUsage);

    // A time that has passed is taken (the reminder comes at once), and
    // said; the exit is 0.
    ASSERT_EQ(Run({"--table", other, "add", "旧事", "2026-12-13 9:00"}), kCliDone);
    ASSERT_EQ(err_.size(), 1u);
    EXPECT_NE(err_[0].find("has passed"), std::string::npos) << err_[0];

    // An import none of whose events can be taken: exit 4.
    const std::string refused = dir_.File("refused.ics");
    ASSERT_TRUE(env_.writeFile(refused,
                               "BEGIN:VCALENDAR\r\nBEGIN:VEVENT\r\nDTSTART:20270105T090000\r\n"
                               "END:VEVENT\r\nEND:VCALENDAR\r\n"));
    EXPECT_EQ(Run({"--table", other, "import", refused}), kCliInputRefused);
    EXPECT_EQ(Stored(other).size(), 2u);

    // An export that cannot be written: exit 4, said so.
    env_.writeFile = [](const std::string&, const std::string&) { return false; };
    EXPECT_EQ(Run({"export", dir_.File("x.ics")}), kCliInputRefused);
    EXPECT_FALSE(err_.empty());
}

// CSV for spreadsheets: a byte-order mark unless --no-bom; a cell that a
// spreadsheet would run as a formula starts with an apostrophe.
TEST_F(CliTest, CsvIsSafeToOpenInASpreadsheet) {
    for (const char* name : {"=1+1", "+cmd", "-2", "@SUM(A1)", "plain"}) {
        ASSERT_EQ(Run({"add", name, "2027-01-10 9:30"}), kCliDone);
    }
    ASSERT_EQ(Run({"export", "--format", "csv", "--no-bom", "-"}), kCliDone);
    std::string time;  // the file is UTF-8
    ASSERT_TRUE(TableToUtf8("2027年1月10日9时30分00秒", time));
    const std::string rest = "," + time + ",2027-01-10T09:30:00,no\r\n";
    EXPECT_EQ(stdout_, "name,time_text,start,due\r\n'=1+1" + rest + "'+cmd" + rest + "'-2" + rest +
                           "'@SUM(A1)" + rest + "plain" + rest);
    ASSERT_EQ(Run({"export", "--format", "csv", "-"}), kCliDone);
    EXPECT_EQ(stdout_.rfind("\xEF\xBB\xBFname,", 0), 0u);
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
        {At(2026, 12, 1, 9), "FREQ=MONTHLY;BYMONTHDAY=1", true, true, At(2027, 1, 1, 9)},
        // Weekly on the start's own weekday, as the common calendar services
        // write every weekly meeting; and the last workday of each month.
        {At(2026, 12, 2, 9), "FREQ=WEEKLY;BYDAY=WE", true, true, At(2026, 12, 16, 9)},
        {At(2026, 9, 30, 9), "FREQ=MONTHLY;BYDAY=MO,TU,WE,TH,FR;BYSETPOS=-1", true, true,
         At(2026, 12, 31, 9)},
        {At(2026, 9, 1, 9), "FREQ=YEARLY;BYMONTH=9", true, true, At(2027, 9, 1, 9)},
        {At(2026, 12, 1, 9), "FREQ=DAILY;BYHOUR=9", false, false, DateTime()},
        {At(2026, 12, 1, 9), "FREQ=WEEKLY;BYDAY=1MO", false, false, DateTime()},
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
