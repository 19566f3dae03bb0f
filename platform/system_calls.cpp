#include "platform/system_calls.h"

#include <sys/mman.h>
#include <unistd.h>

namespace vandrel::posix {

namespace {

// open and fcntl are variadic, so their addresses do not fit the table's fixed-argument pointers;
// these wrappers pass the last argument on.
int RealOpen(const char* path, int flags, mode_t mode) {
    return ::open(path, flags, mode);
}
int RealFcntl(int fd, int command, int argument) {
    return ::fcntl(fd, command, argument);
}
int RealFcntlLock(int fd, int command, struct flock* lock) {
    return ::fcntl(fd, command, lock);
}

constexpr Table kReal = {
    .open = RealOpen,
    .fstat = ::fstat,
    .stat = ::stat,
    .access = ::access,
    .mmap = ::mmap,
    .munmap = ::munmap,
    .read = ::read,
    .write = ::write,
    .lseek = ::lseek,
    .ftruncate = ::ftruncate,
    .close = ::close,
    .fcntl = RealFcntl,
    .fcntl_lock = RealFcntlLock,
};

}  // namespace

// Both are set before any code runs, so files opened during static initialisation work too.
constinit const Table kRealCalls = kReal;
constinit std::atomic<const Table*> g_calls{&kRealCalls};

const Table* InstallCalls(const Table* table) noexcept {
    return g_calls.exchange(table, std::memory_order_acq_rel);
}

bool CallsAreReal() noexcept {
    return g_calls.load(std::memory_order_acquire) == &kRealCalls;
}

}  // namespace vandrel::posix
