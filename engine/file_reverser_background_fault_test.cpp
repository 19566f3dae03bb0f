// Faults on the writes the background thread makes: a transient fault (a short count, EINTR)
// changes nothing, and a failed write, once or from then on, at the first, a middle or the
// last buffer, fails the run with the write's errno and leaves DEST cut back to exactly the
// whole records among the bytes the file took.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "engine/file_reverser.h"
#include "engine/test_util.h"
#include "platform/fault_injection.h"

namespace {

using vandrel::CFileReverser;
using vandrel::FaultMode;
using vandrel::FaultModeName;
using vandrel::ReverseError;
using vandrel::ReverseErrorText;
using vandrel::ScopedFaultInjector;
using vandrel::SystemCall;
using vandrel::testing::ModelResult;
using vandrel::testing::ModelReverse;
using vandrel::testing::ReadFile;
using vandrel::testing::TempDir;
using vandrel::testing::WriteFile;

constexpr std::int32_t kChunk = 65536;
constexpr int kError = ENOSPC;

// About 2 MiB of records of varying length: several output buffers.
std::string Source() {
    std::string text;
    for (int i = 0; text.size() < std::size_t{2} * 1024 * 1024; ++i) {
        text += "line " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 61), '-') +
                "\r\n";
    }
    return text;
}

// The longest run of whole records from the start of `records` that fits in `bytes`.
std::string WholeRecordsWithin(const std::vector<std::string>& records, std::uint64_t bytes) {
    std::string out;
    for (const std::string& record : records) {
        if (out.size() + record.size() > bytes) {
            break;
        }
        out += record;
    }
    return out;
}

std::uint64_t SizeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

enum class Where { kFirst, kMiddle, kLast };

const char* WhereName(Where where) {
    switch (where) {
        case Where::kFirst:
            return "the first buffer";
        case Where::kMiddle:
            return "a middle buffer";
        case Where::kLast:
            return "the last buffer";
    }
    return "?";
}

TEST(FileReverserBackgroundFaultTest, WriteFaultsOnTheBackgroundThread) {
    TempDir dir;
    const std::string src = dir / "src.txt";
    const std::string dst = dir / "dst.txt";
    const std::string content = Source();
    WriteFile(src, content);
    const ModelResult model = ModelReverse(content, "\r\n", 0, 0);

    CFileReverser reverser(kChunk);
    reverser.SetBackgroundWriteAfter(0);  // every full buffer goes to the writer thread

    // The writes of a clean run, and the thread that makes them.
    int writes = 0;
    {
        ScopedFaultInjector counter;
        ASSERT_EQ(reverser.ReverseFile(src.c_str(), dst.c_str(), 0, 0, nullptr), 1);
        writes = counter.Count(SystemCall::kWrite);
    }
    ASSERT_EQ(ReadFile(dst), model.output);
    ASSERT_GE(writes, 4) << "too few buffers to tell the first, a middle and the last apart";

    struct Case {
        FaultMode mode;
        Where where;
    };
    const Case cases[] = {
        {FaultMode::kShortCount, Where::kFirst},     {FaultMode::kShortCount, Where::kLast},
        {FaultMode::kInterrupted, Where::kMiddle},   {FaultMode::kOnce, Where::kFirst},
        {FaultMode::kOnce, Where::kMiddle},          {FaultMode::kOnce, Where::kLast},
        {FaultMode::kFromThenOn, Where::kFirst},     {FaultMode::kFromThenOn, Where::kMiddle},
        {FaultMode::kFromThenOn, Where::kLast},      {FaultMode::kShortThenFail, Where::kFirst},
        {FaultMode::kShortThenFail, Where::kMiddle}, {FaultMode::kShortThenFail, Where::kLast},
    };
    const std::thread::id main_thread = std::this_thread::get_id();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(FaultModeName(c.mode)) + " at " + WhereName(c.where));
        const int nth = c.where == Where::kFirst  ? 1
                        : c.where == Where::kLast ? writes
                                                  : writes / 2;
        const bool transient =
            c.mode == FaultMode::kShortCount || c.mode == FaultMode::kInterrupted;
        // The bytes the file holds after the last write that succeeded, taken on the thread
        // that made it.
        const int last_good = c.mode == FaultMode::kShortThenFail ? nth : nth - 1;
        std::uint64_t accepted = 0;
        std::thread::id writer = main_thread;
        int result;
        {
            ScopedFaultInjector faults(SystemCall::kWrite, nth, c.mode, kError);
            if (last_good > 0) {
                faults.After(SystemCall::kWrite, last_good, [&] {
                    accepted = SizeOf(dst);
                    writer = std::this_thread::get_id();
                });
            }
            result = reverser.ReverseFile(src.c_str(), dst.c_str(), 0, 0, nullptr);
            EXPECT_TRUE(faults.Fired());
        }
        if (last_good > 0) {
            EXPECT_NE(writer, main_thread) << "the write was not made by the background thread";
        }
        const std::string output = ReadFile(dst);
        if (transient) {
            EXPECT_EQ(result, 1) << ReverseErrorText(reverser.LastError());
            EXPECT_TRUE(output == model.output) << output.size();
            continue;
        }
        EXPECT_EQ(result, 0);
        EXPECT_EQ(reverser.LastError(), ReverseError::kWrite);
        EXPECT_EQ(reverser.LastErrno(), kError);
        const std::string expected = WholeRecordsWithin(model.records, accepted);
        EXPECT_TRUE(output == expected)
            << "holds " << output.size() << " bytes, whole records within " << accepted
            << " bytes are " << expected.size();
    }
}

}  // namespace
