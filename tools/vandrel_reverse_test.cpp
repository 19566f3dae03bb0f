// Drives the vandrel-reverse executable: options, escapes, exit codes and error lines.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <random>
#include <string>
#include <vector>

#include "engine/test_util.h"
#include "platform/version.h"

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

// gtest builds a new fixture object for each test, so every test starts with its own folder and
// names such as "src" and "dst" can be reused among tests. Within one test the files persist from
// one call of Tool to the next.
class VandrelReverseTest : public ::testing::Test {
  protected:
    // Puts the program in front of `args`, so callers pass just options and operands. Each call
    // reuses the scratch files "stdout" and "stderr", which is why their contents are copied into
    // the Result before the next run. `appendStdoutTo` matters when `stdoutPath` is a file whose
    // contents must survive being opened: a truncating open would empty it before the tool even
    // started.
    Result Tool(std::vector<std::string> args, bool appendStdoutTo = false,
                const std::string& stdoutPath = "") {
        args.insert(args.begin(), VANDREL_REVERSE_BINARY);
        const std::string out = stdoutPath.empty() ? dir_ / "stdout" : stdoutPath;
        const std::string err = dir_ / "stderr";
        Result r;
        r.status = RunProgram(args, out, err, appendStdoutTo);
        // A path given by the caller is not read back: it may be /dev/full, which yields zero
        // bytes without end when read.
        r.out = stdoutPath.empty() ? ReadFile(out) : "";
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
        // rfind with position 0 can match only at the very start, so this is a prefix test; the
        // rest of the help text is free to change.
        EXPECT_EQ(r.out.rfind("Usage: vandrel-reverse [OPTIONS] [SOURCE [DEST]]\n", 0), 0u);
        for (const char* option : {"--delimiter=STR", "--limit=N", "--no-clobber", "--chunk-size=N",
                                   "--help", "--version"}) {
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
        // /dev/full can be opened for writing, but each write to it fails with ENOSPC, which gives
        // a full disk without needing one.
        const Result full = Tool({flag}, false, "/dev/full");
        EXPECT_EQ(full.status, 1);
        EXPECT_EQ(full.err, "vandrel-reverse: write error: No space left on device\n");
    }
}

TEST_F(VandrelReverseTest, UsageErrorsExitWithTwo) {
    // The source is valid and readable, so a case that names it can fail only because of its
    // command line.
    WriteFile(Path("src"), "a\r\nb\r\n");
    const std::string src = Path("src"), dst = Path("dst");
    // The cases cover too many operands, refused options, numbers that are malformed, negative or
    // out of range (99999999999 does not fit 32 bits), an empty delimiter, an escape that decodes
    // to a NUL byte, an option whose value is missing at the end, and an empty source name.
    const std::vector<std::vector<std::string>> cases = {
        {src, dst, Path("extra")},
        {"-r", src, dst},
        {"-z", src, dst},
        {"--bogus", src, dst},
        {"-n", "abc", src, dst},
        {"-n", "-1", src, dst},
        {"-n", "99999999999", src, dst},
        {"--limit=", src, dst},
        {"--chunk-size=0", src, dst},
        {"--chunk-size=-5", src, dst},
        {"--chunk-size=12x", src, dst},
        {"-s", "", src, dst},
        {"-s", "\\x00", src, dst},
        {src, dst, "-n"},
        {"", dst},
    };
    for (const auto& args : cases) {
        std::string joined;
        for (const std::string& a : args) {
            // The brackets keep empty arguments visible in a failure message: {"-s", ""} is shown
            // as "[-s] [] ".
            joined += "[" + a + "] ";
        }
        SCOPED_TRACE(joined);
        const Result r = Tool(args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err.rfind("vandrel-reverse: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("--help"), std::string::npos);
        // No case may create DEST, so a file left by one case would also fail the cases after it.
        EXPECT_FALSE(Exists(dst));
    }
}

TEST_F(VandrelReverseTest, DelimiterEscapes) {
    struct Case {
        const char* argument;
        std::string delimiter;  // what it must decode to
    };
    // The C++ literals double each backslash, so the tool receives \x7c as four characters. Hex
    // digits may be of either case. What is not a complete known escape stands for itself: \q, \x4
    // with one digit, \xg1 and a lone backslash at the end all stay as written.
    const Case cases[] = {
        {"\\r\\n", "\r\n"}, {"\\n", "\n"},        {"\\t", "\t"},          {"\\\\", "\\"},
        {"\\x7c", "|"},     {"\\x7C\\x7e", "|~"}, {"***~|||", "***~|||"}, {"\\q", "\\q"},
        {"\\x4", "\\x4"},   {"\\xg1", "\\xg1"},   {"a\\", "a\\"},         {"\\r\\x0A", "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        const std::string& d = c.delimiter;
        // The source is built with the expected delimiter, not with the argument. If the tool
        // decoded \t to anything but a tab, it would not split "one", "two" and "three" there and
        // the order below would not come out.
        WriteFile(Path("src"), "one" + d + "two" + d + "three" + d);
        const Result r = Tool({"-s", c.argument, Path("src"), Path("dst")});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(Path("dst")), "three" + d + "two" + d + "one" + d);
    }
}

TEST_F(VandrelReverseTest, OptionsReachTheEngine) {
    WriteFile(Path("src"), "a\r\nb\r\nc\r\n");
    Result r = Tool({"-n", "2", Path("src"), Path("dst")});
    EXPECT_EQ(r.status, 0);
    // Two records are kept, counted from the end of the source; a blank line sets the notice apart
    // from them.
    EXPECT_EQ(ReadFile(Path("dst")),
              "c\r\nb\r\n\r\n[lines skipped - output limited to 2 lines]\r\n");

    // A limit of 0 means no limit, so all three records come out. Each is 3 bytes with its CR LF,
    // so a chunk of 4 bytes holds one whole record but never two.
    r = Tool({"--limit=0", "--chunk-size=4", Path("src"), Path("dst")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(Path("dst")), "c\r\nb\r\na\r\n");

    // Options may follow the operands.
    r = Tool({Path("src"), Path("dst"), "--delimiter=b", "-n1"});
    EXPECT_EQ(r.status, 0);
    // Split at "b", the source is "a\r\nb" and an unterminated "\r\nc\r\n". The limit of 1 keeps
    // the latter, which gains the delimiter it lacked; no notice is expected with this delimiter.
    EXPECT_EQ(ReadFile(Path("dst")), "\r\nc\r\nb");

    // -k with a missing destination still writes it.
    r = Tool({"-k", Path("src"), Path("new")});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(Path("new")), "c\r\nb\r\na\r\n");
    EXPECT_EQ(r.err, "");
}

TEST_F(VandrelReverseTest, StandardOutput) {
    WriteFile(Path("src"), "first line\r\nsecond line\r\nthird line\r\n");
    Result r = Tool({Path("src"), "-"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "third line\r\nsecond line\r\nfirst line\r\n");

    // Standard output that cannot take the bytes.
    r = Tool({Path("src"), "-"}, false, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vandrel-reverse: cannot write standard output: No space left on device\n");

    // Standard output appending to the source itself: refused, the source unchanged.
    r = Tool({Path("src"), "-"}, true, Path("src"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "vandrel-reverse: cannot read '" + Path("src") +
                         "': it is the same file as standard output\n");
    // The file is read directly because Tool leaves `out` empty when given a path.
    EXPECT_EQ(ReadFile(Path("src")), "first line\r\nsecond line\r\nthird line\r\n");
}

// Failures exit with 1 and one line that names the file and the reason.
TEST_F(VandrelReverseTest, FailuresExitWithOne) {
    const std::string src = Path("src"), dst = Path("dst");
    WriteFile(src, "alpha\r\nbeta\r\n");
    WriteFile(Path("kept"), "keep me");
    // With its line feed each record is 51 bytes, so the file has 153 bytes against two chunks of
    // 64 (128). Searched for CR LF it is one record too long for a chunk; split at line feeds,
    // every record fits.
    const std::string x(50, 'x'), y(50, 'y'), z(50, 'z');
    WriteFile(Path("lf"), x + "\n" + y + "\n" + z + "\n");  // more than 2 chunks, no CR LF
    // The link gives the source a second name, so comparing path strings would not be enough to
    // notice that DEST is the same file.
    ASSERT_EQ(::symlink(src.c_str(), Path("link").c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    // Control characters in a file name must appear escaped in the message, so that a name with a
    // line feed cannot break the one-line format. The name of 600 characters exceeds the 255 bytes
    // that common Linux file systems allow.
    const Case cases[] = {
        {{Path("x.txt"), dst},
         "vandrel-reverse: cannot read '" + Path("x.txt") + "': No such file or directory"},
        {{Path("new\nline.txt"), dst},
         "vandrel-reverse: cannot read '" + Path("new\\nline.txt") +
             "': No such file or directory"},
        {{src, Path("tab\tand\x1b/dst")},
         "vandrel-reverse: cannot create '" + Path("tab\\tand\\x1b/dst") +
             "': No such file or directory"},
        // (A FIFO, a pipe or a /proc file is read into a temporary file and reversed:
        // vandrel_reverse_stream_test.)
        {{dir_.path(), dst}, "vandrel-reverse: cannot open '" + dir_.path() + "': Is a directory"},
        {{"-k", src, Path("kept")},
         "vandrel-reverse: not overwriting '" + Path("kept") + "': it exists (--no-clobber)"},
        {{src, src},
         "vandrel-reverse: cannot write '" + src + "': it is the same file as '" + src + "'"},
        {{src, Path("link")},
         "vandrel-reverse: cannot write '" + Path("link") + "': it is the same file as '" + src +
             "'"},
        {{src, "/dev/full"}, "vandrel-reverse: cannot write '/dev/full': No space left on device"},
        {{src, Path("none/dst")},
         "vandrel-reverse: cannot create '" + Path("none/dst") + "': No such file or directory"},
        {{"--chunk-size=64", Path("lf"), dst},
         "vandrel-reverse: cannot reverse '" + Path("lf") +
             "': a record is longer than the chunk size (64 bytes) allows; the delimiter may be "
             "wrong (the default is CR LF; use -s '\\n' for LF files)"},
        {{src, Path(std::string(600, 'p'))},
         "vandrel-reverse: cannot write '" + Path(std::string(600, 'p')) + "': File name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Result r = Tool(c.args);
        EXPECT_EQ(r.status, 1);
        // Comparing the whole of standard error also proves that nothing is printed besides this
        // line.
        EXPECT_EQ(r.err, c.line + "\n");
    }
    // Checked after the loop, this covers the cases that named the source itself, or the link to
    // it, as DEST.
    EXPECT_EQ(ReadFile(src), "alpha\r\nbeta\r\n");
    EXPECT_EQ(ReadFile(Path("kept")), "keep me");
    // With the hint followed, the LF file reverses.
    const Result r = Tool({"--chunk-size=64", "-s", "\\n", Path("lf"), dst});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(ReadFile(dst), z + "\n" + y + "\n" + x + "\n");
}

// A source the tool refuses leaves DEST as it was; an empty source gives an empty DEST and
// success without a word, as tac does. (Pipes, FIFOs, devices and /proc files are streams,
// read into a temporary file: vandrel_reverse_stream_test, where a stream that cannot be
// stored leaves DEST as it was too.)
TEST_F(VandrelReverseTest, RefusedSourceKeepsDestEmptySourceSucceeds) {
    const std::string dst = Path("dst");
    for (const std::string& source : {Path("missing"), dir_.path()}) {
        SCOPED_TRACE(source);
        // Written anew for each source, so that a DEST damaged in one round cannot affect the
        // next. The text survives only if the tool does not truncate DEST before it has found the
        // source usable.
        WriteFile(dst, "keep me");
        const Result r = Tool({source, dst});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(ReadFile(dst), "keep me");
    }
    WriteFile(Path("empty"), "");
    // The old content shows that an empty source really replaces DEST and is not just skipped.
    WriteFile(dst, "old");
    Result r = Tool({Path("empty"), dst});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(Exists(dst));
    EXPECT_EQ(ReadFile(dst), "");
    r = Tool({Path("empty"), "-"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // An empty stream likewise.
    WriteFile(dst, "old");
    r = Tool({"/dev/null", dst});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(dst), "");
}

// The tool against GNU tac on files of a few MiB that end with one delimiter.
TEST_F(VandrelReverseTest, AgreesWithTac) {
    // The fixed seed lets a failure be repeated. The generator runs on through the loop, so each
    // delimiter gets a different source.
    std::mt19937 rng(5);
    for (const std::string d : {"\r\n", "***~|||", "\n"}) {
        SCOPED_TRACE(d);
        std::string source;
        while (source.size() < 3'000'000) {
            // A record is 1 to 120 copies of one lower-case letter. It is never empty and shares
            // no byte with the delimiters, so the delimiter occurs only where it is appended.
            source += std::string(1 + rng() % 120, static_cast<char>('a' + rng() % 26));
            source += d;
        }
        WriteFile(Path("src"), source);
        ASSERT_EQ(RunProgram({"tac", "-s", d, Path("src")}, Path("tac")), 0);
        // tac is given the raw delimiter bytes, while the tool gets CR LF and LF as escapes, so
        // its decoding is exercised here as well.
        const Result r = Tool({"-s",
                               d == "\r\n" ? "\\r\\n"
                               : d == "\n" ? "\\n"
                                           : d,
                               Path("src"), Path("dst")});
        ASSERT_EQ(r.status, 0) << r.err;
        // EXPECT_TRUE on the comparison keeps a mismatch from printing two strings of about 3 MB,
        // as EXPECT_EQ would try to do.
        EXPECT_TRUE(ReadFile(Path("dst")) == ReadFile(Path("tac")));
    }
}

}  // namespace
