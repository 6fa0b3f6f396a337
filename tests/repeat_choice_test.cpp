// The window's menu "重复" and the companion's --repeat: what a choice makes
// of a schedule, a series that has moved on among them.
#include <gtest/gtest.h>

#include <string>

#include "recurrence.h"
#include "repeat_presets.h"
#include "schedule_fields.h"
#include "time_text.h"

namespace tabrino {
namespace {

using recurrence::Preset;

// A date that FromParts refuses is recorded as a failure, but the test goes on with the default
// DateTime, so look at this failure before the ones after it. Seconds are fixed at 0, which
// matches the 00秒 in the time texts below.
DateTime At(int y, int mo, int d, int h = 0, int mi = 0) {
    DateTime t;
    EXPECT_TRUE(DateTime::FromParts(y, mo, d, h, mi, 0, t));
    return t;
}

// Gives the rule text a preset has when its series begins at start. Expected values are built by
// PresetSeries and FormatSeries themselves, so these tests compare which start and preset were
// used and don't pin the text format.
std::string Preset_(Preset p, DateTime start) {
    recurrence::Series s;
    EXPECT_TRUE(recurrence::PresetSeries(p, start, s));
    return recurrence::FormatSeries(s);
}

// ChooseRepeat has to judge the current repeat from the stored rule. Built from the time text
// instead, 每月 at 28 February would look like a series of the 28th and replace the one that began
// on 31 January.
TEST(RepeatChoiceTest, ChoosingTheCurrentRepeatChangesNothing) {
    // Series that the check has moved on past a short month or a leap day:
    // the time text no longer has the series' day, the series still has it.
    struct Case {
        const char* what;
        Preset preset;
        std::string stored;
        std::string time;
    };
    const Case cases[] = {
        {"每月 from the 31st, after February", Preset::kMonthly,
         Preset_(Preset::kMonthly, At(2027, 1, 31, 9)), "2027年2月28日9时0分00秒"},
        {"每年 from 29 February, in a common year", Preset::kYearly,
         Preset_(Preset::kYearly, At(2028, 2, 29, 9)), "2029年2月28日9时0分00秒"},
        {"不重复 on a schedule without a series", Preset::kNone, "", "2027年3月1日9时0分00秒"},
    };
    for (const Case& c : cases) {
        // The marker text shows that a false return leaves both outputs alone; with empty strings,
        // a rule wrongly cleared would go unnoticed.
        std::string time = "unchanged", rule = "unchanged";
        EXPECT_FALSE(recurrence::ChooseRepeat(c.preset, c.time, c.stored, time, rule)) << c.what;
        EXPECT_EQ(time, "unchanged") << c.what;
        EXPECT_EQ(rule, "unchanged") << c.what;
    }
}

// The new rule begins at the stored series' first time, while the new due time is that rule's
// first one not before the time already reached. Without a stored series, the time text itself is
// the start.
TEST(RepeatChoiceTest, AnotherChoiceStartsFromTheSeriesOwnFirstTime) {
    struct Case {
        const char* what;
        Preset preset;
        std::string stored;
        std::string time;
        std::string newTime;
        std::string newRule;
    };
    const std::string monthly31 = Preset_(Preset::kMonthly, At(2027, 1, 31, 9));
    // From 31 January 2027 with 28 February reached, 每年 is next due on 31 January 2028, since this
    // year's day has passed. 每天 also falls on 28 February, so its time stays. The rule still
    // begins on 31 January in both.
    const Case cases[] = {
        {"每月 from the 31st to 每年: the 31st of January", Preset::kYearly, monthly31,
         "2027年2月28日9时0分00秒", "2028年1月31日9时0分00秒",
         Preset_(Preset::kYearly, At(2027, 1, 31, 9))},
        {"每月 from the 31st to 每天: from where it has got to", Preset::kDaily, monthly31,
         "2027年2月28日9时0分00秒", "2027年2月28日9时0分00秒",
         Preset_(Preset::kDaily, At(2027, 1, 31, 9))},
        {"每年 from 29 February to 每月: the month's last day in February", Preset::kMonthly,
         Preset_(Preset::kYearly, At(2028, 2, 29, 9)), "2029年2月28日9时0分00秒",
         "2029年2月28日9时0分00秒", Preset_(Preset::kMonthly, At(2028, 2, 29, 9))},
        {"每月 to 不重复: the time it has got to, no series", Preset::kNone, monthly31,
         "2027年2月28日9时0分00秒", "2027年2月28日9时0分00秒", ""},
        // 19 December 2026 is a Saturday: the series begins on the Monday.
        {"工作日 on a Saturday schedule", Preset::kWorkdays, "", "2026年12月19日9时30分00秒",
         "2026年12月21日9时30分00秒", Preset_(Preset::kWorkdays, At(2026, 12, 21, 9, 30))},
        {"每周 on a schedule without a series", Preset::kWeekly, "", "2026年12月19日9时30分00秒",
         "2026年12月19日9时30分00秒", Preset_(Preset::kWeekly, At(2026, 12, 19, 9, 30))},
    };
    for (const Case& c : cases) {
        std::string time, rule;
        ASSERT_TRUE(recurrence::ChooseRepeat(c.preset, c.time, c.stored, time, rule)) << c.what;
        EXPECT_EQ(time, c.newTime) << c.what;
        EXPECT_EQ(rule, c.newRule) << c.what;
        // The rule must also be recognised as the preset just chosen, or choosing it again would
        // count as a change. For 不重复 this means that an empty rule reads as kNone.
        EXPECT_EQ(recurrence::PresetOf(rule), c.preset) << c.what;
    }
}

// The 29th of February stays the 29th in leap years once the series is
// chosen again: the check moves it from 28 February 2029 to 29 February 2032.
TEST(RepeatChoiceTest, AYearlySeriesKeepsItsLeapDay) {
    recurrence::Series s;
    std::string error;
    // The series passes through its text and back, so the 29th has to survive both FormatSeries
    // and ParseSeries.
    ASSERT_TRUE(recurrence::ParseSeries(Preset_(Preset::kYearly, At(2028, 2, 29, 9)), s, error));
    DateTime next;
    // The search starts after February 2031, so the next yearly date lies in 2032, a leap year. A
    // series that had slipped to the 28th would give 28 February here.
    ASSERT_TRUE(recurrence::NextOccurrence(s, At(2031, 3, 1), false, next));
    EXPECT_EQ(next, At(2032, 2, 29, 9));
}

// The edit dialog's repeat: what a new time and the repeat chosen make of
// a schedule's series.
TEST(RepeatChoiceTest, AnEditMovesTheSeriesOrStartsANewOne) {
    // The user's clock for all the cases: eight hours ahead of UTC, without summer time. A series
    // with a zone runs on its own clock and is turned into this one: 09:00 in Berlin in January is
    // 08:00 UTC and 16:00 here.
    const recurrence::UtcToLocal shanghai = [](DateTime utc, DateTime& local) {
        local = DateTime::FromSeconds(utc.Seconds() + 8 * 3600);
        return true;
    };
    const std::string weeklyTue = Preset_(Preset::kWeekly, At(2027, 1, 5, 9, 30));
    const std::string monthly31 = Preset_(Preset::kMonthly, At(2027, 1, 31, 9));
    // Tuesdays and Thursdays at 9:30 up to 2 March 2027, without Tuesday 12 January. The end and
    // the exclusion carry a time of day, so they only fit the series while they move with its
    // start.
    const std::string custom =
        "20270105T093000 FREQ=WEEKLY;UNTIL=20270302T093000;BYDAY=TU,TH EXDATE=20270112T093000";
    const std::string berlin = "<+01>-1<+02>,M3.5.0,M10.5.0/3 Europe/Berlin";
    // The schedule before the edit is oldTime, stored and zone; newTime is what the dialog gives.
    // The last three are the expected results, with zone_ spelt apart from the zone that goes in.
    struct Case {
        const char* what;
        Preset chosen;
        std::string oldTime, stored, zone, newTime;
        std::string time, rule, zone_;
    };
    // With kCustom the stored rule is kept and fitted to the new time. A changed time of day
    // shifts its start, UNTIL and EXDATE together; left at 9:30, the exclusion would miss a 10:00
    // occurrence and the end would drop 2 March. A new date leaves the custom rule alone: from
    // Sunday 10 January, Tuesday the 12th is excluded, so Thursday the 14th is due. A plain weekly
    // series moved to a Wednesday starts anew there instead.
    const Case cases[] = {
        {"a new time of day keeps the weekly series, at the new time", Preset::kCustom,
         "2027年1月12日9时30分00秒", weeklyTue, "", "2027年1月12日14时0分00秒",
         "2027年1月12日14时0分00秒", Preset_(Preset::kWeekly, At(2027, 1, 5, 14)), ""},
        {"the 每月 of the 31st, only its time changed after February, keeps its day",
         Preset::kMonthly, "2027年2月28日9时0分00秒", monthly31, "", "2027年2月28日8时0分00秒",
         "2027年2月28日8时0分00秒", Preset_(Preset::kMonthly, At(2027, 1, 31, 8)), ""},
        {"每周 moved to a Wednesday is weekly on Wednesdays", Preset::kCustom,
         "2027年1月12日9时30分00秒", weeklyTue, "", "2027年1月13日9时30分00秒",
         "2027年1月13日9时30分00秒", Preset_(Preset::kWeekly, At(2027, 1, 13, 9, 30)), ""},
        {"a custom rule moves whole, its exclusion and end with it", Preset::kCustom,
         "2027年1月7日9时30分00秒", custom, "", "2027年1月7日10时0分00秒",
         "2027年1月7日10时0分00秒",
         "20270105T100000 FREQ=WEEKLY;UNTIL=20270302T100000;BYDAY=TU,TH EXDATE=20270112T100000",
         ""},
        {"a custom rule given another date is due at its first time from there", Preset::kCustom,
         "2027年1月7日9时30分00秒", custom, "", "2027年1月10日9时30分00秒",
         "2027年1月14日9时30分00秒", custom, ""},
        {"a zoned series keeps its zone and its clock", Preset::kCustom, "2027年1月5日16时0分00秒",
         "20270105T090000 FREQ=WEEKLY;BYDAY=TU", berlin, "2027年1月5日17时0分00秒",
         "2027年1月5日17时0分00秒", "20270105T100000 FREQ=WEEKLY;BYDAY=TU", berlin},
        {"another preset starts from the new time", Preset::kDaily, "2027年1月12日9时30分00秒",
         weeklyTue, "", "2027年1月20日7时0分00秒", "2027年1月20日7时0分00秒",
         Preset_(Preset::kDaily, At(2027, 1, 20, 7)), ""},
        {"工作日 from a Saturday begins on the Monday", Preset::kWorkdays,
         "2027年1月12日9时30分00秒", "", "", "2027年1月16日8时0分00秒", "2027年1月18日8时0分00秒",
         Preset_(Preset::kWorkdays, At(2027, 1, 18, 8)), ""},
        {"不重复 keeps the new time only", Preset::kNone, "2027年1月7日9时30分00秒", custom, berlin,
         "2027年1月8日9时0分00秒", "2027年1月8日9时0分00秒", "", ""},
        {"only the name changed: all as it was", Preset::kCustom, "2027年1月5日16时0分00秒",
         "20270105T090000 FREQ=WEEKLY;BYDAY=TU", berlin, "2027年1月5日16时0分00秒",
         "2027年1月5日16时0分00秒", "20270105T090000 FREQ=WEEKLY;BYDAY=TU", berlin},
    };
    for (const Case& c : cases) {
        // Fresh strings for each case, so that a rule or zone left over from the one before cannot
        // pass for a result.
        std::string time, rule, zone;
        ASSERT_TRUE(recurrence::EditRepeat(c.chosen, c.oldTime, c.stored, c.zone, c.newTime,
                                           shanghai, time, rule, zone))
            << c.what;
        EXPECT_EQ(time, c.time) << c.what;
        EXPECT_EQ(rule, c.rule) << c.what;
        // The zone goes with the rule: kept for a zoned series even when only its time changes,
        // and emptied by 不重复, which has no series left to need it.
        EXPECT_EQ(zone, c.zone_) << c.what;
    }
    // A series that has ended by the new date has no time to be due at.
    std::string time, rule, zone;
    // The rule's last time is 2 March 2027, so nothing is left from 10 March on and the edit is
    // refused rather than given a time in the past.
    EXPECT_FALSE(recurrence::EditRepeat(Preset::kCustom, "2027年1月7日9时30分00秒", custom, "",
                                        "2027年3月10日9时30分00秒", shanghai, time, rule, zone));
}

// 添加 and 修改… check what was typed alike: the same problem, the same
// words, the same field to go back to, for the same fields.
TEST(ScheduleFieldsTest, AddAndEditCheckTheFieldsAlike) {
    const DateTime day = At(2027, 1, 8);
    struct Case {
        TypedFields fields;
        FieldProblem problem;
        bool inName;
    };
    const Case cases[] = {
        {{"", false, day, "9:30", true}, FieldProblem::kNameUnsavable, true},
        {{"", true, day, "9:30", true}, FieldProblem::kNameMissing, true},
        {{"开会", true, day, "", false}, FieldProblem::kTimeUnsavable, false},
        {{"开会", true, day, "", true}, FieldProblem::kTimeMissing, false},
        {{"", false, day, "", false}, FieldProblem::kNameUnsavable, true},
    };
    const Schedule key("开会", "2027年1月5日9时30分00秒", "", "uid-1");
    const recurrence::UtcToLocal UtcToLocal = [](DateTime utc, DateTime& local) {
        local = DateTime::FromSeconds(utc.Seconds() + 8 * 3600);
        return true;
    };
    for (const Case& c : cases) {
        Schedule out("unchanged", "");
        EXPECT_EQ(NewScheduleFrom(c.fields, out), c.problem);
        EXPECT_EQ(EditedSchedule(key, "9:30", c.fields, Preset::kNone, UtcToLocal, out), c.problem);
        EXPECT_EQ(out.name, "unchanged");
        EXPECT_EQ(ProblemInName(c.problem), c.inName);
        EXPECT_NE(std::string(FieldProblemWords(c.problem)), "");
    }
    EXPECT_EQ(std::string(FieldProblemWords(FieldProblem::kNameMissing)), "请输入日程名称！");

    // Fields that make a schedule: 添加 takes the time as typed.
    Schedule added;
    ASSERT_EQ(NewScheduleFrom({"开会", true, day, "9:30", true}, added), FieldProblem::kNone);
    EXPECT_EQ(added.name, "开会");
    EXPECT_EQ(ParseTimeText(added.time), At(2027, 1, 8, 9, 30));
    // 修改… keeps the identity, and the time text while the moment is the
    // one it had; a time that does not read is missing there.
    Schedule edited;
    ASSERT_EQ(EditedSchedule(key, "9:30", {"开会（改）", true, At(2027, 1, 5), "9:30", true},
                             Preset::kNone, UtcToLocal, edited),
              FieldProblem::kNone);
    EXPECT_EQ(edited.uid, "uid-1");
    EXPECT_EQ(edited.name, "开会（改）");
    EXPECT_EQ(edited.time, key.time);
    EXPECT_EQ(EditedSchedule(key, "9:30", {"开会", true, day, "午饭后", true}, Preset::kNone,
                             UtcToLocal, edited),
              FieldProblem::kTimeMissing);
    // A daily series that ended before the new day has no time left there.
    Schedule series = key;
    series.rule = "20270105T093000 FREQ=DAILY;COUNT=2";
    series.time = "2027年1月6日9时30分00秒";
    EXPECT_EQ(EditedSchedule(series, "9:30", {"开会", true, At(2027, 2, 1), "9:30", true},
                             Preset::kCustom, UtcToLocal, edited),
              FieldProblem::kSeriesEnds);
}

}  // namespace
}  // namespace tabrino
