// The local wall clock, read to the millisecond.
//
// LocalTime is a plain calendar record of local time in the proleptic Gregorian calendar. It is
// what the clock delivers; turning it into a tick count is the timekeeping library's business.
#pragma once

namespace vandrel {

struct LocalTime {
    int year = 0;          // calendar year, e.g. 2024
    int month = 0;         // 1-12
    int day_of_week = 0;   // 0 = Sunday ... 6 = Saturday
    int day = 0;           // 1-31
    int hour = 0;          // 0-23
    int minute = 0;        // 0-59
    int second = 0;        // 0-60 (60 only during a leap second, where the C library reports one)
    int milliseconds = 0;  // 0-999
};

// Reads the current local wall-clock time (CLOCK_REALTIME broken down by localtime_r, so the
// time zone and daylight saving rules of the process apply). Never fails in practice; should the
// C library be unable to break the time down, every field is 0, and month 0 marks the record as
// unusable for any consumer that validates it.
LocalTime CurrentLocalTime();

}  // namespace vandrel
