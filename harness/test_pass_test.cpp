#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/recording_sinks.h"
#include "harness/test_harness.h"
#include "harness/test_support.h"
#include "platform/colors.h"

namespace vandrel {
namespace {

using testing::ReadFile;
using testing::ScopedTempCwd;
using testing::WriteFile;

// What the engine promises for these inputs (no NUL bytes, delimiters that cannot overlap
// themselves): the records in reverse order, the empty records at the source's end left out,
// each followed by the delimiter; at most `limit` records, then for CR LF the notice.
std::string ReferenceReverse(const std::string& source, const std::string& delimiter, int limit) {
    std::vector<std::string> records;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = source.find(delimiter, start);
        if (end == std::string::npos) {
            records.push_back(source.substr(start));
            break;
        }
        records.push_back(source.substr(start, end - start));
        start = end + delimiter.size();
    }
    while (!records.empty() && records.back().empty()) {
        records.pop_back();
    }
    std::string out;
    int written = 0;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        if (limit > 0 && written == limit) {
            if (delimiter == "\r\n") {
                out += "\r\n[lines skipped - output limited to " + std::to_string(limit) +
                       " lines]\r\n";
            }
            break;
        }
        out += *it + delimiter;
        ++written;
    }
    return out;
}

const LoggedLine kSeparator{Blue, White, ""};
const LoggedLine kCreatingHeader{Navy, White, "    === Creating text files ==="};
const LoggedLine kCreating1a{Black, White,
                             "    Creating text file '_KestruneTmp1a.txt' with 1000 lines"};
const LoggedLine kCreating1b{Black, White,
                             "    Creating text file '_KestruneTmp1b.txt' with 10000 lines"};
const LoggedLine kSizeOk{Green, White, "    File size matches size written ==> file write OK"};
const LoggedLine kHeaderA{Navy, White, "    === Testing text file with \\r\\n delimiter ==="};
const LoggedLine kHeaderB{Navy, White, "    === Testing text file with ***~||| delimiter ==="};
const LoggedLine kMatch{Green, White, "    Re-reversed file matches original file ==> OK"};
const LoggedLine kMismatch{Red, White, "    Re-reversed file does not match original file"};

// The lines of one pass whose two test files were written, with the given verdicts (none for
// a pass without verdicts).
std::vector<LoggedLine> PassLines(const std::vector<LoggedLine>& verdicts) {
    std::vector<LoggedLine> lines = {kSeparator,  kCreatingHeader, kCreating1a, kSizeOk,
                                     kCreating1b, kSizeOk,         kSeparator,  kHeaderA};
    if (!verdicts.empty()) {
        lines.push_back(verdicts[0]);
    }
    lines.push_back(kSeparator);
    lines.push_back(kHeaderB);
    if (!verdicts.empty()) {
        lines.push_back(verdicts[1]);
    }
    return lines;
}

class TestPassTest : public ::testing::Test {
  protected:
    RecordingLogSink log;
    RecordingProgressSink progress;
    CTestHarness harness{log, progress};
};

TEST_F(TestPassTest, AFullPassGivesBothFilesBackAndTwoGreenVerdicts) {
    ScopedTempCwd cwd;
    harness.RunTestPass(1, 0);
    EXPECT_EQ(log.Lines, PassLines({kMatch, kMatch}));
    EXPECT_TRUE(progress.Shown.empty());

    const std::string a = ReadFile("_KestruneTmp1a.txt");
    const std::string b = ReadFile("_KestruneTmp1b.txt");
    EXPECT_EQ(a.rfind("BEGINNING OF LINE 1 <", 0), 0u);
    EXPECT_TRUE(a.ends_with(" END OF LINE 1000 \r\n"));
    EXPECT_TRUE(b.ends_with(" END OF LINE 10000 ***~|||"));
    EXPECT_EQ(ReadFile("_KestruneTmp2a.txt"), ReferenceReverse(a, "\r\n", 0));
    EXPECT_EQ(ReadFile("_KestruneTmp2b.txt"), ReferenceReverse(b, "***~|||", 0));
    EXPECT_EQ(ReadFile("_KestruneTmp3a.txt"), a);
    EXPECT_EQ(ReadFile("_KestruneTmp3b.txt"), b);
    EXPECT_EQ(harness.MatchedVerdicts(), 2);
    EXPECT_EQ(harness.MismatchedVerdicts(), 0);
}

TEST_F(TestPassTest, TheLimitAppliesToTheFirstReversalOnly) {
    ScopedTempCwd cwd;
    harness.RunTestPass(0, 200);
    EXPECT_EQ(log.Lines, PassLines({}));

    const std::string a = ReadFile("_KestruneTmp1a.txt");
    const std::string b = ReadFile("_KestruneTmp1b.txt");
    const std::string a2 = ReadFile("_KestruneTmp2a.txt");
    const std::string b2 = ReadFile("_KestruneTmp2b.txt");
    EXPECT_EQ(a2, ReferenceReverse(a, "\r\n", 200));
    EXPECT_TRUE(a2.ends_with("\r\n[lines skipped - output limited to 200 lines]\r\n"));
    EXPECT_EQ(b2, ReferenceReverse(b, "***~|||", 200));
    EXPECT_EQ(ReadFile("_KestruneTmp3a.txt"), ReferenceReverse(a2, "\r\n", 0));
    EXPECT_EQ(ReadFile("_KestruneTmp3b.txt"), ReferenceReverse(b2, "***~|||", 0));
    EXPECT_EQ(harness.MatchedVerdicts() + harness.MismatchedVerdicts(), 0);
}

TEST_F(TestPassTest, ALimitedPassWithVerdictsReportsTwoMismatches) {
    ScopedTempCwd cwd;
    harness.RunTestPass(1, 200);
    EXPECT_EQ(log.Lines, PassLines({kMismatch, kMismatch}));
    EXPECT_EQ(harness.MismatchedVerdicts(), 2);
}

TEST_F(TestPassTest, ScratchFilesOfAnEarlierPassAreReplaced) {
    ScopedTempCwd cwd;
    const std::string junk(3'000'000, 'j');
    for (const char* name : {CTestHarness::kFile1a, CTestHarness::kFile2a, CTestHarness::kFile3a,
                             CTestHarness::kFile1b, CTestHarness::kFile2b, CTestHarness::kFile3b}) {
        WriteFile(name, junk);
    }
    harness.RunTestPass(1, 0);
    EXPECT_EQ(log.Lines, PassLines({kMatch, kMatch}));
    const std::string a = ReadFile("_KestruneTmp1a.txt");
    EXPECT_LT(a.size(), 200'000u);
    EXPECT_EQ(ReadFile("_KestruneTmp3a.txt"), a);
}

TEST_F(TestPassTest, WhereNoFileCanBeCreatedEveryStageStillRunsAndBothVerdictsAreRed) {
    ScopedTempCwd cwd;
    // A current directory that no longer exists refuses new files to every user, root too.
    ASSERT_EQ(rmdir(cwd.Path().c_str()), 0);
    harness.RunTestPass(1, 0);
    EXPECT_EQ(log.Lines, (std::vector<LoggedLine>{kSeparator, kCreatingHeader, kCreating1a,
                                                  kCreating1b, kSeparator, kHeaderA, kMismatch,
                                                  kSeparator, kHeaderB, kMismatch}));
    EXPECT_EQ(harness.MismatchedVerdicts(), 2);
}

}  // namespace
}  // namespace vandrel
