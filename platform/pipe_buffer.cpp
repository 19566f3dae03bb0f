#include "platform/pipe_buffer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <climits>

#include "platform/system_calls.h"

namespace vandrel {

namespace {

// Keeps errno as it was on entry, whatever the calls in between leave in it.
class SavedErrno {
  public:
    SavedErrno() noexcept : saved_(errno) {}
    ~SavedErrno() { errno = saved_; }
    SavedErrno(const SavedErrno&) = delete;
    SavedErrno& operator=(const SavedErrno&) = delete;

  private:
    int saved_;
};

std::size_t ReadMaxPipeBufferSize() noexcept {
    const int fd = posix::Calls().open("/proc/sys/fs/pipe-max-size", O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0) {
        return 0;
    }
    char text[32];
    ssize_t n;
    do {
        n = posix::Calls().read(fd, text, sizeof text);
    } while (n < 0 && errno == EINTR);
    posix::Calls().close(fd);
    if (n <= 0) {
        return 0;
    }
    std::size_t size = 0;
    const auto [end, error] = std::from_chars(text, text + n, size);
    if (error != std::errc() || end == text) {
        return 0;
    }
    return size;
}

}  // namespace

std::size_t MaxPipeBufferSize() noexcept {
    const SavedErrno keep;
    static const std::size_t kSize = ReadMaxPipeBufferSize();
    return kSize;
}

std::size_t RaisePipeBuffer(int fd) noexcept {
    const SavedErrno keep;
    struct stat st;
    if (fd < 0 || posix::Calls().fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) {
        return 0;
    }
    const int current = posix::Calls().fcntl(fd, F_GETPIPE_SZ, 0);
    if (current <= 0) {
        return 0;
    }
    const std::size_t old = static_cast<std::size_t>(current);
    std::size_t want = MaxPipeBufferSize();
    if (want > static_cast<std::size_t>(INT_MAX)) {
        want = static_cast<std::size_t>(INT_MAX);
    }
    // From the limit down by halves, until a size is granted or none larger than the old one
    // is left.
    for (std::size_t size = want; size > old; size /= 2) {
        const int set = posix::Calls().fcntl(fd, F_SETPIPE_SZ, static_cast<int>(size));
        if (set > 0) {
            return static_cast<std::size_t>(set);
        }
        if (errno != EPERM && errno != ENOMEM) {
            break;  // EBUSY, EINVAL and the rest: a smaller size will not change that
        }
    }
    return old;
}

}  // namespace vandrel
