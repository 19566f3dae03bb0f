#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/recording_sinks.h"
#include "harness/terminal_sinks.h"
#include "harness/test_harness.h"
#include "harness/test_support.h"
#include "platform/colors.h"
#include "timekeeping/tick_time.h"

namespace vandrel {
namespace {

using testing::ScopedTempCwd;

// Ticks are 100 ns long, so 10'000 of them make one millisecond.
constexpr std::int64_t kTicksPerMillisecond = 10'000;

// The elapsed-time text as milliseconds; -1 when it is not MM:SS.mmm and a line feed.
std::int64_t ParseElapsed(const std::string& text) {
    // regex_match must cover the whole text, so a missing line feed or an extra hours field is
    // rejected too.
    static const std::regex kForm("([0-5][0-9]):([0-5][0-9])\\.([0-9]{3})\n");
    std::smatch m;
    if (!std::regex_match(text, m, kForm)) {
        return -1;
    }
    // "01:05.042\n" gives (1 * 60 + 5) * 1000 + 42 = 65'042.
    return (std::stoll(m[1]) * 60 + std::stoll(m[2])) * 1000 + std::stoll(m[3]);
}

std::size_t CountText(const std::vector<LoggedLine>& lines, const std::string& text) {
    std::size_t n = 0;
    for (const LoggedLine& line : lines) {
        n += line.text == text ? 1 : 0;
    }
    return n;
}

class RunCommandsTest : public ::testing::Test {
  protected:
    RecordingLogSink log_;
    RecordingProgressSink progress_;
    CTestHarness harness_{log_, progress_};
};

TEST_F(RunCommandsTest, RunTestOnceTimesOnePassFromThePress) {
    ScopedTempCwd cwd;
    const CTickTime before = CTickTime::GetCurrentTime();
    harness_.OnRunTestOnce();
    const CTickTime after = CTickTime::GetCurrentTime();

    EXPECT_EQ(harness_.StartTime.Status, valid);
    EXPECT_GE(harness_.StartTime.Ticks, before.Ticks);
    EXPECT_LE(harness_.StartTime.Ticks, after.Ticks);
    ASSERT_EQ(progress_.shown.size(), 1u);
    EXPECT_EQ(progress_.shown[0].count_text, "1");
    const std::int64_t elapsed = ParseElapsed(progress_.shown[0].time_text);
    ASSERT_GE(elapsed, 0) << progress_.shown[0].time_text;
    EXPECT_LE(elapsed, (after.Ticks - before.Ticks) / kTicksPerMillisecond);
    EXPECT_EQ(log_.lines.size(), 12u);
    EXPECT_EQ(harness_.MatchedVerdicts(), 2);
}

TEST_F(RunCommandsTest, TheLimitedCommandRunsAHundredPassesWithoutVerdicts) {
    ScopedTempCwd cwd;
    harness_.OnRunTest100TimesLimited();

    ASSERT_EQ(progress_.shown.size(), 101u);
    std::int64_t previous = 0;
    for (std::size_t i = 0; i < progress_.shown.size(); ++i) {
        const std::string expected_count = std::to_string(i < 100 ? i + 1 : 100);
        EXPECT_EQ(progress_.shown[i].count_text, expected_count);
        const std::int64_t elapsed = ParseElapsed(progress_.shown[i].time_text);
        ASSERT_GE(elapsed, previous) << progress_.shown[i].time_text;
        previous = elapsed;
    }
    EXPECT_EQ(log_.lines.size(), 100u * 10u);
    EXPECT_EQ(CountText(log_.lines, "    Re-reversed file matches original file ==> OK"), 0u);
    EXPECT_EQ(CountText(log_.lines, "    Re-reversed file does not match original file"), 0u);
    EXPECT_EQ(CountText(log_.lines, "    === Creating text files ==="), 100u);
}

TEST_F(RunCommandsTest, TheHundredPassCommandReportsEveryVerdict) {
    ScopedTempCwd cwd;
    harness_.OnRunTest100Times();

    ASSERT_EQ(progress_.shown.size(), 101u);
    EXPECT_EQ(progress_.shown[99].count_text, "100");
    EXPECT_EQ(progress_.shown[100].count_text, "100");
    EXPECT_GE(ParseElapsed(progress_.shown[100].time_text),
              ParseElapsed(progress_.shown[99].time_text));
    EXPECT_EQ(log_.lines.size(), 100u * 12u);
    EXPECT_EQ(CountText(log_.lines, "    Re-reversed file matches original file ==> OK"), 200u);
    EXPECT_EQ(harness_.MatchedVerdicts(), 200);
    EXPECT_EQ(harness_.MismatchedVerdicts(), 0);
}

TEST_F(RunCommandsTest, EachRunCountsFromOneAndTheFinalRefreshFollowsOnlyLongerRuns) {
    ScopedTempCwd cwd;
    harness_.RunPasses(3, 1, 0);
    harness_.RunPasses(1, 1, 0);
    harness_.RunPasses(0, 1, 0);
    std::vector<std::string> counts;
    for (const ShownProgress& shown : progress_.shown) {
        counts.push_back(shown.count_text);
    }
    EXPECT_EQ(counts, (std::vector<std::string>{"1", "2", "3", "3", "1"}));
    EXPECT_EQ(harness_.MatchedVerdicts(), 8);
    EXPECT_EQ(harness_.MismatchedVerdicts(), 0);
}

TEST_F(RunCommandsTest, UpdateProgressShowsMinutesSecondsAndMillisecondsSinceTheStart) {
    struct Case {
        std::int64_t start_offset_ms;  // how long before now the run started
        const char* expected;
    };
    const Case kCases[] = {
        {0, "00:00.000\n"},
        {65'042, "01:05.042\n"},
        {59 * 60'000 + 59'999, "59:59.999\n"},
        // Hours are not shown: the minutes start again at 00.
        {3'600'000 + 2 * 60'000 + 3'004, "02:03.004\n"},
        // A start in the future (the clock went back) shows the magnitude.
        {-5'000, "00:05.000\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.expected);
        // Retry until the clock did not move on during the call, so the span is exact.
        bool exact = false;
        for (int attempt = 0; attempt < 100 && !exact; ++attempt) {
            progress_.shown.clear();
            const CTickTime now = CTickTime::GetCurrentTime();
            harness_.StartTime =
                CTickTime(valid, now.Ticks - c.start_offset_ms * kTicksPerMillisecond);
            harness_.UpdateProgress(42);
            exact = CTickTime::GetCurrentTime().Ticks == now.Ticks;
        }
        ASSERT_TRUE(exact);
        ASSERT_EQ(progress_.shown.size(), 1u);
        EXPECT_EQ(progress_.shown[0], (ShownProgress{c.expected, "42"}));
    }
}

// The log of a run, as the headless runner prints it with colour, must stay byte for byte what
// the first release printed: these texts are that release's output for the same runs (the
// runner's title line, then the passes). Times are not part of the log.
TEST(RunCommandsLogTest, TheLogOfARunIsTheFirstReleasesByteForByte) {
    struct Case {
        const char* name;
        int passes;
        int report_verdicts;
        int limit;
        const char* expected;
    };
    const Case kCases[] = {
        {"passes 2, verdicts, no limit (\"Run Test 100 Times\" in small)", 2, 1, 0,
         "\x1b[94mVandrel v1.0\x1b[0m\n"
         "\n"
         "\x1b[34m    === Creating text files ===\x1b[0m\n"
         "    Creating text file '_KestruneTmp1a.txt' with 1000 lines\n"
         "\x1b[32m    File size matches size written ==> file write OK\x1b[0m\n"
         "    Creating text file '_KestruneTmp1b.txt' with 10000 lines\n"
         "\x1b[32m    File size matches size written ==> file write OK\x1b[0m\n"
         "\n"
         "\x1b[34m    === Testing text file with \\r\\n delimiter ===\x1b[0m\n"
         "\x1b[32m    Re-reversed file matches original file ==> OK\x1b[0m\n"
         "\n"
         "\x1b[34m    === Testing text file with ***~||| delimiter ===\x1b[0m\n"
         "\x1b[32m    Re-reversed file matches original file ==> OK\x1b[0m\n"
         "\n"
         "\x1b[34m    === Creating text files ===\x1b[0m\n"
         "    Creating text file '_KestruneTmp1a.txt' with 1000 lines\n"
         "\x1b[32m    File size matches size written ==> file write OK\x1b[0m\n"
         "    Creating text file '_KestruneTmp1b.txt' with 10000 lines\n"
         "\x1b[32m    File size matches size written ==> file write OK\x1b[0m\n"
         "\n"
         "\x1b[34m    === Testing text file with \\r\\n delimiter ===\x1b[0m\n"
         "\x1b[32m    Re-reversed file matches original file ==> OK\x1b[0m\n"
         "\n"
         "\x1b[34m    === Testing text file with ***~||| delimiter ===\x1b[0m\n"
         "\x1b[32m    Re-reversed file matches original file ==> OK\x1b[0m\n"},
        {"passes 2, limit 200, no verdicts (the limited run)", 2, 0, 200,
         "\x1b[94mVandrel v1.0\x1b[0m\n"
         "\n"
         "\x1b[34m    === Creating text files ===\x1b[0m\n"
         "    Creating text file '_KestruneTmp1a.txt' with 1000 lines\n"
         "\x1b[32m    File size matches size written ==> file write OK\x1b[0m\n"
         "    Creating text file '_KestruneTmp1b.txt' with 10000 lines\n"
         "\x1b[32m    File size matches size written ==> file write OK\x1b[0m\n"
         "\n"
         "\x1b[34m    === Testing text file with \\r\\n delimiter ===\x1b[0m\n"
         "\n"
         "\x1b[34m    === Testing text file with ***~||| delimiter ===\x1b[0m\n"
         "\n"
         "\x1b[34m    === Creating text files ===\x1b[0m\n"
         "    Creating text file '_KestruneTmp1a.txt' with 1000 lines\n"
         "\x1b[32m    File size matches size written ==> file write OK\x1b[0m\n"
         "    Creating text file '_KestruneTmp1b.txt' with 10000 lines\n"
         "\x1b[32m    File size matches size written ==> file write OK\x1b[0m\n"
         "\n"
         "\x1b[34m    === Testing text file with \\r\\n delimiter ===\x1b[0m\n"
         "\n"
         "\x1b[34m    === Testing text file with ***~||| delimiter ===\x1b[0m\n"},
        {"one pass, limit 200, verdicts: both Red", 1, 1, 200,
         "\x1b[94mVandrel v1.0\x1b[0m\n"
         "\n"
         "\x1b[34m    === Creating text files ===\x1b[0m\n"
         "    Creating text file '_KestruneTmp1a.txt' with 1000 lines\n"
         "\x1b[32m    File size matches size written ==> file write OK\x1b[0m\n"
         "    Creating text file '_KestruneTmp1b.txt' with 10000 lines\n"
         "\x1b[32m    File size matches size written ==> file write OK\x1b[0m\n"
         "\n"
         "\x1b[34m    === Testing text file with \\r\\n delimiter ===\x1b[0m\n"
         "\x1b[91m    Re-reversed file does not match original file\x1b[0m\n"
         "\n"
         "\x1b[34m    === Testing text file with ***~||| delimiter ===\x1b[0m\n"
         "\x1b[91m    Re-reversed file does not match original file\x1b[0m\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScopedTempCwd cwd;
        char* bytes = nullptr;
        std::size_t length = 0;
        std::FILE* out = open_memstream(&bytes, &length);
        ASSERT_NE(out, nullptr);
        {
            TerminalLogSink log(out, /*color=*/true);
            RecordingProgressSink progress;
            CTestHarness harness(log, progress);
            log.AddLine(Blue, White, CTestHarness::kTitleLine);
            harness.RunPasses(c.passes, c.report_verdicts, c.limit);
        }
        ASSERT_EQ(std::fclose(out), 0);
        const std::string printed(bytes, length);
        std::free(bytes);
        EXPECT_EQ(printed, c.expected);
    }
}

}  // namespace
}  // namespace vandrel
