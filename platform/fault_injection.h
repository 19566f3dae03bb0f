// Fault injection for tests, through the platform's table of POSIX calls
// (platform/system_calls.h).
//
// A ScopedFaultInjector replaces the table while it lives and restores the real calls when it
// goes. It counts every call the file and mapping code makes and, once armed, makes the N-th
// call of a chosen kind (or of any kind) fail:
//
//     vandrel::ScopedFaultInjector faults;                      // counts only
//     RunTheOperation();
//     const int calls = faults.Count(vandrel::SystemCall::kWrite);
//     for (int n = 1; n <= calls; ++n) {
//         vandrel::ScopedFaultInjector inject(vandrel::SystemCall::kWrite, n,
//                                             vandrel::FaultMode::kOnce, ENOSPC);
//         RunTheOperation();                                     // the n-th write fails
//         EXPECT_TRUE(inject.Fired());
//     }
//
// Modes:
// - kOnce: the N-th call fails with the errno given, once; later calls are real (transient).
// - kFromThenOn: the N-th call and every later call of that kind fail (persistent).
// - kShortCount: the N-th read or write transfers at most half of the bytes asked for (at
//   least one): a short count, as from a pipe or a signal. Other kinds are not counted.
// - kInterrupted: the N-th read or write fails with EINTR before doing anything. Other kinds
//   are not counted.
// - kShortThenFail: the N-th read or write gives a short count as above, and every later call
//   of that kind fails with the errno given: a disk that fills up in the middle of a write.
// A failing call does nothing and returns -1 (MAP_FAILED for mmap), with two exceptions that
// follow Linux: close and munmap release the descriptor or the pages first and then report the
// error, so an injected failure never leaks what the code under test could not free itself.
//
// After() runs a hook right after the N-th call of a kind has completed, for example to
// truncate a file between two views of it.
//
// One injector at a time. Counts start at the injector's construction. Calls may come from any
// thread (the engine's background writes, say): each is counted and decided under the
// injector's lock, so the N-th call of a kind is the N-th to reach the seam. Calls of one kind
// that one thread makes in order (the writes of one output) keep their numbers from run to run;
// the order across threads, and so kAny's count, may vary. Hooks run outside the lock, on the
// thread whose call completed. No call may still be running when the injector goes.

#pragma once

#include <cerrno>
#include <functional>
#include <mutex>

namespace vandrel {

enum class SystemCall {
    kAny,  // every call below
    kOpen,
    kFstat,
    kStat,
    kAccess,
    kMmap,
    kMunmap,
    kRead,
    kWrite,
    kLseek,
    kFtruncate,
    kClose,
    kFcntl,  // every fcntl command, locks included
};

// "open", "fstat", ... ("any" for kAny); never null.
const char* SystemCallName(SystemCall call);

enum class FaultMode {
    kOnce,
    kFromThenOn,
    kShortCount,
    kInterrupted,
    kShortThenFail,
};

// "once", "from then on", "short count", "interrupted", "short then fail"; never null.
const char* FaultModeName(FaultMode mode);

class ScopedFaultInjector {
  public:
    // Counts calls; injects nothing until Arm().
    ScopedFaultInjector();
    // Counts calls and arms at once (see Arm).
    ScopedFaultInjector(SystemCall call, int nth, FaultMode mode, int error = EIO);
    // Puts the real calls back.
    ~ScopedFaultInjector();

    ScopedFaultInjector(const ScopedFaultInjector&) = delete;
    ScopedFaultInjector& operator=(const ScopedFaultInjector&) = delete;

    // From now on, the `nth` (1-based) call of `call` counted from this moment fails in `mode`
    // with `error` (ignored for kShortCount and kInterrupted). `nth` 0 disarms.
    void Arm(SystemCall call, int nth, FaultMode mode, int error = EIO);

    // Runs `hook` once, right after the `nth` call of `call` (counted from this moment) has
    // returned, before the caller sees the result. errno is kept across the hook.
    void After(SystemCall call, int nth, std::function<void()> hook);

    // The calls of that kind made since construction (kAny: all of them).
    int Count(SystemCall call) const;
    // Whether the armed fault has struck at least once.
    bool Fired() const { return Injected() > 0; }
    // How many calls failed or were shortened.
    int Injected() const;
    // The kind of call the armed fault struck first (kAny until it has).
    SystemCall FiredCall() const;

  private:
    friend struct FaultHooks;
    // Decides the fate of one call of `call` before it runs; `*error` is the errno of a failure.
    enum class Fate { kReal, kFail, kShort, kInterrupt };
    Fate Decide(SystemCall call, int* error);
    void Completed(SystemCall call);

    mutable std::mutex mutex_;  // guards every member below

    static constexpr int kKinds = static_cast<int>(SystemCall::kFcntl) + 1;
    int counts_[kKinds] = {};
    SystemCall armed_call_ = SystemCall::kAny;
    int armed_at_ = 0;  // remaining eligible calls until the fault, 0 when disarmed
    FaultMode mode_ = FaultMode::kOnce;
    int error_ = EIO;
    bool persistent_active_ = false;
    SystemCall persistent_call_ = SystemCall::kAny;  // what fails from then on (kAny: all)
    int injected_ = 0;
    SystemCall fired_call_ = SystemCall::kAny;
    SystemCall hook_call_ = SystemCall::kAny;
    int hook_at_ = 0;
    std::function<void()> hook_;
};

}  // namespace vandrel
