// vandrel-reverse against another process that holds its files (an -o target in use elsewhere,
// two runs writing one target at once) or cuts its source short while it runs.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "engine/test_util.h"
#include "platform/file.h"

namespace {

using vandrel::testing::ModelReverse;
using vandrel::testing::ReadFile;
using vandrel::testing::RunProgram;
using vandrel::testing::TempDir;
using vandrel::testing::WriteFile;

std::string Lines(int count) {
    std::string text;
    char line[48];
    for (int i = 0; i < count; ++i) {
        text.append(line, static_cast<std::size_t>(
                              std::snprintf(line, sizeof line, "line %08d of many\r\n", i)));
    }
    return text;
}

// The test process holds the file, as another program using our platform layer would.
TEST(VandrelReverseShareTest, FilesHeldByAnotherProcessAreLeftAlone) {
    TempDir dir;
    const std::string src = dir / "src.txt";
    const std::string dst = dir / "dst.txt";
    const std::string err = dir / "stderr";
    struct Case {
        const char* name;
        bool hold_source;  // else DEST
        vandrel::File (*hold)(const char*);
    };
    const Case cases[] = {
        {"DEST open as a destination", false,
         [](const char* p) { return vandrel::CreateDestinationFile(p); }},
        {"DEST open as a source", false, [](const char* p) { return vandrel::OpenSourceFile(p); }},
        {"SOURCE open as a generated file", true,
         [](const char* p) { return vandrel::CreateGeneratedFile(p); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(src, "a\r\nb\r\n");
        WriteFile(dst, "keep me\r\n");
        vandrel::File held = c.hold(c.hold_source ? src.c_str() : dst.c_str());
        ASSERT_TRUE(held.IsOpen());
        const std::string before = ReadFile(dst);  // a held destination is truncated
        EXPECT_EQ(RunProgram({VANDREL_REVERSE_BINARY, "--terminated", "-o", dst, src}, "", err), 1);
        EXPECT_NE(ReadFile(err), "");
        EXPECT_EQ(ReadFile(dst), before);
        held.Close();
        WriteFile(src, "a\r\nb\r\n");
        EXPECT_EQ(RunProgram({VANDREL_REVERSE_BINARY, "--terminated", "-o", dst, src}, "", err), 0);
        EXPECT_EQ(ReadFile(dst), "b\r\na\r\n");
    }
}

pid_t Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    return ::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0 ? pid : -1;
}

int Wait(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// The first run is held while it writes the target (its source a FIFO that the test feeds);
// a second run on the same target must fail and leave it alone, and the first then finishes
// with the right output.
TEST(VandrelReverseShareTest, TwoRunsOnOneTargetDoNotBothSucceed) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    const std::string other = dir / "other.txt";
    const std::string dst = dir / "dst.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    WriteFile(other, "x\ny\n");
    WriteFile(dst, "old\n");
    const pid_t first = Spawn({VANDREL_REVERSE_BINARY, "-o", dst, fifo});
    ASSERT_GT(first, 0);
    // The open returns once the run has opened the FIFO, which it does after taking the target.
    const int feed = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(feed, 0);
    ASSERT_EQ(::write(feed, "a\n", 2), 2);
    const std::string err = dir / "stderr";
    EXPECT_EQ(RunProgram({VANDREL_REVERSE_BINARY, "-o", dst, other}, "", err), 1);
    EXPECT_EQ(ReadFile(err),
              "vandrel-reverse: cannot write '" + dst + "': it is in use by another process\n");
    EXPECT_EQ(ReadFile(dst), "old\n");
    ASSERT_EQ(::write(feed, "b\n", 2), 2);
    ::close(feed);
    EXPECT_EQ(Wait(first), 0);
    EXPECT_EQ(ReadFile(dst), "b\na\n");
}

// Stops `pid` once `path` has bytes in it; false when the process ended first.
bool StopOnceWritten(pid_t pid, const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && st.st_size > 0) {
            if (::kill(pid, SIGSTOP) != 0) {
                return false;
            }
            int status = 0;
            return ::waitpid(pid, &status, WUNTRACED) == pid && WIFSTOPPED(status);
        }
        int status;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
}

// The source is cut to one byte while the run is stopped half-way: the run says so and fails,
// standard output (a file) keeps the whole records written before.
TEST(VandrelReverseShareTest, SourceCutShortDuringTheRunIsReported) {
    TempDir dir;
    const std::string src = dir / "src.txt";
    const std::string dst = dir / "dst.txt";
    const std::string err = dir / "stderr";
    const std::string content = Lines(1 << 19);
    WriteFile(src, content);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv = {VANDREL_REVERSE_BINARY, "--terminated", "--chunk-size=4096",
                                     src};
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (std::string& a : argv) {
        args.push_back(a.data());
    }
    args.push_back(nullptr);
    pid_t run = -1;
    ASSERT_EQ(::posix_spawn(&run, args[0], &actions, nullptr, args.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    if (!StopOnceWritten(run, dst)) {
        Wait(run);
        GTEST_SKIP() << "the run ended before it could be stopped";
    }
    ASSERT_EQ(::truncate(src.c_str(), 1), 0);
    ASSERT_EQ(::kill(run, SIGCONT), 0);
    EXPECT_EQ(Wait(run), 1);  // an exit, not a signal
    EXPECT_EQ(ReadFile(err), "vandrel-reverse: cannot reverse '" + src +
                                 "': it changed size while it was being reversed\n");
    const std::string output = ReadFile(dst);
    const std::string full = ModelReverse(content, "\r\n", 0, 0).output;
    ASSERT_FALSE(output.empty());
    EXPECT_EQ(full.compare(0, output.size(), output), 0);  // a prefix of the right output
    EXPECT_EQ(output.back(), '\n');                        // ending with a whole record
}

}  // namespace
