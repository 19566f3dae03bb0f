/*
 * Runs File operations with an injector in place and checks both sides of the seam: which calls
 * were counted or failed, and what File reports to its caller. Faults are numbered from the moment
 * of arming, so a file opened before the injector adds nothing to the numbering. An injector lives
 * in a scope of its own wherever a test needs a second one, since only one may exist at a time.
 */
#include "platform/fault_injection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <string>
#include <thread>
#include <vector>

#include "platform/file.h"
#include "platform/file_test_support.h"

namespace vandrel {
namespace {

using testing::CountOpenDescriptors;
using testing::ReadFile;
using testing::TempDir;
using testing::WriteFile;

TEST(FaultInjectionTest, CountsEveryCallByKind) {
    TempDir dir;
    const std::string path = dir / "a.txt";
    ScopedFaultInjector faults;
    {
        File file = CreateGeneratedFile(path.c_str());
        ASSERT_TRUE(file.Write("abc", 3));
        ASSERT_TRUE(file.Write("def", 3));
    }
    // The inner scope has ended, so the File destructor has already made its close call.
    EXPECT_EQ(faults.Count(SystemCall::kOpen), 1);
    EXPECT_EQ(faults.Count(SystemCall::kWrite), 2);
    EXPECT_EQ(faults.Count(SystemCall::kClose), 1);
    // One open, two writes and one close give 4; the open also makes fstat and fcntl calls, hence
    // a lower bound.
    EXPECT_GE(faults.Count(SystemCall::kAny), 4);
    EXPECT_FALSE(faults.Fired());
}

// One write call per case; what File::Write makes of the fault.
TEST(FaultInjectionTest, ModesOnWrites) {
    TempDir dir;
    const std::string path = dir / "a.txt";
    struct Case {
        FaultMode mode;
        bool first_ok;   // the Write that meets the fault
        bool second_ok;  // the Write after it
        // What the file holds after both writes. With kOnce the first write moves nothing, so
        // "ghij" lands at offset 0. With kShortThenFail the first call takes 3 of 6 bytes, and
        // File::Write fails when it resumes with the rest.
        const char* content;
    };
    const Case cases[] = {
        {FaultMode::kOnce, false, true, "ghij"},
        {FaultMode::kFromThenOn, false, false, ""},
        {FaultMode::kShortCount, true, true, "abcdefghij"},   // short writes are resumed
        {FaultMode::kInterrupted, true, true, "abcdefghij"},  // EINTR is retried
        {FaultMode::kShortThenFail, false, false, "abc"},     // a disk that fills up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(FaultModeName(c.mode));
        // Creating the file truncates what the previous case left, so the contents compared below
        // come from this case alone.
        File file = CreateGeneratedFile(path.c_str());
        ScopedFaultInjector inject(SystemCall::kWrite, 1, c.mode, ENOSPC);
        errno = 0;
        EXPECT_EQ(file.Write("abcdef", 6), c.first_ok);
        if (!c.first_ok) {
            EXPECT_EQ(errno, ENOSPC);
        }
        EXPECT_EQ(file.Write("ghij", 4), c.second_ok);
        EXPECT_TRUE(inject.Fired());
        file.Close();
        EXPECT_EQ(ReadFile(path), c.content);
    }
}

TEST(FaultInjectionTest, ShortAndInterruptedReads) {
    TempDir dir;
    const std::string path = dir / "a.txt";
    WriteFile(path, "0123456789");
    File file = OpenComparedFile(path.c_str());
    char buffer[16];
    std::size_t n = 0;
    {
        ScopedFaultInjector inject(SystemCall::kRead, 1, FaultMode::kShortCount);
        ASSERT_TRUE(file.Read(buffer, 10, &n));
        // Half of the 10 bytes asked for. File::Read makes one successful call and hands back its
        // count, whereas File::Write loops until all is written.
        EXPECT_EQ(std::string(buffer, n), "01234");
    }
    {
        ScopedFaultInjector inject(SystemCall::kRead, 1, FaultMode::kInterrupted);
        ASSERT_TRUE(file.Read(buffer, 10, &n));  // retried
        EXPECT_EQ(std::string(buffer, n), "56789");
        // The interrupted call counts too: one EINTR, then the retry that reads from offset 5.
        EXPECT_EQ(inject.Count(SystemCall::kRead), 2);
    }
}

TEST(FaultInjectionTest, NthCallOfAnyKind) {
    TempDir dir;
    const std::string path = dir / "a.txt";
    WriteFile(path, "x");
    int total = 0;
    {
        ScopedFaultInjector faults;
        // The temporary File dies at the end of this statement, so its close is part of the total.
        OpenSourceFile(path.c_str());
        total = faults.Count(SystemCall::kAny);
    }
    ASSERT_GE(total, 3);  // open, fstat, close at least
    const int fds = CountOpenDescriptors();
    for (int n = 1; n <= total; ++n) {
        SCOPED_TRACE(n);
        ScopedFaultInjector inject(SystemCall::kAny, n, FaultMode::kOnce, EIO);
        errno = 0;
        File file = OpenSourceFile(path.c_str());
        // After a failed open the File is already closed and Close() returns true without a call.
        // On an open file it reports only the result of close itself.
        const bool close_fails = !file.Close();
        EXPECT_TRUE(inject.Fired());
        // Every call but the last (close) makes the open fail; a failing close still frees.
        EXPECT_EQ(close_fails, n == total);
        EXPECT_EQ(CountOpenDescriptors(), fds);
    }
}

TEST(FaultInjectionTest, HookRunsAfterTheNthCallKeepingErrno) {
    TempDir dir;
    const std::string path = dir / "a.txt";
    WriteFile(path, "x");
    ScopedFaultInjector faults;
    int ran = 0;
    faults.After(SystemCall::kOpen, 2, [&] {
        ++ran;
        errno = 0;
    });
    File first = OpenComparedFile(path.c_str());
    EXPECT_EQ(ran, 0);
    // Cleared so that ENOENT below can only come from the second open; the hook also zeroes errno,
    // which would show if it were not restored.
    errno = 0;
    File missing = OpenComparedFile((dir / "missing").c_str());
    EXPECT_EQ(errno, ENOENT);  // kept across the hook
    EXPECT_EQ(ran, 1);
    File third = OpenComparedFile(path.c_str());
    EXPECT_EQ(ran, 1);  // once
}

// Calls from several threads at once are each counted once, and the armed fault strikes exactly
// one of them: the seam is what the engine's background writer goes through.
TEST(FaultInjectionTest, CallsFromSeveralThreadsAreCountedAndFailedOnce) {
    TempDir dir;
    constexpr int kThreads = 4;
    constexpr int kWrites = 200;
    // The 400th of 800 writes fails, whichever thread makes it. The threads are joined before the
    // injector is destroyed, as it requires.
    ScopedFaultInjector inject(SystemCall::kWrite, kThreads * kWrites / 2, FaultMode::kOnce,
                               ENOSPC);
    std::atomic<int> failed{0};
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&dir, &failed, t] {
            const std::string path = dir / ("t" + std::to_string(t));
            File file = CreateGeneratedFile(path.c_str());
            for (int i = 0; i < kWrites; ++i) {
                if (!file.Write("x", 1)) {
                    failed.fetch_add(1);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // The failed write is counted as well, and File::Write does not retry ENOSPC, so the total
    // stays 800.
    EXPECT_EQ(inject.Count(SystemCall::kWrite), kThreads * kWrites);
    EXPECT_EQ(inject.Injected(), 1);
    EXPECT_EQ(failed.load(), 1);
}

}  // namespace
}  // namespace vandrel
