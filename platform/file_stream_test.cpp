// Destinations that are not regular files: opened write-only and blocking, as a shell's `>`
// opens them. Sources and compared files on a FIFO never wait for a writer.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>

#include "platform/file.h"
#include "platform/file_test_support.h"

namespace vandrel {
namespace {

using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

int AccessMode(const File& file) {
    return ::fcntl(file.Descriptor(), F_GETFL) & O_ACCMODE;
}

TEST(FileStreamTest, DestinationOpenModeFollowsTheKindOfFile) {
    TempDir dir;
    const std::string regular = dir / "out.txt";
    WriteFile(regular, "old");
    File file = CreateDestinationFile(regular.c_str());
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(AccessMode(file), O_RDWR);  // read-write: its share marks need a read lock
    EXPECT_EQ(ReadFile(regular), "");
    file.Close();
    for (const char* device : {"/dev/null", "/dev/full"}) {
        SCOPED_TRACE(device);
        File out = CreateDestinationFile(device);
        ASSERT_TRUE(out.IsOpen());
        EXPECT_EQ(AccessMode(out), O_WRONLY);
    }
    // fail-if-exists still refuses any existing name.
    errno = 0;
    EXPECT_FALSE(CreateDestinationFile("/dev/null", /*fail_if_exists=*/true).IsOpen());
    EXPECT_EQ(errno, EEXIST);
}

// A reader that opens `fifo` after `delay_ms`, reads everything into `into` and exits.
pid_t StartReader(const std::string& fifo, const std::string& into, int delay_ms) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
        const int in = ::open(fifo.c_str(), O_RDONLY);
        const int out = ::open(into.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        char buffer[4096];
        ssize_t n;
        while (in >= 0 && out >= 0 && (n = ::read(in, buffer, sizeof buffer)) > 0) {
            (void)!::write(out, buffer, static_cast<std::size_t>(n));
        }
        ::_exit(in >= 0 && out >= 0 ? 0 : 1);
    }
    return pid;
}

TEST(FileStreamTest, FifoDestinationWaitsForItsReaderAndIsWrittenOnly) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    const std::string got = dir / "got.txt";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t reader = StartReader(fifo, got, 200);
    ASSERT_GT(reader, 0);
    const auto start = std::chrono::steady_clock::now();
    File out = CreateDestinationFile(fifo.c_str());
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(out.IsOpen());
    EXPECT_GE(waited, std::chrono::milliseconds(150));  // it waited for the reader
    EXPECT_EQ(AccessMode(out), O_WRONLY);               // so it is no reader of its own
    const std::string text(200000, 'x');                // more than a pipe holds
    EXPECT_TRUE(out.Write(text.data(), text.size()));
    EXPECT_TRUE(out.Close());
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(ReadFile(got), text);
}

TEST(FileStreamTest, FifoDestinationSeesItsReaderLeave) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t reader = ::fork();
    if (reader == 0) {
        const int in = ::open(fifo.c_str(), O_RDONLY);
        char byte;
        (void)!::read(in, &byte, 1);
        ::_exit(0);  // reads one byte, then goes away
    }
    File out = CreateDestinationFile(fifo.c_str());
    ASSERT_TRUE(out.IsOpen());
    ASSERT_TRUE(out.Write("a", 1));
    int status = 0;
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    struct sigaction ignore;
    struct sigaction previous;
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    ignore.sa_flags = 0;
    ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previous), 0);
    errno = 0;
    EXPECT_FALSE(out.Write("more", 4));
    EXPECT_EQ(errno, EPIPE);
    ::sigaction(SIGPIPE, &previous, nullptr);
}

// /dev/stdout on a pipe names the pipe: it is opened as one, write-only.
TEST(FileStreamTest, DescriptorPathOfAPipeIsOpenedAsAPipe) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string name = "/dev/fd/" + std::to_string(ends[1]);
    File out = CreateDestinationFile(name.c_str());
    ASSERT_TRUE(out.IsOpen());
    EXPECT_EQ(AccessMode(out), O_WRONLY);
    ASSERT_TRUE(out.Write("through\n", 8));
    out.Close();
    ::close(ends[1]);
    char buffer[16];
    EXPECT_EQ(::read(ends[0], buffer, sizeof buffer), 8);
    EXPECT_EQ(std::string(buffer, 8), "through\n");
    ::close(ends[0]);
}

// Opening a FIFO to read never waits for a writer (the engine then finds it cannot be mapped).
TEST(FileStreamTest, SourceAndComparedOpensOfAFifoDoNotWait) {
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    using Opener = File (*)(const char*);
    for (Opener open : {Opener{OpenSourceFile}, Opener{OpenComparedFile}}) {
        File file = open(fifo.c_str());
        EXPECT_TRUE(file.IsOpen());
        EXPECT_FALSE(file.IsRegular());
    }
}

}  // namespace
}  // namespace vandrel
