/*
 * Checks the time text functions through tables of inputs and expected results: dates and seconds,
 * formatted and composed texts, full-width folding, parsing and the test for being due. Several
 * tests follow the path a reminder takes, where a composed or snoozed text goes to ParseTimeText
 * and the parsed time goes to IsDue with a clock. An unreadable text comes back as
 * EarliestDateTime(), so it counts as due instead of being lost. Expected texts are compared
 * exactly, so a change in wording or padding fails here.
 */
#include "time_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tabrino {
namespace {

// Uses EXPECT_TRUE because gtest's ASSERT macros need a function returning void. A refused date
// therefore marks the test as failed, but t is still returned and the caller runs on.
DateTime At(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    DateTime t;
    EXPECT_TRUE(DateTime::FromParts(y, mo, d, h, mi, s, t)) << y << "-" << mo << "-" << d;
    return t;
}

TEST(DateTimeTest, PartsRoundTripAcrossTheRange) {
    struct Case {
        int y, mo, d, h, mi, s;
    };
    // The rows sit on calendar edges: both ends of the range, 29 February in 400 and 2000 (leap
    // years, being multiples of 400), and 1 March 1900, which directly follows 28 February.
    const Case cases[] = {
        {100, 1, 1, 0, 0, 0},    {100, 2, 28, 12, 0, 0},     {400, 2, 29, 1, 2, 3},
        {1899, 12, 30, 0, 0, 0}, {1900, 3, 1, 0, 0, 0},      {2000, 2, 29, 23, 59, 59},
        {2010, 1, 22, 9, 30, 0}, {2024, 12, 31, 23, 59, 59}, {9999, 12, 31, 23, 59, 59},
    };
    for (const Case& c : cases) {
        const DateTime t = At(c.y, c.mo, c.d, c.h, c.mi, c.s);
        EXPECT_EQ(t.Year(), c.y);
        EXPECT_EQ(t.Month(), c.mo);
        EXPECT_EQ(t.Day(), c.d);
        EXPECT_EQ(t.Hour(), c.h);
        EXPECT_EQ(t.Minute(), c.mi);
        EXPECT_EQ(t.Second(), c.s);
    }
    // Consecutive days are exactly 86400 s apart, also across leap days and
    // century boundaries.
    EXPECT_EQ(At(2000, 3, 1).Seconds() - At(2000, 2, 29).Seconds(), 86400);
    // 1900 is divisible by 100 but not by 400, so no 29 February lies between these two dates;
    // 2000 does have one, hence the 366 days below.
    EXPECT_EQ(At(1900, 3, 1).Seconds() - At(1900, 2, 28).Seconds(), 86400);
    EXPECT_EQ(At(2001, 1, 1).Seconds() - At(2000, 1, 1).Seconds(), 366 * 86400);
    // The OLE Automation date range spans 3615899 days.
    EXPECT_EQ(At(9999, 12, 31).Seconds() - At(100, 1, 1).Seconds(), 3615899LL * 86400);
    // 30 December 1899 is day zero of OLE Automation dates. 657434 days lie before it and 2958465
    // after it up to 31 December 9999, which adds up to the 3615899 above.
    EXPECT_EQ(At(1899, 12, 30).Seconds() - At(100, 1, 1).Seconds(), 657434LL * 86400);
}

TEST(DateTimeTest, RejectsPartsOutOfRange) {
    DateTime t;
    // The dates lie one step past a limit: a year either side of the range, a 29th in a common
    // February, a 31st in April. Hour 24 is refused too, not rolled over to the next midnight.
    EXPECT_FALSE(DateTime::FromParts(99, 12, 31, 0, 0, 0, t));
    EXPECT_FALSE(DateTime::FromParts(10000, 1, 1, 0, 0, 0, t));
    EXPECT_FALSE(DateTime::FromParts(1900, 2, 29, 0, 0, 0, t));
    EXPECT_FALSE(DateTime::FromParts(2010, 4, 31, 0, 0, 0, t));
    EXPECT_FALSE(DateTime::FromParts(2010, 1, 1, 24, 0, 0, t));
    EXPECT_EQ(EarliestDateTime(), At(100, 1, 1));
}

TEST(FormatDateTimeTest, ShortensTheTimeOfDay) {
    struct Case {
        DateTime t;
        const char* text;
    };
    // Trailing zero units are left out, so midnight shows the date alone. A zero minute stays when
    // seconds follow it, as in 9时0分7秒; without it the seconds would come right after the hour.
    const Case cases[] = {
        {At(2010, 1, 22), "2010年1月22日"},
        {At(2010, 1, 22, 9), "2010年1月22日9时"},
        {At(2010, 1, 22, 9, 5), "2010年1月22日9时5分"},
        {At(2010, 1, 22, 9, 0, 7), "2010年1月22日9时0分7秒"},
        {At(2010, 12, 31, 23, 59, 59), "2010年12月31日23时59分59秒"},
        {At(100, 1, 1), "100年1月1日"},
        // Values outside the range are clamped to its ends.
        {DateTime::FromSeconds(-1), "100年1月1日"},
        {DateTime::FromSeconds(INT64_MAX), "9999年12月31日23时59分59秒"},
    };
    for (const Case& c : cases) EXPECT_EQ(FormatDateTime(c.t), c.text);
}

TEST(DateTimeTest, FromSecondsClampsToTheRange) {
    // One second below the start and the lowest 64-bit value must give the same result, so the
    // clamp may not depend on how far outside the input lies.
    EXPECT_EQ(DateTime::FromSeconds(DateTime::kMinSeconds - 1), EarliestDateTime());
    EXPECT_EQ(DateTime::FromSeconds(INT64_MIN), EarliestDateTime());
    EXPECT_EQ(DateTime::FromSeconds(DateTime::kMinSeconds).Seconds(), DateTime::kMinSeconds);
    EXPECT_EQ(DateTime::FromSeconds(DateTime::kMaxSeconds + 1).Seconds(), DateTime::kMaxSeconds);
    // kMaxSeconds is itself a valid time, the last second of a minute, and not one past the end.
    EXPECT_EQ(DateTime::FromSeconds(DateTime::kMaxSeconds).Second(), 59);
}

TEST(ComposeTimeTextTest, KeepsOnlyTheDateOfTheDateBox) {
    struct Case {
        DateTime box;
        const char* typed;
        const char* text;
    };
    // The typed part is copied unchecked between the box's date and a fixed 00秒. With 9:30 that
    // gives 9:3000秒, which the parser has to split again; a box holding 14:05:33 adds nothing but
    // its date.
    const Case cases[] = {
        {At(2010, 1, 22), "9时30分", "2010年1月22日9时30分00秒"},
        {At(2010, 1, 22, 14, 5, 33), "9时30分", "2010年1月22日9时30分00秒"},
        {At(2010, 1, 22, 0, 0, 1), "9:30", "2010年1月22日9:3000秒"},
        {At(2010, 1, 22), " 9时", "2010年1月22日 9时00秒"},
        {At(2010, 1, 22), "abc", "2010年1月22日abc00秒"},
        {At(2010, 1, 22), "", "2010年1月22日00秒"},
    };
    // Composing and taking apart must undo each other for unreadable or empty input as well, so
    // that editing shows exactly what was typed.
    for (const Case& c : cases) {
        EXPECT_EQ(ComposeTimeText(c.box, c.typed), c.text);
        // The edit dialog gives the time box back what was typed.
        EXPECT_EQ(TypedTimeOfDay(c.text), c.typed) << c.text;
    }
    // Texts the window did not compose: a snoozed one's seconds stay, one
    // without a date has no time of day to give.
    EXPECT_EQ(TypedTimeOfDay("2027年1月8日9时30分17秒"), "9时30分17秒");
    EXPECT_EQ(TypedTimeOfDay("9:30"), "");
}

TEST(SnoozeTimeTextTest, ParsesBackToTheTimeItWasMeantFor) {
    struct Case {
        DateTime now;
        int minutes;
        const char* text;
        DateTime meant;
    };
    // The seconds of now are kept and 00秒 still follows, so 9:30:17 plus 15 minutes ends in
    // 17秒00秒. The minute is written even when zero: 8时0分00秒, where FormatDateTime would stop at
    // 8时.
    const Case cases[] = {
        {At(2010, 1, 22, 9, 30), 5, "2010年1月22日9时35分00秒", At(2010, 1, 22, 9, 35)},
        {At(2010, 1, 22, 9, 30, 17), 15, "2010年1月22日9时45分17秒00秒",
         At(2010, 1, 22, 9, 45, 17)},
        // across midnight, a month's end, a year's end
        {At(2010, 1, 22, 23, 58, 30), 5, "2010年1月23日0时3分30秒00秒", At(2010, 1, 23, 0, 3, 30)},
        {At(2010, 1, 31, 23, 30), 60, "2010年2月1日0时30分00秒", At(2010, 2, 1, 0, 30)},
        {At(2010, 12, 31, 23, 59, 59), 5, "2011年1月1日0时4分59秒00秒", At(2011, 1, 1, 0, 4, 59)},
        // the end of February in common and leap years
        {At(2010, 2, 28, 8), 24 * 60, "2010年3月1日8时0分00秒", At(2010, 3, 1, 8)},
        {At(2012, 2, 28, 8), 24 * 60, "2012年2月29日8时0分00秒", At(2012, 2, 29, 8)},
        {At(2012, 2, 29, 23, 50), 15, "2012年3月1日0时5分00秒", At(2012, 3, 1, 0, 5)},
    };
    for (const Case& c : cases) {
        const std::string text = SnoozeTimeText(c.now, c.minutes);
        EXPECT_EQ(text, c.text);
        // This holds only because the parser takes the first seconds it finds and ignores what
        // follows them.
        EXPECT_EQ(ParseTimeText(text), c.meant) << text;
    }
}

// The clock's seconds are dropped, not rounded: 23:59:30 gives 23时59分. The minute is always
// written, unlike in FormatDateTime.
TEST(DefaultTimeOfDayTextTest, HasNoLeadingZeros) {
    EXPECT_EQ(DefaultTimeOfDayText(At(2010, 1, 22, 0, 5)), "0时5分");
    EXPECT_EQ(DefaultTimeOfDayText(At(2010, 1, 22, 23, 59, 30)), "23时59分");
    EXPECT_EQ(DefaultTimeOfDayText(At(2010, 1, 22, 9, 0)), "9时0分");
}

TEST(FoldFullWidthTest, MapsFullWidthFormsToAscii) {
    // In the A3 row the ASCII code is the second byte less 0x80: A3BA gives 3A, the colon, and
    // A3A1 gives 21, the exclamation mark.
    EXPECT_EQ(FoldFullWidth("９：３０"), "9:30");
    EXPECT_EQ(FoldFullWidth("２０１０／１－２２．"), "2010/1-22.");
    EXPECT_EQ(FoldFullWidth("　～☆★"), " ~**");
    EXPECT_EQ(FoldFullWidth("年月日时分秒"), "年月日时分秒");
    EXPECT_EQ(FoldFullWidth(std::string("9\xC4", 2)), "9");  // lead byte cut off
    // The ends of the full-width range fold; the codes just outside it do not.
    EXPECT_EQ(FoldFullWidth("\xA3\xA1\xA3\xFE"), "!~");
    EXPECT_EQ(FoldFullWidth("\xA3\xA0\xA3\xFF"), "\xA3\xA0\xA3\xFF");
    // Every full-width character the parser reads, from "－" (A3AD) to "：" (A3BA).
    EXPECT_EQ(FoldFullWidth("\xA3\xAD\xA3\xAE\xA3\xAF\xA3\xB0\xA3\xB9\xA3\xBA"), "-./09:");
    EXPECT_EQ(FoldFullWidth(""), "");
}

TEST(ParseTimeTextTest, ReadsWhatUsersType) {
    struct Case {
        std::string text;
        bool parses;
        // The defaults let a row that does not parse stop after false; its parts are never read.
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    };
    // Minutes take at most two digits, so 9:3000秒 reads as 30 minutes and 00 seconds, and 9时500秒
    // as 50 minutes and 0 seconds. Text after a closing 秒 is ignored, but an x straight after the
    // second's digits makes the whole text unreadable.
    const Case cases[] = {
        // Composed from the date box and a typed time of day.
        {"2010年1月22日9时30分00秒", true, 2010, 1, 22, 9, 30, 0},
        {"2010年1月22日9:3000秒", true, 2010, 1, 22, 9, 30, 0},
        {"2010年1月22日９：３０00秒", true, 2010, 1, 22, 9, 30, 0},
        {"2010年1月22日9时00秒", true, 2010, 1, 22, 9, 0, 0},
        {"2010年1月22日9时500秒", true, 2010, 1, 22, 9, 50, 0},
        {"2010年1月22日9时30分15秒00秒", true, 2010, 1, 22, 9, 30, 15},
        {"２０１０年１月２２日９时３０分００秒", true, 2010, 1, 22, 9, 30, 0},
        {"2010年1月22日", true, 2010, 1, 22, 0, 0, 0},
        {"2010-1-22 9:30", true, 2010, 1, 22, 9, 30, 0},
        {"2010/01/22 09:30:45", true, 2010, 1, 22, 9, 30, 45},
        {"2010.1.22.23.59.59", true, 2010, 1, 22, 23, 59, 59},
        {"2012年2月29日", true, 2012, 2, 29, 0, 0, 0},
        {"2000年2月29日", true, 2000, 2, 29, 0, 0, 0},
        {"100年1月1日", true, 100, 1, 1, 0, 0, 0},
        {"9999年12月31日23时59分00秒", true, 9999, 12, 31, 23, 59, 0},
        // A cut left a lead byte at the end: read as if it were not there.
        {std::string("2010年1月22日9时30分00") + "\xC3", true, 2010, 1, 22, 9, 30, 0},
        // Unreadable: due at once.
        {"2010年1月22日93000秒", false},
        {"2010年1月22日25时00秒", false},
        {"2010年1月22日9时60分00秒", false},
        {"2010年1月22日abc00秒", false},
        {"2010年1月22日 9时30分00秒", false},
        {"2010年1月22日9时30分00秒x", true, 2010, 1, 22, 9, 30, 0},
        {"2010年1月22日9时30分00x", false},
        {"10年1月22日", false},
        {"2010年2月30日", false},
        {"2010年0月1日", false},
        {"1900年2月29日", false},
        {"2100年2月29日", false},
        {"99年12月31日", false},
        {"10000年1月1日", false},              // five digits: beyond the range
        {"2010年1月22日9 时30分00秒", false},  // a space after the hour
        {"２０１０－１－２２　９：３０", true, 2010, 1, 22, 9, 30, 0},
        {"", false},
        {"　", false},
        {std::string("\xC3"), false},
    };
    for (const Case& c : cases) {
        const DateTime t = ParseTimeText(c.text);
        if (c.parses) {
            EXPECT_EQ(t, At(c.y, c.mo, c.d, c.h, c.mi, c.s)) << FormatDateTime(t);
        } else {
            // There is no separate error result. The valid text 100年1月1日 gives this same value, so
            // a caller cannot tell the two apart.
            EXPECT_EQ(t, EarliestDateTime()) << FormatDateTime(t);
        }
    }
}

TEST(ParseTimeTextTest, ReadsBackEveryFormattedValue) {
    for (const DateTime t : {At(2010, 1, 22), At(2010, 1, 22, 9), At(2010, 1, 22, 9, 5),
                             At(2010, 1, 22, 9, 0, 7), At(1999, 12, 31, 23, 59, 59)}) {
        // Units the formatter leaves out must be read as zero, or short forms such as 9时 would not
        // come back unchanged.
        EXPECT_EQ(ParseTimeText(FormatDateTime(t)), t);
    }
}

TEST(TimeDifferenceTest, GivesOneSecondOfGraceBeforeDue) {
    const DateTime now = At(2010, 1, 22, 9, 30, 2);
    struct Case {
        DateTime t;
        std::int64_t diff;
        bool due;
    };
    // A time already past gets one second added to its difference: two seconds late gives -1, one
    // second late gives 0, and 9:29:02 against 9:30:02 gives -59. Due means below zero. Future
    // times get no such second, hence the plain 60.
    const Case cases[] = {
        {now, 0, false},
        {At(2010, 1, 22, 9, 30, 1), 0, false},
        {At(2010, 1, 22, 9, 30, 0), -1, true},
        {At(2010, 1, 22, 9, 31, 2), 60, false},
        {At(2010, 1, 22, 9, 29, 2), -59, true},
        // Centuries apart: nothing wraps.
        {At(9999, 12, 31, 23, 59, 59), At(9999, 12, 31, 23, 59, 59).Seconds() - now.Seconds(),
         false},
        {EarliestDateTime(), EarliestDateTime().Seconds() - now.Seconds() + 1, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TimeDifferenceSeconds(c.t, now), c.diff) << FormatDateTime(c.t);
        EXPECT_EQ(IsDue(c.t, now), c.due) << FormatDateTime(c.t);
    }
    // From the far end of the range looking back to its start.
    const DateTime last = At(9999, 12, 31, 23, 59, 59);
    EXPECT_EQ(TimeDifferenceSeconds(EarliestDateTime(), last), -(3615899LL * 86400 + 86399) + 1);
    EXPECT_EQ(TimeDifferenceSeconds(last, EarliestDateTime()), 3615899LL * 86400 + 86399);
}

TEST(TimeTextTest, ScheduleBecomesDueTwoSecondsAfterItsTime) {
    // The box's 8:00 is dropped and the typed 9:30 gets zero seconds, so the schedule stands at
    // 9:30:00 and the grace second covers 9:30:01.
    const std::string text = ComposeTimeText(At(2010, 1, 22, 8), "9时30分");
    const DateTime t = ParseTimeText(text);
    EXPECT_FALSE(IsDue(t, At(2010, 1, 22, 9, 30, 1)));
    EXPECT_TRUE(IsDue(t, At(2010, 1, 22, 9, 30, 2)));
    // Unreadable typed text is due against any clock.
    EXPECT_TRUE(
        IsDue(ParseTimeText(ComposeTimeText(At(2010, 1, 22), "abc")), At(100, 1, 1, 0, 0, 2)));
}

}  // namespace
}  // namespace tabrino
