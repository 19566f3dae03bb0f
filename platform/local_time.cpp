/*
 * Splits a single clock reading, so the calendar fields and the milliseconds belong to the same
 * instant.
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
    // tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    result.year = parts.tm_year + 1900;
    result.month = parts.tm_mon + 1;
    result.day_of_week = parts.tm_wday;
    result.day = parts.tm_mday;
    result.hour = parts.tm_hour;
    result.minute = parts.tm_min;
    result.second = parts.tm_sec;
    result.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    return result;
}

}  // namespace vandrel
