/*
 * Feeds pipes, sockets, plain files and unreadable descriptors to SpoolStream and compares the
 * copy, the progress counts and the reported stage and errno with what was sent. For the larger
 * streams a Writer thread fills one end while the test thread spools the other; the thread is then
 * joined and the copy read back through Contents. Leftovers are looked for from outside: EntriesIn
 * counts names in the directory, and descriptor counts are compared before and after. State that
 * belongs to the whole process is confined to a forked child or put back at the end.
 */
#include "tools/stream_spool.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_test_support.h"

namespace vandrel {
namespace {

using vandrel::testing::CountOpenDescriptors;
using vandrel::testing::ReadFile;
using vandrel::testing::TempDir;
using vandrel::testing::WriteFile;

// The same seed gives the same bytes on every run, so a failing case can be repeated. Each byte is
// the low 8 bits of one generator output.
std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 rng(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(rng());
    }
    return bytes;
}

// Everything in `file` from offset 0.
std::string Contents(const File& file) {
    std::string bytes;
    char buffer[65536];
    // Reading at explicit offsets ignores the descriptor's own position, which spooling leaves at
    // the end of the data. A read error ends the loop like the end of file, so the caller then
    // sees a shorter string.
    for (off_t at = 0;;) {
        const ssize_t n = ::pread(file.Descriptor(), buffer, sizeof buffer, at);
        if (n <= 0) {
            return bytes;
        }
        bytes.append(buffer, static_cast<std::size_t>(n));
        at += n;
    }
}

int EntriesIn(const std::string& dir) {
    int count = 0;
    DIR* d = ::opendir(dir.c_str());
    while (dirent* e = d != nullptr ? ::readdir(d) : nullptr) {
        // Skips "." and ".." along with other dot names. The fallback temporary file's name starts
        // with "vandrel-reverse-", so one left behind would be counted.
        count += e->d_name[0] != '.' ? 1 : 0;
    }
    if (d != nullptr) {
        ::closedir(d);
    }
    return count;
}

// Writes `bytes` into `fd` in pieces of `piece` bytes, pausing between them, then closes it.
std::thread Writer(int fd, std::string bytes, std::size_t piece, bool pause) {
    // The thread owns its copy of the bytes, so the caller's string may go away first. It also
    // owns `fd`: closing it is what lets the spool reach the end of the stream.
    return std::thread([fd, bytes = std::move(bytes), piece, pause] {
        for (std::size_t at = 0; at < bytes.size();) {
            // The last piece may be shorter: 131075 bytes in pieces of 4096 are 32 full writes and
            // one of 3. A short write only advances `at` by what was taken.
            const ssize_t n = ::write(fd, bytes.data() + at, std::min(piece, bytes.size() - at));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            // An error such as a broken pipe ends the loop but still reaches the close below.
            if (n < 0) {
                break;
            }
            at += static_cast<std::size_t>(n);
            if (pause) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        ::close(fd);
    });
}

// The pipes take the splice path of SpoolStream, the socket its read and write buffer.
enum class Input { kPipe, kNonBlockingPipe, kSocket };

// Every kind of input and temporary file, from nothing to several MiB: the bytes arrive whole,
// the progress counts them, and the directory shows no file at any point after the spool.
TEST(StreamSpoolTest, CopiesEveryStreamWhole) {
    struct Case {
        Input input;
        std::size_t size;
        std::size_t piece;
        bool pause;
    };
    // The sizes cover an end with no data, a single byte, a 3-byte tail after one full block, and
    // streams of many blocks.
    const Case cases[] = {
        {Input::kPipe, 0, 1, false},
        {Input::kPipe, 1, 1, false},
        {Input::kPipe, kSpoolBlockSize + 3, 4096, false},
        {Input::kPipe, 5 * 1024 * 1024 + 17, 100000, false},
        {Input::kNonBlockingPipe, 300000, 7000, true},
        {Input::kSocket, 0, 1, false},
        {Input::kSocket, 3 * 1024 * 1024 + 1, 65536, false},
        {Input::kSocket, 50000, 999, true},
    };
    TempDir dir;
    const int fds = CountOpenDescriptors();
    unsigned seed = 1;
    for (const TemporaryFileKind kind :
         {TemporaryFileKind::kUnnamed, TemporaryFileKind::kNamedThenUnlinked}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::to_string(static_cast<int>(c.input)) + " size " +
                         std::to_string(c.size) + " kind " +
                         std::to_string(static_cast<int>(kind)));
            int ends[2];
            if (c.input == Input::kSocket) {
                ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
            } else {
                ASSERT_EQ(::pipe(ends), 0);
            }
            if (c.input == Input::kNonBlockingPipe) {
                // Only the reading end is made non-blocking. Writer does not handle EAGAIN, so its
                // end has to stay blocking.
                ASSERT_EQ(::fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
            }
            const std::string bytes = RandomBytes(c.size, seed++);
            // The writer needs its own thread: a pipe holds far less than the largest case, so
            // writing everything before spooling would block for ever.
            std::thread writer = Writer(ends[1], bytes, c.piece, c.pause);
            std::vector<std::uint64_t> reported;
            SpoolResult spooled = SpoolStream(
                ends[0], dir.path(), [&](std::uint64_t n) { reported.push_back(n); }, kind);
            // Joined before the ASSERTs on the result, because a failed ASSERT returns from the
            // test and destroying a joinable thread terminates the program.
            writer.join();
            ::close(ends[0]);
            ASSERT_TRUE(spooled.ok()) << spooled.error;
            EXPECT_EQ(spooled.size, c.size);
            EXPECT_TRUE(Contents(spooled.file) == bytes);
            // Checked while `spooled.file` is still open, so it shows that even the live file has
            // no name.
            EXPECT_EQ(EntriesIn(dir.path()), 0);
            std::uint64_t size = 0;
            ASSERT_TRUE(spooled.file.GetSize(&size));
            EXPECT_EQ(size, c.size);
            for (std::size_t i = 1; i < reported.size(); ++i) {
                EXPECT_LE(reported[i - 1], reported[i]);
            }
            // An empty stream may report nothing at all, or only 0 if its end is slow to come;
            // both count as 0 here.
            EXPECT_EQ(reported.empty() ? 0 : reported.back(), c.size);
        }
    }
    EXPECT_EQ(CountOpenDescriptors(), fds);
}

// While the writer pauses, the progress callback keeps hearing the count so far.
TEST(StreamSpoolTest, ProgressGoesOnWhileTheInputIsIdle) {
    TempDir dir;
    for (const bool socket : {false, true}) {
        SCOPED_TRACE(socket ? "socket" : "pipe");
        int ends[2];
        ASSERT_EQ(socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : ::pipe(ends), 0);
        std::thread writer([fd = ends[1]] {
            EXPECT_EQ(::write(fd, "abc", 3), 3);
            // Three intervals are 750 ms, which leaves room for late wake-ups although one idle
            // call is enough. A typical run reports 3, 3, 3, 5.
            std::this_thread::sleep_for(kSpoolIdleInterval * 3);
            EXPECT_EQ(::write(fd, "de", 2), 2);
            ::close(fd);
        });
        std::vector<std::uint64_t> reported;
        const SpoolResult spooled =
            SpoolStream(ends[0], dir.path(), [&](std::uint64_t n) { reported.push_back(n); });
        writer.join();
        ::close(ends[0]);
        ASSERT_TRUE(spooled.ok());
        EXPECT_EQ(Contents(spooled.file), "abcde");
        // 3 once for the block and at least once more while waiting; then 5 at the end.
        EXPECT_GE(std::count(reported.begin(), reported.end(), 3u), 2);
        ASSERT_FALSE(reported.empty());
        EXPECT_EQ(reported.back(), 5u);
        for (std::size_t i = 1; i < reported.size(); ++i) {
            EXPECT_LE(reported[i - 1], reported[i]);
        }
    }
}

// A file read from its current position, and a /proc file, which reports a size of 0.
TEST(StreamSpoolTest, FilesWithoutASizeAndFromTheirPosition) {
    TempDir dir;
    WriteFile(dir / "file", "skip this|keep the rest");
    const int fd = ::open((dir / "file").c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    // "skip this|" is 10 bytes long, so the spool starts at the "k" of "keep".
    ASSERT_EQ(::lseek(fd, 10, SEEK_SET), 10);
    SpoolResult spooled = SpoolStream(fd, dir.path());
    ::close(fd);
    ASSERT_TRUE(spooled.ok());
    EXPECT_EQ(Contents(spooled.file), "keep the rest");

    const int proc = ::open("/proc/self/cmdline", O_RDONLY);
    ASSERT_GE(proc, 0);
    spooled = SpoolStream(proc, dir.path());
    ::close(proc);
    ASSERT_TRUE(spooled.ok());
    EXPECT_GT(spooled.size, 0u);
    // The size comes from the bytes read until read returns 0, not from fstat, and the command
    // line stays the same between the two reads.
    EXPECT_EQ(Contents(spooled.file), ReadFile("/proc/self/cmdline"));
}

TEST(StreamSpoolTest, FailuresSayWhere) {
    TempDir dir;
    WriteFile(dir / "plain", "x");
    const int fds = CountOpenDescriptors();
    struct Case {
        std::string directory;
        SpoolStage stage;
        int error;
    };
    // Neither errno is among those that make kUnnamed fall back to a named file, and both kinds
    // must report the same one.
    const Case cases[] = {
        {dir / "missing", SpoolStage::kCreate, ENOENT},
        {dir / "plain", SpoolStage::kCreate, ENOTDIR},
    };
    for (const TemporaryFileKind kind :
         {TemporaryFileKind::kUnnamed, TemporaryFileKind::kNamedThenUnlinked}) {
        for (const Case& c : cases) {
            int ends[2];
            // With its write end closed the pipe is already at its end, so a spool that got past
            // creating the file would finish at once instead of hanging.
            ASSERT_EQ(::pipe(ends), 0);
            ::close(ends[1]);
            const SpoolResult r = SpoolStream(ends[0], c.directory, {}, kind);
            ::close(ends[0]);
            EXPECT_EQ(r.failure, c.stage) << c.directory;
            EXPECT_EQ(r.error, c.error) << c.directory;
            EXPECT_FALSE(r.file.IsOpen());
        }
    }
    // An input that cannot be read: the write end of a pipe, and a directory.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    // The descriptor is a FIFO, so splice is tried first and fails with EBADF. That is not a write
    // error, so the buffer path takes over, and its read fails with EBADF and gives kRead.
    SpoolResult r = SpoolStream(ends[1], dir.path());
    EXPECT_EQ(r.failure, SpoolStage::kRead);
    EXPECT_EQ(r.error, EBADF);
    ::close(ends[0]);
    ::close(ends[1]);
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    r = SpoolStream(folder, dir.path());
    EXPECT_EQ(r.failure, SpoolStage::kRead);
    EXPECT_EQ(r.error, EISDIR);
    ::close(folder);
    EXPECT_EQ(EntriesIn(dir.path()), 1);  // only "plain"
    EXPECT_EQ(CountOpenDescriptors(), fds);
}

// A temporary file that cannot grow (here: a file size limit, which fails writes as a full
// file system does) is a write failure, after the bytes that fitted; nothing is left behind.
TEST(StreamSpoolTest, AFileThatCannotGrowIsAWriteFailure) {
    TempDir dir;
    for (const bool socket : {false, true}) {
        SCOPED_TRACE(socket ? "socket" : "pipe");
        // The lowered hard limit could not be raised again without privilege, so it is set in a
        // child that ends with _exit and never returns to the test runner.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the
        // child. With SIGPIPE ignored, the writer gets an error and its thread can end.
        if (pid == 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            ::signal(SIGPIPE, SIG_IGN);
            const rlimit limit{100000, 100000};
            int ends[2];
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0 ||
                (socket ? ::socketpair(AF_UNIX, SOCK_STREAM, 0, ends) : ::pipe(ends)) != 0) {
                ::_exit(10);
            }
            std::thread writer = Writer(ends[1], std::string(1000000, 'x'), 65536, false);
            const SpoolResult r = SpoolStream(ends[0], dir.path());
            ::close(ends[0]);  // the writer stops at a broken pipe
            writer.join();
            // The size counts only blocks written whole. With two reads of 65536 bytes, the second
            // block fits 34464 bytes before EFBIG, and the size stays 65536, below the limit of
            // 100000.
            const bool ok = r.failure == SpoolStage::kWrite && r.error == EFBIG &&
                            r.size <= 100000 && !r.file.IsOpen();
            ::_exit(ok ? 0 : 11);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // The exit status means something only if the child was not killed by a signal: 10 is a
        // failed setup, 11 a wrong result.
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    EXPECT_EQ(EntriesIn(dir.path()), 0);
}

TEST(StreamSpoolTest, TemporaryDirectoryFollowsTmpdir) {
    const char* saved = std::getenv("TMPDIR");
    // Copied because the setenv calls below may invalidate the pointer that getenv returned.
    const std::string keep = saved != nullptr ? saved : "";
    ::setenv("TMPDIR", "/var/tmp", 1);
    EXPECT_EQ(TemporaryDirectory(), "/var/tmp");
    ::setenv("TMPDIR", "", 1);
    EXPECT_EQ(TemporaryDirectory(), "/tmp");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(TemporaryDirectory(), "/tmp");
    // TMPDIR is unset at this point, so there is something to restore only if it was set before.
    if (saved != nullptr) {
        ::setenv("TMPDIR", keep.c_str(), 1);
    }
}

}  // namespace
}  // namespace vandrel
