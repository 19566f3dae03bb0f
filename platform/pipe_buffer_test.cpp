#include "platform/pipe_buffer.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include <gtest/gtest.h>

#include "platform/fault_injection.h"
#include "platform/file_test_support.h"

namespace vandrel {
namespace {

using testing::TempDir;
using testing::WriteFile;

// Both ends of a fresh pipe, closed at the end of the scope.
struct Pipe {
    int ends[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0); }
    ~Pipe() {
        for (const int fd : ends) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    int read() const { return ends[0]; }
    int write() const { return ends[1]; }
    int Size() const { return ::fcntl(ends[0], F_GETPIPE_SZ); }
};

std::size_t SystemMax() {
    const std::size_t max = MaxPipeBufferSize();
    EXPECT_GT(max, 0u) << "cannot read /proc/sys/fs/pipe-max-size";
    return max;
}

TEST(PipeBufferTest, RaisesAPipeToTheSystemLimitFromEitherEnd) {
    const std::size_t max = SystemMax();
    for (const bool from_write_end : {false, true}) {
        SCOPED_TRACE(from_write_end ? "write end" : "read end");
        Pipe pipe;
        const int before = pipe.Size();
        ASSERT_GT(before, 0);
        if (static_cast<std::size_t>(before) >= max) {
            GTEST_SKIP() << "pipes here start at the limit already";
        }
        errno = 12345;
        const std::size_t raised = RaisePipeBuffer(from_write_end ? pipe.write() : pipe.read());
        EXPECT_EQ(errno, 12345);
        EXPECT_EQ(raised, max);
        EXPECT_EQ(static_cast<std::size_t>(pipe.Size()), max);
    }
}

TEST(PipeBufferTest, ANamedFifoIsAPipeToo) {
    const std::size_t max = SystemMax();
    TempDir dir;
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(RaisePipeBuffer(reader), max);
    EXPECT_EQ(static_cast<std::size_t>(::fcntl(reader, F_GETPIPE_SZ)), max);
    ::close(reader);
}

TEST(PipeBufferTest, AnythingButAPipeIsLeftAloneQuietly) {
    TempDir dir;
    const std::string path = dir / "file.txt";
    WriteFile(path, "data");
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    int sockets[2] = {-1, -1};
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    struct Case {
        const char* name;
        int fd;
    };
    const Case kCases[] = {
        {"regular file", file}, {"device", null}, {"socket", sockets[0]},
        {"closed", 1 << 20},    {"negative", -1},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        errno = 0;
        EXPECT_EQ(RaisePipeBuffer(c.fd), 0u);
        EXPECT_EQ(errno, 0);
    }
    for (const int fd : {file, null, sockets[0], sockets[1]}) {
        ::close(fd);
    }
}

// A refused size is no error: the next smaller sizes are tried, and when none is granted the
// pipe keeps its buffer.
TEST(PipeBufferTest, RefusedSizesLeaveTheBufferAsItWas) {
    const std::size_t max = SystemMax();
    {
        Pipe pipe;
        const int before = pipe.Size();
        if (static_cast<std::size_t>(before) * 2 > max) {
            GTEST_SKIP() << "no room between the default size and the limit";
        }
        // F_GETPIPE_SZ is the first fcntl; from the first F_SETPIPE_SZ on, all are refused.
        ScopedFaultInjector refuse(SystemCall::kFcntl, 2, FaultMode::kFromThenOn, EPERM);
        errno = 0;
        EXPECT_EQ(RaisePipeBuffer(pipe.read()), static_cast<std::size_t>(before));
        EXPECT_EQ(errno, 0);
        EXPECT_TRUE(refuse.Fired());
        // The limit and each half of it down to twice the old size.
        int tries = 0;
        for (std::size_t size = max; size > static_cast<std::size_t>(before); size /= 2) {
            ++tries;
        }
        EXPECT_EQ(refuse.Count(SystemCall::kFcntl), 1 + tries);
        EXPECT_EQ(pipe.Size(), before);
    }
    {
        // The limit refused, its half granted.
        Pipe pipe;
        ScopedFaultInjector refuse(SystemCall::kFcntl, 2, FaultMode::kOnce, EPERM);
        EXPECT_EQ(RaisePipeBuffer(pipe.read()), max / 2);
        EXPECT_EQ(static_cast<std::size_t>(pipe.Size()), max / 2);
    }
}

// A privileged process may give a pipe more than the limit; raising never takes that back.
TEST(PipeBufferTest, ABufferBeyondTheLimitIsNotShrunk) {
    const std::size_t max = SystemMax();
    {
        Pipe pipe;
        if (::fcntl(pipe.write(), F_SETPIPE_SZ, static_cast<int>(2 * max)) < 0) {
            GTEST_SKIP() << "this process may not exceed the limit";
        }
        const int larger = pipe.Size();
        ScopedFaultInjector count;
        EXPECT_EQ(RaisePipeBuffer(pipe.read()), static_cast<std::size_t>(larger));
        EXPECT_EQ(pipe.Size(), larger);
        EXPECT_EQ(count.Count(SystemCall::kFcntl), 1);  // the size was asked, nothing set
    }
}

}  // namespace
}  // namespace vandrel
