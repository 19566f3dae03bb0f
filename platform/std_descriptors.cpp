#include "platform/std_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vandrel {

namespace {

// Bit `fd` set: descriptor `fd` was closed when OpenStandardDescriptors last looked.
int closed_at_start = 0;

bool IsOpen(int fd) {
    return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

}  // namespace

bool OpenStandardDescriptors() {
    closed_at_start = 0;
    for (int fd = 0; fd <= 2; ++fd) {
        if (IsOpen(fd)) {
            continue;
        }
        closed_at_start |= 1 << fd;
        int opened;
        do {
            opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        } while (opened < 0 && errno == EINTR);
        if (opened < 0) {
            return false;
        }
        // The lower descriptors are open by now, so open(2) gave the lowest free one: `fd`.
        // Anything else means `fd` was opened meanwhile, and then it is open as wanted.
        if (opened != fd) {
            ::close(opened);
        }
    }
    return true;
}

void OpenStandardDescriptorsOrExit() {
    if (OpenStandardDescriptors()) {
        return;
    }
    const int saved = errno;
    if (IsOpen(STDERR_FILENO)) {
        const char* reason = std::strerror(saved);
        const char prefix[] = "cannot open /dev/null on a closed standard descriptor: ";
        ssize_t ignored = ::write(STDERR_FILENO, prefix, sizeof prefix - 1);
        ignored = ::write(STDERR_FILENO, reason, std::strlen(reason));
        ignored = ::write(STDERR_FILENO, "\n", 1);
        (void)ignored;
    }
    ::_exit(1);
}

bool StandardDescriptorWasClosed(int fd) {
    return fd >= 0 && fd <= 2 && (closed_at_start & (1 << fd)) != 0;
}

}  // namespace vandrel
