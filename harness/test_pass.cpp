// The members of CTestHarness that generate, compare and run one test pass.

#include "engine/file_reverser.h"
#include "harness/failure_text.h"
#include "harness/file_comparator.h"
#include "harness/test_file_generator.h"
#include "harness/test_harness.h"
#include "platform/colors.h"

namespace vandrel {

void CTestHarness::CreateTestFile(const char* path, int lines, const char* delimiter) {
    vandrel::CreateTestFile(log_, path, lines, delimiter);
}

const char* CTestHarness::MakeTestLine(int line_number, const char* delimiter) {
    return vandrel::MakeTestLine(line_number, delimiter);
}

int CTestHarness::CompareFiles(const char* first_path, const char* second_path, int* same) {
    return vandrel::CompareFiles(first_path, second_path, same);
}

void CTestHarness::RunTestPass(int report_verdicts, int limit) {
    log_.AddLine(Blue, White, "");
    log_.Printf(Navy, White, 0, "    === Creating text files ===");
    const bool created_a = vandrel::CreateTestFile(log_, kFile1a, kLinesA, kDelimiterA);
    const bool created_b = vandrel::CreateTestFile(log_, kFile1b, kLinesB, kDelimiterB);

    log_.AddLine(Blue, White, "");
    log_.Printf(Navy, White, 0, "    === Testing text file with \\r\\n delimiter ===");
    // One reverser serves all four reversals of the pass. It opens only regular files named
    // directly, so a link planted at a scratch name is neither written through nor read.
    CFileReverser reverser(kChunkSize);
    reverser.SetRegularFilesOnly(true);
    TestFile(reverser, created_a, kFile1a, kFile2a, kFile3a, kDelimiterA, report_verdicts, limit);

    log_.AddLine(Blue, White, "");
    log_.Printf(Navy, White, 0, "    === Testing text file with ***~||| delimiter ===");
    TestFile(reverser, created_b, kFile1b, kFile2b, kFile3b, kDelimiterB, report_verdicts, limit);
}

void CTestHarness::TestFile(CFileReverser& reverser, bool created, const char* original,
                            const char* reversed, const char* restored, const char* delimiter,
                            int report_verdicts, int limit) {
    // Every step runs whatever happened before it; only the first failure is told, since the
    // later ones follow from it.
    bool failed = !created;
    if (!reverser.ReverseFile(original, reversed, 0, limit, delimiter) && !failed) {
        failed = true;
        log_.Printf(Red, White, 0, "%s", ReversalFailureLine(reverser, original, reversed).c_str());
    }
    if (!reverser.ReverseFile(reversed, restored, 0, 0, delimiter) && !failed) {
        failed = true;
        log_.Printf(Red, White, 0, "%s", ReversalFailureLine(reverser, reversed, restored).c_str());
    }
    const CompareReport compared = CompareFilesReporting(restored, original);
    if (compared.result == 0 && !failed) {
        failed = true;
        log_.Printf(Red, White, 0, "%s",
                    ComparisonFailureLine(compared, restored, original).c_str());
    }
    if (!report_verdicts) {
        return;
    }
    if (!failed && compared.same != 0) {
        ++matched_verdicts_;
        log_.Printf(Green, White, 0, "    Re-reversed file matches original file ==> OK");
    } else {
        ++mismatched_verdicts_;
        log_.Printf(Red, White, 0, "    Re-reversed file does not match original file");
    }
}

}  // namespace vandrel
