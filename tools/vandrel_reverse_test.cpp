// Drives the vandrel-reverse executable: options, exit codes and error lines.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "engine/test_util.h"
#include "platform/version.h"
#include "tools/reverse_options.h"

namespace {

using vandrel::testing::Exists;
using vandrel::testing::ReadFile;
using vandrel::testing::RunProgram;
using vandrel::testing::TempDir;
using vandrel::testing::WriteFile;

// One run of the tool as the tests see it. `out` holds text only when standard output went to the
// fixture's scratch file. With a path of the test's own it stays empty, and the test has to read
// that path itself.
struct Result {
    int status;
    std::string out;
    std::string err;
};

class VandrelReverseTest : public ::testing::Test {
  protected:
    Result Tool(std::vector<std::string> args, bool append_stdout_to = false,
                const std::string& stdout_path = "") {
        args.insert(args.begin(), VANDREL_REVERSE_BINARY);
        const std::string out = stdout_path.empty() ? dir_ / "stdout" : stdout_path;
        const std::string err = dir_ / "stderr";
        Result r;
        r.status = RunProgram(args, out, err, append_stdout_to);
        r.out = stdout_path.empty() ? ReadFile(out) : "";
        r.err = ReadFile(err);
        return r;
    }
    std::string Path(const std::string& name) const { return dir_ / name; }

    TempDir dir_;
};

TEST_F(VandrelReverseTest, HelpAndVersion) {
    for (const char* flag : {"-h", "--help"}) {
        const Result r = Tool({flag});
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.out.rfind("Usage: vandrel-reverse [OPTION]... [FILE]...\n", 0), 0u);
        for (const char* option : {"--separator=STRING", "--output=FILE", "--in-place", "--limit=N",
                                   "--no-clobber", "--chunk-size=N", "--help", "--version"}) {
            EXPECT_NE(r.out.find(option), std::string::npos) << option;
        }
        EXPECT_EQ(r.err, "");
    }
    const Result r = Tool({"--version"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, std::string("vandrel-reverse ") + vandrel::kVersion + "\n");

    // Output that cannot be written is an error, not a silent success.
    for (const char* flag : {"--help", "--version"}) {
        SCOPED_TRACE(flag);
        const Result full = Tool({flag}, false, "/dev/full");
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "vandrel-reverse: write error: No space left on device\n");
    }
}

TEST_F(VandrelReverseTest, UsageErrorsExitWithTwo) {
    WriteFile(Path("src"), "a\nb\n");
    const std::string src = Path("src"), dst = Path("dst");
    const std::vector<std::vector<std::string>> cases = {
        {"-r", src},
        {"-z", src},
        {"--bogus", src},
        {"-n", "abc", src},
        {"-n", "-1", src},
        {"--chunk-size=0", src},
        {"-s", "abc", "--chunk-size=2", src},
        {src, "-n"},
        {"", src},
        {"-i", "-o", dst, src},
        {"-i", "-k", src},
        {"-i", "-"},
        {"-i"},
        {"-b", "--terminated", src},
        {"-k", src},
        {"--sync", src},
        {"-o", "-", src},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const std::string& a : args) {
            joined += "[" + a + "] ";
        }
        SCOPED_TRACE(joined);
        const Result r = Tool(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind("vandrel-reverse: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos);
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(Exists(dst));
        EXPECT_EQ(ReadFile(src), "a\nb\n");
    }
}

// The cases a tac user meets first, with tac's output beside ours: the separator taken as
// typed, nothing added or dropped, NUL kept, several FILEs one after another.
TEST_F(VandrelReverseTest, TheCasesThatMatterAgreeWithTac) {
    struct Case {
        std::string input;
        std::vector<std::string> options;  // given to both programs
        std::string expected;              // tac's output, written out
    };
    using namespace std::string_literals;  // the inputs hold NUL bytes
    const Case cases[] = {
        {"a\nb\nc\n"s, {}, "c\nb\na\n"s},
        {"a\nb"s, {}, "ba\n"s},                // no final separator: nothing added
        {"\n\n\n"s, {}, "\n\n\n"s},            // only separators: nothing dropped
        {"a\0b\nc\0\n"s, {}, "c\0\na\0b\n"s},  // NUL bytes kept
        {"a\r\nb\r\n"s, {}, "b\r\na\r\n"s},    // CR is an ordinary byte
        {"a\r\nb\r\n"s, {"-s", "\r\n"}, "b\r\na\r\n"s},
        {"a\\nb\\n"s, {"-s", "\\n"}, "b\\na\\n"s},  // backslash n: two bytes, no escape
        {"a\0b\0"s, {"-s", ""}, "b\0a\0"s},         // '' is the NUL byte
        {"a\nb\nc"s, {"-b"}, "\nc\nba"s},
        {"xaaay"s, {"-s", "aa"}, "yxaaa"s},  // the rightmost of overlapping occurrences
        {"a,b,,c"s, {"--separator=,"}, "c,b,a,"s},
        {""s, {}, ""s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(vandrel::QuoteForMessage(c.input));
        WriteFile(Path("src"), c.input);
        std::vector<std::string> tac = {"tac"};
        tac.insert(tac.end(), c.options.begin(), c.options.end());
        tac.push_back(Path("src"));
        ASSERT_EQ(RunProgram(tac, Path("tac")), 0);
        ASSERT_EQ(ReadFile(Path("tac")), c.expected);  // the table itself is tac's
        std::vector<std::string> ours = c.options;
        ours.push_back(Path("src"));
        const Result r = Tool(ours);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.expected);
        EXPECT_EQ(r.err, "");
    }
    // Several FILEs, each reversed on its own, one after another; - is standard input.
    WriteFile(Path("one"), "1\n2\n");
    WriteFile(Path("two"), "3\n4");
    const Result r = Tool({Path("one"), Path("two"), Path("one")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "2\n1\n43\n2\n1\n");
}

TEST_F(VandrelReverseTest, OptionsReachTheEngine) {
    WriteFile(Path("src"), "a\r\nb\r\nc\r\n");
    // --terminated: today's own layout, CR LF by default, the notice after the limit.
    Result r = Tool({"--terminated", "-n", "2", Path("src")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "c\r\nb\r\n\r\n[lines skipped - output limited to 2 lines]\r\n");
    WriteFile(Path("lf"), "a\nb\n\n\n");
    r = Tool({"--terminated", "-s", "\n", Path("lf")});
    EXPECT_EQ(r.out, "b\na\n");  // trailing empty records dropped
    // -n counts per FILE, and the tac layout adds no notice.
    r = Tool({"-n", "1", Path("src"), Path("lf")});
    EXPECT_EQ(r.status, 0);
    // src's last record is "c\r\n"; lf's is empty, which writes nothing and is not counted,
    // so its first one counted is the empty record in front, ended by its separator.
    EXPECT_EQ(r.out, "c\r\n\n");
    r = Tool({"-n1", "-s", "\r\n", Path("src"), Path("src")});
    EXPECT_EQ(r.out, "c\r\nc\r\n");
    r = Tool({"--limit=0", "--chunk-size=4", "-s", "\r\n", Path("src")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "c\r\nb\r\na\r\n");
    // Options may follow the operands.
    r = Tool({Path("src"), "--delimiter=b", "-n1"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "\r\nc\r\n");
}

TEST_F(VandrelReverseTest, StandardOutput) {
    WriteFile(Path("src"), "first line\nsecond line\nthird line\n");
    // Standard output that cannot take the bytes.
    Result r = Tool({Path("src")}, false, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vandrel-reverse: cannot write standard output: No space left on device\n");

    // Standard output appending to a source: that source is refused, the others are written,
    // and the file keeps what it had plus what the others gave.
    WriteFile(Path("other"), "x\ny\n");
    r = Tool({Path("other"), Path("src"), Path("other")}, true, Path("src"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vandrel-reverse: cannot read '" + Path("src") +
                         "': it is the same file as standard output\n");
    EXPECT_EQ(ReadFile(Path("src")), "first line\nsecond line\nthird line\ny\nx\ny\nx\n");
}

// Failures exit with 1 and one line that names the file and the reason; the FILEs that can
// be read are still written.
TEST_F(VandrelReverseTest, FailuresExitWithOne) {
    const std::string src = Path("src");
    WriteFile(src, "alpha\nbeta\n");
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const Case cases[] = {
        {{Path("x.txt")},
         "vandrel-reverse: cannot read '" + Path("x.txt") + "': No such file or directory"},
        {{Path("new\nline.txt")},
         "vandrel-reverse: cannot read '" + Path("new\\nline.txt") +
             "': No such file or directory"},
        // (A FIFO, a pipe or a /proc file is read into a temporary file and reversed:
        // vandrel_reverse_stream_test.)
        {{dir_.path()}, "vandrel-reverse: cannot read '" + dir_.path() + "': Is a directory"},
        {{Path(std::string(600, 'p'))},
         "vandrel-reverse: cannot read '" + Path(std::string(600, 'p')) + "': File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> args = {src};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(src);
        const Result r = Tool(args);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, c.line + "\n");
        EXPECT_EQ(r.out, "beta\nalpha\nbeta\nalpha\n");
    }
    EXPECT_EQ(ReadFile(src), "alpha\nbeta\n");
}

// Records far longer than the chunk size, and a file without any separator, come out whole.
TEST_F(VandrelReverseTest, RecordsOfAnyLength) {
    const std::string x(5000, 'x'), y(70000, 'y');
    const std::string inputs[] = {x + "\n" + y + "\n", x + "\n" + y, y + x};
    for (const std::string& input : inputs) {
        WriteFile(Path("src"), input);
        ASSERT_EQ(RunProgram({"tac", Path("src")}, Path("tac")), 0);
        for (const char* chunk : {"--chunk-size=64", "--chunk-size=4096"}) {
            SCOPED_TRACE(chunk);
            const Result r = Tool({chunk, Path("src")});
            EXPECT_EQ(r.status, 0) << r.err;
            EXPECT_TRUE(r.out == ReadFile(Path("tac"))) << r.out.size();
        }
    }
}

// The tool against GNU tac on files of a few MiB that end with one separator.
TEST_F(VandrelReverseTest, AgreesWithTac) {
    std::mt19937 rng(5);
    for (const std::string d : {"\r\n", "***~|||", "\n"}) {
        SCOPED_TRACE(d);
        std::string source;
        while (source.size() < 3'000'000) {
            source += std::string(1 + rng() % 120, static_cast<char>('a' + rng() % 26));
            source += d;
        }
        WriteFile(Path("src"), source);
        ASSERT_EQ(RunProgram({"tac", "-s", d, Path("src")}, Path("tac")), 0);
        const Result r = Tool({"-s", d, "-o", Path("dst"), Path("src")});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(ReadFile(Path("dst")) == ReadFile(Path("tac")));
    }
}

}  // namespace
