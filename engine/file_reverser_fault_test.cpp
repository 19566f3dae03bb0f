// Every platform call of a reversal, failed in turn: the reversal fails with a reason (or
// succeeds where the fault cannot matter), leaks nothing, never touches the source, and
// leaves DEST holding whole records of the right output. Short counts and EINTR change
// nothing.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/file_reverser.h"
#include "engine/test_util.h"
#include "platform/fault_injection.h"
#include "platform/file.h"

namespace {

using vandrel::CFileReverser;
using vandrel::FaultMode;
using vandrel::FaultModeName;
using vandrel::ReverseError;
using vandrel::ReverseErrorText;
using vandrel::ScopedFaultInjector;
using vandrel::SystemCall;
using vandrel::SystemCallName;
using vandrel::testing::CountLocksOn;
using vandrel::testing::CountMappingsOf;
using vandrel::testing::CountOpenDescriptors;
using vandrel::testing::Exists;
using vandrel::testing::IsWholeRecordPrefix;
using vandrel::testing::ModelResult;
using vandrel::testing::ModelReverse;
using vandrel::testing::ReadFile;
using vandrel::testing::TempDir;
using vandrel::testing::WriteFile;

constexpr std::int32_t kChunk = 32768;
constexpr int kError = EIO;
constexpr char kOldContent[] = "old content\r\n";

// About 300 KiB of records of varying length: ten views, and more output than one buffer.
std::string Source() {
    std::string text;
    for (int i = 0; text.size() < std::size_t{300} * 1024; ++i) {
        text += "record " + std::to_string(i) + std::string(static_cast<std::size_t>(i % 97), '.') +
                "\r\n";
    }
    return text;
}

enum class Entry { kReverseFile, kReverseFileTo };

class FileReverserFaultTest : public ::testing::Test {
  protected:
    void SetUp() override {
        content_ = Source();
        model_ = ModelReverse(content_, "\r\n", 0, 0);
        WriteFile(src_, content_);
    }

    // One reversal by `entry`, under whatever fault injector the caller has made.
    int Run(Entry entry) {
        if (entry == Entry::kReverseFile) {
            return reverser_.ReverseFile(src_.c_str(), dst_.c_str(), 0, 0, nullptr);
        }
        return reverser_.ReverseFileTo(src_.c_str(), *external_, 0, nullptr);
    }

    // Runs `entry` with the `nth` call of `call` failing in `mode`; checks everything that
    // must hold whatever call failed. Returns the outcome for the table.
    std::string RunOne(Entry entry, SystemCall call, int nth, FaultMode mode, SystemCall* struck) {
        WriteFile(dst_, kOldContent);  // to be truncated by the open, or left alone
        vandrel::File external;
        if (entry == Entry::kReverseFileTo) {
            external = vandrel::CreateDestinationFile(dst_.c_str());
            EXPECT_TRUE(external.IsOpen());
            external_ = &external;
        }
        const int fds = CountOpenDescriptors();
        int result;
        bool fired;
        {
            ScopedFaultInjector faults(call, nth, mode, kError);
            result = Run(entry);
            fired = faults.Fired();
            *struck = faults.FiredCall();
        }
        const bool short_or_interrupted =
            mode == FaultMode::kShortCount || mode == FaultMode::kInterrupted;
        EXPECT_EQ(CountOpenDescriptors(), fds);
        EXPECT_EQ(CountMappingsOf(src_), 0);
        EXPECT_EQ(ReadFile(src_), content_);  // never modified
        EXPECT_EQ(CountLocksOn(src_), 0);
        if (external.IsOpen()) {
            EXPECT_TRUE(external.Close() || mode == FaultMode::kFromThenOn);
        }
        if (Exists(dst_)) {
            EXPECT_EQ(CountLocksOn(dst_), 0);
        }
        const std::string output = Exists(dst_) ? ReadFile(dst_) : "";
        if (!fired || short_or_interrupted) {
            EXPECT_EQ(result, 1) << ReverseErrorText(reverser_.LastError());
        }
        if (result == 1) {
            EXPECT_EQ(reverser_.LastError(), ReverseError::kNone);
            EXPECT_TRUE(output == model_.output) << output.size();
            return "1";
        }
        EXPECT_NE(reverser_.LastError(), ReverseError::kNone);
        EXPECT_EQ(reverser_.LastErrno(), kError) << ReverseErrorText(reverser_.LastError());
        // Untouched when the run failed before it opened DEST; else whole records.
        EXPECT_TRUE(output == kOldContent || IsWholeRecordPrefix(output, model_.records))
            << output.size();
        return std::string("0 ") + ReverseErrorText(reverser_.LastError());
    }

    // Every N over a run of `entry`, for `call` and `mode`; fills the outcome table.
    void Sweep(Entry entry, SystemCall call, FaultMode mode,
               std::map<std::string, std::set<std::string>>* table) {
        int total;
        {
            WriteFile(dst_, kOldContent);
            vandrel::File external;
            if (entry == Entry::kReverseFileTo) {
                external = vandrel::CreateDestinationFile(dst_.c_str());
                external_ = &external;
            }
            ScopedFaultInjector counter;
            ASSERT_EQ(Run(entry), 1);
            total = counter.Count(call);
        }
        ASSERT_GT(total, 0);
        for (int n = 1; n <= total; ++n) {
            SCOPED_TRACE(std::string(SystemCallName(call)) + " #" + std::to_string(n) + " " +
                         FaultModeName(mode));
            SystemCall struck = SystemCall::kAny;
            const std::string outcome = RunOne(entry, call, n, mode, &struck);
            (*table)[std::string(SystemCallName(struck)) + " x " + FaultModeName(mode)].insert(
                outcome);
            if (HasFatalFailure()) {
                return;
            }
        }
    }

    void SweepAll(Entry entry) {
        std::map<std::string, std::set<std::string>> table;
        Sweep(entry, SystemCall::kAny, FaultMode::kOnce, &table);
        Sweep(entry, SystemCall::kAny, FaultMode::kFromThenOn, &table);
        Sweep(entry, SystemCall::kWrite, FaultMode::kShortCount, &table);
        Sweep(entry, SystemCall::kWrite, FaultMode::kInterrupted, &table);
        Sweep(entry, SystemCall::kWrite, FaultMode::kShortThenFail, &table);
        // Calls whose failure cannot matter, and calls whose failure always does.
        const std::pair<const char*, const char*> expected[] = {
            {"munmap x once", "1"},        {"stat x once", "1"},
            {"open x once", "0"},          {"access x once", "0"},
            {"mmap x once", "0"},          {"write x once", "0"},
            {"write x from then on", "0"}, {"write x short then fail", "0"},
        };
        for (const auto& [key, result] : expected) {
            const auto found = table.find(key);
            if (found == table.end()) {
                continue;  // that call is not made on this road
            }
            for (const std::string& outcome : found->second) {
                EXPECT_EQ(outcome.substr(0, 1), result) << key << ": " << outcome;
            }
        }
        for (const auto& [key, outcomes] : table) {
            std::string line = key + " ->";
            for (const std::string& outcome : outcomes) {
                line += " [" + outcome + "]";
            }
            std::printf("%s\n", line.c_str());
        }
    }

    TempDir dir_;
    const std::string src_ = dir_ / "src.txt";
    const std::string dst_ = dir_ / "dst.txt";
    std::string content_;
    ModelResult model_;
    CFileReverser reverser_{kChunk};
    vandrel::File* external_ = nullptr;
};

TEST_F(FileReverserFaultTest, EveryCallOfReverseFile) {
    SweepAll(Entry::kReverseFile);
}

TEST_F(FileReverserFaultTest, EveryCallOfReverseFileTo) {
    SweepAll(Entry::kReverseFileTo);
}

}  // namespace
