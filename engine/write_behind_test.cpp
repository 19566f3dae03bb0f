// The background write: its outcome is the one File::Write gives on the caller's thread.

#include "engine/write_behind.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "engine/test_util.h"
#include "platform/fault_injection.h"
#include "platform/file.h"

namespace {

using vandrel::WriteBehind;
using vandrel::testing::ReadFile;
using vandrel::testing::TempDir;

TEST(WriteBehindTest, WritesInOrderAndReportsFailures) {
    WriteBehind writer;
    // Nothing in flight: an empty success.
    WriteBehind::Outcome idle = writer.Wait();
    EXPECT_TRUE(idle.ok);
    EXPECT_EQ(idle.accepted, 0u);

    TempDir dir;
    const std::string path = dir / "out";
    vandrel::File file = vandrel::CreateDestinationFile(path.c_str());
    ASSERT_TRUE(file.IsOpen());
    const std::string first(300000, 'a');
    const std::string second = "b\n";
    ASSERT_TRUE(writer.Start(file, first.data(), first.size()));
    EXPECT_TRUE(writer.InFlight());
    const WriteBehind::Outcome one = writer.Wait();
    EXPECT_FALSE(writer.InFlight());
    EXPECT_TRUE(one.ok);
    EXPECT_EQ(one.accepted, first.size());
    ASSERT_TRUE(writer.Start(file, second.data(), second.size()));
    EXPECT_TRUE(writer.Wait().ok);
    EXPECT_TRUE(ReadFile(path) == first + second);

    // A failed write: the failure and its errno come back to the caller. The failure is
    // injected, so that it strikes on the writer's thread whatever devices the machine has.
    {
        vandrel::ScopedFaultInjector faults(vandrel::SystemCall::kWrite, 1,
                                            vandrel::FaultMode::kOnce, ENOSPC);
        ASSERT_TRUE(writer.Start(file, first.data(), first.size()));
        const WriteBehind::Outcome failed = writer.Wait();
        EXPECT_TRUE(faults.Fired());
        EXPECT_FALSE(failed.ok);
        EXPECT_EQ(failed.error, ENOSPC);
        EXPECT_EQ(failed.accepted, 0u);
    }
    EXPECT_TRUE(ReadFile(path) == first + second);

    // Two in flight: the first fails, so the one behind it is not attempted. The next write
    // after both outcomes are in starts afresh.
    {
        vandrel::ScopedFaultInjector faults(vandrel::SystemCall::kWrite, 1,
                                            vandrel::FaultMode::kOnce, ENOSPC);
        ASSERT_TRUE(writer.Start(file, first.data(), first.size()));
        ASSERT_TRUE(writer.Start(file, second.data(), second.size()));
        EXPECT_EQ(writer.InFlight(), 2);
        EXPECT_EQ(writer.Wait().error, ENOSPC);
        const WriteBehind::Outcome cancelled = writer.Wait();
        EXPECT_FALSE(cancelled.ok);
        EXPECT_EQ(cancelled.error, ECANCELED);
        EXPECT_EQ(cancelled.accepted, 0u);
        EXPECT_EQ(faults.Count(vandrel::SystemCall::kWrite), 1);  // the second was not tried
        EXPECT_TRUE(ReadFile(path) == first + second);
    }

    // Destroyed with writes in flight: the destructor waits for them, in order.
    {
        WriteBehind other;
        ASSERT_TRUE(other.Start(file, second.data(), second.size()));
        ASSERT_TRUE(other.Start(file, first.data(), first.size()));
    }
    EXPECT_TRUE(ReadFile(path) == first + second + second + first);
}

}  // namespace
