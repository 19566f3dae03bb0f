// Local date-times and time spans as signed 64-bit counts of 100-nanosecond ticks.
//
// Tick 0 is 1601-01-01 00:00:00.0000000 of the local wall clock; earlier instants are negative.
// Calendar arithmetic is proleptic Gregorian with a year 0 (a leap year), so year -1 is the
// year before year 0. Both value types are plain copyable structs with public members that
// callers may set directly; nothing here allocates except Format's result, and nothing throws.
#pragma once

#include <cstdint>
#include <string>

#include "platform/local_time.h"

namespace vandrel {

// Whether a tick count holds a value. The numbers are part of the contract.
enum TickTimeStatus : std::int32_t {
    valid = 0,    // Ticks holds a time or a span
    invalid = 1,  // no value could be formed: bad calendar input, or an invalid operand
    null = 2,     // no value: a null operand
};

inline constexpr std::int64_t kTicksPerSecond = 10'000'000;
inline constexpr std::int64_t kSecondsPerDay = 86'400;
inline constexpr std::int64_t kTicksPerDay = kTicksPerSecond * kSecondsPerDay;
// Day number of 1601-01-01, counting 0000-01-01 as day 0.
inline constexpr std::int64_t kDayNumberOf1601 = 584'754;

// Text of Format for an invalid span.
inline constexpr char kInvalidSpanText[] = "Invalid time span";

// Calendar fields of a tick count. TicksFromFields reads the first nine; FieldsFromTicks writes
// all eleven, within the ranges given on each field.
struct TickTimeFields {
    int Year;         // any; proleptic Gregorian with a year 0
    int Month;        // 1-12
    int Day;          // 1-31
    int Hour;         // 0-23
    int Minute;       // 0-59
    int Second;       // 0-59
    int Millisecond;  // 0-999
    int Microsecond;  // 0-999, within the millisecond
    int Nanosecond;   // 0-900 in steps of 100, within the microsecond
    int DayOfYear;    // 1-366, 1 = January 1
    int DayOfWeek;    // 1-7, 1 = Sunday ... 7 = Saturday
};

// Converts calendar fields to a tick count. Returns nonzero and writes `ticks` on success;
// returns 0 and leaves `ticks` untouched on failure.
//
// Fails when Year is outside -29,000..29,000 (the bounds are accepted), when Month is outside
// 1-12, or when the instant does not fit a signed 64-bit tick count (the earliest centuries of
// the accepted years lie more than 2^63 ticks before 1601, and out-of-range days or hours can
// carry any date past either end). Nothing else is validated: Day may be any value and counts
// from the first of the month (day 0 is the last day of the month before, day 32 of January is
// February 1); Hour, Minute, Second, Millisecond, Microsecond and Nanosecond are taken as
// unsigned 32-bit numbers and carry into the next larger unit without wrapping (so a negative
// value there counts as a huge positive one, about 4.29e9 of its unit). Nanosecond is rounded
// half up to whole ticks, 50 ns adding one tick.
int TicksFromFields(const TickTimeFields& fields, std::int64_t& ticks);

// Converts a tick count to calendar fields; always returns nonzero and writes all eleven fields.
// A negative count is converted as its magnitude, so a tick count and its negation give the
// same fields. The magnitude of -2^63 is taken exactly (2^63 ticks, which no positive count
// reaches): it gives 30828-09-14 02:48:05.4775808, a Thursday.
int FieldsFromTicks(const std::int64_t& ticks, TickTimeFields& fields);

// A span of ticks: the difference of two CTickTime values.
struct CTickTimeSpan {
    TickTimeStatus Status = valid;
    // Negative when the first operand of the subtraction was the earlier one; 0 whenever Status
    // is not valid.
    std::int64_t Ticks = 0;

    // The span parts are computed from Ticks alone (Status is not consulted) with division and
    // remainder truncating toward zero, so a negative span has non-positive parts.
    std::int64_t GetDays() const;  // whole days
    int GetMilliseconds() const;   // -999..999, within the second
    int GetMicroseconds() const;   // -999..999, within the millisecond
    int GetNanoseconds() const;    // -900..900 in steps of 100, within the microsecond

    // Renders the span under a strftime format (C locale) extended by these specifiers, which
    // are replaced before strftime runs and so take precedence over its own meaning of the
    // letters. Every occurrence is replaced wherever it stands, even after a "%" (so "%%s"
    // does not give a literal "%s"). Values are magnitudes; no sign is ever produced.
    //   %D, %#D  whole days                       plain decimal
    //   %s, %#s  milliseconds within the second   three digits / no leading zeros
    //   %u, %#u  microseconds within the millisecond   "
    //   %n, %#n  nanoseconds within the microsecond    "
    // The ordinary specifiers see the span's magnitude as a date counted from 1601-01-01
    // (tm_year 0, January 1 for a span under a day), so %H:%M:%S give the time of day part.
    //
    // A null format or a null span gives "" (a null format even for an invalid span); an
    // invalid span otherwise gives kInvalidSpanText. A result that does not fit in 127
    // characters gives "" rather than a cut-off text that could pass for a complete value.
    std::string Format(const char* format) const;
};

// A local date-time.
struct CTickTime {
    TickTimeStatus Status = valid;
    // Ticks since 1601-01-01 00:00:00 local time; meaningful only while Status is valid.
    std::int64_t Ticks = 0;

    CTickTime() = default;
    CTickTime(TickTimeStatus status, std::int64_t ticks) : Status(status), Ticks(ticks) {}

    // The instant of a local calendar record, to the millisecond (DayOfWeek is not used).
    // Status becomes invalid, with Ticks 0, when the record cannot be converted.
    explicit CTickTime(const LocalTime& time);

    // The current local wall-clock time, to the millisecond.
    static CTickTime GetCurrentTime();

    // This value minus `other`. A null operand (this one examined first) gives a null span;
    // otherwise an invalid operand gives an invalid span; both with Ticks 0. Otherwise a valid
    // span of the difference, wrapping modulo 2^64 on overflow.
    CTickTimeSpan operator-(const CTickTime& other) const;
};

}  // namespace vandrel
