/*
 * Tests the conversions between 64-bit tick counts (100 ns each, zero at 1601-01-01) and calendar
 * fields, together with the time and span classes that use such counts. Convert wraps the
 * fields-to-ticks direction and Converted the ticks-to-text direction, while OracleTicks and
 * OracleFields work out the same answers independently through std::chrono. The two directions are
 * not mirror images: a date before 1601 becomes a negative count, but a negative count is decoded
 * by its magnitude, so round trips are expected for non-negative counts only. Random inputs come
 * from fixed seeds, and tables of exact cases cover carries, rounding, range limits, status rules
 * and the clock.
 */
#include "timekeeping/tick_time.h"

#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

namespace vandrel {
namespace {

using std::chrono::day;
using std::chrono::month;
using std::chrono::sys_days;
using std::chrono::weekday;
using std::chrono::year;
using std::chrono::year_month_day;
using std::chrono::year_month_day_last;

// A 128-bit integer is a compiler extension; __extension__ keeps pedantic builds from warning
// about it.
__extension__ typedef __int128 Wide;

constexpr std::int64_t kInt64Min = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kTicksPerMinute = 60 * kTicksPerSecond;
constexpr std::int64_t kTicksPerHour = 60 * kTicksPerMinute;
constexpr std::int64_t kTicksPerMs = 10'000;
constexpr std::int64_t kTicksPerUs = 10;
// Written into an output before a call that must leave it alone.
constexpr std::int64_t kUntouched = 0x5EED'5EED'5EED'5EEDll;

// Day zero of the tick scale. Both oracles measure from here, so a shift in this date would show
// up as a mismatch in the comparisons with them.
const sys_days kEpoch = year{1601} / 1 / 1;

// The oracle: ticks of a date and time of day, by std::chrono's proleptic Gregorian calendar,
// wide enough that dates beyond the 64-bit range are represented too.
Wide OracleTicks(int y, unsigned m, unsigned d, Wide ticks_of_day = 0) {
    const sys_days date = year{y} / month{m} / day{d};
    // The day count is widened before the multiplication. January 1 of year -29000 lies about
    // 11.18 million days before 1601, or roughly -9.66e18 ticks, which would overflow a signed
    // 64-bit product.
    return Wide{(date - kEpoch).count()} * kTicksPerDay + ticks_of_day;
}

bool FitsInt64(Wide v) {
    return v >= kInt64Min && v <= kInt64Max;
}

// The oracle for FieldsFromTicks: the calendar fields of the magnitude of `ticks`.
TickTimeFields OracleFields(std::int64_t ticks) {
    // Negating in unsigned arithmetic gives 2^63 for kInt64Min, where a signed -ticks would
    // overflow.
    const std::uint64_t magnitude =
        ticks < 0 ? 0 - static_cast<std::uint64_t>(ticks) : static_cast<std::uint64_t>(ticks);
    const std::uint64_t tpd = kTicksPerDay;
    // The quotient is at most 10,675,199 days, which ends in year 30828 and so stays inside the
    // ±32767 years that std::chrono can represent.
    const sys_days date = kEpoch + std::chrono::days{static_cast<long>(magnitude / tpd)};
    std::uint64_t tod = magnitude % tpd;
    const year_month_day ymd{date};
    TickTimeFields f{};
    f.Year = static_cast<int>(ymd.year());
    f.Month = static_cast<int>(static_cast<unsigned>(ymd.month()));
    f.Day = static_cast<int>(static_cast<unsigned>(ymd.day()));
    f.Hour = static_cast<int>(tod / kTicksPerHour);
    f.Minute = static_cast<int>(tod / kTicksPerMinute % 60);
    f.Second = static_cast<int>(tod / kTicksPerSecond % 60);
    f.Millisecond = static_cast<int>(tod / kTicksPerMs % 1000);
    f.Microsecond = static_cast<int>(tod / kTicksPerUs % 1000);
    // The last decimal digit of the count is the part below a microsecond, in steps of 100 ns: a
    // digit of 7 gives 700.
    f.Nanosecond = static_cast<int>(tod % 10) * 100;
    f.DayOfYear = static_cast<int>((date - sys_days{ymd.year() / 1 / 1}).count()) + 1;
    // c_encoding counts Sunday as 0, so the field runs from 1 for Sunday to 7 for Saturday; Monday
    // 1601-01-01 gives 2.
    f.DayOfWeek = static_cast<int>(weekday{date}.c_encoding()) + 1;
    return f;
}

// Builds the input for a conversion. DayOfYear and DayOfWeek stay zero, so the tests that use it
// also require that the conversion to ticks takes nothing from those two.
TickTimeFields Fields(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0,
                      int us = 0, int ns = 0) {
    TickTimeFields f{};
    f.Year = y;
    f.Month = mo;
    f.Day = d;
    f.Hour = h;
    f.Minute = mi;
    f.Second = s;
    f.Millisecond = ms;
    f.Microsecond = us;
    f.Nanosecond = ns;
    return f;
}

// Comparing this text checks all eleven fields in one assertion and prints both instants when they
// differ. With 32-bit ints the longest result is 11 * 11 digits and signs plus 29 fixed
// characters, 150 in all, which fits the buffer with its terminator.
std::string Show(const TickTimeFields& f) {
    char text[160];
    std::snprintf(text, sizeof text,
                  "%d-%02d-%02d %02d:%02d:%02d ms=%d us=%d ns=%d yday=%d wday=%d", f.Year, f.Month,
                  f.Day, f.Hour, f.Minute, f.Second, f.Millisecond, f.Microsecond, f.Nanosecond,
                  f.DayOfYear, f.DayOfWeek);
    return text;
}

// Converts with the output preset, so that a failure can be checked to leave it untouched.
struct Conversion {
    int ok;
    // Still kUntouched after a refusal that leaves the output alone, so a test that compares only
    // the ticks with a real count fails on a refused conversion too.
    std::int64_t ticks;
};
Conversion Convert(const TickTimeFields& f) {
    Conversion c{0, kUntouched};
    c.ok = TicksFromFields(f, c.ticks);
    return c;
}

std::string Converted(std::int64_t ticks) {
    TickTimeFields f{};
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot be
    // used in a function that returns a string.
    EXPECT_NE(FieldsFromTicks(ticks, f), 0);
    return Show(f);
}

TEST(TickTimeConversion, KnownInstants) {
    // 1601-01-01 was a Monday; 1970-01-01 is the usual 1601-based file-time offset.
    EXPECT_EQ(Converted(0), "1601-01-01 00:00:00 ms=0 us=0 ns=0 yday=1 wday=2");
    EXPECT_EQ(Convert(Fields(1601, 1, 1)).ticks, 0);
    // 134,774 days lie between the two dates, times 864,000,000,000 ticks per day.
    EXPECT_EQ(Convert(Fields(1970, 1, 1)).ticks, 116'444'736'000'000'000);
    EXPECT_EQ(Converted(116'444'736'000'000'000),
              "1970-01-01 00:00:00 ms=0 us=0 ns=0 yday=1 wday=5");
    // -2^63 is taken as the magnitude 2^63, one tick beyond the largest positive count.
    EXPECT_EQ(Converted(kInt64Min), "30828-09-14 02:48:05 ms=477 us=580 ns=800 yday=258 wday=5");
    EXPECT_EQ(Converted(kInt64Max), "30828-09-14 02:48:05 ms=477 us=580 ns=700 yday=258 wday=5");
    // A tick count and its negation describe the same magnitude.
    const std::int64_t span =
        kTicksPerHour + kTicksPerMinute + kTicksPerSecond + kTicksPerMs + 234 * kTicksPerUs + 5;
    EXPECT_EQ(Converted(span), "1601-01-01 01:01:01 ms=1 us=234 ns=500 yday=1 wday=2");
    EXPECT_EQ(Converted(-span), Converted(span));
}

TEST(TickTimeConversion, RandomTickCountsMatchCalendar) {
    std::mt19937_64 random(20240601);
    // Uniform draws over the full range mostly land thousands of years from 1601, so near_epoch
    // adds as many within about 400 years on either side.
    std::uniform_int_distribution<std::int64_t> any_ticks(kInt64Min, kInt64Max);
    std::uniform_int_distribution<std::int64_t> near_epoch(-kTicksPerDay * 366 * 400,
                                                           kTicksPerDay * 366 * 400);
    // The edges that random draws would hardly hit: zero and its neighbours, the last tick of the
    // first second and of the first day, and the ends of the range.
    std::vector<std::int64_t> counts = {0,         1,         -1,         9'999'999,
                                        kInt64Max, kInt64Min, -kInt64Max, kTicksPerDay - 1};
    for (int i = 0; i < 30'000; ++i) {
        counts.push_back(any_ticks(random));
        counts.push_back(near_epoch(random));
    }
    for (const std::int64_t ticks : counts) {
        SCOPED_TRACE(ticks);
        TickTimeFields f{};
        ASSERT_NE(FieldsFromTicks(ticks, f), 0);
        ASSERT_EQ(Show(f), Show(OracleFields(ticks)));
        // kInt64Min has no positive counterpart, and negating it would overflow.
        if (ticks != kInt64Min) {
            ASSERT_EQ(Converted(-ticks), Show(f));
        }
        // Non-negative counts within the accepted years come back unchanged.
        if (ticks >= 0 && f.Year <= 29'000) {
            // Both conditions are needed. A count of -1 decodes as 1601-01-01 with ns=100, which
            // converts back to +1, and large counts decode to years as late as 30828, while the
            // conversion to ticks refuses years after 29000.
            const Conversion back = Convert(f);
            ASSERT_EQ(back.ok, 1);
            ASSERT_EQ(back.ticks, ticks);
        }
    }
}

TEST(TickTimeConversion, RandomDatesMatchCalendar) {
    std::mt19937_64 random(7);
    std::uniform_int_distribution<int> any_year(-29'000, 29'000);
    std::uniform_int_distribution<int> recent_year(-500, 3'000);
    std::uniform_int_distribution<int> any_month(1, 12);
    std::uniform_int_distribution<int> unit(0, 999);
    int accepted = 0;
    int rejected = 0;
    for (int i = 0; i < 60'000; ++i) {
        // Odd rounds draw from the full span of accepted years, even rounds from the narrower one,
        // so that ordinary dates and the years around zero are sampled densely.
        const int y = i % 2 ? any_year(random) : recent_year(random);
        const int mo = any_month(random);
        // The last day of the drawn month comes from std::chrono, which keeps the drawn date a
        // real one, including February 29 in leap years only.
        const unsigned last = static_cast<unsigned>(
            year_month_day_last{year{y} / month{unsigned(mo)} / std::chrono::last}.day());
        const int d = std::uniform_int_distribution<int>(1, static_cast<int>(last))(random);
        const int h = unit(random) % 24;
        const int mi = unit(random) % 60;
        const int s = unit(random) % 60;
        const int ms = unit(random);
        const int us = unit(random);
        const int ns = unit(random);
        // Summed in 128 bits, because the oracle must hold the true value of dates that do not fit
        // in 64 bits. The nanoseconds round half up: 949 adds 9 ticks and 950 adds 10.
        const Wide expected = OracleTicks(y, unsigned(mo), unsigned(d),
                                          Wide{h} * kTicksPerHour + Wide{mi} * kTicksPerMinute +
                                              Wide{s} * kTicksPerSecond + Wide{ms} * kTicksPerMs +
                                              Wide{us} * kTicksPerUs + (ns + 50) / 100);
        const TickTimeFields f = Fields(y, mo, d, h, mi, s, ms, us, ns);
        SCOPED_TRACE(Show(f));
        const Conversion c = Convert(f);
        if (FitsInt64(expected)) {
            ++accepted;
            ASSERT_EQ(c.ok, 1);
            ASSERT_EQ(c.ticks, static_cast<std::int64_t>(expected));
            // The decoded text is compared with the oracle for c.ticks, not with f: the
            // nanoseconds have been rounded, and a date before 1601 does not decode to itself.
            // Midnight of 1600-12-31 is minus one day, which reads back as 1601-01-02.
            ASSERT_EQ(Converted(c.ticks), Show(OracleFields(c.ticks)));
        } else {
            // Below the 64-bit range: rejected rather than wrapped around.
            ++rejected;
            ASSERT_EQ(c.ok, 0);
            ASSERT_EQ(c.ticks, kUntouched);
        }
    }
    // Both outcomes must actually have been exercised by the sample.
    EXPECT_GT(accepted, 0);
    // The years below about -27627 make up some 1,370 of the 58,001 in the wide draw, so roughly
    // 700 of its 30,000 dates should be refused.
    EXPECT_GT(rejected, 0);
}

TEST(TickTimeConversion, LeapYearsFollowTheGregorianRuleOnBothSidesOfYearZero) {
    struct Case {
        int year;
        bool leap;
    };
    // Year 0 is a leap year in the proleptic calendar, and the rule continues below it: -4 and
    // -400 are leap, -100 is not. The years -27600 and 28800 test the 400-year rule near the ends
    // of the usable range.
    const Case cases[] = {{0, true},       {-1, false},      {-2, false},    {-3, false},
                          {-4, true},      {-5, false},      {-100, false},  {-101, false},
                          {-400, true},    {-401, false},    {-800, true},   {-1900, false},
                          {-27'600, true}, {-27'500, false}, {1600, true},   {1601, false},
                          {1700, false},   {1900, false},    {2000, true},   {2004, true},
                          {2100, false},   {28'800, true},   {28'900, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.year);
        const Conversion jan1 = Convert(Fields(c.year, 1, 1));
        const Conversion next_jan1 = Convert(Fields(c.year + 1, 1, 1));
        // Converted for common years as well, where it relies on a day past the end of the month
        // carrying into the next one.
        const Conversion feb29 = Convert(Fields(c.year, 2, 29));
        const Conversion mar1 = Convert(Fields(c.year, 3, 1));
        ASSERT_EQ(jan1.ok, 1);
        EXPECT_EQ(jan1.ticks, static_cast<std::int64_t>(OracleTicks(c.year, 1, 1)));
        // The distance between two January firsts is a whole number of days, so the division is
        // exact and gives the length of the year.
        EXPECT_EQ((next_jan1.ticks - jan1.ticks) / kTicksPerDay, c.leap ? 366 : 365);
        // February 29 of a common year is March 1.
        EXPECT_EQ((mar1.ticks - feb29.ticks) / kTicksPerDay, c.leap ? 1 : 0);
    }
    // January 1 of year -1 is day -365 relative to 0000-01-01.
    EXPECT_EQ(Convert(Fields(0, 1, 1)).ticks - Convert(Fields(-1, 1, 1)).ticks, 365 * kTicksPerDay);
}

TEST(TickTimeConversion, OutOfRangeFieldsCarry) {
    struct Case {
        const char* what;
        TickTimeFields given;
        std::int64_t expected;
    };
    // The expected counts are themselves built with Convert, from in-range fields; the comparisons
    // with the oracle in the other tests are what vouch for those.
    const std::int64_t base = Convert(Fields(2003, 1, 1)).ticks;
    // The large cases pin down the width of the arithmetic. Nanosecond -1 is read as
    // 4,294,967,295; adding 50 and dividing by 100 gives 42,949,673 ticks, whereas a 32-bit
    // addition would wrap to 49 and give 0. Likewise minute -1 plus 60 seconds must reach 2^32
    // minutes instead of wrapping to zero.
    const Case cases[] = {
        {"day 32 of January", Fields(2003, 1, 32), Convert(Fields(2003, 2, 1)).ticks},
        {"day 0 of January", Fields(2003, 1, 0), Convert(Fields(2002, 12, 31)).ticks},
        {"day -364 of January", Fields(2003, 1, -364), Convert(Fields(2002, 1, 1)).ticks},
        {"day 366 of a common year", Fields(2003, 1, 366), Convert(Fields(2004, 1, 1)).ticks},
        {"February 30, leap year", Fields(2004, 2, 30), Convert(Fields(2004, 3, 1)).ticks},
        {"February 29, 1900", Fields(1900, 2, 29), Convert(Fields(1900, 3, 1)).ticks},
        {"hour 24", Fields(2003, 12, 31, 24), Convert(Fields(2004, 1, 1)).ticks},
        {"minute 60", Fields(2003, 1, 1, 0, 60), base + kTicksPerHour},
        {"second 60", Fields(2003, 1, 1, 0, 0, 60), base + kTicksPerMinute},
        {"1000 ms", Fields(2003, 1, 1, 0, 0, 0, 1000), base + kTicksPerSecond},
        {"1000 us", Fields(2003, 1, 1, 0, 0, 0, 0, 1000), base + kTicksPerMs},
        {"every unit one past its end", Fields(2003, 1, 31, 23, 59, 59, 999, 999, 950),
         Convert(Fields(2003, 2, 1)).ticks},
        {"a million hours", Fields(2003, 1, 1, 1'000'000), base + 1'000'000 * kTicksPerHour},
        // The time fields are unsigned: -1 minute is 2^32 - 1 minutes later, not earlier.
        {"minute -1", Fields(2003, 1, 1, 0, -1), base + 4'294'967'295 * kTicksPerMinute},
        {"nanosecond -1", Fields(2003, 1, 1, 0, 0, 0, 0, 0, -1), base + 42'949'673},
        {"minute -1 and second 60", Fields(2003, 1, 1, 0, -1, 60),
         base + 4'294'967'296 * kTicksPerMinute},
        {"millisecond -1", Fields(2003, 1, 1, 0, 0, 0, -1), base + 4'294'967'295 * kTicksPerMs},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Conversion got = Convert(c.given);
        // Checked separately because some expected values also come from Convert: if both calls
        // were refused, both would hold kUntouched and compare equal.
        EXPECT_EQ(got.ok, 1);
        EXPECT_EQ(got.ticks, c.expected);
    }
}

TEST(TickTimeConversion, RandomCarriesAddUpEveryUnit) {
    std::mt19937_64 random(99);
    // Even the furthest carries, about 547 years from the days and 325 from hours, minutes and
    // seconds, leave these years inside the 64-bit range, so no input here may be refused.
    std::uniform_int_distribution<int> years(-20'000, 20'000);
    std::uniform_int_distribution<int> months(1, 12);
    std::uniform_int_distribution<int> days(-200'000, 200'000);
    // Never negative, because the oracle below adds the fields as plain signed numbers, while the
    // conversion reads a negative time field as a value near 2^32.
    std::uniform_int_distribution<int> large(0, 50'000'000);
    for (int i = 0; i < 20'000; ++i) {
        // C++ leaves the evaluation order of function arguments unspecified, so the same seed can
        // deal the draws to different fields under different compilers. The expected value is
        // computed from f itself and holds either way.
        const TickTimeFields f =
            Fields(years(random), months(random), days(random), large(random) % 2'000'000,
                   large(random), large(random), large(random), large(random), large(random));
        SCOPED_TRACE(Show(f));
        // The oracle is asked only for the first of the month, a valid date; the day, which may be
        // zero, negative or far too large, is added as a plain number of days.
        const Wide expected = OracleTicks(f.Year, unsigned(f.Month), 1) +
                              Wide{f.Day - 1} * kTicksPerDay + Wide{f.Hour} * kTicksPerHour +
                              Wide{f.Minute} * kTicksPerMinute + Wide{f.Second} * kTicksPerSecond +
                              Wide{f.Millisecond} * kTicksPerMs +
                              Wide{f.Microsecond} * kTicksPerUs + (f.Nanosecond + 50) / 100;
        const Conversion c = Convert(f);
        ASSERT_TRUE(FitsInt64(expected));
        ASSERT_EQ(c.ok, 1);
        ASSERT_EQ(c.ticks, static_cast<std::int64_t>(expected));
    }
}

TEST(TickTimeConversion, NanosecondsRoundHalfUpToTicks) {
    struct Case {
        int nanosecond;
        std::int64_t ticks;
    };
    // The values sit on both sides of each rounding step: 49 + 50 is 99, giving 0 ticks, and 50 +
    // 50 is 100, giving 1. The last case exceeds a microsecond: 1,049 + 50 is 1,099, giving 10.
    const Case cases[] = {{0, 0},   {49, 0},  {50, 1},   {149, 1},  {150, 2},
                          {850, 9}, {949, 9}, {950, 10}, {999, 10}, {1'049, 10}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.nanosecond);
        EXPECT_EQ(Convert(Fields(1601, 1, 1, 0, 0, 0, 0, 0, c.nanosecond)).ticks, c.ticks);
    }
    // Ten ticks are one microsecond, carried on up to the seconds.
    EXPECT_EQ(Converted(Convert(Fields(1601, 1, 1, 0, 0, 0, 999, 999, 999)).ticks),
              "1601-01-01 00:00:01 ms=0 us=0 ns=0 yday=1 wday=2");
}

// The fields of an instant given as a tick offset from the start of a year, with Day carrying
// whole days past the end of January as needed.
TickTimeFields FieldsAt(int y, std::int64_t offset) {
    // Takes a non-negative offset. Each field is the remainder of the next larger unit divided by
    // its own, so the fields add up to exactly the offset, and the nanoseconds are multiples of
    // 100 that rounding leaves unchanged.
    return Fields(y, 1, 1 + static_cast<int>(offset / kTicksPerDay),
                  static_cast<int>(offset % kTicksPerDay / kTicksPerHour),
                  static_cast<int>(offset % kTicksPerHour / kTicksPerMinute),
                  static_cast<int>(offset % kTicksPerMinute / kTicksPerSecond),
                  static_cast<int>(offset % kTicksPerSecond / kTicksPerMs),
                  static_cast<int>(offset % kTicksPerMs / kTicksPerUs),
                  static_cast<int>(offset % kTicksPerUs) * 100);
}

TEST(TickTimeConversion, Bounds) {
    struct Case {
        const char* what;
        TickTimeFields given;
        bool accepted;
    };
    // An accepted year is not enough; the total must fit as well. Hour -1 stands for 2^32 - 1
    // hours, about 1.5e20 ticks, which exceeds even an unsigned 64-bit sum and must not wrap into
    // an accepted value. With the smallest day, subtracting 1 already leaves the range of int.
    const Case cases[] = {
        {"end of year 29000", Fields(29'000, 12, 31, 23, 59, 59, 999, 999, 900), true},
        {"year 29001", Fields(29'001, 1, 1), false},
        {"year -29001", Fields(-29'001, 12, 31), false},
        // Accepted years, but more than 2^63 ticks before 1601.
        {"start of year -29000", Fields(-29'000, 1, 1), false},
        // -2^63 ticks is -27627-04-19 21:11:54.5224192.
        {"start of year -27627", Fields(-27'627, 1, 1), false},
        {"April 19, -27627", Fields(-27'627, 4, 19), false},
        {"April 20, -27627", Fields(-27'627, 4, 20), true},
        {"start of year -27626", Fields(-27'626, 1, 1), true},
        {"month 0", Fields(2000, 0, 1), false},
        {"month 13", Fields(2000, 13, 1), false},
        {"month -1", Fields(2000, -1, 1), false},
        {"hour -1, over 490,000 years on", Fields(2000, 1, 1, -1), false},
        {"the largest day", Fields(29'000, 1, std::numeric_limits<int>::max()), false},
        {"the smallest day", Fields(2000, 1, std::numeric_limits<int>::min()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Conversion got = Convert(c.given);
        EXPECT_EQ(got.ok, c.accepted ? 1 : 0);
        if (!c.accepted) {
            EXPECT_EQ(got.ticks, kUntouched);
        }
    }

    // The extreme tick counts themselves are reachable, one tick beyond them is not.
    const Wide low_year_start = OracleTicks(-27'628, 1, 1);
    // The start of year -27628 is itself below the 64-bit range, so the subtraction is done in 128
    // bits; the difference, a little over 474 days, fits.
    const std::int64_t low_offset = static_cast<std::int64_t>(Wide{kInt64Min} - low_year_start);
    // Year and month alone lead to a start outside the range, and Day = 475 brings the sum back
    // in. The range therefore has to be judged on the final total, not on the start of the year.
    EXPECT_EQ(Convert(FieldsAt(-27'628, low_offset)).ticks, kInt64Min);
    EXPECT_EQ(Convert(FieldsAt(-27'628, low_offset - 1)).ok, 0);
    EXPECT_EQ(Convert(FieldsAt(-27'628, low_offset + 1)).ticks, kInt64Min + 1);

    // Year 29000 is the last one accepted, so the largest count, which falls in year 30828, can be
    // reached only by carrying days: here Day is 667,921.
    const std::int64_t high_year_start = static_cast<std::int64_t>(OracleTicks(29'000, 1, 1));
    const std::int64_t high_offset = kInt64Max - high_year_start;
    EXPECT_EQ(Convert(FieldsAt(29'000, high_offset)).ticks, kInt64Max);
    EXPECT_EQ(Convert(FieldsAt(29'000, high_offset + 1)).ok, 0);
}

TEST(TickTimeSpanParts, TruncateTowardZero) {
    struct Case {
        std::int64_t ticks;
        std::int64_t days;
        // Remainders within the next larger unit, not totals, and they carry the sign of the whole
        // span.
        int ms, us, ns;
    };
    // Truncation shows in the negative rows: -36 hours is -1 day, not -2, and -15,000,000 ticks,
    // or -1.5 seconds, has a millisecond part of -500. The kInt64Min row would go wrong if the
    // span were negated before it is divided.
    const Case cases[] = {
        {0, 0, 0, 0, 0},
        {1, 0, 0, 0, 100},
        {-15'000'000, 0, -500, 0, 0},
        {kTicksPerMs + 234 * kTicksPerUs + 5, 0, 1, 234, 500},
        {-(kTicksPerMs + 234 * kTicksPerUs + 5), 0, -1, -234, -500},
        {3 * kTicksPerDay + 5 * kTicksPerHour, 3, 0, 0, 0},
        {-36 * kTicksPerHour, -1, 0, 0, 0},
        {kTicksPerDay - 1, 0, 999, 999, 900},
        {kInt64Max, 10'675'199, 477, 580, 700},
        {kInt64Min, -10'675'199, -477, -580, -800},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ticks);
        // The parts ignore Status.
        const CTickTimeSpan span{invalid, c.ticks};
        EXPECT_EQ(span.GetDays(), c.days);
        EXPECT_EQ(span.GetMilliseconds(), c.ms);
        EXPECT_EQ(span.GetMicroseconds(), c.us);
        EXPECT_EQ(span.GetNanoseconds(), c.ns);
    }
}

TEST(TickTimeSubtraction, StatusAndDifference) {
    struct Case {
        TickTimeStatus left, right, result;
    };
    // All nine pairs of the three statuses. Null on either side wins, then invalid, and only two
    // valid operands give a valid result.
    const Case cases[] = {
        {valid, valid, valid},     {null, valid, null},         {valid, null, null},
        {null, invalid, null},     {invalid, null, null},       {invalid, valid, invalid},
        {valid, invalid, invalid}, {invalid, invalid, invalid}, {null, null, null},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + " - " + std::to_string(c.right));
        const CTickTimeSpan span = CTickTime(c.left, 900) - CTickTime(c.right, 400);
        EXPECT_EQ(span.Status, c.result);
        // A result that is not valid must have zero ticks, although the operands carry 900 and 400
        // in each case.
        EXPECT_EQ(span.Ticks, c.result == valid ? 500 : 0);
    }
    EXPECT_EQ((CTickTime(valid, 5) - CTickTime(valid, 7)).Ticks, -2);
    // The difference wraps around modulo 2^64.
    EXPECT_EQ((CTickTime(valid, kInt64Min) - CTickTime(valid, 1)).Ticks, kInt64Max);
    EXPECT_EQ((CTickTime(valid, kInt64Max) - CTickTime(valid, -1)).Ticks, kInt64Min);
}

TEST(TickTimeClock, ConstructionFromLocalRecord) {
    const CTickTime start;
    EXPECT_EQ(start.Status, valid);
    EXPECT_EQ(start.Ticks, 0);

    LocalTime record;
    record.year = 2024;
    record.month = 2;
    record.day_of_week = 3;  // not consulted
    record.day = 29;
    record.hour = 13;
    record.minute = 14;
    record.second = 15;
    record.milliseconds = 678;
    const CTickTime t(record);
    EXPECT_EQ(t.Status, valid);
    EXPECT_EQ(t.Ticks, Convert(Fields(2024, 2, 29, 13, 14, 15, 678)).ticks);

    record.month = 0;  // the clock's mark of an unusable record
    const CTickTime bad(record);
    EXPECT_EQ(bad.Status, invalid);
    EXPECT_EQ(bad.Ticks, 0);
    // The marker travels through arithmetic: a valid current time minus an invalid one is invalid,
    // by the same rule as in the status table.
    EXPECT_EQ((CTickTime::GetCurrentTime() - bad).Status, invalid);
}

std::int64_t TicksOfLocalSecond(time_t when) {
    tm parts{};
    EXPECT_NE(localtime_r(&when, &parts), nullptr);
    // The tm fields count years from 1900 and months from 0, hence the two adjustments. Nothing
    // below a second is passed, so the result is the first tick of that local second.
    return Convert(Fields(parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                          parts.tm_min, parts.tm_sec))
        .ticks;
}

// The seconds of the wall clock that GetCurrentTime reads. Not time(2): on Linux it returns
// the coarse clock of the last timer tick, which lags the fine clock by up to a tick, so a
// reading taken just after a second begins can lie in a second time(2) has not reached yet.
time_t WallClockSeconds() {
    timespec now{};
    EXPECT_EQ(clock_gettime(CLOCK_REALTIME, &now), 0);
    return now.tv_sec;
}

TEST(TickTimeClock, CurrentTimeIsTheLocalWallClock) {
    // The reading is bracketed by two others, so the test holds even when a new second begins
    // between the calls; the order of these three lines matters.
    const time_t before = WallClockSeconds();
    const CTickTime now = CTickTime::GetCurrentTime();
    const time_t after = WallClockSeconds();
    ASSERT_EQ(now.Status, valid);
    EXPECT_GE(now.Ticks, TicksOfLocalSecond(before));
    // `after` is cut to whole seconds, so the reading may lie up to almost a second past it. With
    // the clock at 10.6 for the reading and 10.7 afterwards, `after` is 10 and the bound is 11.
    EXPECT_LT(now.Ticks, TicksOfLocalSecond(after) + kTicksPerSecond);
    // Read to the millisecond: no finer digits.
    EXPECT_EQ(now.Ticks % kTicksPerMs, 0);
}

}  // namespace
}  // namespace vandrel
