#include "harness/log_sink.h"

#include <cstdarg>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/recording_sinks.h"
#include "platform/colors.h"
#include "platform/log_text_test_support.h"

namespace vandrel {
namespace {

using vandrel::testing::TestStrings;

TEST(LogSinkTest, PrintfFormatsAndHandsTheColoursOn) {
    RecordingLogSink log(TestStrings);
    log.Printf(Green, White, 0, "    %s ==> %s", "File size matches", "OK");
    log.Printf(Navy, Silver, 102, "ignored %d %d", 1, 2);
    log.AddLine(Blue, White, "");
    log.AddLine(99, White, "raw\r\ntext");
    EXPECT_EQ(log.lines, (std::vector<LoggedLine>{
                             {Green, White, "    File size matches ==> OK"},
                             {Navy, Silver, "pass 1 of 2"},
                             {Blue, White, ""},
                             {99, White, "raw\r\ntext"},
                         }));
}

TEST(LogSinkTest, RedLineCounterPassesEverythingOnAndCountsTheRedLines) {
    RecordingLogSink log(TestStrings);
    RedLineCounter counter(log);
    counter.Printf(Red, White, 0, "    ERROR: %s", "one");
    counter.AddLine(Red, White, "two");
    counter.Printf(Green, White, 0, "    fine");
    counter.AddLine(Maroon, White, "not red");
    counter.AddLine(Red + 16, White, "not red either");
    counter.Printf(Red, Silver, 102, "ignored %d %d", 1, 2);
    EXPECT_EQ(counter.RedLines(), 3);
    EXPECT_EQ(log.lines, (std::vector<LoggedLine>{
                             {Red, White, "    ERROR: one"},
                             {Red, White, "two"},
                             {Green, White, "    fine"},
                             {Maroon, White, "not red"},
                             {Red + 16, White, "not red either"},
                             {Red, Silver, "pass 1 of 2"},
                         }));
}

}  // namespace
}  // namespace vandrel
