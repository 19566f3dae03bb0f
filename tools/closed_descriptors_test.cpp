// The three programs started with standard input, output and error closed: each puts
// /dev/null on all three first, so none of the files it opens takes descriptor 0, 1 or 2.

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "harness/test_support.h"

extern char** environ;

namespace {

using vandrel::testing::ReadFile;
using vandrel::testing::ScopedTempCwd;
using vandrel::testing::WriteFile;

// Starts `args` in the current directory with descriptors 0, 1 and 2 closed and `extra_env`
// added to the environment; with `stdout_path`, standard output goes into that file instead
// of being closed. Returns the child's pid, or -1.
pid_t StartWithClosedDescriptors(const std::vector<std::string>& args,
                                 const std::vector<std::string>& extra_env = {},
                                 const std::string& stdout_path = "") {
    std::vector<std::string> copies = args;
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    std::vector<std::string> env_copies = extra_env;
    std::size_t inherited = 0;
    while (environ[inherited] != nullptr) {
        ++inherited;
    }
    std::vector<char*> envp;
    envp.reserve(env_copies.size() + inherited + 1);
    for (std::string& e : env_copies) {
        envp.push_back(e.data());
    }
    for (char** e = environ; *e != nullptr; ++e) {
        envp.push_back(*e);
    }
    envp.push_back(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(0);
        ::close(1);
        ::close(2);
        if (!stdout_path.empty()) {
            const int fd = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd < 0 || ::dup2(fd, 1) != 1) {
                ::_exit(126);
            }
            ::close(fd);
        }
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

// Where descriptor `fd` of process `pid` leads, or "" when it is not open.
std::string DescriptorTarget(pid_t pid, int fd) {
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    char target[4096];
    const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

// Waits until descriptors 0, 1 and 2 of the running child `pid` all lead to /dev/null (true),
// or standard output to `stdout_path` when that is given, or until it exits or 20 seconds pass
// (false), then ends it and reaps it. What the descriptors led to at the last look goes to
// `seen`.
bool AllThreeBecomeDevNull(pid_t pid, std::string* seen, const std::string& stdout_path = "") {
    const std::string out = stdout_path.empty() ? "/dev/null" : stdout_path;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    bool found = false;
    while (!found && std::chrono::steady_clock::now() < deadline) {
        *seen = DescriptorTarget(pid, 0) + ", " + DescriptorTarget(pid, 1) + ", " +
                DescriptorTarget(pid, 2);
        found = *seen == "/dev/null, " + out + ", /dev/null";
        int status = 0;
        if (!found && ::waitpid(pid, &status, WNOHANG) == pid) {
            return false;  // gone before it showed them
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return found;
}

int WaitForExit(pid_t pid) {
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// A CR LF file of `lines` numbered lines.
std::string Lines(int lines) {
    std::string text;
    for (int i = 1; i <= lines; ++i) {
        text += "line " + std::to_string(i) + "\r\n";
    }
    return text;
}

TEST(ClosedDescriptorsTest, EveryProgramPutsDevNullOnAllThreeWhileItRuns) {
    ScopedTempCwd cwd;
    // A FIFO that nobody reads keeps vandrel-reverse busy with its files open: it waits for a
    // reader to write the reversed bytes into. vandrel-selftest, whose log is its standard
    // output, ends at once with that closed (the next test): it writes its log into a file.
    WriteFile("big.txt", Lines(200'000));
    ASSERT_EQ(::mkfifo("fifo", 0600), 0);
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string stdout_path = "";
    };
    std::vector<Case> cases = {
        {"vandrel-selftest",
         {VANDREL_SELFTEST_BINARY, "--passes", "1000000"},
         {},
         cwd.Path() + "/log.txt"},
        {"vandrel-reverse", {VANDREL_REVERSE_BINARY, "-o", "fifo", "big.txt"}, {}},
    };
#ifdef VANDREL_GUI_BINARY
    cases.push_back({"vandrel",
                     {VANDREL_GUI_BINARY},
                     {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + cwd.Path()}});
#endif
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const pid_t pid = StartWithClosedDescriptors(c.args, c.env, c.stdout_path);
        ASSERT_GT(pid, 0);
        std::string seen;
        EXPECT_TRUE(AllThreeBecomeDevNull(pid, &seen, c.stdout_path))
            << "descriptors 0, 1, 2: " << seen;
    }
}

TEST(ClosedDescriptorsTest, RunsWithClosedDescriptorsGiveTheRightResults) {
    ScopedTempCwd cwd;
    // The self-test's log is its standard output: with that closed it runs no pass.
    EXPECT_EQ(WaitForExit(StartWithClosedDescriptors({VANDREL_SELFTEST_BINARY})), 1);
    EXPECT_FALSE(vandrel::testing::Exists("_KestruneTmp1a.txt"));
    // With its log in a file and the other two closed, it runs and reports.
    EXPECT_EQ(WaitForExit(StartWithClosedDescriptors({VANDREL_SELFTEST_BINARY}, {}, "log.txt")), 0);
    const std::string original = ReadFile("_KestruneTmp1a.txt");
    EXPECT_FALSE(original.empty());
    EXPECT_EQ(ReadFile("_KestruneTmp3a.txt"), original);
    EXPECT_EQ(ReadFile("_KestruneTmp3b.txt"), ReadFile("_KestruneTmp1b.txt"));
    EXPECT_EQ(ReadFile("log.txt").rfind("Vandrel v1.0\n", 0), 0u);

    WriteFile("three.txt", Lines(3));
    EXPECT_EQ(WaitForExit(StartWithClosedDescriptors(
                  {VANDREL_REVERSE_BINARY, "--terminated", "-o", "reversed.txt", "three.txt"})),
              0);
    EXPECT_EQ(ReadFile("reversed.txt"), "line 3\r\nline 2\r\nline 1\r\n");
}

// Where standard input or output is vandrel-reverse's data, a closed one fails the run, as it
// fails tac's: the /dev/null put there is no source of records and no place for them.
TEST(ClosedDescriptorsTest, VandrelReverseFailsWhenItsDataStreamIsClosed) {
    ScopedTempCwd cwd;
    WriteFile("three.txt", Lines(3));
    const struct {
        std::vector<std::string> args;
        int status;
    } cases[] = {
        {{"three.txt"}, 1},                                   // standard output
        {{"three.txt", "three.txt"}, 1},                      // the same, twice
        {{"-o", "kept.txt", "-"}, 1},                         // standard input
        {{"-o", "kept.txt", "three.txt", "-"}, 1},            // the same, after a FILE
        {{"--version"}, 1},                                   // output of its own
        {{"--help"}, 1},                                      // the same
        {{"--terminated", "-o", "out.txt", "three.txt"}, 0},  // neither stream needed
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
        WriteFile("kept.txt", "kept\r\n");
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), VANDREL_REVERSE_BINARY);
        EXPECT_EQ(WaitForExit(StartWithClosedDescriptors(args)), c.status);
        EXPECT_EQ(ReadFile("kept.txt"), "kept\r\n");
    }
    EXPECT_EQ(ReadFile("out.txt"), "line 3\r\nline 2\r\nline 1\r\n");
}

// A help or version text written into the /dev/null that stands for a closed standard output
// was not shown: the run fails, as it fails tac's.
TEST(ClosedDescriptorsTest, HelpAndVersionIntoAClosedStandardOutputFail) {
    ScopedTempCwd cwd;
    std::vector<std::string> programs = {VANDREL_SELFTEST_BINARY};
#ifdef VANDREL_GUI_BINARY
    programs.push_back(VANDREL_GUI_BINARY);
#endif
    for (const std::string& program : programs) {
        for (const char* option : {"--help", "--version"}) {
            SCOPED_TRACE(program + " " + option);
            EXPECT_EQ(WaitForExit(StartWithClosedDescriptors({program, option})), 1);
        }
    }
}

}  // namespace
