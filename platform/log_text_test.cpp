#include "platform/log_text.h"

#include <algorithm>
#include <cstdarg>
#include <string>

#include <gtest/gtest.h>

#include "platform/log_text_test_support.h"

namespace vandrel {
namespace {

using vandrel::testing::TestStrings;

// FormatLogText with the values given in place.
std::string Format(unsigned id, const char* format, StringResourceLookup lookup, ...) {
    char result[kLogBufferSize];
    va_list args;
    va_start(args, lookup);
    const std::size_t length = FormatLogText(result, id, format, args, lookup);
    va_end(args);
    EXPECT_EQ(length, std::string(result).size());
    return result;
}

TEST(FormatLogTextTest, FormatsFromTheArgumentOrFromAStringResource) {
    EXPECT_EQ(Format(0, "    plain text", nullptr), "    plain text");
    EXPECT_EQ(Format(0, "'%s' with %d lines", nullptr, "a.txt", 1000), "'a.txt' with 1000 lines");
    EXPECT_EQ(Format(0, nullptr, nullptr), "");
    // With an id the resource is the format and the format argument is ignored.
    EXPECT_EQ(Format(101, "ignored %d", TestStrings, 5), "&About Vandrel...");
    EXPECT_EQ(Format(102, "ignored", TestStrings, 3, 100), "pass 3 of 100");
    // A missing resource, or no resources at all, gives the fallback text.
    EXPECT_EQ(Format(7, "ignored", TestStrings), "Failed to load string resource 7");
    EXPECT_EQ(Format(4294967295u, "ignored", nullptr), "Failed to load string resource 4294967295");
}

TEST(FormatLogTextTest, CutsFormatAndResultAt1023Bytes) {
    for (std::size_t length : {1022u, 1023u, 1024u, 1025u, 5000u}) {
        SCOPED_TRACE(length);
        const std::string expected(std::min<std::size_t>(length, kLogTextLimit), 'x');
        // A long format is cut before it is used.
        const std::string format(length, 'x');
        EXPECT_EQ(Format(0, format.c_str(), nullptr), expected);
        // A short format with a long result: the result is cut.
        EXPECT_EQ(Format(0, "%s", nullptr, std::string(length, 'x').c_str()), expected);
    }
    // A conversion whose text lies past the cut of the format is never reached.
    const std::string format = std::string(kLogTextLimit, 'y') + "%s";
    EXPECT_EQ(Format(0, format.c_str(), nullptr, "never"), std::string(kLogTextLimit, 'y'));
}

}  // namespace
}  // namespace vandrel
