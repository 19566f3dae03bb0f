#include "harness/log_sink.h"

#include <cstdarg>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/recording_sinks.h"
#include "platform/colors.h"

namespace vandrel {
namespace {

std::string TestStrings(unsigned id) {
    switch (id) {
        case 101:
            return "&About Vandrel...";
        case 102:
            return "pass %d of %d";
        default:
            return "";
    }
}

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
