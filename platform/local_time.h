// The local wall clock, read to the millisecond.
//
// LocalTime is a plain calendar record of local time in the proleptic Gregorian calendar. It is
// what the clock delivers; turning it into a tick count is the timekeeping library's business.
#pragma once

namespace vandrel {

struct LocalTime {
    int Year = 0;          // calendar year, e.g. 2024
    int Month = 0;         // 1-12
    int DayOfWeek = 0;     // 0 = Sunday ... 6 = Saturday
    int Day = 0;           // 1-31
    int Hour = 0;          // 0-23
    int Minute = 0;        // 0-59
    int Second = 0;        // 0-60 (60 only during a leap second, where the C library reports one)
    int Milliseconds = 0;  // 0-999
};

// Reads the current local wall-clock time (CLOCK_REALTIME broken down by localtime_r, so the
// time zone and daylight saving rules of the process apply). Never fails in practice; should the
// C library be unable to break the time down, every field is 0, and Month 0 marks the record as
// unusable for any consumer that validates it.
LocalTime CurrentLocalTime();

}  // namespace vandrel
