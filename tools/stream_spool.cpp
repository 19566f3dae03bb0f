#include "tools/stream_spool.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <utility>

#include "platform/pipe_buffer.h"

namespace vandrel {

namespace {

// A descriptor closed on every way out.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

  private:
    int fd_;
};

// A new temporary file in `directory` that no name refers to, or -1 with errno.
int MakeTemporaryFile(const std::string& directory, TemporaryFileKind kind) {
    if (kind == TemporaryFileKind::kUnnamed) {
        const int fd = ::open(directory.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        // EOPNOTSUPP: the file system has no O_TMPFILE; EISDIR or EINVAL: the kernel has none.
        if (fd >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) {
            return fd;
        }
    }
    std::string name = directory + "/vandrel-reverse-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    if (::unlink(name.c_str()) != 0) {
        const int err = errno;
        ::close(fd);
        errno = err;
        return -1;
    }
    return fd;
}

// Waits until `fd` can be read (for an input opened non-blocking). False with errno.
bool WaitReadable(int fd) {
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        if (::poll(&p, 1, -1) >= 0) {
            return true;
        }
        if (errno != EINTR) {
            return false;
        }
    }
}

// Waits until `fd` has bytes (or its end) to read, calling `idle` every kSpoolIdleInterval
// while it has none. False with errno when poll fails.
bool WaitWhileIdle(int fd, const std::function<void()>& idle) {
    const int timeout = static_cast<int>(kSpoolIdleInterval.count());
    pollfd p{fd, POLLIN, 0};
    for (;;) {
        const int ready = ::poll(&p, 1, timeout);
        if (ready > 0) {
            return true;  // readable, at its end, or in error: the read tells which
        }
        if (ready == 0) {
            idle();
        } else if (errno != EINTR) {
            return false;
        }
    }
}

// Errors of splice that only the file side has.
bool IsWriteError(int err) {
    return err == ENOSPC || err == EDQUOT || err == EFBIG || err == EROFS;
}

}  // namespace

std::string TemporaryDirectory() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? std::string(dir) : std::string("/tmp");
}

SpoolResult SpoolStream(int input, const std::string& directory,
                        const std::function<void(std::uint64_t)>& progress,
                        TemporaryFileKind kind) {
    SpoolResult result;
    const auto fail = [&result](SpoolStage stage, int err) {
        result.failure = stage;
        result.error = err;
        return std::move(result);
    };
    Descriptor out(MakeTemporaryFile(directory, kind));
    if (out.get() < 0) {
        return fail(SpoolStage::kCreate, errno);
    }
    const auto copied = [&result, &progress](std::size_t n) {
        result.size += n;
        if (progress) {
            progress(result.size);
        }
    };

    // With a progress callback, an input that keeps nothing ready is polled, so that the
    // callback hears of the wait. (Not a descriptor open for writing only: poll would wait on
    // it for ever, where read fails at once.)
    const int flags = ::fcntl(input, F_GETFL);
    const bool poll_first = progress && flags >= 0 && (flags & O_ACCMODE) != O_WRONLY;
    const auto idle = [&result, &progress] { progress(result.size); };
    const auto wait_for_input = [&]() { return !poll_first || WaitWhileIdle(input, idle); };

    struct stat st;
    bool splicing = ::fstat(input, &st) == 0 && S_ISFIFO(st.st_mode);
    // A larger pipe lets the writer run ahead further before it waits for this reader, and
    // each splice take more; on a pipe of the default 64 KiB both sides wait every 64 KiB.
    // Splicing costs no memory of ours, so it may move a whole pipe's worth at a time.
    const std::size_t pipe_size = splicing ? RaisePipeBuffer(input) : 0;
    const std::size_t splice_step = pipe_size > kSpoolBlockSize ? pipe_size : kSpoolBlockSize;
    bool done = false;
    while (splicing && !done) {
        if (!wait_for_input()) {
            return fail(SpoolStage::kRead, errno);
        }
        const ssize_t n = ::splice(input, nullptr, out.get(), nullptr, splice_step, 0);
        if (n > 0) {
            copied(static_cast<std::size_t>(n));
        } else if (n == 0) {
            done = true;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN) {
            if (!WaitReadable(input)) {
                return fail(SpoolStage::kRead, errno);
            }
        } else if (IsWriteError(errno)) {
            return fail(SpoolStage::kWrite, errno);
        } else {
            // Splice refused (a file system without it, say): the buffer does the rest, and a
            // real read or write error shows up there on the side it belongs to.
            splicing = false;
        }
    }
    if (!done) {
        const std::unique_ptr<char[]> buffer(new char[kSpoolBlockSize]);
        for (;;) {
            if (!wait_for_input()) {
                return fail(SpoolStage::kRead, errno);
            }
            const ssize_t n = ::read(input, buffer.get(), kSpoolBlockSize);
            if (n == 0) {
                break;
            }
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                if (errno == EAGAIN && WaitReadable(input)) {
                    continue;
                }
                return fail(SpoolStage::kRead, errno);
            }
            for (ssize_t written = 0; written < n;) {
                const ssize_t w = ::write(out.get(), buffer.get() + written,
                                          static_cast<std::size_t>(n - written));
                if (w < 0) {
                    if (errno == EINTR) {
                        continue;
                    }
                    return fail(SpoolStage::kWrite, errno);
                }
                written += w;
            }
            copied(static_cast<std::size_t>(n));
        }
    }
    result.file = File::Adopt(out.release(), FileAccess::kReadWrite, FileShare::kRead);
    if (!result.file) {
        return fail(SpoolStage::kCreate, errno);
    }
    return result;
}

}  // namespace vandrel
