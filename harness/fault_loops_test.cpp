// Every platform call that CreateTestFile, CompareFiles and a test pass make, failed in turn:
// the N-th call of each kind fails once or from then on, or (reads and writes) comes back
// short or interrupted. Whatever N, the outcome is either right or a failure that the log
// names with its reason; nothing stays open, and a file that failed never passes.
//
// With VANDREL_PRINT_FAULT_TABLE set in the environment, the tests print what each call and
// mode came to.

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "harness/failure_text.h"
#include "harness/file_comparator.h"
#include "harness/recording_sinks.h"
#include "harness/test_file_generator.h"
#include "harness/test_harness.h"
#include "harness/test_support.h"
#include "platform/colors.h"
#include "platform/fault_injection.h"
#include "platform/file.h"

namespace vandrel {
namespace {

using testing::CountOpenDescriptors;
using testing::ReadFile;
using testing::ScopedTempCwd;
using testing::WriteFile;

constexpr int kInjectedError = EIO;

const SystemCall kCalls[] = {
    SystemCall::kOpen,      SystemCall::kFstat, SystemCall::kAccess, SystemCall::kMmap,
    SystemCall::kMunmap,    SystemCall::kRead,  SystemCall::kWrite,  SystemCall::kLseek,
    SystemCall::kFtruncate, SystemCall::kClose, SystemCall::kFcntl,
};
const FaultMode kModes[] = {FaultMode::kOnce, FaultMode::kFromThenOn, FaultMode::kShortCount,
                            FaultMode::kInterrupted};

bool Transfers(SystemCall call) {
    return call == SystemCall::kRead || call == SystemCall::kWrite;
}

// Whether `mode` applies to `call` at all: short counts and EINTR only to reads and writes.
bool Applies(SystemCall call, FaultMode mode) {
    return Transfers(call) || mode == FaultMode::kOnce || mode == FaultMode::kFromThenOn;
}

// What each call and mode came to over all N, for the printed table.
class OutcomeTable {
  public:
    explicit OutcomeTable(std::string title) : title_(std::move(title)) {}
    ~OutcomeTable() {
        if (std::getenv("VANDREL_PRINT_FAULT_TABLE") == nullptr) {
            return;
        }
        std::cout << "\n" << title_ << "\n";
        for (const auto& [key, row] : rows_) {
            std::cout << "| " << SystemCallName(key.first) << " | " << FaultModeName(key.second)
                      << " | " << row.calls << " |";
            const char* separator = " ";
            for (const std::string& outcome : row.outcomes) {
                std::cout << separator << outcome;
                separator = "; ";
            }
            std::cout << " |\n";
        }
    }
    void Add(SystemCall call, FaultMode mode, int calls, const std::string& outcome) {
        Row& row = rows_[{call, mode}];
        row.calls = calls;
        row.outcomes.insert(outcome);
    }

  private:
    struct Row {
        int calls = 0;
        std::set<std::string> outcomes;
    };
    std::string title_;
    std::map<std::pair<SystemCall, FaultMode>, Row> rows_;
};

// True when the log holds a Red line that carries `text`.
bool HasRedLineWith(const std::vector<LoggedLine>& lines, const std::string& text) {
    for (const LoggedLine& line : lines) {
        if (line.text_color == Red && line.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// True when no handle of this process holds `path`: an exclusive open succeeds only then.
bool NotHeldOpen(const char* path) {
    return File::Open(path, FileAccess::kReadWrite, FileShare::kNone,
                      FileDisposition::kOpenExisting)
        .IsOpen();
}

// The lines of a generated CR LF file, each checked against the line format; false on the
// first line that is out of place.
bool IsCompleteTestFile(const std::string& content, int lines) {
    std::size_t at = 0;
    for (int i = 1; i <= lines; ++i) {
        const std::string head = "BEGINNING OF LINE " + std::to_string(i) + " <";
        const std::size_t end = content.find("\r\n", at);
        if (end == std::string::npos || content.compare(at, head.size(), head) != 0) {
            return false;
        }
        const std::string tail = "> END OF LINE " + std::to_string(i) + " ";
        if (end - at < head.size() + tail.size() ||
            content.compare(end - tail.size(), tail.size(), tail) != 0) {
            return false;
        }
        const std::size_t letters = end - tail.size() - (at + head.size());
        if (letters == 0 || (letters > 63 && letters != kTestLettersLength) ||
            content.compare(at + head.size(), letters, kTestLetters, letters) != 0) {
            return false;
        }
        at = end + 2;
    }
    return at == content.size();
}

TEST(FaultLoopsTest, CreateTestFileEitherWritesTheWholeFileOrSaysWhatFailed) {
    ScopedTempCwd cwd;
    // Several blocks of output, and an existing file to truncate.
    constexpr int kLines = 3000;
    const char* const kPath = "generated.txt";
    OutcomeTable table("CreateTestFile (" + std::to_string(kLines) + " lines over an old file)");
    for (SystemCall call : kCalls) {
        int calls = 0;
        {
            WriteFile(kPath, "old content");
            RecordingLogSink log;
            ScopedFaultInjector counter;
            ASSERT_TRUE(CreateTestFile(log, kPath, kLines, "\r\n"));
            calls = counter.Count(call);
        }
        for (FaultMode mode : kModes) {
            if (!Applies(call, mode)) {
                continue;
            }
            for (int n = 1; n <= calls; ++n) {
                SCOPED_TRACE(std::string(SystemCallName(call)) + " #" + std::to_string(n) + " " +
                             FaultModeName(mode));
                WriteFile(kPath, "old content");
                const int descriptors = CountOpenDescriptors();
                RecordingLogSink log;
                bool created = false;
                bool fired = false;
                {
                    ScopedFaultInjector inject(call, n, mode, kInjectedError);
                    created = CreateTestFile(log, kPath, kLines, "\r\n");
                    fired = inject.Fired();
                }
                EXPECT_TRUE(fired);
                EXPECT_EQ(CountOpenDescriptors(), descriptors);
                EXPECT_TRUE(NotHeldOpen(kPath));
                const std::string content = ReadFile(kPath);
                if (created) {
                    // Right in every byte's place, and said so.
                    EXPECT_TRUE(IsCompleteTestFile(content, kLines));
                    ASSERT_EQ(log.lines.size(), 2u);
                    EXPECT_EQ(log.lines[1].text_color, static_cast<unsigned>(Green));
                    table.Add(call, mode, calls, "created");
                } else {
                    // A failure names the reason, and short counts or EINTR never cause one.
                    EXPECT_TRUE(HasRedLineWith(log.lines, ErrorText(kInjectedError)))
                        << ::testing::PrintToString(log.lines);
                    EXPECT_TRUE(mode == FaultMode::kOnce || mode == FaultMode::kFromThenOn);
                    table.Add(call, mode, calls, "Red: " + log.lines.back().text.substr(4));
                }
            }
        }
    }
}

TEST(FaultLoopsTest, CompareFilesEitherAnswersRightOrSaysWhatFailed) {
    ScopedTempCwd cwd;
    const std::size_t kSize = 3 * kCompareBlockSize + kCompareBlockSize / 2;
    std::string bytes(kSize, '\0');
    for (std::size_t i = 0; i < kSize; ++i) {
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    }
    std::string differs = bytes;
    differs[kSize - 10] ^= 1;
    WriteFile("first.bin", bytes);
    WriteFile("same.bin", bytes);
    WriteFile("differs.bin", differs);
    struct Pair {
        const char* second;
        int same;
    };
    const Pair kPairs[] = {{"same.bin", 1}, {"differs.bin", 0}};
    for (const Pair& pair : kPairs) {
        OutcomeTable table(std::string("CompareFiles, files of 3.5 blocks, ") +
                           (pair.same != 0 ? "equal" : "differing in the last block"));
        for (SystemCall call : kCalls) {
            int calls = 0;
            {
                ScopedFaultInjector counter;
                const CompareReport clean = CompareFilesReporting("first.bin", pair.second);
                ASSERT_EQ(clean.result, 1);
                ASSERT_EQ(clean.same, pair.same);
                calls = counter.Count(call);
            }
            for (FaultMode mode : kModes) {
                if (!Applies(call, mode)) {
                    continue;
                }
                for (int n = 1; n <= calls; ++n) {
                    SCOPED_TRACE(std::string(pair.second) + ", " + SystemCallName(call) + " #" +
                                 std::to_string(n) + " " + FaultModeName(mode));
                    const int descriptors = CountOpenDescriptors();
                    CompareReport report;
                    {
                        ScopedFaultInjector inject(call, n, mode, kInjectedError);
                        report = CompareFilesReporting("first.bin", pair.second);
                        EXPECT_TRUE(inject.Fired());
                    }
                    EXPECT_EQ(CountOpenDescriptors(), descriptors);
                    EXPECT_TRUE(NotHeldOpen("first.bin"));
                    EXPECT_TRUE(NotHeldOpen(pair.second));
                    if (report.result == 1) {
                        // Carried out: the answer is the true one, however the reads came.
                        EXPECT_EQ(report.same, pair.same);
                        table.Add(call, mode, calls, report.same != 0 ? "1, same" : "1, differ");
                    } else {
                        EXPECT_EQ(report.same, 0);
                        EXPECT_EQ(report.error, kInjectedError);
                        EXPECT_NE(report.failed_path, nullptr);
                        const std::string line =
                            ComparisonFailureLine(report, "first.bin", pair.second);
                        EXPECT_NE(line.find(ErrorText(kInjectedError)), std::string::npos) << line;
                        EXPECT_TRUE(mode == FaultMode::kOnce || mode == FaultMode::kFromThenOn);
                        table.Add(call, mode, calls, "0: " + line.substr(4));
                    }
                }
            }
        }
    }
}

// The calls of `call`'s kind that one clean pass makes over the files of an earlier one (so
// that every scratch file is truncated, as in a long run).
int CallsOfAPass(SystemCall call) {
    RecordingLogSink log;
    RecordingProgressSink progress;
    CTestHarness harness(log, progress);
    harness.RunTestPass(1, 0);
    ScopedFaultInjector counter;
    harness.RunTestPass(1, 0);
    EXPECT_EQ(harness.RedLines(), 0);
    return counter.Count(call);
}

// Whether the verdict logged after the header that contains `header` is Green.
bool GreenVerdictAfter(const std::vector<LoggedLine>& lines, const std::string& header) {
    bool inside = false;
    for (const LoggedLine& line : lines) {
        if (line.text_color == Navy) {
            inside = line.text.find(header) != std::string::npos;
        } else if (inside && line.text_color == Green) {
            return true;
        }
    }
    return false;
}

// A whole pass, each call of one kind failed once in turn (one test per kind, so that no one
// test runs too long): a file whose step failed never gets the Green verdict, a Green verdict
// always stands for files that really match, and any failure is a Red line with the reason.
class PassFaultTest : public ::testing::TestWithParam<SystemCall> {};

TEST_P(PassFaultTest, AFailedCallNeverMakesAFailedFileAMatch) {
    const SystemCall call = GetParam();
    ScopedTempCwd cwd;
    const int calls = CallsOfAPass(call);
    OutcomeTable table("RunTestPass, each call failing once");
    for (int n = 1; n <= calls; ++n) {
        SCOPED_TRACE(std::string(SystemCallName(call)) + " #" + std::to_string(n));
        const int descriptors = CountOpenDescriptors();
        RecordingLogSink log;
        RecordingProgressSink progress;
        CTestHarness harness(log, progress);
        {
            ScopedFaultInjector inject(call, n, FaultMode::kOnce, kInjectedError);
            harness.RunTestPass(1, 0);
            EXPECT_TRUE(inject.Fired());
        }
        EXPECT_EQ(CountOpenDescriptors(), descriptors);
        EXPECT_EQ(harness.MatchedVerdicts() + harness.MismatchedVerdicts(), 2);
        if (harness.MismatchedVerdicts() > 0) {
            EXPECT_TRUE(HasRedLineWith(log.lines, ErrorText(kInjectedError)))
                << ::testing::PrintToString(log.lines);
        }
        // Green means the restored file is the original, byte for byte.
        const bool a_green = GreenVerdictAfter(log.lines, "\\r\\n delimiter");
        const bool b_green = GreenVerdictAfter(log.lines, "***~||| delimiter");
        EXPECT_EQ(harness.MatchedVerdicts(), (a_green ? 1 : 0) + (b_green ? 1 : 0));
        if (a_green) {
            EXPECT_EQ(ReadFile(CTestHarness::kFile3a), ReadFile(CTestHarness::kFile1a));
        }
        if (b_green) {
            EXPECT_EQ(ReadFile(CTestHarness::kFile3b), ReadFile(CTestHarness::kFile1b));
        }
        table.Add(call, FaultMode::kOnce, calls,
                  std::string(a_green ? "Green" : "Red") + "/" + (b_green ? "Green" : "Red"));
    }
}

INSTANTIATE_TEST_SUITE_P(EachCall, PassFaultTest,
                         ::testing::Values(SystemCall::kOpen, SystemCall::kFstat,
                                           SystemCall::kAccess, SystemCall::kMmap,
                                           SystemCall::kMunmap, SystemCall::kRead,
                                           SystemCall::kWrite, SystemCall::kLseek,
                                           SystemCall::kFtruncate, SystemCall::kClose,
                                           SystemCall::kFcntl),
                         [](const ::testing::TestParamInfo<SystemCall>& info) {
                             return std::string(SystemCallName(info.param));
                         });

// Short counts and EINTR on any read or write of a pass change nothing: both files match.
class PassTransferTest : public ::testing::TestWithParam<std::tuple<SystemCall, FaultMode>> {};

TEST_P(PassTransferTest, ShortOrInterruptedTransfersStillMatchExactly) {
    const auto [call, mode] = GetParam();
    ScopedTempCwd cwd;
    const int calls = CallsOfAPass(call);
    OutcomeTable table("RunTestPass, short and interrupted transfers");
    for (int n = 1; n <= calls; ++n) {
        SCOPED_TRACE(std::string(SystemCallName(call)) + " #" + std::to_string(n) + " " +
                     FaultModeName(mode));
        RecordingLogSink log;
        RecordingProgressSink progress;
        CTestHarness harness(log, progress);
        {
            ScopedFaultInjector inject(call, n, mode);
            harness.RunTestPass(1, 0);
            EXPECT_TRUE(inject.Fired());
        }
        EXPECT_EQ(harness.RedLines(), 0) << ::testing::PrintToString(log.lines);
        EXPECT_EQ(harness.MatchedVerdicts(), 2);
        EXPECT_EQ(ReadFile(CTestHarness::kFile3a), ReadFile(CTestHarness::kFile1a));
        EXPECT_EQ(ReadFile(CTestHarness::kFile3b), ReadFile(CTestHarness::kFile1b));
        table.Add(call, mode, calls,
                  harness.MatchedVerdicts() == 2 ? "Green/Green" : "not both Green");
    }
}

INSTANTIATE_TEST_SUITE_P(
    ReadsAndWrites, PassTransferTest,
    ::testing::Combine(::testing::Values(SystemCall::kRead, SystemCall::kWrite),
                       ::testing::Values(FaultMode::kShortCount, FaultMode::kInterrupted)),
    [](const ::testing::TestParamInfo<std::tuple<SystemCall, FaultMode>>& info) {
        return std::string(SystemCallName(std::get<0>(info.param))) +
               (std::get<1>(info.param) == FaultMode::kShortCount ? "Short" : "Interrupted");
    });

}  // namespace
}  // namespace vandrel
