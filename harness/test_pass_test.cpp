/*
 * Runs passes of the harness in a throwaway current directory and compares the recorded log lines
 * and the scratch files left on disk with values built here. The expected log comes from constant
 * lines, joined by PassLines or spelled out where a step fails; the expected reversed text comes
 * from ReferenceReverse, which works in memory without the engine. Each test makes its
 * ScopedTempCwd first, because the scratch names are relative, and plants any obstacle before the
 * pass it should disturb.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness/recording_sinks.h"
#include "harness/test_harness.h"
#include "harness/test_support.h"
#include "platform/colors.h"
#include "platform/file.h"

namespace vandrel {
namespace {

using testing::ReadFile;
using testing::ScopedTempCwd;
using testing::WriteFile;

// What the engine promises for these inputs (no NUL bytes, delimiters that cannot overlap
// themselves): the records in reverse order, the empty records at the source's end left out,
// each followed by the delimiter; at most `limit` records, then for CR LF the notice.
std::string ReferenceReverse(const std::string& source, const std::string& delimiter, int limit) {
    // The source a CR LF b CR LF splits into "a", "b" and "". The empty last record is dropped and
    // the result is b CR LF a CR LF. An empty source gives one empty record, which is dropped too.
    std::vector<std::string> records;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = source.find(delimiter, start);
        if (end == std::string::npos) {
            records.push_back(source.substr(start));
            break;
        }
        records.push_back(source.substr(start, end - start));
        // After a delimiter at the very end, start equals source.size(); find then returns npos
        // and substr gives an empty record instead of throwing.
        start = end + delimiter.size();
    }
    while (!records.empty() && records.back().empty()) {
        records.pop_back();
    }
    std::string out;
    int written = 0;
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        // The test comes before the write, so a source with exactly `limit` records gets no
        // notice. With 1000 records and a limit of 200, records 1000 down to 801 are written and
        // the notice follows; a limit of 0 writes all.
        if (limit > 0 && written == limit) {
            if (delimiter == "\r\n") {
                // The notice opens with a CR LF after a record that already ends in one, which
                // makes a blank record before it.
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
// The line counts must agree with kLinesA and kLinesB, as must the END OF LINE checks in the first
// test.
const LoggedLine kCreating1a{Black, White,
                             "    Creating text file '_KestruneTmp1a.txt' with 1000 lines"};
const LoggedLine kCreating1b{Black, White,
                             "    Creating text file '_KestruneTmp1b.txt' with 10000 lines"};
const LoggedLine kSizeOk{Green, White, "    File size matches size written ==> file write OK"};
const LoggedLine kHeaderA{Navy, White, "    === Testing text file with \\r\\n delimiter ==="};
const LoggedLine kHeaderB{Navy, White, "    === Testing text file with ***~||| delimiter ==="};
const LoggedLine kMatch{Green, White, "    Re-reversed file matches original file ==> OK"};
const LoggedLine kMismatch{Red, White, "    Re-reversed file does not match original file"};

LoggedLine Error(const std::string& text) {
    return {Red, White, "    ERROR: " + text};
}

// The lines of one pass whose two test files were written, with the given verdicts (none for
// a pass without verdicts).
std::vector<LoggedLine> PassLines(const std::vector<LoggedLine>& verdicts) {
    // `verdicts` must hold either nothing or two lines, the CR LF file's first, because a
    // non-empty vector is also read at index 1.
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

// GoogleTest builds a new fixture for each test, so the log and the verdict counters start afresh.
// The harness takes references to both sinks' names in its initialiser, so it is declared after
// them: members are initialised in order of declaration.
class TestPassTest : public ::testing::Test {
  protected:
    RecordingLogSink log_;
    RecordingProgressSink progress_;
    CTestHarness harness_{log_, progress_};
};

TEST_F(TestPassTest, AFullPassGivesBothFilesBackAndTwoGreenVerdicts) {
    ScopedTempCwd cwd;
    harness_.RunTestPass(1, 0);
    EXPECT_EQ(log_.lines, PassLines({kMatch, kMatch}));
    EXPECT_TRUE(progress_.shown.empty());

    const std::string a = ReadFile("_KestruneTmp1a.txt");
    const std::string b = ReadFile("_KestruneTmp1b.txt");
    EXPECT_EQ(a.rfind("BEGINNING OF LINE 1 <", 0), 0u);
    EXPECT_TRUE(a.ends_with(" END OF LINE 1000 \r\n"));
    EXPECT_TRUE(b.ends_with(" END OF LINE 10000 ***~|||"));
    // The middle files are checked on their own because two reversals that merely copied their
    // input would also restore the original.
    EXPECT_EQ(ReadFile("_KestruneTmp2a.txt"), ReferenceReverse(a, "\r\n", 0));
    EXPECT_EQ(ReadFile("_KestruneTmp2b.txt"), ReferenceReverse(b, "***~|||", 0));
    EXPECT_EQ(ReadFile("_KestruneTmp3a.txt"), a);
    EXPECT_EQ(ReadFile("_KestruneTmp3b.txt"), b);
    EXPECT_EQ(harness_.MatchedVerdicts(), 2);
    EXPECT_EQ(harness_.MismatchedVerdicts(), 0);
}

TEST_F(TestPassTest, TheLimitAppliesToTheFirstReversalOnly) {
    ScopedTempCwd cwd;
    harness_.RunTestPass(0, 200);
    // The restored files differ from the originals, yet no Red line appears: a difference is told
    // by the verdict, which this pass leaves out, while an ERROR line needs a step that failed.
    EXPECT_EQ(log_.lines, PassLines({}));

    const std::string a = ReadFile("_KestruneTmp1a.txt");
    const std::string b = ReadFile("_KestruneTmp1b.txt");
    const std::string a2 = ReadFile("_KestruneTmp2a.txt");
    const std::string b2 = ReadFile("_KestruneTmp2b.txt");
    EXPECT_EQ(a2, ReferenceReverse(a, "\r\n", 200));
    EXPECT_TRUE(a2.ends_with("\r\n[lines skipped - output limited to 200 lines]\r\n"));
    EXPECT_EQ(b2, ReferenceReverse(b, "***~|||", 200));
    EXPECT_EQ(ReadFile("_KestruneTmp3a.txt"), ReferenceReverse(a2, "\r\n", 0));
    EXPECT_EQ(ReadFile("_KestruneTmp3b.txt"), ReferenceReverse(b2, "***~|||", 0));
    EXPECT_EQ(harness_.MatchedVerdicts() + harness_.MismatchedVerdicts(), 0);
}

TEST_F(TestPassTest, ALimitedPassWithVerdictsReportsTwoMismatches) {
    ScopedTempCwd cwd;
    harness_.RunTestPass(1, 200);
    EXPECT_EQ(log_.lines, PassLines({kMismatch, kMismatch}));
    EXPECT_EQ(harness_.MismatchedVerdicts(), 2);
}

TEST_F(TestPassTest, ScratchFilesOfAnEarlierPassAreReplaced) {
    ScopedTempCwd cwd;
    // The junk is far longer than the first test file, so a file rewritten without being cut to
    // length would keep a tail of it and exceed the size bound below.
    const std::string junk(3'000'000, 'j');
    for (const char* name : {CTestHarness::kFile1a, CTestHarness::kFile2a, CTestHarness::kFile3a,
                             CTestHarness::kFile1b, CTestHarness::kFile2b, CTestHarness::kFile3b}) {
        WriteFile(name, junk);
    }
    harness_.RunTestPass(1, 0);
    EXPECT_EQ(log_.lines, PassLines({kMatch, kMatch}));
    const std::string a = ReadFile("_KestruneTmp1a.txt");
    EXPECT_LT(a.size(), 200'000u);
    EXPECT_EQ(ReadFile("_KestruneTmp3a.txt"), a);
}

TEST_F(TestPassTest, WhereNoFileCanBeCreatedEveryStageStillRunsAndBothVerdictsAreRed) {
    ScopedTempCwd cwd;
    // A current directory that no longer exists refuses new files to every user, root too.
    ASSERT_EQ(rmdir(cwd.Path().c_str()), 0);
    // `created` is false for both files, so TestFile starts out failed and keeps quiet about the
    // later steps that fail in turn.
    harness_.RunTestPass(1, 0);
    EXPECT_EQ(
        log_.lines,
        (std::vector<LoggedLine>{
            kSeparator, kCreatingHeader, kCreating1a,
            Error("cannot create '_KestruneTmp1a.txt': No such file or directory"), kCreating1b,
            Error("cannot create '_KestruneTmp1b.txt': No such file or directory"), kSeparator,
            kHeaderA, kMismatch, kSeparator, kHeaderB, kMismatch}));
    EXPECT_EQ(harness_.MismatchedVerdicts(), 2);
    // Two creation errors and two verdicts make four; reporting a follow-up failure as well would
    // raise the number.
    EXPECT_EQ(harness_.RedLines(), 4);
}

// Files that an earlier pass left behind, matching each other, never pass for a new pass
// whose own files could not be made: here another handle holds the first test file so that it
// cannot be rewritten.
TEST_F(TestPassTest, LeftoversOfAnEarlierPassDoNotPassForAFailedOne) {
    ScopedTempCwd cwd;
    harness_.RunTestPass(1, 0);
    ASSERT_EQ(harness_.MatchedVerdicts(), 2);
    const std::string before = ReadFile(CTestHarness::kFile1a);
    log_.lines.clear();
    {
        // The old first file can still be read under this handle, so the reversals and the
        // comparison could succeed; the failed creation is what makes the verdict Red. The inner
        // scope closes the handle before the file is read again.
        File holder = OpenSourceFile(CTestHarness::kFile1a);  // others may only read
        ASSERT_TRUE(holder.IsOpen());
        harness_.RunTestPass(1, 0);
    }
    EXPECT_EQ(ReadFile(CTestHarness::kFile1a), before);
    EXPECT_EQ(log_.lines,
              (std::vector<LoggedLine>{kSeparator, kCreatingHeader, kCreating1a,
                                       Error("cannot create '_KestruneTmp1a.txt': it is in use"),
                                       kCreating1b, kSizeOk, kSeparator, kHeaderA, kMismatch,
                                       kSeparator, kHeaderB, kMatch}));
    EXPECT_EQ(harness_.RedLines(), 2);
}

// Something other than a fresh regular file at one scratch name: that file's step fails with
// one Red line, nothing outside is written, the other file's test is not disturbed, and the
// limited run (no verdicts) shows the failure too.
TEST_F(TestPassTest, LinksAndSpecialFilesAtScratchNamesFailThatFileAndTouchNothing) {
    // `plant` runs once the case's own directory is current, so it may use bare scratch names. An
    // ASSERT in it ends the lambda, not the test.
    struct Case {
        const char* name;
        std::function<void()> plant;
        int report_verdicts;
        int limit;
        std::vector<LoggedLine> a;         // the lines of the CR LF file's test after its header
        std::vector<LoggedLine> b;         // likewise for the ***~||| file
        std::vector<LoggedLine> creation;  // replaces the generator's lines (empty: normal)
        const char* which;                 // "a" or "b": the creation that is replaced
    };
    // The link target lies outside the scratch directory and does not exist, so creating a file
    // through a link would make it appear.
    const testing::TempDir outside_dir;
    const std::string outside = outside_dir / "victim.txt";
    const std::vector<Case> kCases = {
        {"1a links to a file outside",
         [&] { ASSERT_EQ(symlink(outside.c_str(), "_KestruneTmp1a.txt"), 0); },
         1,
         0,
         {kMismatch},
         {kMatch},
         {kCreating1a, Error("cannot create '_KestruneTmp1a.txt': it is a symbolic link")},
         "a"},
        {"2a links to a file outside",
         [&] { ASSERT_EQ(symlink(outside.c_str(), "_KestruneTmp2a.txt"), 0); },
         1,
         0,
         {Error("cannot create '_KestruneTmp2a.txt': it is a symbolic link"), kMismatch},
         {kMatch},
         {},
         ""},
        {"3a links to 1a, which would make the comparison pass",
         [] { ASSERT_EQ(symlink("_KestruneTmp1a.txt", "_KestruneTmp3a.txt"), 0); },
         1,
         0,
         {Error("cannot create '_KestruneTmp3a.txt': it is a symbolic link"), kMismatch},
         {kMatch},
         {},
         ""},
        {"3b is a hard link to 1b",
         [] {
             // 1b must exist before it can be hard-linked. The link is a regular file, so creation
             // and reversal accept it and the comparison is the step that refuses: 3b and 1b share
             // their content, and a file compared with itself would match.
             WriteFile("_KestruneTmp1b.txt", "x");
             ASSERT_EQ(link("_KestruneTmp1b.txt", "_KestruneTmp3b.txt"), 0);
         },
         1,
         0,
         {kMatch},
         {Error("'_KestruneTmp3b.txt' and '_KestruneTmp1b.txt' are the same file"), kMismatch},
         {},
         ""},
        {"2b is a FIFO, limited run",
         [] { ASSERT_EQ(mkfifo("_KestruneTmp2b.txt", 0600), 0); },
         0,
         200,
         {},
         {Error("cannot create '_KestruneTmp2b.txt': it is not a regular file")},
         {},
         ""},
        {"1b links to a missing file outside, limited run",
         [&] { ASSERT_EQ(symlink(outside.c_str(), "_KestruneTmp1b.txt"), 0); },
         0,
         200,
         {},
         {},
         {kCreating1b, Error("cannot create '_KestruneTmp1b.txt': it is a symbolic link")},
         "b"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        ScopedTempCwd cwd;
        // Removing the target before each case keeps a file made by one case from failing those
        // after it.
        std::remove(outside.c_str());
        c.plant();
        RecordingLogSink case_log;
        RecordingProgressSink case_progress;
        CTestHarness case_harness(case_log, case_progress);
        case_harness.RunTestPass(c.report_verdicts, c.limit);

        std::vector<LoggedLine> expected = {kSeparator, kCreatingHeader};
        const bool replace_a = std::string(c.which) == "a";
        const bool replace_b = std::string(c.which) == "b";
        if (replace_a) {
            expected.insert(expected.end(), c.creation.begin(), c.creation.end());
        } else {
            expected.insert(expected.end(), {kCreating1a, kSizeOk});
        }
        if (replace_b) {
            expected.insert(expected.end(), c.creation.begin(), c.creation.end());
        } else {
            expected.insert(expected.end(), {kCreating1b, kSizeOk});
        }
        expected.insert(expected.end(), {kSeparator, kHeaderA});
        expected.insert(expected.end(), c.a.begin(), c.a.end());
        expected.insert(expected.end(), {kSeparator, kHeaderB});
        expected.insert(expected.end(), c.b.begin(), c.b.end());
        EXPECT_EQ(case_log.lines, expected);
        // This holds for the limited cases too, where the ERROR line is the sole sign of the
        // failure.
        EXPECT_GT(case_harness.RedLines(), 0);
        EXPECT_FALSE(testing::Exists(outside)) << "written through a link";
    }
}

}  // namespace
}  // namespace vandrel
