// Runs the vandrel-selftest binary as a user would and checks what it prints and returns.

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/test_support.h"
#include "platform/version.h"

namespace {

using vandrel::testing::ReadFile;
using vandrel::testing::ScopedTempCwd;

// What one run left behind. RunSelftest also hands it back untouched, with exit_code still -1,
// when the run could not be set up, so no expected status can match by accident. out stays empty
// when standard output went to a path the caller named, as that path is not read back.
struct RunResult {
    int exit_code = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// How the child finds its current directory.
enum class Cwd { kKeep, kRemoved };

// Runs the binary with `args` in the current directory, standard output and standard error to
// files (or `stdout_path` for standard output when given).
RunResult RunSelftest(const std::vector<std::string>& args, Cwd cwd = Cwd::kKeep,
                      const char* stdout_path = nullptr) {
    char out_template[] = "/tmp/vandrel-selftest-out-XXXXXX";
    char err_template[] = "/tmp/vandrel-selftest-err-XXXXXX";
    // mkstemp overwrites the X's in the array it is given, which is why both templates are
    // writable arrays; from here on they hold the real file names. A given stdout_path is opened
    // without O_CREAT, so it has to exist already, as /dev/full does.
    const int out_fd = stdout_path != nullptr ? open(stdout_path, O_WRONLY) : mkstemp(out_template);
    const int err_fd = mkstemp(err_template);
    RunResult result;
    if (out_fd < 0 || err_fd < 0) {
        ADD_FAILURE() << "cannot make the output files";
        return result;
    }
    std::vector<char*> argv;
    std::string binary = VANDREL_SELFTEST_BINARY;
    argv.push_back(binary.data());
    // execv takes pointers to non-const characters, so the arguments are copied first. argv points
    // into these strings: neither copies nor binary may change or go away before the exec.
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);

    char here[4096];
    if (getcwd(here, sizeof here) == nullptr) {
        ADD_FAILURE() << "getcwd failed";
        return result;
    }
    // Between fork and exec the child makes plain system calls and leaves with _exit, so that it
    // does not flush stdio buffers or run exit handlers inherited from the test process. The 127
    // matches no status these tests expect, so a failed setup shows up as a wrong exit code.
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out_fd, STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        // The child removes the directory it is standing in, by the absolute path taken before the
        // fork. It keeps running there, but creating a name in a removed directory fails with
        // ENOENT. rmdir needs the directory empty, so kRemoved suits a fresh one.
        if (cwd == Cwd::kRemoved && rmdir(here) != 0) {
            _exit(127);
        }
        execv(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFEXITED(status)) {
        result.exit_code = WEXITSTATUS(status);
    }
    close(out_fd);
    close(err_fd);
    // Output goes to files and not to pipes, so the child cannot block on a full pipe while
    // waitpid waits for it, and everything it wrote is there to read once it has ended.
    if (stdout_path == nullptr) {
        result.out = ReadFile(out_template);
        std::remove(out_template);
    }
    result.err = ReadFile(err_template);
    std::remove(err_template);
    return result;
}

const std::string kTitle = "Vandrel v1.0\n";
// Both files are created before either is tested, so this block stands once in each pass, ahead of
// both headers. A pass in which a creation fails cannot be built from it and needs its text
// written out.
const std::string kCreating =
    "\n"
    "    === Creating text files ===\n"
    "    Creating text file '_KestruneTmp1a.txt' with 1000 lines\n"
    "    File size matches size written ==> file write OK\n"
    "    Creating text file '_KestruneTmp1b.txt' with 10000 lines\n"
    "    File size matches size written ==> file write OK\n";
// The log shows the delimiter in escaped form: backslash, r, backslash, n as four characters, not
// a real CR LF.
const std::string kHeaderA = "\n    === Testing text file with \\r\\n delimiter ===\n";
const std::string kHeaderB = "\n    === Testing text file with ***~||| delimiter ===\n";
const std::string kMatch = "    Re-reversed file matches original file ==> OK\n";
const std::string kMismatch = "    Re-reversed file does not match original file\n";

// One pass's output: the test files created, then each file's test, followed by `after_a` and
// `after_b` (its verdict, or a failure and a verdict).
std::string Pass(const std::string& after_a, const std::string& after_b) {
    // An empty after_a or after_b stands for a file that logged nothing after its header, as when
    // verdicts are off and no step failed.
    return kCreating + kHeaderA + after_a + kHeaderB + after_b;
}

std::string Pass(const std::string& verdict) {
    return Pass(verdict, verdict);
}

TEST(SelftestTest, OnePassByDefault) {
    ScopedTempCwd cwd;
    const RunResult r = RunSelftest({});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, kTitle + Pass(kMatch));
    EXPECT_EQ(r.err, "");  // not a terminal: no status line
    const std::string a = ReadFile("_KestruneTmp1a.txt");
    // The size check keeps two empty files from passing as a match. 1a is the file as created and
    // 3a the same file after two reversals. Comparing to a bool keeps the whole contents out of a
    // failure message.
    EXPECT_EQ(a.size() > 0 && ReadFile("_KestruneTmp3a.txt") == a, true);
    EXPECT_EQ(ReadFile("_KestruneTmp3b.txt"), ReadFile("_KestruneTmp1b.txt"));
}

TEST(SelftestTest, VerdictsFollowTheLimitUnlessChosen) {
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        std::string out;
    };
    // Without an option the verdicts are on at limit 0 and off otherwise; of several verdict
    // options the last one wins. A limit of 200 cuts the first reversal of files with 1000 and
    // 10000 lines, so the second cannot restore them: with --verdicts both files mismatch and the
    // status is 1, while the same loss without verdicts logs no Red line and gives 0.
    const Case kCases[] = {
        {{"--passes", "2", "--limit", "200"}, 0, kTitle + Pass("") + Pass("")},
        {{"--limit=200", "--verdicts"}, 1, kTitle + Pass(kMismatch)},
        {{"--no-verdicts"}, 0, kTitle + Pass("")},
        {{"--verdicts", "--no-verdicts", "--passes=1"}, 0, kTitle + Pass("")},
        {{"--no-verdicts", "--verdicts", "--passes", "2"}, 0, kTitle + Pass(kMatch) + Pass(kMatch)},
        {{"--passes", "0"}, 0, kTitle},
    };
    // One directory serves all the cases, so later runs start with the files of earlier ones in
    // place and also show that a pass overwrites them.
    ScopedTempCwd cwd;
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult r = RunSelftest(c.args);
        EXPECT_EQ(r.exit_code, c.exit_code);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
}

TEST(SelftestTest, WhereNoFileCanBeCreatedEveryVerdictIsRedAndTheExitStatusOne) {
    ScopedTempCwd cwd;
    // The limit is 0, so verdicts are on, and each file gets its mismatch line even though it was
    // never created. No "file write OK" line may follow a failed creation.
    const RunResult r = RunSelftest({}, Cwd::kRemoved);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, kTitle +
                         "\n"
                         "    === Creating text files ===\n"
                         "    Creating text file '_KestruneTmp1a.txt' with 1000 lines\n"
                         "    ERROR: cannot create '_KestruneTmp1a.txt': No such file or "
                         "directory\n"
                         "    Creating text file '_KestruneTmp1b.txt' with 10000 lines\n"
                         "    ERROR: cannot create '_KestruneTmp1b.txt': No such file or "
                         "directory\n" +
                         kHeaderA + kMismatch + kHeaderB + kMismatch);
}

// A failure is a failure also where no verdict is reported: the Red line shows, the exit
// status is 1, and the file a planted link points at stays as it was.
TEST(SelftestTest, AFailedStepMakesTheRunFailWithOrWithoutVerdicts) {
    const std::string failure =
        "    ERROR: cannot create '_KestruneTmp2a.txt': it is a symbolic link\n";
    struct Case {
        std::vector<std::string> args;
        std::string after_header_a;
        std::string after_header_b;
    };
    // The link blocks 2a, the output of the first file's first reversal. The second file uses
    // names of its own and still matches. In the last two cases no verdict is reported, so the
    // ERROR line alone has to turn the status to 1.
    const Case kCases[] = {
        {{}, failure + kMismatch, kMatch},
        {{"--passes", "3", "--limit", "200"}, failure, ""},
        {{"--no-verdicts"}, failure, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        // Each case needs a fresh directory, because symlink fails when the name exists. The
        // link's target lives in a separate one, so that a write through the link would show up
        // there.
        ScopedTempCwd cwd;
        vandrel::testing::TempDir outside;
        vandrel::testing::WriteFile(outside / "victim.txt", "keep");
        ASSERT_EQ(symlink((outside / "victim.txt").c_str(), "_KestruneTmp2a.txt"), 0);
        const RunResult r = RunSelftest(c.args);
        EXPECT_EQ(r.exit_code, 1);
        const std::string pass = Pass(c.after_header_a, c.after_header_b);
        std::string expected = kTitle;
        // The number of arguments stands in for the pass count: the case with four arguments asks
        // for 3 passes, those with none or one run the default single pass. A new case with
        // several arguments and another count needs this line changed.
        const int passes = c.args.size() > 1 ? 3 : 1;
        for (int i = 0; i < passes; ++i) {
            expected += pass;
        }
        EXPECT_EQ(r.out, expected);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(ReadFile(outside / "victim.txt"), "keep");
    }
}

// A file size limit (`ulimit -f`, SIGXFSZ at its default action) that the smaller test file
// fits and the larger does not: the larger one's creation is a Red line with the reason, its
// verdict is Red, and the run ends with status 1 instead of being killed by the signal.
TEST(SelftestTest, AFileSizeLimitIsAFailedStepNotASignal) {
    ScopedTempCwd cwd;
    struct rlimit saved;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Limits are inherited through fork and exec, so the test process lowers its own. It touches
    // the soft limit and leaves the hard one, which lets it raise the value again without
    // privileges.
    struct rlimit small = saved;
    small.rlim_cur = 200000;  // the CR LF file has 75,664 bytes, the other 825,809
    struct sigaction standard = {}, previous = {};
    // An ignored signal stays ignored across exec. Setting the default action here means that the
    // program has to ignore SIGXFSZ by itself for the write to fail with EFBIG; a test started
    // with the signal ignored would prove nothing.
    standard.sa_handler = SIG_DFL;
    ASSERT_EQ(sigaction(SIGXFSZ, &standard, &previous), 0);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const RunResult r = RunSelftest({});
    // Both settings are put back before the first expectation, as the limit also applies to files
    // this process writes.
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.out.find("    ERROR: cannot write '_KestruneTmp1b.txt': File too large\n"),
              std::string::npos)
        << r.out;
    // The first file's match followed directly by the second header shows that the file below the
    // limit went through its whole test undisturbed.
    EXPECT_NE(r.out.find(kHeaderA + kMatch + kHeaderB), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - kMismatch.size()), kMismatch);
}

// A log that can no longer be written ends the run after the pass in progress, as the
// coreutils stop at their first write error: here a pipe whose reader is gone, SIGPIPE
// ignored, and passes enough for hours. It must end (status 1, the reason on standard error)
// well within the deadline.
TEST(SelftestTest, ALogThatFailsEndsTheRun) {
    ScopedTempCwd cwd;
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // This must happen before the fork: a read end inherited by the child would count as a reader,
    // and writes would fill the pipe and then block instead of failing.
    close(ends[0]);  // no reader
    char err_template[] = "/tmp/vandrel-selftest-err-XXXXXX";
    const int err_fd = mkstemp(err_template);
    ASSERT_GE(err_fd, 0);
    const pid_t pid = fork();
    if (pid == 0) {
        // The ignored action survives the exec, so the program's write returns EPIPE, the "Broken
        // pipe" expected below, instead of the signal ending it.
        signal(SIGPIPE, SIG_IGN);
        dup2(ends[1], STDOUT_FILENO);
        dup2(err_fd, STDERR_FILENO);
        execl(VANDREL_SELFTEST_BINARY, VANDREL_SELFTEST_BINARY, "--passes", "1000000",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    close(ends[1]);
    close(err_fd);
    int status = 0;
    bool ended = false;
    // 60 * 50 rounds of 20 ms make the 60 seconds. WNOHANG returns 0 while the child runs; a
    // blocking wait would hang the test on the very failure it looks for.
    for (int waited = 0; waited < 60 * 50 && !ended; ++waited) {  // 60 seconds
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) {
            usleep(20 * 1000);
        }
    }
    // A child that is still running is killed and reaped before the assertions, since a failed
    // ASSERT leaves the test at once and would leave the child working through its passes.
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    const std::string err = ReadFile(err_template);
    std::remove(err_template);
    ASSERT_TRUE(ended) << "still running after 60 seconds";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(err, "vandrel-selftest: could not write the log: Broken pipe\n");
}

TEST(SelftestTest, ColourAlwaysWrapsEachTextInItsColour) {
    ScopedTempCwd cwd;
    const RunResult r = RunSelftest({"--color=always"});
    EXPECT_EQ(r.exit_code, 0);
    // Title, headings and OK lines carry a colour and a reset each, placed inside the line feed.
    // Blank lines and the "Creating text file" lines are in the default colour and get no escape
    // at all.
    EXPECT_EQ(r.out,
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
              "\x1b[32m    Re-reversed file matches original file ==> OK\x1b[0m\n");
    // auto, off a terminal, is plain.
    EXPECT_EQ(RunSelftest({"--color", "auto"}).out, kTitle + Pass(kMatch));
}

// Runs the binary on a pseudo-terminal, standard output and standard error both, and returns
// everything it showed there.
std::string RunOnTerminal(const std::vector<std::string>& args, int* exit_code) {
    std::vector<std::string> copies = args;
    std::string binary = VANDREL_SELFTEST_BINARY;
    std::vector<char*> argv = {binary.data()};
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    int master = -1;
    // forkpty gives the child the terminal as standard input, output and error, so log and status
    // line share it and the program has to make room for one while writing the other.
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        // Colour in auto mode is refused when TERM is "dumb", so the result must not depend on the
        // environment the tests run in.
        setenv("TERM", "xterm", 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string shown;
    if (pid < 0) {
        ADD_FAILURE() << "forkpty failed";
        return shown;
    }
    char buffer[4096];
    // The terminal is drained before waitpid: a child blocked on a full terminal buffer would not
    // exit, and both sides would wait for each other.
    for (;;) {
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) {
            break;  // EIO once the child has closed its side
        }
        shown.append(buffer, static_cast<std::size_t>(n));
    }
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    *exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return shown;
}

TEST(SelftestTest, OnATerminalColoursAutoAndShowsALiveStatusLine) {
    ScopedTempCwd cwd;
    int exit_code = -1;
    const std::string shown = RunOnTerminal({"--passes", "2"}, &exit_code);
    EXPECT_EQ(exit_code, 0);
    // The terminal turns each line feed into CR LF.
    EXPECT_EQ(shown.rfind("\x1b[94mVandrel v1.0\x1b[0m\r\n", 0), 0u) << shown;
    // Carriage return plus "erase to end of line" is how the status line is redrawn in place, so
    // this sequence marks the start of each refresh.
    EXPECT_NE(shown.find("\r\x1b[Kelapsed "), std::string::npos) << shown;
    EXPECT_NE(shown.find("  passes 1"), std::string::npos) << shown;
    // The final refresh stays on screen, on the last line.
    const std::size_t last = shown.rfind("\r\x1b[Kelapsed ");
    ASSERT_NE(last, std::string::npos);
    const std::string final_line = shown.substr(last);
    // Starting from the last refresh, the text must end with the count and one line end: nothing
    // is logged after it, and Finish has closed the line. The elapsed time differs from run to
    // run, so just its length is compared next.
    EXPECT_TRUE(final_line.ends_with("  passes 2\r\n")) << final_line;
    EXPECT_EQ(final_line.size(), std::string("\r\x1b[Kelapsed 00:00.000  passes 2\r\n").size());

    // With no passes there is no progress update, so no status line is drawn although standard
    // error is a terminal, and --color=never wins over the terminal's ability to show colour.
    const std::string plain = RunOnTerminal({"--color=never", "--passes=0"}, &exit_code);
    EXPECT_EQ(plain, "Vandrel v1.0\r\n");
}

TEST(SelftestTest, UsageErrorsExitTwoWithoutRunning) {
    // Numbers must start with a digit and be used up whole: "+3" would pass strtol but fails on
    // its first character, "1x" leaves the x over, and 99999999999 is above INT_MAX. In "--passes
    // -1" the "-1" is taken as the value, not as another option.
    const std::vector<std::vector<std::string>> kCases = {
        {"--passes", "x"}, {"--passes", "-1"}, {"--passes", "1x"},
        {"--passes", ""},  {"--passes"},       {"--passes", "99999999999"},
        {"--limit", "-3"}, {"--limit", "+3"},  {"--color=blue"},
        {"--color"},       {"--bogus"},        {"-x"},
        {"extra"},         {"--verdicts=yes"},
    };
    ScopedTempCwd cwd;
    for (const std::vector<std::string>& args : kCases) {
        SCOPED_TRACE(::testing::PrintToString(args));
        const RunResult r = RunSelftest(args);
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("Usage: vandrel-selftest"), std::string::npos) << r.err;
    }
    // One check covers all the cases, as they share the directory: a usage error has to return
    // before the first pass creates anything.
    EXPECT_FALSE(vandrel::testing::Exists("_KestruneTmp1a.txt"));

    const RunResult help = RunSelftest({"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_EQ(help.out.rfind("Usage: vandrel-selftest", 0), 0u);
    EXPECT_EQ(help.err, "");
}

// The first line of each message names the option as it was typed.
TEST(SelftestTest, UsageMessagesNameTheOptionAsTyped) {
    struct Case {
        std::vector<std::string> args;
        std::string first_line;
    };
    // In "-xy" getopt stops at x, and that character alone is named; in "-hx" the help returns
    // before x is looked at. "--help=x" reports 'h' as the offending option, which the program
    // must not mistake for a short one. "--v=1" is matched up to the '=', so "v" fits both
    // --verdicts and --version. Control bytes, the line feed in "1\n2" and the escape character,
    // are shown as '?', which keeps the message on one line.
    const Case kCases[] = {
        {{"-xy"}, "vandrel-selftest: unknown option '-x'"},
        {{"-hx"}, ""},  // -h comes first: the help, exit 0
        {{"--passes", "1", "-qh"}, "vandrel-selftest: unknown option '-q'"},
        {{"--bogus=1"}, "vandrel-selftest: unknown option '--bogus=1'"},
        {{"--help=x"}, "vandrel-selftest: the option takes no value: '--help=x'"},
        {{"--version=x"}, "vandrel-selftest: the option takes no value: '--version=x'"},
        {{"--verdicts=yes"}, "vandrel-selftest: the option takes no value: '--verdicts=yes'"},
        {{"--passes"}, "vandrel-selftest: missing value for '--passes'"},
        {{"--passes", "1\n2"}, "vandrel-selftest: invalid number of passes '1?2'"},
        {{"-\x1b"}, "vandrel-selftest: unknown option '-?'"},
        {{"--ver"}, "vandrel-selftest: ambiguous option '--ver' (--verdicts or --version)"},
        {{"--v=1"}, "vandrel-selftest: ambiguous option '--v=1' (--verdicts or --version)"},
        {{"--verd"}, ""},  // a prefix of one: --verdicts, a run
    };
    ScopedTempCwd cwd;
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        const RunResult r = RunSelftest(c.args);
        // An empty first_line marks arguments that are accepted. "-hx" must then print the help,
        // and any other such case must start a run with the title line.
        if (c.first_line.empty()) {
            EXPECT_EQ(r.exit_code, 0);
            EXPECT_EQ(
                r.out.rfind(c.args[0] == "-hx" ? "Usage: vandrel-selftest" : "Vandrel v1.0", 0),
                0u);
            continue;
        }
        EXPECT_EQ(r.exit_code, 2);
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), c.first_line);
    }
}

TEST(SelftestTest, VersionOnStandardOutput) {
    ScopedTempCwd cwd;
    const RunResult r = RunSelftest({"--version"});
    EXPECT_EQ(r.exit_code, 0);
    // The version text follows kVersion, while the "v1.0" in kTitle is a literal of its own and
    // does not change with it.
    EXPECT_EQ(r.out, std::string("vandrel-selftest ") + vandrel::kVersion + "\n");
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(vandrel::testing::Exists("_KestruneTmp1a.txt"));
}

TEST(SelftestTest, HelpOrVersionThatCannotBeWrittenIsAFailure) {
    // Writes to /dev/full fail with ENOSPC, which gives a full disk without filling one; where the
    // device is missing the test is skipped, not failed.
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    ScopedTempCwd cwd;
    for (const char* option : {"--help", "--version"}) {
        SCOPED_TRACE(option);
        const RunResult r = RunSelftest({option}, Cwd::kKeep, "/dev/full");
        EXPECT_EQ(r.exit_code, 1);
        EXPECT_EQ(r.err, "vandrel-selftest: write error: No space left on device\n");
    }
}

TEST(SelftestTest, ALogThatCannotBeWrittenIsAFailure) {
    if (access("/dev/full", W_OK) != 0) {
        GTEST_SKIP() << "no /dev/full";
    }
    ScopedTempCwd cwd;
    // With no passes no progress update runs, so the check after each pass cannot notice the
    // failure. The title line is still logged, and the final check at the end of main has to
    // report it.
    const RunResult r = RunSelftest({"--passes", "0"}, Cwd::kKeep, "/dev/full");
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("could not write the log"), std::string::npos) << r.err;
}

}  // namespace
