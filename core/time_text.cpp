/*
 * Turns reminder times into GBK text and back, and tells from two times whether a reminder is due
 * or late. Composing joins a formatted date, the time of day as typed and a closing "00秒"; parsing
 * folds full-width characters first, then reads six numbers from left to right with optional
 * separators between them. The Chinese literals have to compile to two-byte GBK, because the
 * parser compares and skips them as two bytes.
 */
#include "time_text.h"

#include "civil_date.h"
#include "code_page.h"

namespace tabrino {
namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Reads up to width ASCII digits at text[pos]; none read gives 0.
int ReadNumber(const std::string& text, std::size_t& pos, int width) {
    int value = 0;
    for (int n = 0; n < width && pos < text.size() && IsDigit(text[pos]); ++n, ++pos) {
        value = value * 10 + (text[pos] - '0');
    }
    return value;
}

// Skips one separator when it is exactly the next character.
void SkipSeparator(const std::string& text, std::size_t& pos, const char* ascii, const char* cjk) {
    if (pos >= text.size()) return;
    for (const char* a = ascii; *a != '\0'; ++a) {
        if (text[pos] == *a) {
            ++pos;
            return;
        }
    }
    if (text.compare(pos, 2, cjk) == 0) pos += 2;
}

}  // namespace

const std::int64_t DateTime::kMinSeconds = DaysFromCivil(100, 1, 1) * 86400;
const std::int64_t DateTime::kMaxSeconds = DaysFromCivil(9999, 12, 31) * 86400 + 86399;

bool DateTime::FromParts(int year, int month, int day, int hour, int minute, int second,
                         DateTime& out) {
    // The month is checked before DaysInMonth is asked about it, and out is left alone on failure.
    if (year < 100 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour > 23 || minute < 0 || minute > 59 ||
        second < 0 || second > 59) {
        return false;
    }
    out = DateTime(DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second);
    return true;
}

DateTime DateTime::FromSeconds(std::int64_t seconds) {
    if (seconds < kMinSeconds) return DateTime(kMinSeconds);
    if (seconds > kMaxSeconds) return DateTime(kMaxSeconds);
    return DateTime(seconds);
}

void DateTime::Civil(int& year, int& month, int& day) const {
    CivilFromDays(seconds_ / 86400, year, month, day);
}

int DateTime::Year() const {
    int y, m, d;
    Civil(y, m, d);
    return y;
}

int DateTime::Month() const {
    int y, m, d;
    Civil(y, m, d);
    return m;
}

int DateTime::Day() const {
    int y, m, d;
    Civil(y, m, d);
    return d;
}

// IsDue holds for this value at any present-day clock time, so a text that does not parse compares
// as long past.
DateTime EarliestDateTime() {
    return DateTime::FromSeconds(DateTime::kMinSeconds);
}

std::string Padded(long value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    // width counts digits only and the sign comes on top: Padded(-5, 2) gives "-05".
    if (static_cast<int>(digits.size()) < width) {
        digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    }
    return value < 0 ? "-" + digits : digits;
}

std::string FormatDateTime(DateTime value) {
    // A default-constructed DateTime holds 0, which lies below kMinSeconds; clamping first makes
    // it print as 100年1月1日.
    const DateTime v = DateTime::FromSeconds(value.Seconds());
    int y, m, d;
    CivilFromDays(v.Seconds() / 86400, y, m, d);
    std::string out = Padded(y) + "年" + Padded(m) + "月" + Padded(d) + "日";
    // Zero units are dropped from the small end only: 9:00:05 keeps its zero minute as 9时0分5秒,
    // while 9:00:00 is just 9时.
    if (v.Second() != 0) {
        out += Padded(v.Hour()) + "时" + Padded(v.Minute()) + "分" + Padded(v.Second()) + "秒";
    } else if (v.Minute() != 0) {
        out += Padded(v.Hour()) + "时" + Padded(v.Minute()) + "分";
    } else if (v.Hour() != 0) {
        out += Padded(v.Hour()) + "时";
    }
    return out;
}

std::string ComposeTimeText(DateTime dateValue, const std::string& typed) {
    const std::string formatted = FormatDateTime(dateValue);
    static const std::string kDay = "日";
    const std::size_t at = FindOnCharBoundary(formatted, kDay);
    // FormatDateTime always writes the day mark, so the prefix is Y年M月D日
    // whatever time of day the date box carries.
    const std::string prefix =
        at == std::string::npos ? std::string() : formatted.substr(0, at + kDay.size());
    return prefix + typed + "00秒";
}

std::string TypedTimeOfDay(const std::string& timeText) {
    static const std::string kDay = "日";
    static const std::string kAdded = "00秒";
    const std::size_t at = FindOnCharBoundary(timeText, kDay);
    if (at == std::string::npos) return std::string();
    std::string typed = timeText.substr(at + kDay.size());
    // Takes off one "00秒" at most, so "9时35分17秒00秒" gives back "9时35分17秒".
    if (typed.size() >= kAdded.size() &&
        typed.compare(typed.size() - kAdded.size(), kAdded.size(), kAdded) == 0) {
        typed.erase(typed.size() - kAdded.size());
    }
    return typed;
}

std::string TimeTextAt(DateTime t) {
    std::string typed = std::to_string(t.Hour()) + "时" + std::to_string(t.Minute()) + "分";
    // These seconds stand before the "00秒" that ComposeTimeText adds, and ParseTimeText stops at
    // the first 秒, so 17秒00秒 reads as 17.
    if (t.Second() != 0) typed += std::to_string(t.Second()) + "秒";
    return ComposeTimeText(t, typed);
}

bool IsLate(DateTime due, DateTime now) {
    return now.Seconds() - due.Seconds() > 60;
}

bool IsLateAt(DateTime due, DateTime utcNow,
              const std::function<bool(DateTime utc, DateTime& local)>& utcToLocal) {
    // Steps back 61 seconds in UTC before converting, so a jump of the local clock is not taken
    // for elapsed time. Due 9:30:00 and raised 9:31:01, it looks back to 9:30:00: late. Due 2:30
    // in an hour skipped from 2:00 to 3:00 and raised 3:00:02, it looks back to 1:59:01: on time,
    // where IsLate would see 30 minutes.
    DateTime minuteAgo;
    return utcToLocal(DateTime::FromSeconds(utcNow.Seconds() - 61), minuteAgo) &&
           !(minuteAgo < due);
}

std::string DueLineText(DateTime due, DateTime now) {
    std::string out = "原定 ";
    if (due.Year() != now.Year()) out += Padded(due.Year()) + "年";
    return out + Padded(due.Month()) + "月" + Padded(due.Day()) + "日 " + Padded(due.Hour()) + ":" +
           Padded(due.Minute(), 2);
}

std::string SnoozeTimeText(DateTime now, int minutes) {
    // Widened before multiplying, so a large minutes cannot overflow int. The sum carries into the
    // date: 23:55 plus 10 minutes gives 0时5分 of the next day.
    return TimeTextAt(DateTime::FromSeconds(now.Seconds() + std::int64_t{minutes} * 60));
}

std::string DefaultTimeOfDayText(DateTime now) {
    return Padded(now.Hour()) + "时" + Padded(now.Minute()) + "分";
}

std::string FoldFullWidth(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        if (lead < 0x80) {
            out += static_cast<char>(lead);
            continue;
        }
        if (i + 1 >= text.size()) break;  // a lead byte cut off from its trail byte
        // Taking both bytes together keeps a trail byte below 0x80 from being read as an ASCII
        // character on the next round.
        const unsigned char trail = static_cast<unsigned char>(text[++i]);
        if (lead == 0xA1 && trail == 0xA1) {
            out += ' ';
        } else if (lead == 0xA1 && trail == 0xAB) {
            out += '~';
        } else if (lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
            out += '*';
        } else if (lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
            // Trail bytes 0xA1 to 0xFE land on 0x21 to 0x7E: 0xA3 0xB9 becomes 0x39, '9'.
            out += static_cast<char>(trail - 0x80);
        } else {
            out += static_cast<char>(lead);
            out += static_cast<char>(trail);
        }
    }
    return out;
}

DateTime ParseTimeText(const std::string& text) {
    const std::string s = FoldFullWidth(text);
    if (s.empty()) return EarliestDateTime();

    std::size_t pos = 0;
    const int year = ReadNumber(s, pos, 4);
    SkipSeparator(s, pos, "/-:.", "年");
    const int month = ReadNumber(s, pos, 2);
    SkipSeparator(s, pos, "/-:.", "月");
    const int day = ReadNumber(s, pos, 2);
    // A space is accepted only here, and just one is skipped: with two between date and time the
    // hour reads as 0 and the leftover text fails the check below.
    SkipSeparator(s, pos, "/-: .", "日");
    const int hour = ReadNumber(s, pos, 2);
    SkipSeparator(s, pos, "/-:.", "时");
    const int minute = ReadNumber(s, pos, 2);
    SkipSeparator(s, pos, "/-:.", "分");
    const int second = ReadNumber(s, pos, 2);

    // Whatever follows the first "秒" is ignored: a time typed with seconds
    // still carries the appended "00秒" behind it.
    if (pos < s.size() && s.compare(pos, 2, "秒") != 0) return EarliestDateTime();

    DateTime value;
    // Missing parts were read as 0. That fits a time of day, so "2027-1-8" is midnight, but a
    // missing month or day is refused here, as is a two-digit year.
    if (!DateTime::FromParts(year, month, day, hour, minute, second, value)) {
        return EarliestDateTime();
    }
    return value;
}

std::int64_t TimeDifferenceSeconds(DateTime t, DateTime now) {
    // Reminders have always been compared on fractional days, with a tiny bias
    // added before truncating toward zero. For whole seconds that comes to the
    // exact difference when t is later, and one second less overdue when t is
    // earlier; integers give the same results without rounding over 9900 years.
    const std::int64_t d = t.Seconds() - now.Seconds();
    return d >= 0 ? d : d + 1;
}

bool IsDue(DateTime t, DateTime now) {
    // One second past t the difference is -1 + 1 = 0, not yet due; two seconds past, it is -1.
    return TimeDifferenceSeconds(t, now) <= -1;
}

}  // namespace tabrino
