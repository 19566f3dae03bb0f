#include "platform/std_descriptors.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace vandrel {
namespace {

// What the child found, as its exit status.
enum ChildStatus {
    kAllWell = 0,
    kCallFailed = 10,
    kNotNull = 20,        // + fd: a closed descriptor is not /dev/null afterwards
    kWrongAccess = 30,    // + fd: not readable (0) or not writable (1, 2)
    kChanged = 40,        // + fd: an open descriptor was replaced
    kLowFileNumber = 50,  // a file opened afterwards took 0, 1 or 2
    kWrongRecord = 60,    // + fd: StandardDescriptorWasClosed is wrong about it
};

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_rdev == b.st_rdev;
}

// Closes the descriptors whose bits are set in `closed_mask` in a child, calls
// OpenStandardDescriptors there, and returns what the child found.
int RunInChild(int closed_mask) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        struct stat null;
        struct stat before[3];
        if (::stat("/dev/null", &null) != 0) {
            ::_exit(99);
        }
        for (int fd = 0; fd <= 2; ++fd) {
            if ((closed_mask & (1 << fd)) != 0) {
                ::close(fd);
            } else if (::fstat(fd, &before[fd]) != 0) {
                ::_exit(98);
            }
        }
        if (!OpenStandardDescriptors()) {
            ::_exit(kCallFailed);
        }
        for (int fd = 0; fd <= 2; ++fd) {
            if (StandardDescriptorWasClosed(fd) != ((closed_mask & (1 << fd)) != 0)) {
                ::_exit(kWrongRecord + fd);
            }
            struct stat now;
            if (::fstat(fd, &now) != 0) {
                ::_exit(kNotNull + fd);
            }
            if ((closed_mask & (1 << fd)) != 0) {
                if (!SameFile(now, null)) {
                    ::_exit(kNotNull + fd);
                }
                const int mode = ::fcntl(fd, F_GETFL) & O_ACCMODE;
                if (mode != (fd == 0 ? O_RDONLY : O_WRONLY)) {
                    ::_exit(kWrongAccess + fd);
                }
            } else if (!SameFile(now, before[fd])) {
                ::_exit(kChanged + fd);
            }
        }
        const int file = ::open("/proc/self/status", O_RDONLY);
        ::_exit(file > 2 ? kAllWell : kLowFileNumber);
    }
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

TEST(StdDescriptorsTest, EveryClosedStandardDescriptorGetsDevNullAndOpenOnesStay) {
    // Every combination of closed descriptors, none closed included.
    for (int mask = 0; mask < 8; ++mask) {
        SCOPED_TRACE("closed mask " + std::to_string(mask));
        EXPECT_EQ(RunInChild(mask), kAllWell);
    }
}

}  // namespace
}  // namespace vandrel
