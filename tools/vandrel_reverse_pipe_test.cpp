// vandrel-reverse writing where the bytes cannot all go: into pipes whose reader goes away
// (the run ends as GNU tac's does, by SIGPIPE, or with exit status 1 and "Broken pipe" when
// SIGPIPE is ignored; it never hangs), and into a file that may not grow past a limit (standard
// output keeps whole records of tac's output, an -o target stays as it was).

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "engine/test_util.h"
#include "platform/file.h"
#include "tools/reverse_test_util.h"

extern char** environ;

namespace {

using vandrel::testing::ListFolder;
using vandrel::testing::ReadFile;
using vandrel::testing::TempDir;
using vandrel::testing::WriteFile;

// The wait status of a child, or -1 when it had to be killed because it did not end within
// the time allowed (a hang).
int WaitWithDeadline(pid_t pid, std::chrono::seconds allowed) {
    const auto deadline = std::chrono::steady_clock::now() + allowed;
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            return status;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

// Starts `argv` with standard output on `stdout_fd` (when >= 0) and standard error into
// `stderr_path` (or on `stderr_fd`, when >= 0), with SIGPIPE at its default action or ignored.
pid_t Start(const std::vector<std::string>& argv, int stdout_fd, const std::string& stderr_path,
            bool ignore_sigpipe, int stderr_fd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdout_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stdout_fd, STDOUT_FILENO);
    }
    if (stderr_fd >= 0) {
        posix_spawn_file_actions_adddup2(&actions, stderr_fd, STDERR_FILENO);
    } else {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderr_path.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGPIPE);
    struct sigaction previous = {};
    if (ignore_sigpipe) {
        // An ignored signal stays ignored across exec.
        struct sigaction ignore = {};
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &previous);
    } else {
        posix_spawnattr_setsigdefault(&attributes, &signals);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    }
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawnp(&pid, args[0], &actions, &attributes, args.data(), environ) != 0) {
        pid = -1;
    }
    if (ignore_sigpipe) {
        ::sigaction(SIGPIPE, &previous, nullptr);
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Reads up to `bytes` bytes from `fd` (fewer at end of file).
std::size_t ReadSome(int fd, std::size_t bytes) {
    std::vector<char> buffer(4096);
    std::size_t total = 0;
    while (total < bytes) {
        const ssize_t n = ::read(fd, buffer.data(), std::min(buffer.size(), bytes - total));
        if (n <= 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    return total;
}

// Reads from `fd` into `buffer` until end of file or `size` bytes; returns the count.
std::size_t ReadAll(int fd, char* buffer, std::size_t size) {
    std::size_t total = 0;
    while (total < size) {
        const ssize_t n = ::read(fd, buffer + total, size - total);
        if (n <= 0) {
            break;
        }
        total += static_cast<std::size_t>(n);
    }
    return total;
}

class WritesThatFailTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string source;
        for (int i = 0; i < 200000; ++i) {
            source += "record " + std::to_string(i) + "\n";
        }
        WriteFile(Source(), source);  // far more than a pipe holds
    }
    std::string Source() const { return dir_ / "src.txt"; }
    std::string ErrPath() const { return dir_ / "stderr"; }

    // Runs `argv` into a pipe whose reader takes `read_bytes` bytes and closes its end (at once,
    // before the program starts, for 0). Returns the wait status, -1 for a hang.
    int IntoPipe(const std::vector<std::string>& argv, std::size_t read_bytes,
                 bool ignore_sigpipe) {
        int ends[2];
        if (::pipe2(ends, O_CLOEXEC) != 0) {
            return -2;
        }
        if (read_bytes == 0) {
            ::close(ends[0]);
        }
        const pid_t pid = Start(argv, ends[1], ErrPath(), ignore_sigpipe);
        ::close(ends[1]);
        if (read_bytes > 0) {
            EXPECT_EQ(ReadSome(ends[0], read_bytes), read_bytes);
            ::close(ends[0]);
        }
        return pid < 0 ? -2 : WaitWithDeadline(pid, std::chrono::seconds(20));
    }

    TempDir dir_;
};

struct Case {
    const char* name;
    std::size_t read_bytes;
};
const Case kReaders[] = {
    {"reader gone before the start", 0},
    {"reader gone after a few bytes", 10},
    {"reader gone after more than a pipe holds", 200000},
};

TEST_F(WritesThatFailTest, SigpipeEndsTheRunAsItEndsTac) {
    for (const Case& c : kReaders) {
        SCOPED_TRACE(c.name);
        const int tac = IntoPipe({"tac", Source()}, c.read_bytes, false);
        ASSERT_TRUE(tac >= 0 && WIFSIGNALED(tac) && WTERMSIG(tac) == SIGPIPE) << tac;
        const int ours = IntoPipe({VANDREL_REVERSE_BINARY, Source()}, c.read_bytes, false);
        ASSERT_NE(ours, -1) << "hangs";
        EXPECT_TRUE(WIFSIGNALED(ours) && WTERMSIG(ours) == SIGPIPE) << ours;
    }
}

TEST_F(WritesThatFailTest, IgnoredSigpipeGivesExitOneWithBrokenPipe) {
    for (const Case& c : kReaders) {
        SCOPED_TRACE(c.name);
        const int tac = IntoPipe({"tac", Source()}, c.read_bytes, true);
        ASSERT_TRUE(tac >= 0 && WIFEXITED(tac) && WEXITSTATUS(tac) == 1) << tac;
        const int ours = IntoPipe({VANDREL_REVERSE_BINARY, Source()}, c.read_bytes, true);
        ASSERT_NE(ours, -1) << "hangs";
        ASSERT_TRUE(WIFEXITED(ours)) << ours;
        EXPECT_EQ(WEXITSTATUS(ours), 1);
        EXPECT_EQ(ReadFile(ErrPath()),
                  "vandrel-reverse: cannot write standard output: Broken pipe\n");
    }
}

// --help and --version into a pipe nobody reads: with SIGPIPE ignored, a write error.
TEST_F(WritesThatFailTest, HelpIntoAClosedPipe) {
    for (const char* flag : {"--help", "--version"}) {
        SCOPED_TRACE(flag);
        const int status = IntoPipe({VANDREL_REVERSE_BINARY, flag}, 0, true);
        ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(ReadFile(ErrPath()), "vandrel-reverse: write error: Broken pipe\n");
    }
}

// A reader of a FIFO on a thread of its own: opens it (which waits for a writer), reads up
// to `bytes` bytes (fewer at end of file), and closes it.
class FifoReader {
  public:
    FifoReader(const std::string& path, std::size_t bytes) : path_(path) {
        thread_ = std::thread([this, bytes] {
            const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                data_.resize(bytes);
                data_.resize(ReadAll(fd, &data_[0], bytes));
                ::close(fd);
            }
            done_ = true;
        });
    }
    // Waits for the thread; when no writer ever came, one is faked so that its open returns.
    std::string Finish() {
        if (!done_) {
            const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                ::close(fd);
            }
        }
        thread_.join();
        return data_;
    }

  private:
    std::string path_;
    std::string data_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// DEST named as a FIFO or as /dev/stdout on a pipe: the reader going away ends the run as
// with '-', and a reader that reads to the end gets all of it. A FIFO without a reader yet is
// waited for, as `cat > fifo` waits, instead of taking the output itself.
TEST_F(WritesThatFailTest, FifoAndDevStdoutAsDest) {
    const std::string fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::vector<std::string> to_fifo = {VANDREL_REVERSE_BINARY, "-o", fifo, Source()};
    const std::vector<std::string> to_dev_stdout = {VANDREL_REVERSE_BINARY, "-o", "/dev/stdout",
                                                    Source()};
    for (const bool ignore : {false, true}) {
        SCOPED_TRACE(ignore ? "SIGPIPE ignored" : "SIGPIPE by default");
        for (const std::size_t read_bytes : {std::size_t{10}, std::size_t{200000}}) {
            SCOPED_TRACE(read_bytes);
            const pid_t pid = Start(to_fifo, -1, ErrPath(), ignore);
            ASSERT_GT(pid, 0);
            FifoReader reader(fifo, read_bytes);
            int status = WaitWithDeadline(pid, std::chrono::seconds(20));
            EXPECT_EQ(reader.Finish().size(), read_bytes);
            ASSERT_NE(status, -1) << "hangs";
            if (ignore) {
                ASSERT_TRUE(WIFEXITED(status)) << status;
                EXPECT_EQ(WEXITSTATUS(status), 1);
                EXPECT_EQ(ReadFile(ErrPath()),
                          "vandrel-reverse: cannot write '" + fifo + "': Broken pipe\n");
            } else {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
            }

            status = IntoPipe(to_dev_stdout, read_bytes, ignore);
            ASSERT_NE(status, -1) << "hangs";
            if (ignore) {
                ASSERT_TRUE(WIFEXITED(status)) << status;
                EXPECT_EQ(WEXITSTATUS(status), 1);
                EXPECT_NE(ReadFile(ErrPath()).find("Broken pipe\n"), std::string::npos);
            } else {
                EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGPIPE) << status;
            }
        }
    }
    // A small output into a FIFO whose reader comes late and reads everything: all of it
    // arrives, status 0.
    WriteFile(Source(), "a\nb\nc\n");
    const pid_t pid = Start(to_fifo, -1, ErrPath(), false);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    FifoReader reader(fifo, 64);
    const int status = WaitWithDeadline(pid, std::chrono::seconds(20));
    EXPECT_EQ(reader.Finish(), "c\nb\na\n");
    ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A file another process holds open for writing, without sharing: the tool refuses it as
// SOURCE and as DEST, says that it is in use by another process, and leaves it alone.
TEST_F(WritesThatFailTest, FileInUseByAnotherProcess) {
    const std::string held = dir_ / "held.txt";
    WriteFile(held, "kept\n");
    int ready[2], release[2];
    ASSERT_EQ(::pipe2(ready, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(release, O_CLOEXEC), 0);
    const pid_t holder = ::fork();
    ASSERT_GE(holder, 0);
    if (holder == 0) {
        // Holds the file as a destination does until the parent lets go.
        ::close(release[1]);
        ::close(ready[0]);
        vandrel::File file =
            vandrel::File::Open(held.c_str(), vandrel::FileAccess::kReadWrite,
                                vandrel::FileShare::kNone, vandrel::FileDisposition::kOpenExisting);
        const char byte = file.IsOpen() ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        char ignored;
        (void)!::read(release[0], &ignored, 1);
        ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    struct Case {
        std::vector<std::string> args;
        std::string line;
    };
    const std::string other = dir_ / "other.txt";
    WriteFile(other, "x\ny\n");
    const Case cases[] = {
        {{"-o", dir_ / "out.txt", held},
         "vandrel-reverse: cannot read '" + held + "': it is in use by another process\n"},
        {{"-o", held, other},
         "vandrel-reverse: cannot write '" + held + "': it is in use by another process\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> argv = {VANDREL_REVERSE_BINARY};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const pid_t pid = Start(argv, -1, ErrPath(), false);
        ASSERT_GT(pid, 0);
        const int status = WaitWithDeadline(pid, std::chrono::seconds(20));
        ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        EXPECT_EQ(ReadFile(ErrPath()), c.line);
        EXPECT_EQ(ReadFile(held), "kept\n");
    }
    ::close(release[1]);
    ::close(ready[0]);
    int status = 0;
    ::waitpid(holder, &status, 0);
}

// Output that may not grow past a limit (RLIMIT_FSIZE, inherited by the tool), with SIGXFSZ
// ignored or at its default action, which would kill the tool in the middle of a record
// (`ulimit -f` in a shell): status 1 and one line naming the output either way. Standard
// output into a file holds the longest run of tac's records that fits the limit; an -o target
// is left exactly as it was, its temporary file gone.
TEST_F(WritesThatFailTest, FileSizeLimit) {
    const std::string tac_path = dir_ / "tac.txt";
    ASSERT_EQ(vandrel::testing::RunProgram({"tac", Source()}, tac_path), 0);
    const std::string expected_full = ReadFile(tac_path);
    const std::string dst = dir_ / "dst.txt";
    const struct {
        rlim_t limit;
        bool ignore_sigxfsz;
        bool to_target;
    } cases[] = {{1, true, false},       {4096, true, false}, {262145, true, false},
                 {700001, true, false},  {1, false, false},   {4096, false, false},
                 {700001, false, false}, {4096, true, true},  {700001, false, true}};
    for (const auto& c : cases) {
        const rlim_t limit = c.limit;
        SCOPED_TRACE(std::to_string(limit) + (c.ignore_sigxfsz ? ", SIGXFSZ ignored" : "") +
                     (c.to_target ? ", -o" : ", standard output"));
        WriteFile(dst, "old\n");
        const std::vector<std::string> listed = ListFolder(dir_.path());
        const int out = c.to_target ? -1 : ::open(dst.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        int err_pipe[2];  // standard error into a pipe: the limit binds every file written
        ASSERT_EQ(::pipe2(err_pipe, O_CLOEXEC), 0);
        pid_t pid;
        {
            struct rlimit saved;
            ::getrlimit(RLIMIT_FSIZE, &saved);
            struct rlimit small = saved;
            small.rlim_cur = limit;
            struct sigaction ignore = {}, previous = {};
            ignore.sa_handler = c.ignore_sigxfsz ? SIG_IGN : SIG_DFL;
            ::sigaction(SIGXFSZ, &ignore, &previous);  // inherited by the tool
            const bool limited = ::setrlimit(RLIMIT_FSIZE, &small) == 0;
            const std::vector<std::string> argv =
                c.to_target ? std::vector<std::string>{VANDREL_REVERSE_BINARY, "-o", dst, Source()}
                            : std::vector<std::string>{VANDREL_REVERSE_BINARY, Source()};
            pid = limited ? Start(argv, out, ErrPath(), false, err_pipe[1]) : -1;
            ::setrlimit(RLIMIT_FSIZE, &saved);
            ::sigaction(SIGXFSZ, &previous, nullptr);
        }
        if (out >= 0) {
            ::close(out);
        }
        ::close(err_pipe[1]);
        std::string err(4096, '\0');
        err.resize(pid > 0 ? ReadAll(err_pipe[0], &err[0], err.size()) : 0);
        ::close(err_pipe[0]);
        ASSERT_GT(pid, 0);
        const int status = WaitWithDeadline(pid, std::chrono::seconds(20));
        ASSERT_TRUE(status >= 0 && WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 1);
        const std::string written = ReadFile(dst);
        if (c.to_target) {
            EXPECT_EQ(err, "vandrel-reverse: cannot write '" + dst + "': File too large\n");
            EXPECT_EQ(written, "old\n");
            EXPECT_EQ(ListFolder(dir_.path()), listed);  // no temporary file left
            continue;
        }
        EXPECT_EQ(err, "vandrel-reverse: cannot write standard output: File too large\n");
        // The longest prefix of whole records within the limit.
        std::size_t keep = 0;
        for (std::size_t next = expected_full.find('\n'); next != std::string::npos && next < limit;
             next = expected_full.find('\n', next + 1)) {
            keep = next + 1;
        }
        EXPECT_EQ(written.size(), keep);
        EXPECT_TRUE(written == expected_full.substr(0, keep));
    }
}

}  // namespace
