/*
 * Runs literal argument lists through ParseReverseOptions and compares what comes back with tables
 * of expected options, early stops and exact error texts. Parse builds the argv array for these
 * tests, and Joined labels the failing row. The remaining tests call DecodeDelimiter,
 * QuoteForMessage and ReverseUsageText directly, without a command line. No test depends on
 * another, so a new case is usually just a new table row.
 */
#include "tools/reverse_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vandrel::DecodeDelimiter;
using vandrel::ParseReverseOptions;
using vandrel::QuoteForMessage;
using vandrel::ReverseAction;
using vandrel::ReverseOptionsResult;

// The argv entries borrow the strings in `args`, which outlive the call; the result keeps its text
// in std::string members, so it stays valid after both are gone. An argument holding a NUL byte
// would be cut short here, as on a real command line.
ReverseOptionsResult Parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"vandrel-reverse"};
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    // argv ends in a null pointer as main's does, and argc leaves that entry out: {"a", "b"} makes
    // four entries and an argc of 3.
    argv.push_back(nullptr);
    return ParseReverseOptions(static_cast<int>(argv.size()) - 1, argv.data());
}

// Brackets keep empty arguments and stray spaces visible in a failure trace: {"", "b"} becomes "[]
// [b] ".
std::string Joined(const std::vector<std::string>& args) {
    std::string joined;
    for (const std::string& a : args) {
        joined += "[" + a + "] ";
    }
    return joined;
}

TEST(ReverseOptionsTest, AcceptedCommandLines) {
    // Rows fill these fields by position. The last two have defaults, so most rows stop at `dest`;
    // a lone `true` after it means `before`, and `progress` can only be given together with it.
    struct Case {
        std::vector<std::string> args;
        std::string delimiter;
        int limit;
        int chunkSize;
        bool noClobber;
        std::string source;
        std::string dest;
        bool before = false;
        bool progress = false;
    };
    // Rows that give no --chunk-size expect the header's constant, so changing the default needs
    // no edit here.
    const int d = vandrel::kDefaultReverseChunkSize;
    // In "-bks|" the flags b and k take nothing, so s is reached and takes the rest of the
    // cluster, "|", as its argument. An option still waiting for an argument takes the next one
    // whole, even "-n". The chunk size of 2 is the smallest that the default two-byte delimiter
    // allows, and 2147483647 is the largest accepted value.
    const Case cases[] = {
        {{"a", "b"}, "\r\n", 0, d, false, "a", "b"},
        {{}, "\r\n", 0, d, false, "-", "-"},  // standard input to standard output
        {{"a"}, "\r\n", 0, d, false, "a", "-"},
        {{"-"}, "\r\n", 0, d, false, "-", "-"},
        {{"-", "b"}, "\r\n", 0, d, false, "-", "b"},
        {{"-b", "a"}, "\r\n", 0, d, false, "a", "-", true},
        {{"--before", "--progress"}, "\r\n", 0, d, false, "-", "-", true, true},
        {{"-bks|", "a", "b"}, "|", 0, d, true, "a", "b", true},
        {{"--pro", "--bef", "-n1"}, "\r\n", 1, d, false, "-", "-", true, true},
        {{"a", "-"}, "\r\n", 0, d, false, "a", "-"},
        {{"-k", "-n", "5", "a", "b"}, "\r\n", 5, d, true, "a", "b"},
        {{"-kn5", "a", "b"}, "\r\n", 5, d, true, "a", "b"},
        {{"-n5", "-k", "a", "b"}, "\r\n", 5, d, true, "a", "b"},
        {{"--limit=7", "--no-clobber", "a", "b"}, "\r\n", 7, d, true, "a", "b"},
        {{"--limit", "7", "a", "b"}, "\r\n", 7, d, false, "a", "b"},
        {{"--lim=7", "--no", "a", "b"}, "\r\n", 7, d, true, "a", "b"},  // unique prefixes
        {{"-s", "\\n", "a", "b"}, "\n", 0, d, false, "a", "b"},
        {{"-s\\t", "a", "b"}, "\t", 0, d, false, "a", "b"},
        {{"--delimiter=|", "a", "b"}, "|", 0, d, false, "a", "b"},
        {{"--delimiter", "-n", "a", "b"}, "-n", 0, d, false, "a", "b"},  // argument, not option
        {{"--chunk-size=4", "a", "b"}, "\r\n", 0, 4, false, "a", "b"},
        {{"--chunk-size", "2147483647", "a", "b"}, "\r\n", 0, 2147483647, false, "a", "b"},
        {{"--chunk-size=2", "a", "b"}, "\r\n", 0, 2, false, "a", "b"},  // CR LF just fits
        {{"a", "b", "-n", "3"}, "\r\n", 3, d, false, "a", "b"},         // options after operands
        {{"a", "-n3", "b"}, "\r\n", 3, d, false, "a", "b"},
        {{"-n", "+3", "a", "b"}, "\r\n", 3, d, false, "a", "b"},
        {{"-n", "-0", "a", "b"}, "\r\n", 0, d, false, "a", "b"},
        {{"--", "-n", "-k"}, "\r\n", 0, d, false, "-n", "-k"},  // "--" ends the options
        {{"-k", "--", "a", "--"}, "\r\n", 0, d, true, "a", "--"},
        {{"-s", "x", "-s", "y", "a", "b"}, "y", 0, d, false, "a", "b"},  // the last one wins
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const ReverseOptionsResult r = Parse(c.args);
        // A refused parse ends the whole test here, since its options would hold only what was
        // read before the error.
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.options.action, ReverseAction::kReverse);
        EXPECT_EQ(r.options.delimiter, c.delimiter);
        EXPECT_EQ(r.options.limit, c.limit);
        EXPECT_EQ(r.options.chunkSize, c.chunkSize);
        EXPECT_EQ(r.options.noClobber, c.noClobber);
        EXPECT_EQ(r.options.source, c.source);
        EXPECT_EQ(r.options.dest, c.dest);
        EXPECT_EQ(r.options.before, c.before);
        EXPECT_EQ(r.options.progress, c.progress);
    }
}

TEST(ReverseOptionsTest, HelpAndVersionStopTheParse) {
    // Only the action is compared: options read before the stop may already be set, as -k is in
    // "-kh".
    struct Case {
        std::vector<std::string> args;
        ReverseAction action;
    };
    // Three operands are an error on their own, yet "a b c --help" must give help. The parser
    // therefore cannot reject the third operand the moment it meets it; that verdict has to wait
    // until the arguments are used up.
    const Case cases[] = {
        {{"-h"}, ReverseAction::kHelp},
        {{"--help"}, ReverseAction::kHelp},
        {{"--he"}, ReverseAction::kHelp},
        {{"-kh", "--bogus"}, ReverseAction::kHelp},  // what follows is not looked at
        {{"a", "b", "c", "--help"}, ReverseAction::kHelp},
        {{"--version"}, ReverseAction::kVersion},
        {{"--v", "-z"}, ReverseAction::kVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const ReverseOptionsResult r = Parse(c.args);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.options.action, c.action);
    }
}

// Every refusal names what was typed, on one line.
TEST(ReverseOptionsTest, UsageErrors) {
    // `error` is the complete message, so any change of wording in the parser must be repeated
    // here.
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // The number rows sit at the edges: 2147483648 is one past the largest 32-bit value, and the
    // 23-digit number overflows 64 bits too, so a wrapped result would show. A flag given a value
    // is refused before it acts, which is why "--version=\x01" is an error and not a version
    // request. Messages repeat the spelling typed, '--lim' and not '--limit'. "--chunk-size=1"
    // fails without any -s because the default delimiter already has two bytes.
    const Case cases[] = {
        {{"a", "b", "c"},
         "extra operand 'c': only SOURCE and DEST are taken (several SOURCE files are not "
         "supported)"},
        {{"-r", "-s", "a.*b"},
         "-r/--regex is not supported: a record must fit a chunk, and a regular expression has "
         "no bounded length"},
        {{"--regex", "a"},
         "-r/--regex is not supported: a record must fit a chunk, and a regular expression has "
         "no bounded length"},
        {{"-br"},
         "-r/--regex is not supported: a record must fit a chunk, and a regular expression has "
         "no bounded length"},
        {{"--progress=yes"}, "option '--progress=yes' takes no argument"},
        {{"--before=1"}, "option '--before=1' takes no argument"},
        {{""}, "a file name cannot be empty"},
        {{"", "b"}, "a file name cannot be empty"},
        {{"a", ""}, "a file name cannot be empty"},
        {{"-z", "a", "b"}, "unknown option '-z'"},
        {{"-k\n", "a", "b"}, "unknown option '-\\n'"},
        {{"--bogus", "a", "b"}, "unknown option '--bogus'"},
        {{"--bogus=1", "a", "b"}, "unknown option '--bogus=1'"},
        {{"--", "a", "b", "c"},
         "extra operand 'c': only SOURCE and DEST are taken (several SOURCE files are not "
         "supported)"},
        {{"--no-clobber=x", "a", "b"}, "option '--no-clobber=x' takes no argument"},
        {{"--version=\x01", "a", "b"}, "option '--version=\\x01' takes no argument"},
        {{"--help=", "a", "b"}, "option '--help=' takes no argument"},
        {{"a", "b", "-n"}, "option '-n' needs an argument"},
        {{"a", "b", "--limit"}, "option '--limit' needs an argument"},
        {{"a", "b", "--lim"}, "option '--lim' needs an argument"},
        {{"-s"}, "option '-s' needs an argument"},
        {{"-n", "abc", "a", "b"}, "invalid limit 'abc': a whole number from 0 to 2147483647"},
        {{"-n", "-1", "a", "b"}, "invalid limit '-1': a whole number from 0 to 2147483647"},
        {{"-n", "2147483648", "a", "b"},
         "invalid limit '2147483648': a whole number from 0 to 2147483647"},
        {{"-n", "99999999999999999999999", "a", "b"},
         "invalid limit '99999999999999999999999': a whole number from 0 to 2147483647"},
        {{"--limit=", "a", "b"}, "invalid limit '': a whole number from 0 to 2147483647"},
        {{"-n", " 5", "a", "b"}, "invalid limit ' 5': a whole number from 0 to 2147483647"},
        {{"-n", "+", "a", "b"}, "invalid limit '+': a whole number from 0 to 2147483647"},
        {{"--chunk-size=0", "a", "b"},
         "invalid chunk size '0': a whole number from 1 to 2147483647"},
        {{"--chunk-size=-5", "a", "b"},
         "invalid chunk size '-5': a whole number from 1 to 2147483647"},
        {{"--chunk-size=12x", "a", "b"},
         "invalid chunk size '12x': a whole number from 1 to 2147483647"},
        {{"-s", "", "a", "b"}, "the delimiter cannot be empty"},
        {{"-s", "\\x00", "a", "b"}, "the delimiter cannot hold a NUL byte"},
        {{"-s", "ab\\x00", "a", "b"}, "the delimiter cannot hold a NUL byte"},
        {{"--chunk-size=1", "a", "b"},
         "the delimiter (2 bytes) is longer than the chunk size (1 bytes)"},
        {{"-s", "abcdef", "--chunk-size=5", "a", "b"},
         "the delimiter (6 bytes) is longer than the chunk size (5 bytes)"},
        // The first error wins, even before a later --help.
        {{"-z", "--help"}, "unknown option '-z'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const ReverseOptionsResult r = Parse(c.args);
        // Nothing here stops the loop, so one run reports every wrong row; `error` is merely empty
        // if a line was accepted by mistake.
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, c.error);
        // This also guards the table itself: an expected text written with a newline would satisfy
        // the comparison above.
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
    }
}

TEST(ReverseOptionsTest, ParsingLeavesNoStateBehind) {
    // The same arguments give the same result however often and in whatever order they are
    // parsed (getopt's optind would not).
    const std::vector<std::string> good = {"-n", "2", "a", "b"};
    // This parse fails while -n is still waiting for its argument, the point where leftover
    // scanning state would be most likely to disturb the next call.
    const std::vector<std::string> bad = {"-n"};
    // From the second round on, the failing parse also follows a successful one, so both orders
    // are covered.
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(Parse(bad).ok());
        const ReverseOptionsResult r = Parse(good);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.options.limit, 2);
        EXPECT_EQ(r.options.source, "a");
    }
}

TEST(ReverseOptionsTest, DelimiterEscapes) {
    struct Case {
        std::string argument;
        bool ok;
        std::string decoded;
    };
    // Each backslash is doubled for C++, so "\\\\n" is the three characters \\n. Decoding runs
    // left to right and uses up the pair first, leaving a backslash and an n, not a line feed.
    // Incomplete or non-hex \x sequences stay as typed. Empty text decodes successfully here;
    // refusing an empty delimiter is left to ParseReverseOptions. The last row passes its length
    // because a plain literal would end at the NUL.
    const Case cases[] = {
        {"\\r\\n", true, "\r\n"},
        {"\\n", true, "\n"},
        {"\\t", true, "\t"},
        {"\\\\", true, "\\"},
        {"\\\\n", true, "\\n"},
        {"\\x7c", true, "|"},
        {"\\x7C\\x7e", true, "|~"},
        {"\\xff", true, "\xff"},
        {"***~|||", true, "***~|||"},
        {"\\q", true, "\\q"},
        {"\\x4", true, "\\x4"},
        {"\\xg1", true, "\\xg1"},
        {"\\x", true, "\\x"},
        {"a\\", true, "a\\"},
        {"\\", true, "\\"},
        {"\\r\\x0A", true, "\r\n"},
        {"", true, ""},
        {"\\x00", false, ""},
        {"x\\x00y", false, ""},
        {std::string("a\0b", 3), false, ""},
    };
    for (const Case& c : cases) {
        // Quoting keeps the control and NUL bytes of a row readable in the trace.
        SCOPED_TRACE(QuoteForMessage(c.argument));
        // The old content shows that decoding replaces the output and does not append to it; the
        // empty row would otherwise come back as "junk".
        std::string decoded = "junk";
        EXPECT_EQ(DecodeDelimiter(c.argument, &decoded), c.ok);
        // After a refusal the output is unspecified, so `decoded` in those rows is only a filler.
        if (c.ok) {
            EXPECT_EQ(decoded, c.decoded);
        }
    }
}

TEST(ReverseOptionsTest, QuoteForMessage) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    // The bytes \xc3\xa9 are negative where char is signed, so this row fails if the test for
    // values below 0x20 is made without converting to unsigned. A backslash is doubled only when a
    // control byte elsewhere in the text switches escaping on.
    const Case cases[] = {
        {"plain.txt", "'plain.txt'"},
        {"", "''"},
        {"back\\slash", "'back\\slash'"},  // nothing to escape: as it is
        {"caf\xc3\xa9", "'caf\xc3\xa9'"},
        {"a\nb", "'a\\nb'"},
        {"a\\b\n", "'a\\\\b\\n'"},  // escaped, so backslashes are too
        {"\r\t\x1b\x7f", "'\\r\\t\\x1b\\x7f'"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QuoteForMessage(c.text), c.quoted);
    }
}

TEST(ReverseOptionsTest, UsageTextNamesEveryOption) {
    const std::string usage = vandrel::ReverseUsageText();
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(usage.rfind("Usage: vandrel-reverse [OPTIONS] [SOURCE [DEST]]\n", 0), 0u);
    for (const char* option :
         {"--delimiter=STR", "--limit=N", "--no-clobber", "--chunk-size=N", "-b, --before",
          "--progress", "--help", "--version", "Not supported: -r/--regex"}) {
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
    // The number is built from the constant, currently "default 1048576", so the help text must
    // follow when the default changes.
    EXPECT_NE(usage.find("default " + std::to_string(vandrel::kDefaultReverseChunkSize)),
              std::string::npos);
}

}  // namespace
