#include "platform/local_time.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include <optional>
#include <string>

namespace vandrel {
namespace {

// Broken-down time of `when` shifted by `offset_seconds`, read as UTC.
LocalTime UtcRecord(time_t when, long offset_seconds) {
    const time_t shifted = when + offset_seconds;
    tm parts{};
    EXPECT_NE(gmtime_r(&shifted, &parts), nullptr);
    LocalTime r;
    r.year = parts.tm_year + 1900;
    r.month = parts.tm_mon + 1;
    r.day_of_week = parts.tm_wday;
    r.day = parts.tm_mday;
    r.hour = parts.tm_hour;
    r.minute = parts.tm_min;
    r.second = parts.tm_sec;
    return r;
}

std::string Show(const LocalTime& t) {
    return std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day) +
           " wday " + std::to_string(t.day_of_week) + " " + std::to_string(t.hour) + ":" +
           std::to_string(t.minute) + ":" + std::to_string(t.second);
}

// Sets TZ for the life of the object and restores the previous setting afterwards.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = getenv("TZ")) {
            saved_ = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }

  private:
    std::optional<std::string> saved_;
};

// The record is the wall clock of the process's time zone: it matches the zone's broken-down
// time of a second read around it.
TEST(LocalTimeTest, FollowsTheProcessTimeZone) {
    struct Case {
        const char* zone;
        long offset_seconds;  // east of UTC
    };
    const Case cases[] = {{"UTC0", 0}, {"XYZ-5:30", 5 * 3600 + 30 * 60}, {"ABC+10", -10L * 3600}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zone);
        const ScopedTimeZone zone(c.zone);
        const time_t before = time(nullptr);
        const LocalTime now = CurrentLocalTime();
        const time_t after = time(nullptr);
        const std::string got = Show(now);
        EXPECT_TRUE(got == Show(UtcRecord(before, c.offset_seconds)) ||
                    got == Show(UtcRecord(after, c.offset_seconds)))
            << got;
        EXPECT_GE(now.milliseconds, 0);
        EXPECT_LE(now.milliseconds, 999);
    }
}

// The milliseconds are live, not a fixed fraction: two readings 30 ms apart differ by at least
// that much.
TEST(LocalTimeTest, HasMillisecondResolution) {
    const ScopedTimeZone zone("UTC0");
    auto millis = [](const LocalTime& t) {
        return ((t.hour * 60LL + t.minute) * 60 + t.second) * 1000 + t.milliseconds;
    };
    const LocalTime first = CurrentLocalTime();
    const timespec pause{0, 30'000'000};
    nanosleep(&pause, nullptr);
    const LocalTime second = CurrentLocalTime();
    long long elapsed = millis(second) - millis(first);
    if (elapsed < 0) {
        elapsed += 24LL * 3600 * 1000;  // midnight passed
    }
    EXPECT_GE(elapsed, 30);
    EXPECT_LT(elapsed, 10'000);
}

}  // namespace
}  // namespace vandrel
