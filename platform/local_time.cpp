/*
 * Fills a calendar record from a single clock reading, so its seconds and its milliseconds belong
 * to the same instant; until both system calls have succeeded the record stays all zero.
 */
#include "platform/local_time.h"

#include <time.h>

namespace vandrel {

LocalTime CurrentLocalTime() {
    LocalTime result;
    timespec now{};
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        return result;
    }
    tm parts{};
    const time_t seconds = now.tv_sec;
    if (localtime_r(&seconds, &parts) == nullptr) {
        return result;
    }
    result.Year = parts.tm_year + 1900;
    result.Month = parts.tm_mon + 1;
    result.DayOfWeek = parts.tm_wday;
    result.Day = parts.tm_mday;
    result.Hour = parts.tm_hour;
    result.Minute = parts.tm_min;
    result.Second = parts.tm_sec;
    // Integer division truncates: 999,999,999 ns gives 999, so rounding cannot produce 1000.
    result.Milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    return result;
}

}  // namespace vandrel
