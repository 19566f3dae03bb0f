#include "timekeeping/tick_time.h"

#include <cstdint>

namespace vandrel {
namespace {

constexpr int kMinYear = -29'000;
constexpr int kMaxYear = 29'000;

constexpr std::int64_t kDaysPer400Years = 146'097;
constexpr std::int64_t kDaysPerPlainCentury = 36'524;  // a century not starting with a leap day
constexpr std::int64_t kDaysPer4Years = 1'461;
constexpr std::int64_t kDaysPerCommonYear = 365;

// Entry m is the number of days in months 1..m of a common year.
constexpr std::int64_t kMonthStart[13] = {0,   31,  59,  90,  120, 151, 181,
                                          212, 243, 273, 304, 334, 365};

constexpr bool IsLeapYear(std::int64_t year) {
    return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
}

// Division rounding toward negative infinity, so that leap days before year 0 are counted the
// same way as after it.
constexpr std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    const std::int64_t q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Day number of the given day of the given month, 0000-01-01 being day 0. `day` counts from the
// first of the month and may lie outside it.
constexpr std::int64_t DayNumber(std::int64_t year, int month, std::int64_t day) {
    std::int64_t n = year * kDaysPerCommonYear + FloorDiv(year, 4) - FloorDiv(year, 100) +
                     FloorDiv(year, 400) + kMonthStart[month - 1] + day;
    // The leap-day count above includes this year's own February 29.
    if (month <= 2 && IsLeapYear(year)) {
        n -= 1;
    }
    return n;
}

static_assert(DayNumber(1601, 1, 1) == kDayNumberOf1601);
static_assert(DayNumber(0, 1, 1) == 0);
static_assert(DayNumber(-1, 1, 1) == -365);

}  // namespace

int TicksFromFields(const TickTimeFields& fields, std::int64_t& ticks) {
    if (fields.Year < kMinYear || fields.Year > kMaxYear) {
        return 0;
    }
    if (fields.Month < 1 || fields.Month > 12) {
        return 0;
    }

    // The time fields are read as unsigned 32-bit numbers; the sums are formed in 64 bits so
    // that no carry wraps around.
    auto as_unsigned = [](int v) { return std::uint64_t{static_cast<std::uint32_t>(v)}; };
    const std::uint64_t tick_count = (as_unsigned(fields.Nanosecond) + 50) / 100;
    std::uint64_t microseconds = as_unsigned(fields.Microsecond) + tick_count / 10;
    const std::uint64_t tick_digit = tick_count % 10;
    std::uint64_t milliseconds = as_unsigned(fields.Millisecond) + microseconds / 1'000;
    microseconds %= 1'000;
    std::uint64_t seconds = as_unsigned(fields.Second) + milliseconds / 1'000;
    milliseconds %= 1'000;
    std::uint64_t minutes = as_unsigned(fields.Minute) + seconds / 60;
    seconds %= 60;
    std::uint64_t hours = as_unsigned(fields.Hour) + minutes / 60;
    minutes %= 60;
    // hours stays below 2^34, so the day fits comfortably in 64 bits.
    const std::int64_t day = std::int64_t{fields.Day} + static_cast<std::int64_t>(hours / 24);
    hours %= 24;

    const std::int64_t day_number = DayNumber(fields.Year, fields.Month, day);
    // |day_number| < 2^35, so this cannot overflow.
    std::int64_t whole_seconds = (day_number - kDayNumberOf1601) * kSecondsPerDay +
                                 static_cast<std::int64_t>(hours * 3'600 + minutes * 60 + seconds);
    std::int64_t sub_second =
        static_cast<std::int64_t>((milliseconds * 1'000 + microseconds) * 10 + tick_digit);

    // Borrow one second for a negative count so that the instants just above -2^63 ticks, whose
    // whole-second part alone would lie below the range, are still formed exactly.
    if (whole_seconds < 0 && sub_second > 0) {
        whole_seconds += 1;
        sub_second -= kTicksPerSecond;
    }
    std::int64_t result = 0;
    if (__builtin_mul_overflow(whole_seconds, kTicksPerSecond, &result) ||
        __builtin_add_overflow(result, sub_second, &result)) {
        return 0;
    }
    ticks = result;
    return 1;
}

int FieldsFromTicks(const std::int64_t& ticks, TickTimeFields& fields) {
    // The magnitude, formed in unsigned arithmetic so that -2^63 has one as well.
    const std::uint64_t magnitude =
        ticks < 0 ? 0 - static_cast<std::uint64_t>(ticks) : static_cast<std::uint64_t>(ticks);
    const std::uint64_t sub_second = magnitude % kTicksPerSecond;
    const std::uint64_t total_seconds = magnitude / kTicksPerSecond;
    const std::uint64_t day_seconds = total_seconds % kSecondsPerDay;
    // At most 2^63 / kTicksPerDay, about 1.07e7.
    std::int64_t n = static_cast<std::int64_t>(total_seconds / kSecondsPerDay) + kDayNumberOf1601;

    // 0000-01-01 (day 0) was a Saturday; n is never below kDayNumberOf1601 here.
    fields.DayOfWeek = static_cast<int>((n - 1) % 7) + 1;

    const std::int64_t c400 = n / kDaysPer400Years;
    n %= kDaysPer400Years;

    // Century 0 of a 400-year cycle starts with a leap year and has one day more than the
    // others; within centuries 1-3 the first four-year block has no leap year.
    bool block_has_leap_year = true;
    const std::int64_t c100 = n == 0 ? 0 : (n - 1) / kDaysPerPlainCentury;
    std::int64_t c4 = 0;
    std::int64_t d4 = 0;  // day within the four-year block
    if (c100 != 0) {
        n = (n - 1) % kDaysPerPlainCentury;
        c4 = (n + 1) / kDaysPer4Years;
        if (c4 != 0) {
            d4 = (n + 1) % kDaysPer4Years;
        } else {
            block_has_leap_year = false;
            d4 = n;
        }
    } else {
        c4 = n / kDaysPer4Years;
        d4 = n % kDaysPer4Years;
    }

    // A block with a leap year starts with it (366 days), then three common years.
    std::int64_t y1 = 0;
    if (block_has_leap_year) {
        y1 = d4 == 0 ? 0 : (d4 - 1) / kDaysPerCommonYear;
        if (y1 != 0) {
            d4 = (d4 - 1) % kDaysPerCommonYear;
        }
    } else {
        y1 = d4 / kDaysPerCommonYear;
        d4 %= kDaysPerCommonYear;
    }
    // d4 is now the 0-based day of the year.
    fields.DayOfYear = static_cast<int>(d4 + 1);
    fields.Year = static_cast<int>(c400 * 400 + c100 * 100 + c4 * 4 + y1);

    const bool leap_year = y1 == 0 && block_has_leap_year;
    if (leap_year && d4 == 59) {
        fields.Month = 2;
        fields.Day = 29;
    } else {
        if (leap_year && d4 >= 60) {
            d4 -= 1;  // from here on, a day of a common year
        }
        d4 += 1;
        // No month is longer than 32 days, so this first guess never overshoots.
        int month = static_cast<int>(d4 >> 5) + 1;
        while (d4 > kMonthStart[month]) {
            ++month;
        }
        fields.Month = month;
        fields.Day = static_cast<int>(d4 - kMonthStart[month - 1]);
    }

    fields.Hour = static_cast<int>(day_seconds / 3'600);
    fields.Minute = static_cast<int>(day_seconds / 60 % 60);
    fields.Second = static_cast<int>(day_seconds % 60);
    fields.Millisecond = static_cast<int>(sub_second / 10'000);
    fields.Microsecond = static_cast<int>(sub_second / 10 % 1'000);
    fields.Nanosecond = static_cast<int>(sub_second % 10) * 100;
    return 1;
}

std::int64_t CTickTimeSpan::GetDays() const {
    return Ticks / kTicksPerDay;
}

int CTickTimeSpan::GetMilliseconds() const {
    return static_cast<int>(Ticks % kTicksPerSecond / 10'000);
}

int CTickTimeSpan::GetMicroseconds() const {
    return static_cast<int>(Ticks % 10'000 / 10);
}

int CTickTimeSpan::GetNanoseconds() const {
    return static_cast<int>(Ticks % 10) * 100;
}

CTickTime::CTickTime(const LocalTime& time) : Status(invalid), Ticks(0) {
    TickTimeFields fields{};
    fields.Year = time.year;
    fields.Month = time.month;
    fields.Day = time.day;
    fields.Hour = time.hour;
    fields.Minute = time.minute;
    fields.Second = time.second;
    fields.Millisecond = time.milliseconds;
    if (TicksFromFields(fields, Ticks)) {
        Status = valid;
    }
}

CTickTime CTickTime::GetCurrentTime() {
    return CTickTime(CurrentLocalTime());
}

CTickTimeSpan CTickTime::operator-(const CTickTime& other) const {
    if (Status == null || other.Status == null) {
        return CTickTimeSpan{null, 0};
    }
    // Any status other than valid and null counts as invalid.
    if (Status != valid || other.Status != valid) {
        return CTickTimeSpan{invalid, 0};
    }
    // Unsigned subtraction wraps modulo 2^64 without undefined behaviour.
    return CTickTimeSpan{valid, static_cast<std::int64_t>(static_cast<std::uint64_t>(Ticks) -
                                                          static_cast<std::uint64_t>(other.Ticks))};
}

}  // namespace vandrel
