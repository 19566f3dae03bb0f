/*
 * Puts a set of wrapper functions in place of the program's table of system calls, so that a
 * chosen call can be failed, interrupted or cut short. A wrapper asks the one live injector for
 * the call's fate through FaultHooks::Decide, makes the real call through posix::kRealCalls where
 * the fate allows, and reports its completion through Done, which may run a hook. The injector's
 * counters, armed fault and hook are guarded by its mutex. Constructing it installs the wrappers
 * and destroying it puts the real calls back.
 */
#include "platform/fault_injection.h"

#include <sys/mman.h>

#include <cstdlib>
#include <utility>

#include "platform/system_calls.h"

namespace vandrel {

namespace {

// Not owned. The wrappers use it without a null test, so it is set before their table is installed
// and cleared after the real table is back.
ScopedFaultInjector* g_injector = nullptr;

}  // namespace

// The replacement entries of the call table; each asks the injector what to do.
struct FaultHooks {
    using Fate = ScopedFaultInjector::Fate;

    // The fate of one call; a failure's errno is set here, so the failing paths only return.
    static Fate Decide(SystemCall call) {
        int error = 0;
        const Fate fate = g_injector->Decide(call, &error);
        if (fate == Fate::kFail) {
            errno = error;
        }
        return fate;
    }

    // Runs the completion hook, keeping the result's errno.
    template <typename T>
    static T Done(SystemCall call, T result) {
        // The hook may change errno, which the caller still needs if the real call failed. Real
        // failures pass through here like successes, so hooks count completed calls; injected
        // failures and interruptions do not reach this point.
        const int saved = errno;
        g_injector->Completed(call);
        errno = saved;
        return result;
    }

    // errno is already the injected error (see Decide).
    template <typename T>
    static T Failed(T failure) {
        return failure;
    }

    static int Open(const char* path, int flags, mode_t mode) {
        if (Decide(SystemCall::kOpen) == Fate::kFail) {
            return Failed(-1);
        }
        return Done(SystemCall::kOpen, posix::kRealCalls.open(path, flags, mode));
    }
    static int Fstat(int fd, struct stat* st) {
        if (Decide(SystemCall::kFstat) == Fate::kFail) {
            return Failed(-1);
        }
        return Done(SystemCall::kFstat, posix::kRealCalls.fstat(fd, st));
    }
    static int Stat(const char* path, struct stat* st) {
        if (Decide(SystemCall::kStat) == Fate::kFail) {
            return Failed(-1);
        }
        return Done(SystemCall::kStat, posix::kRealCalls.stat(path, st));
    }
    static int Access(const char* path, int mode) {
        if (Decide(SystemCall::kAccess) == Fate::kFail) {
            return Failed(-1);
        }
        return Done(SystemCall::kAccess, posix::kRealCalls.access(path, mode));
    }
    static void* Mmap(void* address, std::size_t length, int protection, int flags, int fd,
                      off_t offset) {
        if (Decide(SystemCall::kMmap) == Fate::kFail) {
            return Failed(MAP_FAILED);
        }
        return Done(SystemCall::kMmap,
                    posix::kRealCalls.mmap(address, length, protection, flags, fd, offset));
    }
    static int Munmap(void* address, std::size_t length) {
        const Fate fate = Decide(SystemCall::kMunmap);
        // The real munmap may overwrite errno, so the injected error is saved first and put back
        // afterwards. Close does the same.
        const int injected = errno;
        const int rc = posix::kRealCalls.munmap(address, length);  // released in any case
        if (fate == Fate::kFail) {
            errno = injected;
            return Failed(-1);
        }
        return Done(SystemCall::kMunmap, rc);
    }
    // A read or write of `count` bytes: failed, interrupted, shortened to half, or made by
    // `real` (the system's call) with the count it is given.
    template <typename RealCall>
    static ssize_t Transfer(SystemCall kind, std::size_t count, RealCall real) {
        switch (Decide(kind)) {
            case Fate::kFail:
                return Failed(ssize_t{-1});
            case Fate::kInterrupt:
                errno = EINTR;
                return -1;
            case Fate::kShort:
                // 5 bytes become 2, but 1 stays 1: a read cut to 0 bytes would look like the end
                // of the file.
                count = count > 1 ? count / 2 : count;
                break;
            case Fate::kReal:
                break;
        }
        return Done(kind, real(count));
    }
    static ssize_t Read(int fd, void* buffer, std::size_t count) {
        return Transfer(SystemCall::kRead, count,
                        [&](std::size_t n) { return posix::kRealCalls.read(fd, buffer, n); });
    }
    static ssize_t Write(int fd, const void* buffer, std::size_t count) {
        return Transfer(SystemCall::kWrite, count,
                        [&](std::size_t n) { return posix::kRealCalls.write(fd, buffer, n); });
    }
    static off_t Lseek(int fd, off_t offset, int whence) {
        if (Decide(SystemCall::kLseek) == Fate::kFail) {
            return Failed(off_t{-1});
        }
        return Done(SystemCall::kLseek, posix::kRealCalls.lseek(fd, offset, whence));
    }
    static int Ftruncate(int fd, off_t length) {
        if (Decide(SystemCall::kFtruncate) == Fate::kFail) {
            return Failed(-1);
        }
        return Done(SystemCall::kFtruncate, posix::kRealCalls.ftruncate(fd, length));
    }
    static int Close(int fd) {
        const Fate fate = Decide(SystemCall::kClose);
        const int injected = errno;
        const int rc = posix::kRealCalls.close(fd);  // released in any case, as Linux does
        if (fate == Fate::kFail) {
            errno = injected;
            return Failed(-1);
        }
        return Done(SystemCall::kClose, rc);
    }
    // Both fcntl wrappers report kFcntl, so an nth call is counted over the two together.
    static int Fcntl(int fd, int command, int argument) {
        if (Decide(SystemCall::kFcntl) == Fate::kFail) {
            return Failed(-1);
        }
        return Done(SystemCall::kFcntl, posix::kRealCalls.fcntl(fd, command, argument));
    }
    static int FcntlLock(int fd, int command, struct flock* lock) {
        if (Decide(SystemCall::kFcntl) == Fate::kFail) {
            return Failed(-1);
        }
        return Done(SystemCall::kFcntl, posix::kRealCalls.fcntl_lock(fd, command, lock));
    }

    static constexpr posix::Table kTable = {
        .open = Open,
        .fstat = Fstat,
        .stat = Stat,
        .access = Access,
        .mmap = Mmap,
        .munmap = Munmap,
        .read = Read,
        .write = Write,
        .lseek = Lseek,
        .ftruncate = Ftruncate,
        .close = Close,
        .fcntl = Fcntl,
        .fcntl_lock = FcntlLock,
    };
};

const char* SystemCallName(SystemCall call) {
    switch (call) {
        case SystemCall::kAny:
            return "any";
        case SystemCall::kOpen:
            return "open";
        case SystemCall::kFstat:
            return "fstat";
        case SystemCall::kStat:
            return "stat";
        case SystemCall::kAccess:
            return "access";
        case SystemCall::kMmap:
            return "mmap";
        case SystemCall::kMunmap:
            return "munmap";
        case SystemCall::kRead:
            return "read";
        case SystemCall::kWrite:
            return "write";
        case SystemCall::kLseek:
            return "lseek";
        case SystemCall::kFtruncate:
            return "ftruncate";
        case SystemCall::kClose:
            return "close";
        case SystemCall::kFcntl:
            return "fcntl";
    }
    return "?";
}

const char* FaultModeName(FaultMode mode) {
    switch (mode) {
        case FaultMode::kOnce:
            return "once";
        case FaultMode::kFromThenOn:
            return "from then on";
        case FaultMode::kShortCount:
            return "short count";
        case FaultMode::kInterrupted:
            return "interrupted";
        case FaultMode::kShortThenFail:
            return "short then fail";
    }
    return "?";
}

ScopedFaultInjector::ScopedFaultInjector() {
    if (g_injector != nullptr) {
        // The table and g_injector have room for one injector; the end of a second would remove
        // the wrappers from under the first.
        std::abort();  // one injector at a time
    }
    g_injector = this;
    posix::InstallCalls(&FaultHooks::kTable);  // publishes g_injector with the table
}

ScopedFaultInjector::ScopedFaultInjector(SystemCall call, int nth, FaultMode mode, int error)
    : ScopedFaultInjector() {
    Arm(call, nth, mode, error);
}

// Calls on other threads must have finished by now, since a wrapper uses g_injector both before
// and after the real call.
ScopedFaultInjector::~ScopedFaultInjector() {
    posix::InstallCalls(&posix::kRealCalls);
    g_injector = nullptr;
}

// `nth` counts matching calls from this moment, not from construction, and the totals are kept.
// Arm(kRead, 3, kOnce, e) lets two reads through, fails the third with e and leaves later ones
// real. An `nth` of 0 or less disarms, and arming again also ends a failure that was still
// repeating.
void ScopedFaultInjector::Arm(SystemCall call, int nth, FaultMode mode, int error) {
    const std::lock_guard<std::mutex> lock(mutex_);
    armed_call_ = call;
    armed_at_ = nth > 0 ? nth : 0;
    mode_ = mode;
    error_ = error;
    persistent_active_ = false;
}

// The hook runs once, after the nth matching completion from now, and replaces a hook still
// waiting. With a positive `nth` it must be callable.
void ScopedFaultInjector::After(SystemCall call, int nth, std::function<void()> hook) {
    const std::lock_guard<std::mutex> lock(mutex_);
    hook_call_ = call;
    hook_at_ = nth > 0 ? nth : 0;
    hook_ = std::move(hook);
}

int ScopedFaultInjector::Count(SystemCall call) const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return counts_[static_cast<int>(call)];
}

// Shortened and interrupted calls count here as well as failures, and so does each repeat of a
// lasting failure.
int ScopedFaultInjector::Injected() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return injected_;
}

// Names the call at which the armed fault struck, which matters when it was armed for kAny; the
// repeats of a lasting failure do not change it.
SystemCall ScopedFaultInjector::FiredCall() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return fired_call_;
}

ScopedFaultInjector::Fate ScopedFaultInjector::Decide(SystemCall call, int* error) {
    const std::lock_guard<std::mutex> lock(mutex_);
    *error = error_;
    ++counts_[static_cast<int>(call)];
    ++counts_[static_cast<int>(SystemCall::kAny)];
    if (persistent_active_) {
        if (persistent_call_ != SystemCall::kAny && persistent_call_ != call) {
            return Fate::kReal;
        }
        ++injected_;
        return Fate::kFail;
    }
    const bool matches = armed_call_ == SystemCall::kAny || armed_call_ == call;
    if (!matches) {
        return Fate::kReal;
    }
    const bool transfers = call == SystemCall::kRead || call == SystemCall::kWrite;
    // The short and interrupted modes apply to reads and writes, and other calls do not use up the
    // count. Armed for kAny with nth 2 and kShortCount, the sequence open, read, fstat, write has
    // its write shortened.
    const bool eligible = transfers || mode_ == FaultMode::kOnce || mode_ == FaultMode::kFromThenOn;
    // The order of the tests matters: a disarmed counter stays at 0 and an ineligible call leaves
    // it alone. From 3 it goes to 2, 1 and then 0, where the fault strikes; staying at 0 keeps it
    // from striking again.
    if (armed_at_ == 0 || !eligible || --armed_at_ > 0) {
        return Fate::kReal;
    }
    ++injected_;
    fired_call_ = call;
    switch (mode_) {
        case FaultMode::kOnce:
            return Fate::kFail;
        case FaultMode::kFromThenOn:
            persistent_active_ = true;
            // Keeping armed_call_ means that a fault armed for kAny goes on to fail calls of all
            // kinds.
            persistent_call_ = armed_call_;
            return Fate::kFail;
        case FaultMode::kShortCount:
            return Fate::kShort;
        case FaultMode::kShortThenFail:
            persistent_active_ = true;
            // Here the concrete call is kept: if kAny struck a write, later writes fail while
            // reads stay real.
            persistent_call_ = call;
            return Fate::kShort;
        case FaultMode::kInterrupted:
            return Fate::kInterrupt;
    }
    return Fate::kReal;
}

void ScopedFaultInjector::Completed(SystemCall call) {
    // The hook is moved out so that it can run without the mutex, which a wrapped call inside it
    // would lock again in Decide.
    std::function<void()> hook;
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (hook_at_ == 0 || (hook_call_ != SystemCall::kAny && hook_call_ != call) ||
            --hook_at_ > 0) {
            return;
        }
        hook = std::move(hook_);
        // A moved-from std::function has an unspecified value, so it is emptied explicitly. As
        // this is done before the hook runs, a hook that calls After keeps its new registration.
        hook_ = nullptr;
    }
    hook();  // outside the lock: the hook may make calls of its own
}

}  // namespace vandrel
