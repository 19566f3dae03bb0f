/*
 * Runs ParseReverseOptions, QuoteForMessage and ReverseUsageText against expectations written out
 * in full. The command-line tests build an argv from a list of strings with Parse and compare the
 * options or the error text that comes back, with Joined naming the row in a failure. Messages are
 * compared whole, so a change of wording in the parser needs the same change in these tables. Each
 * test holds its own cases and shares no data with the others, so they can run in any order.
 */
#include "tools/reverse_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vandrel::ParseReverseOptions;
using vandrel::QuoteForMessage;
using vandrel::ReverseAction;
using vandrel::ReverseOptionsResult;

// The pointers in `argv` borrow from `args`, which outlives the call. c_str() ends at the first
// NUL byte, so an argument cannot carry one; the tables ask for the NUL separator with an empty
// argument instead.
ReverseOptionsResult Parse(const std::vector<std::string>& args) {
    std::vector<const char*> argv = {"vandrel-reverse"};
    for (const std::string& a : args) {
        argv.push_back(a.c_str());
    }
    // The array ends in a null pointer as main's does, and the count passed on leaves it out:
    // {"-n", "5", "a"} makes five pointers and an argc of 4.
    argv.push_back(nullptr);
    return ParseReverseOptions(static_cast<int>(argv.size()) - 1, argv.data());
}

// The brackets keep empty arguments and blanks visible in a failure: {"-s", "", "a"} reads "[-s]
// [] [a] ".
std::string Joined(const std::vector<std::string>& args) {
    std::string joined;
    for (const std::string& a : args) {
        joined += "[" + a + "] ";
    }
    return joined;
}

TEST(ReverseOptionsTest, AcceptedCommandLines) {
    using Files = std::vector<std::string>;
    using vandrel::ReverseLayout;
    // Rows fill this by position, so one that changes a late field must spell out all those before
    // it, and a new field belongs at the end, where existing rows take its default. The three
    // flags in a row are easy to swap: the "-ko out - --sync" row gives false, true, true for
    // in_place, no_clobber and sync.
    struct Case {
        std::vector<std::string> args;
        std::string separator;
        Files files;
        ReverseLayout layout = ReverseLayout::kSeparator;
        int limit = 0;
        std::string output = "";
        bool in_place = false;
        bool no_clobber = false;
        bool sync = false;
        // Taken from the constant, so that a new default needs no change in the rows.
        int chunk_size = vandrel::kDefaultReverseChunkSize;
        bool progress = false;
    };
    // Built by count, since a string made from the literal "\0" would stop at the NUL and be
    // empty.
    const std::string nul(1, '\0');
    const ReverseLayout before = ReverseLayout::kBefore;
    const ReverseLayout terminated = ReverseLayout::kTerminated;
    const Case cases[] = {
        {{}, "\n", {"-"}},  // standard input to standard output
        {{"-"}, "\n", {"-"}},
        {{"a", "b", "-", "a"}, "\n", {"a", "b", "-", "a"}},  // several, repeats kept
        {{"-b", "a"}, "\n", {"a"}, before},
        {{"--before", "--progress"},
         "\n",
         {"-"},
         before,
         0,
         "",
         false,
         false,
         false,
         vandrel::kDefaultReverseChunkSize,
         true},
        // Taken literally: no escapes; '' is the NUL byte.
        {{"-s", "\\n", "a"}, "\\n", {"a"}},
        {{"-s\\t", "a"}, "\\t", {"a"}},
        {{"-s", "\r\n", "a"}, "\r\n", {"a"}},
        {{"-s", "", "a"}, nul, {"a"}},
        {{"--separator=", "a"}, nul, {"a"}},
        {{"--separator", "|", "a"}, "|", {"a"}},
        {{"--delimiter=***~|||", "a"}, "***~|||", {"a"}},
        {{"--del", "-n", "a"}, "-n", {"a"}},  // an argument, not an option
        {{"-bs|", "a"}, "|", {"a"}, before},
        {{"-s", "x", "-s", "y", "a"}, "y", {"a"}},  // the last one wins
        // --terminated: CR LF unless a separator is given.
        {{"--terminated", "a"}, "\r\n", {"a"}, terminated},
        {{"-s", "\n", "--terminated"}, "\n", {"-"}, terminated},
        {{"--term", "-s", ""}, nul, {"-"}, terminated},
        {{"-n", "5", "a"}, "\n", {"a"}, ReverseLayout::kSeparator, 5},
        {{"-n5", "a"}, "\n", {"a"}, ReverseLayout::kSeparator, 5},
        {{"a", "--limit=7"}, "\n", {"a"}, ReverseLayout::kSeparator, 7},  // after the operands
        {{"-n", "+3", "a"}, "\n", {"a"}, ReverseLayout::kSeparator, 3},
        {{"-n", "-0", "a"}, "\n", {"a"}, ReverseLayout::kSeparator, 0},
        {{"-o", "out", "a", "b"}, "\n", {"a", "b"}, ReverseLayout::kSeparator, 0, "out"},
        {{"--output=out"}, "\n", {"-"}, ReverseLayout::kSeparator, 0, "out"},
        {{"-ko", "out", "-", "--sync"},
         "\n",
         {"-"},
         ReverseLayout::kSeparator,
         0,
         "out",
         false,
         true,
         true},
        {{"-i", "a", "b"}, "\n", {"a", "b"}, ReverseLayout::kSeparator, 0, "", true},
        {{"--in-place", "--sync", "--", "-n"},
         "\n",
         {"-n"},
         ReverseLayout::kSeparator,
         0,
         "",
         true,
         false,
         true},
        {{"--chunk-size=4", "a"},
         "\n",
         {"a"},
         ReverseLayout::kSeparator,
         0,
         "",
         false,
         false,
         false,
         4},
        {{"--chunk-size", "2", "--terminated"},
         "\r\n",
         {"-"},
         terminated,
         0,
         "",
         false,
         false,
         false,
         2},                                       // CR LF just fits
        {{"--", "-n", "-k"}, "\n", {"-n", "-k"}},  // "--" ends the options
        {{"-b", "--", "a", "--"}, "\n", {"a", "--"}, before},
    };
    for (const Case& c : cases) {
        // The checks below are the same lines for every row, so only this trace tells which
        // command line failed.
        SCOPED_TRACE(Joined(c.args));
        const ReverseOptionsResult r = Parse(c.args);
        // An assertion that ends the test: the options of a refused command line are not worth
        // comparing. Rows after a refused one are therefore not run.
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.options.action, ReverseAction::kReverse);
        EXPECT_EQ(r.options.separator, c.separator);
        // Compares order and repeats too: "a b - a" has to come back as four entries.
        EXPECT_EQ(r.options.files, c.files);
        EXPECT_EQ(r.options.layout, c.layout);
        EXPECT_EQ(r.options.limit, c.limit);
        EXPECT_EQ(r.options.output, c.output);
        EXPECT_EQ(r.options.in_place, c.in_place);
        EXPECT_EQ(r.options.no_clobber, c.no_clobber);
        EXPECT_EQ(r.options.sync, c.sync);
        EXPECT_EQ(r.options.chunk_size, c.chunk_size);
        EXPECT_EQ(r.options.progress, c.progress);
    }
}

TEST(ReverseOptionsTest, HelpAndVersionStopTheParse) {
    // Some rows hold arguments that would be refused without the help or version option. In "-kh
    // --bogus", -k has no output file and --bogus is unknown, yet the parse must succeed, so the
    // stop comes before the rest is read and before combinations are checked.
    struct Case {
        std::vector<std::string> args;
        ReverseAction action;
    };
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
        // Only the action is compared; what the other options hold after such a stop is left open.
        EXPECT_EQ(r.options.action, c.action);
    }
}

// Every refusal names what was typed, on one line.
TEST(ReverseOptionsTest, UsageErrors) {
    struct Case {
        std::vector<std::string> args;
        std::string error;
    };
    // One text for three rows: the refusal is the same for the short form, the long form and an -r
    // inside a cluster such as "-br".
    const std::string regex =
        "-r/--regex is not supported: a regular expression has no bounded length, so its "
        "backward search has no bounded memory";
    // The number rows sit at the edges of the ranges: 2147483648 is one past the largest int and
    // must be refused, not wrapped, and 0 is refused as a chunk size though it is a valid limit.
    // The separator's length is judged with the default of --terminated in place, so a chunk size
    // of 1 fails against the 2 bytes of CR LF, while the accepted rows above take 2.
    const Case cases[] = {
        {{"-r", "-s", "a.*b"}, regex},
        {{"--regex", "a"}, regex},
        {{"-br"}, regex},
        {{"--progress=yes"}, "option '--progress=yes' takes no argument"},
        {{"--before=1"}, "option '--before=1' takes no argument"},
        {{""}, "a file name cannot be empty"},
        {{"a", ""}, "a file name cannot be empty"},
        {{"-o", ""}, "a file name cannot be empty"},
        {{"-o", "-"}, "-o takes a file name; standard output is where the records go without it"},
        {{"-z", "a"}, "unknown option '-z'"},
        {{"-b\n", "a"}, "unknown option '-\\n'"},
        {{"--bogus", "a"}, "unknown option '--bogus'"},
        {{"--bogus=1", "a"}, "unknown option '--bogus=1'"},
        {{"--s", "x"}, "ambiguous option '--s' (--separator, --sync)"},
        {{"--no-clobber=x", "a"}, "option '--no-clobber=x' takes no argument"},
        {{"--version=\x01", "a"}, "option '--version=\\x01' takes no argument"},
        {{"a", "-n"}, "option '-n' needs an argument"},
        {{"a", "--limit"}, "option '--limit' needs an argument"},
        {{"-s"}, "option '-s' needs an argument"},
        {{"-o"}, "option '-o' needs an argument"},
        {{"-n", "abc", "a"}, "invalid limit 'abc': a whole number from 0 to 2147483647"},
        {{"-n", "-1", "a"}, "invalid limit '-1': a whole number from 0 to 2147483647"},
        {{"-n", "2147483648", "a"},
         "invalid limit '2147483648': a whole number from 0 to 2147483647"},
        {{"--limit=", "a"}, "invalid limit '': a whole number from 0 to 2147483647"},
        {{"-n", " 5", "a"}, "invalid limit ' 5': a whole number from 0 to 2147483647"},
        {{"--chunk-size=0", "a"}, "invalid chunk size '0': a whole number from 1 to 2147483647"},
        {{"--chunk-size=12x", "a"},
         "invalid chunk size '12x': a whole number from 1 to 2147483647"},
        {{"--terminated", "--chunk-size=1"},
         "the separator (2 bytes) is longer than the chunk size (1 bytes)"},
        {{"-s", "abcdef", "--chunk-size=5", "a"},
         "the separator (6 bytes) is longer than the chunk size (5 bytes)"},
        // The combinations that make no sense.
        {{"-i", "-o", "x", "a"},
         "-i and -o cannot be combined: -i writes each FILE back into itself"},
        {{"-ik", "a"}, "-i and -k cannot be combined: -i replaces each FILE by definition"},
        {{"-i"}, "-i needs at least one FILE"},
        {{"-i", "a", "-"}, "-i cannot take standard input ('-'): it has no file to replace"},
        {{"-b", "--terminated"},
         "-b and --terminated cannot be combined: they are two different layouts"},
        {{"-k", "a"}, "-k needs -o: standard output is never overwritten"},
        {{"--sync", "a"},
         "--sync needs -o or -i: standard output is not a file this program replaces"},
        // The first error wins, even before a later --help.
        {{"-z", "--help"}, "unknown option '-z'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        const ReverseOptionsResult r = Parse(c.args);
        // Not an ASSERT, so that a row accepted by mistake still shows its error text and the rows
        // after it still run.
        EXPECT_FALSE(r.ok());
        EXPECT_EQ(r.error, c.error);
        // Holds the one-line rule even for a row whose expected text was itself written with a
        // line break. A typed newline must appear as a backslash and an n, as in the "-b\n" row.
        EXPECT_EQ(r.error.find('\n'), std::string::npos);
    }
}

TEST(ReverseOptionsTest, ParsingLeavesNoStateBehind) {
    // The same arguments give the same result however often and in whatever order they are
    // parsed (getopt's optind would not).
    const std::vector<std::string> good = {"-n", "2", "a", "b"};
    const std::vector<std::string> bad = {"-n"};
    // The failing parse comes first, so each good one follows a parse that stopped partway; from
    // the second round on, the failing one also follows a parse that ran to its end.
    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(Parse(bad).ok());
        const ReverseOptionsResult r = Parse(good);
        ASSERT_TRUE(r.ok()) << r.error;
        EXPECT_EQ(r.options.limit, 2);
        // The outer parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        EXPECT_EQ(r.options.files, (std::vector<std::string>{"a", "b"}));
    }
}

TEST(ReverseOptionsTest, QuoteForMessage) {
    struct Case {
        std::string text;
        std::string quoted;
    };
    // Escaping is all or nothing: a single control byte switches the whole text to the escaped
    // form, where a backslash is doubled so that the text can be read back. Bytes from 0x80 up do
    // not count as control bytes, so UTF-8 names stay readable.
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
    // With a start of 0, rfind can match only at the very beginning, so this checks a prefix.
    EXPECT_EQ(usage.rfind("Usage: vandrel-reverse [OPTION]... [FILE]...\n", 0), 0u);
    for (const char* option :
         {"-b, --before", "-s, --separator=STRING", "--delimiter", "-n, --limit=N",
          "-o, --output=FILE", "-i, --in-place", "-k, --no-clobber", "--sync", "--terminated",
          "--chunk-size=N", "--progress", "--help", "--version", "matches", "extra", "differs",
          "missing   -r/--regex", "Exit status:"}) {
        // A plain substring search, spacing included: realigning the column in "missing
        // -r/--regex" fails here.
        EXPECT_NE(usage.find(option), std::string::npos) << option;
    }
    // Ties the number printed in the help to the constant, so the two cannot drift apart.
    EXPECT_NE(usage.find("default " + std::to_string(vandrel::kDefaultReverseChunkSize)),
              std::string::npos);
    // Lines fit a terminal of 80 columns.
    for (std::size_t at = 0, next; at < usage.size(); at = next + 1) {
        next = usage.find('\n', at);
        // The width leaves out the newline: a line starting at 0 with its newline at 80 is 80 wide
        // and passes, and one more byte fails.
        EXPECT_LE(next - at, 80u) << usage.substr(at, next - at);
    }
}

}  // namespace
