// The window's menu "重复" and the companion's --repeat: what a choice makes
// of a schedule, a series that has moved on among them.
#include <gtest/gtest.h>

#include <string>

#include "recurrence.h"
#include "repeat_presets.h"
#include "time_text.h"

namespace tabrino {
namespace {

using recurrence::Preset;

DateTime At(int y, int mo, int d, int h = 0, int mi = 0) {
    DateTime t;
    EXPECT_TRUE(DateTime::FromParts(y, mo, d, h, mi, 0, t));
    return t;
}

std::string Preset_(Preset p, DateTime start) {
    recurrence::Series s;
    EXPECT_TRUE(recurrence::PresetSeries(p, start, s));
    return recurrence::FormatSeries(s);
}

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
        std::string time = "unchanged", rule = "unchanged";
        EXPECT_FALSE(recurrence::ChooseRepeat(c.preset, c.time, c.stored, time, rule)) << c.what;
        EXPECT_EQ(time, "unchanged") << c.what;
        EXPECT_EQ(rule, "unchanged") << c.what;
    }
}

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
        EXPECT_EQ(recurrence::PresetOf(rule), c.preset) << c.what;
    }
}

// The 29th of February stays the 29th in leap years once the series is
// chosen again: the check moves it from 28 February 2029 to 29 February 2032.
TEST(RepeatChoiceTest, AYearlySeriesKeepsItsLeapDay) {
    recurrence::Series s;
    std::string error;
    ASSERT_TRUE(recurrence::ParseSeries(Preset_(Preset::kYearly, At(2028, 2, 29, 9)), s, error));
    DateTime next;
    ASSERT_TRUE(recurrence::NextOccurrence(s, At(2031, 3, 1), false, next));
    EXPECT_EQ(next, At(2032, 2, 29, 9));
}

}  // namespace
}  // namespace tabrino
