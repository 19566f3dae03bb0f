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
    EXPECT_EQ(log.Lines, (std::vector<LoggedLine>{
                             {Green, White, "    File size matches ==> OK"},
                             {Navy, Silver, "pass 1 of 2"},
                             {Blue, White, ""},
                             {99, White, "raw\r\ntext"},
                         }));
}

}  // namespace
}  // namespace vandrel
