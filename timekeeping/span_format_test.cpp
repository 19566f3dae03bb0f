#include <gtest/gtest.h>
#include <locale.h>
#include <stdlib.h>
#include <time.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "timekeeping/tick_time.h"

namespace vandrel {
namespace {

constexpr std::int64_t kMs = 10'000;
constexpr std::int64_t kSecond = kTicksPerSecond;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;

std::string Format(std::int64_t ticks, const char* format) {
    return CTickTimeSpan{valid, ticks}.Format(format);
}

TEST(SpanFormat, Specifiers) {
    struct Case {
        std::int64_t ticks;
        const char* format;
        const char* expected;
    };
    const std::int64_t fine = kMs + std::int64_t{234} * 10 + 5;  // 1 ms, 234 us, 500 ns
    const Case cases[] = {
        // The elapsed-time display's format.
        {65 * kSecond + 42 * kMs, "%M:%S.%s\n", "01:05.042\n"},
        {kHour + 2 * kMinute + 3 * kSecond + 4 * kMs, "%M:%S.%s\n", "02:03.004\n"},
        {0, "%M:%S.%s\n", "00:00.000\n"},
        {-(65 * kSecond + 42 * kMs), "%M:%S.%s\n", "01:05.042\n"},
        // Whole days, plain decimal in both forms, never signed.
        {3 * kTicksPerDay + 5 * kHour, "%D", "3"},
        {3 * kTicksPerDay + 5 * kHour, "%#D", "3"},
        {-36 * kHour, "%D", "1"},
        {-36 * kHour, "%#D", "1"},
        {0, "%D|%#D", "0|0"},
        {std::numeric_limits<std::int64_t>::min(), "%D", "10675199"},
        // Sub-second parts: three digits, or no leading zeros with '#'.
        {1, "%n", "100"},
        {1, "%#n", "100"},
        {0, "%n|%#n|%u|%#u|%s|%#s", "000|0|000|0|000|0"},
        {fine, "%u", "234"},
        {fine, "%#u", "234"},
        {fine, "%s", "001"},
        {fine, "%#s", "1"},
        {fine, "%n", "500"},
        {-fine, "%s.%u.%n", "001.234.500"},
        {kTicksPerDay - 1, "%s %u %n", "999 999 900"},
        // Every occurrence is replaced.
        {5'000'000, "%s-%s", "500-500"},
        {5'000'000, "%#s%s%#s", "500500500"},
        // The custom specifiers win over strftime's own %D, %s, %u and %n.
        {kTicksPerDay, "%D", "1"},
        // The ordinary specifiers see the span as a date counted from 1601-01-01.
        {kHour + 2 * kMinute + 3 * kSecond, "%H:%M:%S", "01:02:03"},
        {40 * kTicksPerDay + 13 * kHour, "%j %m/%d %I%p", "041 02/10 01PM"},
        {0, "%a %b", "Mon Jan"},
        {2 * kTicksPerDay + 5 * kHour + 6 * kMinute + 7 * kSecond + fine,
         "%#D days %H:%M:%S.%s%u%n", "2 days 05:06:07.001234500"},
        // Without custom specifiers the format goes to strftime unchanged.
        {kHour, "no specifiers", "no specifiers"},
        {kHour, "100%% %H", "100% 01"},
        {kHour, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.format) + " on " + std::to_string(c.ticks));
        EXPECT_EQ(Format(c.ticks, c.format), c.expected);
    }
}

TEST(SpanFormat, RandomSpansShowTheirMagnitude) {
    std::mt19937_64 random(5);
    std::uniform_int_distribution<std::int64_t> spans(-400 * kTicksPerDay, 400 * kTicksPerDay);
    for (int i = 0; i < 5'000; ++i) {
        const std::int64_t ticks = spans(random);
        const std::int64_t m = ticks < 0 ? -ticks : ticks;
        char expected[96];
        std::snprintf(expected, sizeof expected, "%lld %02lld:%02lld:%02lld.%03lld.%03lld.%03lld",
                      static_cast<long long>(m / kTicksPerDay),
                      static_cast<long long>(m % kTicksPerDay / kHour),
                      static_cast<long long>(m % kHour / kMinute),
                      static_cast<long long>(m % kMinute / kSecond),
                      static_cast<long long>(m % kSecond / kMs),
                      static_cast<long long>(m % kMs / 10), static_cast<long long>(m % 10 * 100));
        SCOPED_TRACE(ticks);
        ASSERT_EQ(Format(ticks, "%#D %H:%M:%S.%s.%u.%n"), expected);
    }
}

TEST(SpanFormat, StatusAndNullFormat) {
    const CTickTimeSpan null_span{null, 0};
    const CTickTimeSpan invalid_span{invalid, 0};
    EXPECT_EQ((CTickTimeSpan{valid, kHour}.Format(nullptr)), "");
    EXPECT_EQ(null_span.Format("%M:%S.%s\n"), "");
    EXPECT_EQ(null_span.Format(nullptr), "");
    EXPECT_EQ(invalid_span.Format("%M:%S.%s\n"), kInvalidSpanText);
    EXPECT_EQ(invalid_span.Format(""), kInvalidSpanText);
    EXPECT_EQ(invalid_span.Format(nullptr), "");
    // What the harness does with a start time that could not be read.
    const CTickTime unread(invalid, 0);
    EXPECT_EQ((CTickTime::GetCurrentTime() - unread).Format("%M:%S.%s\n"), kInvalidSpanText);
}

// A locale of the test's own, built with localedef into a private folder, so that the check
// does not depend on which locales the machine has installed. Its time names all differ from
// the C locale's. While it is active, LOCPATH points at its folder; both are undone on exit.
class ScopedForeignTimeLocale {
  public:
    ScopedForeignTimeLocale() {
        const std::string pattern =
            (std::filesystem::temp_directory_path() / "vandrel-locale-XXXXXX").string();
        std::vector<char> folder(pattern.begin(), pattern.end());
        folder.push_back('\0');
        if (mkdtemp(folder.data()) == nullptr) {
            return;
        }
        folder_ = folder.data();
        {
            std::ofstream source(folder_ / "source");
            source << "LC_TIME\n"
                      "abday \"Dim\";\"Lun\";\"Mar\";\"Mer\";\"Jeu\";\"Ven\";\"Sam\"\n"
                      "abmon \"Jnv\";\"Fev\";\"Mrs\";\"Avr\";\"Mai\";\"Jun\";\"Jul\";\"Aou\";"
                      "\"Sep\";\"Oct\";\"Nov\";\"Dec\"\n"
                      "am_pm \"am\";\"pm\"\n"
                      "d_t_fmt \"%d.%m.%Y %T\"\n"
                      "END LC_TIME\n";
        }
        // -c writes the locale although the other categories are left to their defaults.
        const std::string command = "localedef -c -i '" + (folder_ / "source").string() + "' '" +
                                    (folder_ / "xx_XX").string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) == -1) {
            return;
        }
        if (const char* old = getenv("LOCPATH")) {
            saved_locpath_ = old;
        }
        saved_locale_ = setlocale(LC_ALL, nullptr);
        setenv("LOCPATH", folder_.c_str(), 1);
        active_ = setlocale(LC_ALL, "xx_XX") != nullptr;
    }
    ~ScopedForeignTimeLocale() {
        if (!saved_locale_.empty()) {
            setlocale(LC_ALL, saved_locale_.c_str());
            if (saved_locpath_) {
                setenv("LOCPATH", saved_locpath_->c_str(), 1);
            } else {
                unsetenv("LOCPATH");
            }
        }
        if (!folder_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    bool active() const { return active_; }

  private:
    std::filesystem::path folder_;
    std::string saved_locale_;
    std::optional<std::string> saved_locpath_;
    bool active_ = false;
};

// The text must not follow the process locale, which a GUI toolkit sets to the user's.
TEST(SpanFormat, IgnoresTheProcessLocale) {
    const ScopedForeignTimeLocale locale;
    if (!locale.active()) {
        GTEST_SKIP() << "localedef could not build a locale";
    }
    // The process locale is in force: the C library's own strftime follows it.
    tm calendar{};
    calendar.tm_hour = 13;
    calendar.tm_mday = 1;
    calendar.tm_wday = 1;
    char own[64];
    ASSERT_NE(strftime(own, sizeof own, "%a %b %p %c", &calendar), 0u);
    ASSERT_STREQ(own, "Lun Jnv pm 01.01.1900 13:00:00");
    EXPECT_EQ(Format(13 * kHour, "%a %b %p %c"), "Mon Jan PM Mon Jan  1 13:00:00 1900");
}

TEST(SpanFormat, TextThatDoesNotFitIsEmpty) {
    const std::string fits(127, 'x');
    const std::string too_long(128, 'x');
    EXPECT_EQ(Format(kHour, fits.c_str()), fits);
    EXPECT_EQ(Format(kHour, too_long.c_str()), "");
    // Expansion by either stage counts: 43 three-digit parts, or strftime's own long fields.
    std::string parts;
    for (int i = 0; i < 43; ++i) {
        parts += "%s";
    }
    EXPECT_EQ(Format(kHour, parts.c_str()), "");
    EXPECT_EQ(Format(kHour, parts.substr(2).c_str()), std::string(126, '0'));
    EXPECT_EQ(Format(kHour, "%c%c%c%c%c%c"), "");
}

}  // namespace
}  // namespace vandrel
