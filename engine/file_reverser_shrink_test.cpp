// A source that another process shortens while it is reversed: the reversal either finishes
// with the right output or fails with kSourceChanged; it never dies of SIGBUS.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "engine/file_reverser.h"
#include "engine/test_util.h"
#include "platform/fault_injection.h"

namespace {

using vandrel::CFileReverser;
using vandrel::FaultMode;
using vandrel::ReverseError;
using vandrel::ReverseErrorFile;
using vandrel::ReverseErrorText;
using vandrel::ScopedFaultInjector;
using vandrel::SystemCall;
using vandrel::testing::CountMappingsOf;
using vandrel::testing::CountOpenDescriptors;
using vandrel::testing::IsWholeRecordPrefix;
using vandrel::testing::ModelReverse;
using vandrel::testing::ReadFile;
using vandrel::testing::TempDir;
using vandrel::testing::WriteFile;

std::string Lines(int count) {
    std::string text;
    char line[64];
    for (int i = 0; i < count; ++i) {
        const int n =
            std::snprintf(line, sizeof line, "record %07d of the shrinking source\r\n", i);
        text.append(line, static_cast<std::size_t>(n));
    }
    return text;
}

// The source is cut at a chosen point of the reversal: between two views, or after a view is
// mapped and before its bytes are copied (the copy then faults, or reads zeros behind the new
// end in the page that holds it).
TEST(FileReverserShrinkTest, SourceCutDuringTheRunFailsWithSourceChanged) {
    TempDir dir;
    const std::string src = dir / "src.txt";
    const std::string dst = dir / "dst.txt";
    const std::string content = Lines(3000);                           // about 112 KiB
    constexpr std::int32_t kChunk = 16384;                             // four pages a view
    const std::uint64_t top = (content.size() - 1) / kChunk * kChunk;  // first view's offset
    const vandrel::testing::ModelResult model = ModelReverse(content, "\r\n", 0, 0);
    struct Case {
        const char* name;
        SystemCall after;
        int nth;
        std::uint64_t cut;
    };
    const Case cases[] = {
        {"between the first two views", SystemCall::kMunmap, 1, kChunk},
        {"second view wholly past the new end", SystemCall::kMmap, 2, kChunk},
        {"new end in the second view's first page", SystemCall::kMmap, 2, top - kChunk + 100},
        {"new end in the second view's last page", SystemCall::kMmap, 2, top - 100},
        {"new end in the first view", SystemCall::kMmap, 1, top + 10},
    };
    CFileReverser reverser(kChunk);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(src, content);
        const int fds = CountOpenDescriptors();
        int cuts = 0;
        int result;
        {
            ScopedFaultInjector faults;
            faults.After(c.after, c.nth, [&] {
                ++cuts;
                ASSERT_EQ(::truncate(src.c_str(), static_cast<off_t>(c.cut)), 0);
            });
            result = reverser.ReverseFile(src.c_str(), dst.c_str(), 0, 0, nullptr);
        }
        EXPECT_EQ(cuts, 1);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(reverser.LastError(), ReverseError::kSourceChanged)
            << ReverseErrorText(reverser.LastError());
        EXPECT_EQ(reverser.LastErrorFile(), ReverseErrorFile::kSource);
        EXPECT_EQ(reverser.LastErrno(), ESTALE);
        const std::string output = ReadFile(dst);
        EXPECT_TRUE(IsWholeRecordPrefix(output, model.records)) << output.size();
        EXPECT_EQ(CountOpenDescriptors(), fds);
        EXPECT_EQ(CountMappingsOf(src), 0);
    }
    EXPECT_STREQ(ReverseErrorText(ReverseError::kSourceChanged),
                 "source changed size while it was being reversed");
}

TEST(FileReverserShrinkTest, SourceCutByAnotherProcessAtRandomMoments) {
    TempDir dir;
    const std::string src = dir / "src.txt";
    const std::string dst = dir / "dst.txt";
    const std::string content = Lines(40000);  // about 1.5 MiB
    const std::int32_t chunk = 4096;           // hundreds of views, so cuts land mid-run
    const std::string full = ModelReverse(content, "\r\n", 0, 0).output;
    CFileReverser reverser(chunk);

    WriteFile(src, content);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(reverser.ReverseFile(src.c_str(), dst.c_str(), 0, 0, nullptr), 1);
    const auto once = std::chrono::duration_cast<std::chrono::microseconds>(
                          std::chrono::steady_clock::now() - start)
                          .count();
    ASSERT_EQ(ReadFile(dst), full);

    std::mt19937 random(20261222);
    int changed = 0;
    int finished = 0;
    // Bounded in time rather than in runs, so a slow machine (or a sanitizer build) stays fast.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(4);
    for (int run = 0; run < 200 && std::chrono::steady_clock::now() < deadline; ++run) {
        WriteFile(src, content);
        const std::uint64_t cut =
            std::uniform_int_distribution<std::uint64_t>(1, content.size() - 1)(random);
        const long delay = std::uniform_int_distribution<long>(0, once + once / 4)(random);
        const pid_t cutter = ::fork();
        ASSERT_GE(cutter, 0);
        if (cutter == 0) {
            ::usleep(static_cast<useconds_t>(delay));
            ::_exit(::truncate(src.c_str(), static_cast<off_t>(cut)) == 0 ? 0 : 1);
        }
        const int result = reverser.ReverseFile(src.c_str(), dst.c_str(), 0, 0, nullptr);
        int status = 0;
        ASSERT_EQ(::waitpid(cutter, &status, 0), cutter);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        SCOPED_TRACE("run " + std::to_string(run) + ", cut to " + std::to_string(cut));
        if (result == 1) {
            ++finished;
            // Cut before the source was opened, or after every view was copied: the bytes
            // below the cut never change, so either output is exact.
            const std::string output = ReadFile(dst);
            if (output != full) {
                EXPECT_EQ(output, ModelReverse(content.substr(0, cut), "\r\n", 0, 0).output);
            }
        } else {
            ++changed;
            EXPECT_EQ(reverser.LastError(), ReverseError::kSourceChanged)
                << ReverseErrorText(reverser.LastError());
            EXPECT_EQ(reverser.LastErrorFile(), ReverseErrorFile::kSource);
        }
    }
    std::printf("%d runs finished, %d saw the source change\n", finished, changed);
}

}  // namespace
