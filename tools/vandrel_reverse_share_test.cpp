// vandrel-reverse against another process that holds its files (a DEST in use elsewhere, two
// runs writing one DEST at once) or cuts its source short while it runs.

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
        bool holdSource;  // else DEST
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
        vandrel::File held = c.hold(c.holdSource ? src.c_str() : dst.c_str());
        ASSERT_TRUE(held.IsOpen());
        const std::string before = ReadFile(dst);  // a held destination is truncated
        EXPECT_EQ(RunProgram({VANDREL_REVERSE_BINARY, src, dst}, "", err), 1);
        EXPECT_NE(ReadFile(err), "");
        EXPECT_EQ(ReadFile(dst), before);
        held.Close();
        WriteFile(src, "a\r\nb\r\n");
        EXPECT_EQ(RunProgram({VANDREL_REVERSE_BINARY, src, dst}, "", err), 0);
        EXPECT_EQ(ReadFile(dst), "b\r\na\r\n");
    }
}

pid_t Spawn(const std::vector<std::string>& argv) {
    std::vector<char*> args;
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

// The first run is stopped while it writes DEST; a second run on the same DEST must fail and
// leave it alone, and the first then finishes with the right output.
TEST(VandrelReverseShareTest, TwoRunsOnOneDestDoNotBothSucceed) {
    TempDir dir;
    const std::string src = dir / "src.txt";
    const std::string other = dir / "other.txt";
    const std::string dst = dir / "dst.txt";
    const std::string content = Lines(1 << 19);  // 12 MiB
    WriteFile(src, content);
    WriteFile(other, "x\r\ny\r\n");
    const pid_t first = Spawn({VANDREL_REVERSE_BINARY, "--chunk-size=4096", src, dst});
    ASSERT_GT(first, 0);
    // Stopped once it has written output, so its open is long done.
    if (!StopOnceWritten(first, dst)) {
        Wait(first);
        GTEST_SKIP() << "the first run ended before it could be stopped";
    }
    const std::string before = ReadFile(dst);
    const std::string err = dir / "stderr";
    EXPECT_EQ(RunProgram({VANDREL_REVERSE_BINARY, other, dst}, "", err), 1);
    EXPECT_NE(ReadFile(err), "");
    EXPECT_EQ(ReadFile(dst), before);  // not truncated, not written
    ASSERT_EQ(::kill(first, SIGCONT), 0);
    EXPECT_EQ(Wait(first), 0);
    EXPECT_EQ(ReadFile(dst), ModelReverse(content, "\r\n", 0, 0).output);
}

// The source is cut to one byte while the run is stopped half-way: the run says so and fails,
// DEST keeps the whole records written before.
TEST(VandrelReverseShareTest, SourceCutShortDuringTheRunIsReported) {
    TempDir dir;
    const std::string src = dir / "src.txt";
    const std::string dst = dir / "dst.txt";
    const std::string err = dir / "stderr";
    const std::string content = Lines(1 << 19);
    WriteFile(src, content);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<std::string> argv = {VANDREL_REVERSE_BINARY, "--chunk-size=4096", src, dst};
    std::vector<char*> args;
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
