// Series counted on another zone's clock: the zone's rule as the table keeps
// it, its conversions around its changes, the next local reminder, and the
// check and the window's repeats keeping or dropping the zone.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "clock.h"
#include "recurrence.h"
#include "schedule_list.h"
#include "schedule_table.h"
#include "table_password.h"
#include "test_support.h"
#include "zone_rule.h"

namespace tabrino {
namespace {

DateTime At(int y, int mo, int d, int h = 0, int mi = 0) {
    DateTime t;
    EXPECT_TRUE(DateTime::FromParts(y, mo, d, h, mi, 0, t));
    return t;
}

const char kBerlin[] = "<+01>-1<+02>,M3.5.0,M10.5.0/3";
const char kNewYork[] = "<-05>5<-04>,M3.2.0,M11.1.0";

TEST(ZoneRuleTest, TextsReadBackToTheSameRuleAndOthersAreRefused) {
    for (const char* text :
         {kBerlin, kNewYork, "UTC0", "<+08>-8", "<+0530>-5:30",
          "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0", "<-03>3<-02>,M3.5.0/0,M10.5.0/1"}) {
        ZoneRule r;
        EXPECT_TRUE(ParseZoneRule(text, r)) << text;
        ZoneRule again;
        ASSERT_TRUE(ParseZoneRule(FormatZoneRule(r), again)) << FormatZoneRule(r);
        EXPECT_EQ(FormatZoneRule(again), FormatZoneRule(r)) << text;
    }
    // Written as POSIX has it elsewhere: names, the default hour ahead.
    ZoneRule cet;
    ASSERT_TRUE(ParseZoneRule("CET-1CEST,M3.5.0,M10.5.0/3", cet));
    EXPECT_EQ(FormatZoneRule(cet), kBerlin);
    for (const char* bad : {"", "UTC", "X0", "CET-1CEST", "CET-1CEST,M3.5.0", "CET-1CEST,J60,J300",
                            "CET-1CEST,M13.5.0,M10.5.0", "CET-1CEST,M3.6.0,M10.5.0",
                            "CET-1CEST,M3.5.0/25,M10.5.0", "CET-1 trailing", "<+01-1"}) {
        ZoneRule r;
        EXPECT_FALSE(ParseZoneRule(bad, r)) << bad;
    }
    SeriesZone z;
    ASSERT_TRUE(ParseSeriesZone(std::string(kBerlin) + " W. Europe Standard Time", z));
    EXPECT_EQ(z.name, "W. Europe Standard Time");
    EXPECT_FALSE(ParseSeriesZone(kBerlin, z));  // no name
}

// Berlin in 2027: summer time from 28 March 01:00 UTC to 31 October 01:00
// UTC. The skipped hour reads in the offset before, the repeated hour is
// its first reading, as zoneinfo's fold 0 does.
TEST(ZoneRuleTest, ConvertsAroundBothChanges) {
    ZoneRule r;
    ASSERT_TRUE(ParseZoneRule(kBerlin, r));
    struct Case {
        DateTime wall, utc;
    };
    const Case toUtc[] = {
        {At(2027, 3, 28, 1, 59), At(2027, 3, 28, 0, 59)},
        {At(2027, 3, 28, 2, 30), At(2027, 3, 28, 1, 30)},  // skipped
        {At(2027, 3, 28, 3, 0), At(2027, 3, 28, 1, 0)},
        {At(2027, 10, 31, 2, 30), At(2027, 10, 31, 0, 30)},  // twice: the first
        {At(2027, 10, 31, 3, 0), At(2027, 10, 31, 2, 0)},
        {At(2027, 1, 1, 0, 0), At(2026, 12, 31, 23, 0)},
    };
    for (const Case& c : toUtc) EXPECT_EQ(ZoneRuleToUtc(r, c.wall), c.utc) << c.wall.Seconds();
    const Case toWall[] = {
        {At(2027, 3, 28, 1, 59), At(2027, 3, 28, 0, 59)},
        {At(2027, 3, 28, 3, 0), At(2027, 3, 28, 1, 0)},
        {At(2027, 10, 31, 2, 59), At(2027, 10, 31, 0, 59)},
        {At(2027, 10, 31, 2, 0), At(2027, 10, 31, 1, 0)},
    };
    for (const Case& c : toWall) EXPECT_EQ(ZoneRuleToWall(r, c.utc), c.wall) << c.utc.Seconds();
}

// New York Tuesdays and Thursdays at 20:00 seen from UTC+8: Wednesdays and
// Fridays, at 09:00 in winter and 08:00 in summer.
TEST(ZoneRuleTest, TheNextReminderIsTheSeriesOwnDayOnThisComputersClock) {
    recurrence::Series s;
    std::string error;
    ASSERT_TRUE(recurrence::ParseSeries("20260707T200000 FREQ=WEEKLY;BYDAY=TU,TH", s, error));
    SeriesZone ny;
    ny.name = "America/New_York";
    ASSERT_TRUE(ParseZoneRule(kNewYork, ny.rule));
    const recurrence::UtcToLocal plus8 = [](DateTime utc, DateTime& local) {
        local = DateTime::FromSeconds(utc.Seconds() + 8 * 3600);
        return true;
    };
    struct Case {
        DateTime after, next;
    };
    const Case cases[] = {
        {At(2026, 12, 14, 12), At(2026, 12, 16, 9)},  // Tuesday 15th, 20:00 EST
        {At(2026, 12, 16, 9), At(2026, 12, 18, 9)},   // strictly after
        {At(2027, 3, 12, 12), At(2027, 3, 17, 8)},    // summer time from the 14th
        {At(2027, 11, 5, 9), At(2027, 11, 10, 9)},    // and back on 7 November
    };
    for (const Case& c : cases) {
        DateTime next;
        ASSERT_TRUE(recurrence::NextLocalOccurrence(s, &ny, c.after, false, plus8, next));
        EXPECT_EQ(next, c.next) << c.after.Seconds();
    }
}

// The check moves a zoned series on by its zone's clock and keeps the zone;
// a repeat chosen in the window is a new series on this computer's clock.
TEST(ZoneRuleTest, TheCheckKeepsTheZoneAndANewRepeatDropsIt) {
    test::TempDir dir;
    const std::string path = dir.File("Date.Edb");
    ScheduleTable table;
    ASSERT_TRUE(table.CreateTableFile(path, kDefaultTablePassword, 100));
    ASSERT_TRUE(table.OpenTable(path, kDefaultTablePassword));
    const std::string rule = "20260707T200000 FREQ=WEEKLY;BYDAY=TU,TH";
    const std::string zone = std::string(kNewYork) + " America/New_York";
    Schedule s("call", "2010年1月22日9时0分00秒", rule);
    s.zone = zone;
    ASSERT_TRUE(table.AddRecords({s}));

    ScheduleList list;
    ReminderHooks hooks;
    const DateTime now = At(2027, 1, 4, 12);
    hooks.now = [now] { return now; };
    hooks.raise = [](const DueSchedule&) { return true; };
    ASSERT_EQ(ReminderCheck(table, list, hooks), CheckOutcome::kRaisedAndRemoved);
    // Tuesday 5 January 20:00 in New York, on whatever clock this computer has.
    DateTime expected;
    ASSERT_TRUE(UtcToLocal(At(2027, 1, 6, 1), expected));
    ASSERT_EQ(table.Records().size(), 1u);
    EXPECT_EQ(table.Records()[0].time, TimeTextAt(expected));
    EXPECT_EQ(table.Records()[0].zone, zone);
    EXPECT_EQ(table.Records()[0].rule, rule);

    const Schedule moved = table.Records()[0];
    ASSERT_TRUE(table.Replace(moved.name, moved.time, moved.time, "20270105T090000 FREQ=DAILY"));
    EXPECT_EQ(table.Records()[0].zone, "");
    ScheduleTable again;
    ASSERT_TRUE(again.OpenTable(path, kDefaultTablePassword));
    EXPECT_EQ(again.Records()[0].zone, "");
}

// The zone the events this computer writes carry says the same local times
// as the system's own clock, every hour of a year with changes in it.
void ExpectComputerZoneIsTheSystemsClock(const char* what) {
    SCOPED_TRACE(what);
    SeriesZone zone;
    ASSERT_TRUE(ComputerZone(zone));
    EXPECT_FALSE(zone.name.empty());
    EXPECT_EQ(zone.name.find_first_of(":;,\""), std::string::npos) << zone.name;
    for (std::int64_t t = At(2027, 1, 1).Seconds(); t < At(2028, 1, 1).Seconds(); t += 3600) {
        DateTime local;
        ASSERT_TRUE(UtcToLocal(DateTime::FromSeconds(t), local));
        ASSERT_EQ(ZoneRuleToWall(zone.rule, DateTime::FromSeconds(t)).Seconds(), local.Seconds())
            << zone.name << " at " << t;
    }
}

TEST(ComputerZoneTest, IsTheSystemsOwnClock) {
    ExpectComputerZoneIsTheSystemsClock("this machine");
#ifndef _WIN32
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    for (const char* tz :
         {"America/New_York", "Asia/Shanghai", ":Europe/Berlin", "Australia/Lord_Howe", "CST-8"}) {
        setenv("TZ", tz, 1);
        tzset();
        ExpectComputerZoneIsTheSystemsClock(tz);
        SeriesZone zone;
        ComputerZone(zone);
        EXPECT_EQ(zone.name, std::string(tz[0] == ':' ? tz + 1 : tz));
    }
    if (old) {
        setenv("TZ", saved.c_str(), 1);
    } else {
        unsetenv("TZ");
    }
    tzset();
#endif
}

}  // namespace
}  // namespace tabrino
